#pragma once
// A runtime folder ($XDG_RUNTIME_DIR) of one started program's own: made
// private (mkdtemp gives 0700) under the temporary folder and removed with
// what is in it afterwards. The program's single-instance lock then lies in
// it, so a test's program neither keeps the player's game from starting nor
// ends because the player's game (or another test's) runs.
//
// The folders are named "corva-runtime-<pid>-XXXXXX" after the process that
// made them; one whose process is gone (killed on a time-out, or ended at
// once) is removed when the next one is made.

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

inline void remove_stale_runtime_folders() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  if (error) return;
  const std::string prefix = "corva-runtime-";
  for (fs::directory_iterator it(temp, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t dash = name.find('-', prefix.size());
    const std::string digits = name.substr(prefix.size(), dash == std::string::npos ? 0 : dash - prefix.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    // Only a real folder of this user's, and only when its process has ended.
    struct stat st{};
    if (lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) continue;
    if (kill(static_cast<pid_t>(std::stol(digits)), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

// A new private folder, "" when none could be made.
inline std::string make_runtime_folder() {
  remove_stale_runtime_folders();
  std::string pattern = (std::filesystem::temp_directory_path() /
                         ("corva-runtime-" + std::to_string(getpid()) + "-XXXXXX"))
                            .string();
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

class ScratchRuntime {
 public:
  ScratchRuntime() : path_(make_runtime_folder()) {}
  ~ScratchRuntime() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchRuntime(const ScratchRuntime&) = delete;
  ScratchRuntime& operator=(const ScratchRuntime&) = delete;

  // Empty when no folder could be made.
  const std::string& path() const { return path_; }
  // The setting for a shell command line, with a space after it.
  std::string env() const { return "XDG_RUNTIME_DIR='" + path_ + "' "; }

 private:
  std::string path_;
};

}  // namespace test_support
