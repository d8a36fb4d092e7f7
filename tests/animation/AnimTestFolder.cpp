// Linked into the animation test programs only (not into hosts that share the
// test support): every test process works in a fresh folder of its own, so
// that its log file (named after the program, in the current folder) is its
// own too. The folder goes at exit.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {
char folder_name[] = "/tmp/anim-test-XXXXXX";
const bool private_folder = [] {
  if (!mkdtemp(folder_name) || chdir(folder_name) != 0) return false;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder_name, ignored);
  });
  return true;
}();
}  // namespace
