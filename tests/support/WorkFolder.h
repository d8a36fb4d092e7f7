#pragma once
// Moves the test process into a private temporary folder before any test runs
// (and so before the first log line, whose file is named after the executable
// in the current folder), and removes the folder with everything in it at exit
// of that process.

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace test_support {

namespace detail {
// Plain storage: it outlives every static object, so the exit handler can use it.
inline char work_path[] = "/tmp/corva-test-work-XXXXXX";
// The process that made it: a forked child that ends leaves it in place.
inline pid_t work_owner = 0;

inline int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

inline std::string enter_work_folder() {
  if (!::mkdtemp(work_path)) throw std::runtime_error("mkdtemp failed");
  if (::chdir(work_path) != 0) throw std::runtime_error("chdir failed");
  work_owner = ::getpid();
  std::atexit([] {
    if (::getpid() == work_owner) ::nftw(work_path, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  });
  return work_path;
}
}  // namespace detail

// The process's private folder, without a trailing "/".
inline const std::string& work_folder() {
  static const std::string folder = detail::enter_work_folder();
  return folder;
}

// Entered during static initialisation of any program that includes this,
// unless the includer enters it only on request.
#ifndef CORVA_WORK_FOLDER_ON_REQUEST
inline const bool work_folder_entered = !work_folder().empty();
#endif

}  // namespace test_support
