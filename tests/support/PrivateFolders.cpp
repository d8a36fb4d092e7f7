// Each test process has folders of its own from before its first test:
// - a runtime folder ($XDG_RUNTIME_DIR): the single-instance lock an
//   application of a test takes, and that of every program the test starts
//   without a folder of its own, is then never the player's, nor another
//   test process's. Removed when the process ends (not by a forked child
//   that ends); left behind by a process that was killed, by the next test
//   process.
// - when its test runner asks for it (CORVA_TEST_OWN_FOLDER set), the
//   private working folder of WorkFolder.h: the tests of one program run
//   side by side, started in the same folder, and the log file, named after
//   the program, would otherwise be one file that each process cuts short
//   and writes over. The variable is taken out at once, so a helper process
//   started in a chosen folder stays in it. The temporary folder ($TMPDIR)
//   lies inside it.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/ScratchRuntime.h"
// Entered here only when the test runner asks for it.
#define CORVA_WORK_FOLDER_ON_REQUEST
#include "tests/support/WorkFolder.h"

namespace {

struct PrivateFolders {
  PrivateFolders() {
    runtime = test_support::make_runtime_folder();
    // Without a folder of its own the process would take the player's lock:
    // it does not run at all.
    if (runtime.empty() || setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1) != 0) {
      std::fprintf(stderr, "cannot make a private runtime folder\n");
      std::_Exit(1);
    }
    owner = getpid();
    if (std::getenv("CORVA_TEST_OWN_FOLDER")) {
      unsetenv("CORVA_TEST_OWN_FOLDER");
      // The same folder whichever of the two enters it first. The process's
      // temporary folders go inside it too: it is removed after every static
      // object, so what a table saves at exit into a test's folder removed
      // before is removed with it, not left in the system's folder.
      if (setenv("TMPDIR", test_support::work_folder().c_str(), 1) != 0) {
        std::fprintf(stderr, "cannot set the temporary folder\n");
        std::_Exit(1);
      }
    }
  }
  ~PrivateFolders() {
    if (getpid() != owner) return;
    std::error_code ignored;
    std::filesystem::remove_all(runtime, ignored);
  }
  std::string runtime;
  pid_t owner = 0;
};

PrivateFolders private_folders;

}  // namespace
