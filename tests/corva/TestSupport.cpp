/*
 * Gives the test process a temporary folder to work in and lets it start its own executable again
 * to run one registered function. Helpers are put in a table by name; the parent passes the name
 * in CORVA_TEST_HELPER, and in the child the environment's SetUp runs that helper and exits before
 * any test. The parent waits and gets the exit status. The log functions build on the same folder
 * and file reading.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>

#include "corva/File.h"
#include "corva/Log.h"

namespace corva_test {
namespace {

// Built on first use, so a helper registered by a static initialiser in another source file finds
// the table ready, whatever the initialisation order.
std::map<std::string, HelperFunction>& helpers() {
  static std::map<std::string, HelperFunction> table;
  return table;
}

std::string& folder_slot() {
  static std::string folder;
  return folder;
}

class WorkFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* helper = std::getenv("CORVA_TEST_HELPER")) {
      // A helper run works in the folder its parent chose, runs the helper
      // and ends before any test.
      auto it = helpers().find(helper);
      // 92 tells the parent that the name is not registered; run_child uses 90 for a failed chdir
      // and 91 for a failed execv.
      if (it == helpers().end()) ::_exit(92);
      it->second();
      std::exit(0);
    }
    std::string pattern = "/tmp/corva-core-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer, and the result
    // points into pattern.
    char* made = ::mkdtemp(&pattern[0]);
    ASSERT_NE(made, nullptr);
    // Stored before the chdir, so TearDown can remove the folder even if that fails. The slash
    // lets callers append names directly.
    folder_slot() = std::string(made) + "/";
    ASSERT_EQ(::chdir(made), 0);
  }
  void TearDown() override {
    if (folder_slot().empty()) return;
    if (::chdir("/tmp") == 0) corva::remove_tree(folder_slot());
  }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WorkFolder);

}  // namespace

const std::string& work_folder() { return folder_slot(); }

std::string fresh_folder(const char* hint) {
  static std::atomic<int> counter{0};
  std::string path = work_folder() + hint + "-" + std::to_string(++counter) + "/";
  corva::create_directories(path);
  return path;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string global_log_path() { return work_folder() + corva::log_file_name(); }

LogMark::LogMark() : size(read_file(global_log_path()).size()) {}

std::string LogMark::text() const {
  std::string all = read_file(global_log_path());
  // If the log is now shorter than at the mark, the offset no longer fits and the whole text is
  // returned.
  return all.size() >= size ? all.substr(size) : all;
}

bool register_helper(const char* name, HelperFunction function) {
  helpers()[name] = function;
  return true;
}

namespace {

int run_child(const std::string& binary, const std::string& folder, const std::string& name,
              const EnvChanges& env) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(90);
    // Any one existing test, so that the test environment is set up.
    const char* args[] = {"test_core", "--gtest_filter=Log.GlobalLogIsNamedAfterTheExecutable", nullptr};
    ::setenv("CORVA_TEST_HELPER", name.c_str(), 1);
    // Must come before execv, which hands the changed environment on to the new program.
    for (const auto& change : env) {
      if (change.second)
        ::setenv(change.first.c_str(), change.second, 1);
      else
        ::unsetenv(change.first.c_str());
    }
    ::execv(binary.c_str(), const_cast<char* const*>(args));
    ::_exit(91);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  // A child ended by a signal gives 128 plus its number, as in a shell: SIGSEGV, 11, gives 139.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int run_helper(const std::string& folder, const std::string& name) {
  return run_child("/proc/self/exe", folder, name, {});
}

int run_helper_from(const std::string& binary_folder, const std::string& folder, const std::string& name,
                    const EnvChanges& env) {
  const std::string binary = binary_folder + "test_core";
  if (!corva::file_exists(binary)) {
    // A hard link where the file system allows it, else a copy.
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    // readlink adds no terminating zero; reading one byte less than the buffer holds leaves room
    // for it.
    self[n] = 0;
    if (::link(self, binary.c_str()) != 0) {
      write_file(binary, read_file(self));
      if (::chmod(binary.c_str(), 0755) != 0) return -1;
    }
  }
  return run_child(binary, folder, name, env);
}

}  // namespace corva_test
