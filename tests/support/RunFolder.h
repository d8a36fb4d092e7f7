#pragma once
// Moves the test process into its run folder under the build tree before any
// test runs (and so before the first log line, whose file is named after the
// executable in the current folder): CTest starts it there, and a program
// started by hand from elsewhere (the source tree) writes its log there too.

#include <unistd.h>

#include <stdexcept>

namespace test_support {

inline bool enter_run_folder() {
  if (::chdir(CORVA_TEST_RUN_DIR) != 0) throw std::runtime_error("cannot enter " CORVA_TEST_RUN_DIR);
  return true;
}

// Entered during static initialisation of any program that includes this.
inline const bool run_folder_entered = enter_run_folder();

}  // namespace test_support
