#pragma once
// A private folder for one benchmark run: made under the temporary folder,
// named as the user's data, settings and runtime folders, made the working
// folder and the log folder, and removed with everything in it at the end,
// so that a run leaves nothing in the build folder or the user's own folders.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "corva/Log.h"

namespace bench_support {

class ScratchHome {
 public:
  explicit ScratchHome(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (!mkdtemp(&pattern[0])) return;
    folder_ = pattern;
    for (const auto& [variable, sub] : {std::pair<const char*, const char*>{"XDG_DATA_HOME", "data"},
                                        {"XDG_CONFIG_HOME", "config"},
                                        {"XDG_RUNTIME_DIR", "run"}}) {
      const std::string path = folder_ + "/" + sub;
      std::error_code ignored;
      std::filesystem::create_directories(path, ignored);
      std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
      setenv(variable, path.c_str(), 1);
    }
    std::error_code ignored;
    before_ = std::filesystem::current_path(ignored).string();
    if (chdir(folder_.c_str()) != 0) {
      std::filesystem::remove_all(folder_, ignored);
      folder_.clear();
      return;
    }
    corva::set_log_folder(folder_);
  }
  ~ScratchHome() {
    if (folder_.empty()) return;
    if (!before_.empty() && chdir(before_.c_str()) != 0) {
      // The folder is removed all the same.
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  // Empty when no folder could be made.
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_, before_;
};

}  // namespace bench_support
