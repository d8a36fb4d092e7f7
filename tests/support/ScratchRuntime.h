#pragma once
// A runtime folder ($XDG_RUNTIME_DIR) of one started program's own: made
// private (mkdtemp gives 0700) under the temporary folder and removed with
// what is in it afterwards. The program's single-instance lock then lies in
// it, so a test's program neither keeps the player's game from starting nor
// ends because the player's game (or another test's) runs.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

class ScratchRuntime {
 public:
  ScratchRuntime() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corva-runtime-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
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
