// Each test process has a runtime folder ($XDG_RUNTIME_DIR) of its own from
// before its first test: the single-instance lock an application of a test
// takes, and that of every program the test starts without a folder of its
// own, is then never the player's, nor another test process's. Removed when
// the process ends (not by a forked child that ends); left behind by a
// process that was killed, by the next test process.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/ScratchRuntime.h"

namespace {

struct PrivateRuntime {
  PrivateRuntime() {
    path = test_support::make_runtime_folder();
    // Without a folder of its own the process would take the player's lock:
    // it does not run at all.
    if (path.empty() || setenv("XDG_RUNTIME_DIR", path.c_str(), 1) != 0) {
      std::fprintf(stderr, "cannot make a private runtime folder\n");
      std::_Exit(1);
    }
    owner = getpid();
  }
  ~PrivateRuntime() {
    if (getpid() != owner) return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
  pid_t owner = 0;
};

PrivateRuntime private_runtime;

}  // namespace
