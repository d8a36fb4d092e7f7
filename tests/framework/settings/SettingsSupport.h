/*
 * Gives settings tests a private folder tree and turns the application's end-of-process call into
 * an exception. Setup points the configuration and data paths into that tree before the test body
 * runs; teardown puts the process hook back and deletes the tree.
 */
#pragma once
// A fixture with its own settings store, app-data folder and window system,
// and helpers that read files and the demo stream.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "../app/AppTestSupport.h"
#include "framework/util/StringUtil.h"
#include "platform/Files.h"
#include "platform/registry/Registry.h"

namespace settingstest {

// Carries the exit code out of the replaced sEndProcess hook, so a test can catch it and go on
// running.
struct EndProcess : std::runtime_error {
  explicit EndProcess(int c) : std::runtime_error("end"), code(c) {}
  int code;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class SettingsFixture : public apptest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // Suite, test name and process id keep tests running at the same time out of each other's
    // folders.
    root = std::string(CORVA_TEST_BINARY_DIR) + "/test-home/settings-" + info->test_suite_name() + "-" +
           info->name() + "-" + std::to_string(getpid());
    // A process id can be reused, so remains of an earlier run are removed first.
    platform::remove_tree(root.c_str());
    mkdir(root.c_str(), 0700);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    data = root + "/data/";
    mkdir(data.c_str(), 0700);
    Pax::SetAppDataFolder(data);
    saved_end = Pax::PaxAppBase::sEndProcess;
    // The lambda captures nothing, which lets it convert to the plain function pointer.
    Pax::PaxAppBase::sEndProcess = [](int code) { throw EndProcess(code); };
  }
  void TearDown() override {
    Pax::PaxAppBase::sEndProcess = saved_end;
    platform::remove_tree(root.c_str());
    AppFixture::TearDown();
  }

  std::string root, data;
  void (*saved_end)(int) = nullptr;
};

}  // namespace settingstest
