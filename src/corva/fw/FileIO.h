#pragma once
// Small file helpers of the configuration and XML code: reading a data file
// whole, and saving by writing a temporary file that replaces the old one.

#include <string>
#include <vector>

#include "corva/File.h"

namespace corva {
namespace fw {

using corva::slash_path;

// Creates every missing folder on the way to the file (private to the user).
inline bool create_parent_folders(const std::string& file_path) {
  return corva::create_directories(file_path);
}

enum class ReadStatus { ok, missing, failed };

// Reads a data file whole through the file layer.
ReadStatus read_data_file(const std::string& path, std::string& bytes);

using corva::save_file_replacing;

// The steps of a slash-separated element path ("a/b/@c" gives a, b, @c);
// "\" counts as "/".
std::vector<std::string> split_steps(const std::string& path);
// The same split at "/" only.
std::vector<std::string> split_at_slashes(const std::string& path);

}  // namespace fw
}  // namespace corva
