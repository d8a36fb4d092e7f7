#pragma once
// The per-user settings store: keys named by backslash paths, each holding
// typed values by name. Key paths and value names compare case-insensitively
// (ASCII). Every key is one file under $XDG_CONFIG_HOME/corva/registry/,
// replaced whole by the safe save on every change.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace registry {

// Value types.
constexpr uint32_t type_none = 0, type_text = 1, type_bytes = 3, type_number = 4;

// The folder holding the key files, with a trailing "/"; empty when there is
// neither $XDG_CONFIG_HOME nor a home folder.
std::string store_folder();
// The file of a key path ("SOFTWARE\Company\Product"); empty when there is
// no store folder or the path is empty.
std::string key_file(const std::string& key_path);

bool key_exists(const std::string& key_path);
// Creates the key (an empty file) when missing; true when it exists afterwards.
bool create_key(const std::string& key_path);
// Writes one value into an existing key; false when the key is missing or the
// file cannot be written (the old file then stays).
bool set_value(const std::string& key_path, const std::string& name, uint32_t type, const uint8_t* data,
               uint32_t length);
// Reads one value; false when the key or the value is missing.
bool get_value(const std::string& key_path, const std::string& name, uint32_t& type,
               std::vector<uint8_t>& data);

struct Value {
  std::string name;
  uint32_t type = type_none;
  std::vector<uint8_t> data;
};
// Encoding of a key file, and its decoding; decoding fails on any damage
// (bad signature, a count or length past the bytes left, trailing bytes).
// A name held more than once (ASCII case ignored) keeps its first value.
std::string encode_key(const std::vector<Value>& values);
bool decode_key(const std::string& bytes, std::vector<Value>& values);

}  // namespace registry
}  // namespace platform
