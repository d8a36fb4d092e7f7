#pragma once
// Helpers of the core tests: a private temporary folder per test process (the
// process works inside it, so its log file is its own), file reading and
// child processes that run one helper test in a given folder.

#include <string>
#include <utility>
#include <vector>

namespace corva_test {

// The temporary folder the test process works in (its current folder).
const std::string& work_folder();

// A fresh sub-folder of the work folder, with a trailing "/".
std::string fresh_folder(const char* hint);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// The global log file of this process (named after the executable).
std::string global_log_path();
// The global log's text written since the mark.
struct LogMark {
  LogMark();
  std::string text() const;
  std::size_t size;
};

// Helpers are functions run in a child process of this executable, with a
// chosen current folder, before any test; a fresh process sees the first log
// line of its run. run_helper returns the child's exit status.
using HelperFunction = void (*)();
bool register_helper(const char* name, HelperFunction function);
int run_helper(const std::string& folder, const std::string& name);
// The same from a copy of this executable placed in `binary_folder` (so the
// helper's executable folder is that one), with the environment variables
// given set (or, for a null value, removed).
using EnvChanges = std::vector<std::pair<std::string, const char*>>;
int run_helper_from(const std::string& binary_folder, const std::string& folder, const std::string& name,
                    const EnvChanges& env);

}  // namespace corva_test
