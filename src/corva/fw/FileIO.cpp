/*
 * Splits slash-separated paths into steps and reads whole data files through the pak layer.
 */
#include "corva/fw/FileIO.h"

#include "framework/pak/PakInterface.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace corva {
namespace fw {

std::vector<std::string> split_at_slashes(const std::string& path) {
  std::vector<std::string> steps;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    // Empty steps are kept: "a//b" gives "a", "" and "b", and an empty path gives one empty step,
    // so the result has at least one element.
    steps.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) return steps;
    start = slash + 1;
  }
}

std::vector<std::string> split_steps(const std::string& path) { return split_at_slashes(slash_path(path)); }

ReadStatus read_data_file(const std::string& path, std::string& bytes) {
  bytes.clear();
  const std::string name = slash_path(path);
  // Asking first lets callers tell an absent file from one that exists but cannot be opened.
  if (!paklib::PakFileExists(name)) return ReadStatus::missing;
  paklib::PakFile* file = paklib::PakOpen(name, "r");
  if (!file) return ReadStatus::failed;
  // With an element size of 1, the count read is in bytes, so a short last block is appended at
  // its true length.
  char block[1024];
  size_t n;
  while ((n = paklib::PakRead(block, 1, sizeof block, file)) > 0) bytes.append(block, n);
  paklib::PakClose(file);
  return ReadStatus::ok;
}

}  // namespace fw
}  // namespace corva
