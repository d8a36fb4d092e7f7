/*
 * Turns a key path into a file name, and reads or rewrites that file as one block of bytes. A
 * write loads and decodes the whole key, changes one entry in memory, then encodes everything and
 * replaces the file; a read takes the same loading path and copies one entry out. Nothing is
 * cached between calls, so the file is the only shared state. A key must be created before a value
 * can be set in it.
 */
#include "platform/registry/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"

namespace platform {
namespace registry {
namespace {

const char kSignature[4] = {'C', 'R', 'G', '1'};

// Folds A to Z only, whatever the locale; bytes of accented UTF-8 letters pass unchanged, so those
// letters stay case-sensitive.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Low byte first on any machine: 0x01020304 is stored as 04 03 02 01.
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// Needs pos <= in.size(), or the unsigned subtraction wraps. On failure pos does not move.
bool get32(const std::string& in, size_t& pos, uint32_t& v) {
  if (in.size() - pos < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<unsigned char>(in[pos + i])) << (8 * i);
  pos += 4;
  return true;
}

// On a read error out may hold the part read so far, so callers must look at the result first.
bool read_whole(const std::string& path, std::string& out) {
  const int fd = open_file(path.c_str(), Access::read, Creation::open_existing);
  if (fd < 0) return false;
  out.clear();
  char chunk[4096];
  bool ok = true;
  for (;;) {
    const long long n = read_file(fd, chunk, sizeof chunk);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    out.append(chunk, size_t(n));
  }
  close_file(fd);
  return ok;
}

// Creates each missing level from the top down: "/a/b" tries "/a", then "/a/b". Starting at 1
// skips the root slash.
bool make_folders(const std::string& folder) {
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/') {
      const std::string part = folder.substr(0, i);
      if (!is_directory(part.c_str()) && !make_directory(part.c_str())) return false;
    }
  }
  return true;
}

// Loads a key's values; a damaged file is kept aside as ".bad" and the key
// starts empty, so a later save never writes over bytes it could not read.
bool load(const std::string& file, std::vector<Value>& values) {
  std::string bytes;
  if (!read_whole(file, bytes)) return false;
  if (!decode_key(bytes, values)) {
    // Decoding can fail after some values were already added; they are dropped here. The load
    // still counts as successful, with no values.
    values.clear();
    keep_aside(file);
  }
  return true;
}

}  // namespace

std::string store_folder() {
  std::string base;
  // A relative XDG_CONFIG_HOME is ignored and HOME is tried instead.
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/') {
    base = c;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::string(h) + "/.config";
  } else {
    return std::string();
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/corva/registry/";
}

std::string key_file(const std::string& key_path) {
  const std::string folder = store_folder();
  if (folder.empty() || key_path.empty()) return std::string();
  // Lower-cased, with every byte outside a safe set written as %XX, so that a
  // key path can never name a file outside the store folder.
  std::string name;
  static const char* hex = "0123456789abcdef";
  for (char ch : key_path) {
    // Both slashes name the same key: "A/b" and "a\B" each give "a%5cb.key". The percent sign is
    // itself escaped, so different folded paths cannot share a file.
    const char c = ch == '/' ? '\\' : lower(ch);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ' ' ||
        (c == '.' && !name.empty())) {
      name.push_back(c);
    } else {
      const unsigned char u = static_cast<unsigned char>(c);
      name.push_back('%');
      name.push_back(hex[u >> 4]);
      name.push_back(hex[u & 15]);
    }
  }
  return folder + name + ".key";
}

// Layout: signature, count, then for each value the name length, name, type, data length and data.
// A two-byte name with four bytes of data takes 18 bytes.
std::string encode_key(const std::vector<Value>& values) {
  std::string out(kSignature, 4);
  put32(out, uint32_t(values.size()));
  for (const Value& v : values) {
    put32(out, uint32_t(v.name.size()));
    out += v.name;
    put32(out, v.type);
    put32(out, uint32_t(v.data.size()));
    out.append(reinterpret_cast<const char*>(v.data.data()), v.data.size());
  }
  return out;
}

