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

std::string slash_path(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool create_parent_folders(const std::string& file_path) {
  const std::string path = slash_path(file_path);
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (folder.empty() || folder == "." || folder == "..") continue;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

ReadStatus read_data_file(const std::string& path, std::string& bytes) {
  bytes.clear();
  const std::string name = slash_path(path);
  if (!paklib::PakFileExists(name)) return ReadStatus::missing;
  paklib::PakFile* file = paklib::PakOpen(name, "r");
  if (!file) return ReadStatus::failed;
  char block[1024];
  size_t n;
  while ((n = paklib::PakRead(block, 1, sizeof block, file)) > 0) bytes.append(block, n);
  paklib::PakClose(file);
  return ReadStatus::ok;
}

bool save_file_replacing(const std::string& path_in, const std::string& bytes) {
  const std::string path = slash_path(path_in);
  if (path.empty()) return false;
  std::vector<char> name(path.begin(), path.end());
  const char suffix[] = ".tmp.XXXXXX";
  name.insert(name.end(), suffix, suffix + sizeof suffix);  // with the terminator
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  bool ok = true;
  // Keep the permissions of the file being replaced; new files get 0644.
  struct stat old {};
  const mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  if (fchmod(fd, mode) != 0) ok = false;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && std::rename(name.data(), path.c_str()) != 0) ok = false;
  if (!ok) unlink(name.data());
  return ok;
}

}  // namespace fw
}  // namespace corva
