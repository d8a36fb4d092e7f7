#pragma once
// Small file helpers of the configuration and XML code: reading a data file
// whole, and saving by writing a temporary file that replaces the old one.

#include <string>

namespace corva {
namespace fw {

// "\" separators become "/".
std::string slash_path(const std::string& path);

// Creates every missing folder on the way to the file (private to the user).
bool create_parent_folders(const std::string& file_path);

enum class ReadStatus { ok, missing, failed };

// Reads a data file whole through the file layer.
ReadStatus read_data_file(const std::string& path, std::string& bytes);

// Writes the bytes to a temporary file beside `path`, flushes it to disk and
// renames it over `path`. On failure the temporary file is removed, the old
// file stays as it was, and the result is false.
bool save_file_replacing(const std::string& path, const std::string& bytes);

}  // namespace fw
}  // namespace corva