bool decode_key(const std::string& bytes, std::vector<Value>& values) {
  values.clear();
  if (bytes.size() < 8 || bytes.compare(0, 4, kSignature, 4) != 0) return false;
  size_t pos = 4;
  uint32_t count = 0;
  if (!get32(bytes, pos, count)) return false;
  // Each value takes at least 12 bytes: a count beyond that is damage.
  if (count > (bytes.size() - pos) / 12) return false;
  for (uint32_t i = 0; i < count; ++i) {
    Value v;
    uint32_t len = 0;
    // The length is compared with the bytes left, not added to pos first, so a huge length cannot
    // overflow the check.
    if (!get32(bytes, pos, len) || len > bytes.size() - pos) return false;
    v.name = bytes.substr(pos, len);
    pos += len;
    if (!get32(bytes, pos, v.type) || !get32(bytes, pos, len) || len > bytes.size() - pos) return false;
    v.data.assign(bytes.begin() + long(pos), bytes.begin() + long(pos + len));
    pos += len;
    values.push_back(std::move(v));
  }
  if (pos != bytes.size()) return false;
  // Names compare without ASCII case: a name held twice keeps its first
  // value, the one every read has found, so that a write replaces what a read
  // returns and a save keeps one entry for it.
  std::set<std::string> seen;
  // Compacts in place, keeping order: names "A", "b", "a" leave "A" and "b". The test before the
  // move avoids moving a value onto itself.
  size_t kept = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    std::string key = values[i].name;
    for (char& c : key) c = lower(c);
    if (!seen.insert(std::move(key)).second) continue;
    if (kept != i) values[kept] = std::move(values[i]);
    ++kept;
  }
  values.resize(kept);
  return true;
}

bool key_exists(const std::string& key_path) {
  const std::string file = key_file(key_path);
  return !file.empty() && path_exists(file.c_str()) && !is_directory(file.c_str());
}

bool create_key(const std::string& key_path) {
  if (key_exists(key_path)) return true;
  const std::string file = key_file(key_path);
  if (file.empty() || !make_folders(store_folder().substr(0, store_folder().size() - 1))) return false;
  // A key without values is still eight bytes, the signature and a zero count, the least
  // decode_key accepts.
  const std::string bytes = encode_key({});
  if (!write_file_replacing(file.c_str(), bytes.data(), bytes.size())) return false;
  ::chmod(file.c_str(), 0600);
  return true;
}

bool set_value(const std::string& key_path, const std::string& name, uint32_t type, const uint8_t* data,
               uint32_t length) {
  const std::string file = key_file(key_path);
  if (file.empty() || !key_exists(key_path)) return false;
  std::vector<Value> values;
  if (!load(file, values)) return false;
  Value* slot = nullptr;
  for (Value& v : values)
    if (same_name(v.name, name)) {
      slot = &v;
      break;
    }
  if (!slot) {
    values.push_back(Value{name, type, {}});
    // Taken after push_back, which may move the whole vector.
    slot = &values.back();
  }
  slot->type = type;
  // Null data stores an empty value, whatever the length. An existing entry keeps its name as
  // first spelled.
  slot->data.assign(data, data + (data ? length : 0));
  const std::string bytes = encode_key(values);
  return write_file_replacing(file.c_str(), bytes.data(), bytes.size());
}

bool get_value(const std::string& key_path, const std::string& name, uint32_t& type,
               std::vector<uint8_t>& data) {
  const std::string file = key_file(key_path);
  if (file.empty()) return false;
  std::vector<Value> values;
  if (!load(file, values)) return false;
  for (const Value& v : values) {
    if (same_name(v.name, name)) {
      // The outputs are written only on a match; a miss leaves the caller's type and data as they
      // were.
      type = v.type;
      data = v.data;
      return true;
    }
  }
  return false;
}

}  // namespace registry
}  // namespace platform
