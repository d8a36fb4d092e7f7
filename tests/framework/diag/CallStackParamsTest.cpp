// Parameters and their values in the call stack the reporter writes into the
// log, read from the crashed child while it waits.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "../../../inc/c/g/d3d/Math.h"
#include "corva/CrashDump.h"
#include "corva/Log.h"

namespace call_stack_params_test_cases {

namespace {

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Opaque {
  int a = 1;
};

volatile int* volatile fault_at = nullptr;

// The faulting frame, optimised: its parameters live in registers, read from
// the registers of the fault.
extern "C" __attribute__((noinline, no_sanitize("address", "undefined"))) void corva_diag_leaf(const char* name,
                                                                                             int count) {
  asm volatile("" : : "r"(name), "r"(count) : "memory");
  *fault_at = count;
}

// A caller built without optimisation: every parameter lies in its frame.
extern "C" __attribute__((noinline, optimize("O0"), no_sanitize("address", "undefined"))) void corva_diag_params(
    const char* name, int count, int* missing, unsigned flags, bool on, const std::string& text,
    corva::math::Vector3<float> v, char c, float ratio, int* good, const char* bad_text, Opaque o, long big) {
  corva_diag_leaf(name, count);
  asm volatile("");
}

extern "C" __attribute__((noinline, no_sanitize("address", "undefined"))) void corva_diag_caller() {
  static int good = 99;
  static const std::string text = "abc";
  corva_diag_params("hello", -42, nullptr, 7u, true, text, {1.0f, 2.5f, -3.0f}, 'x', 0.25f, &good,
                    reinterpret_cast<const char*>(16), Opaque{}, -5000000000L);
  asm volatile("");
}

class CallStackParams : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir("params", 0700);
    ASSERT_EQ(chdir("params"), 0);
    unlink(corva::log_file_name().c_str());
  }
  void TearDown() override { ASSERT_EQ(chdir(".."), 0); }
};

TEST_F(CallStackParams, FrameListsParametersWithTheirValues) {
  const pid_t pid = fork();
  if (pid == 0) {
    corva::install_crash_handler();
    corva_diag_caller();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  const std::string log = read_file(corva::log_file_name());
  const size_t at = log.find("corva_diag_params(");
  ASSERT_NE(at, std::string::npos) << log;
  const std::string line = log.substr(at, log.find('\n', at) - at);
  // One entry per parameter, in the order of the declaration.
  const char* expected[] = {
      "char* name = \"hello\"",
      "int count = -42",
      "int* missing = 0x0000000000000000(<bad ptr>)",
      "UINT flags = 7",
      "bool on = true",
      "string* text = 0x",  // a reference is one level of pointer
      "Vector3F v = {1, 2.5, -3}",
      "char c = 'x'",
      "float ratio = 0.25",
      "int* good = 0x",
      "char* bad_text = <bad ptr>",
      "Opaque o",
      "long big = -5000000000",
  };
  size_t from = 0;
  for (const char* part : expected) {
    const size_t found = line.find(part, from);
    EXPECT_NE(found, std::string::npos) << part << "\n" << line;
    if (found != std::string::npos) from = found;
  }
  EXPECT_TRUE(std::regex_search(line, std::regex("string\\* text = 0x[0-9A-F]{16}\\(\"abc\"\\)"))) << line;
  EXPECT_TRUE(std::regex_search(line, std::regex("int\\* good = 0x[0-9A-F]{16}\\(99\\)"))) << line;
  EXPECT_TRUE(std::regex_search(line, std::regex("Opaque o, long big"))) << line;  // no value for other types
  EXPECT_EQ(line.substr(line.size() - 2), ");");
  // The faulting frame's parameters come from the registers of the fault.
  EXPECT_NE(log.find("corva_diag_leaf(char* name = \"hello\", int count = -42);\n"), std::string::npos) << log;
  // The caller without parameters has an empty list.
  EXPECT_NE(log.find("corva_diag_caller();\n"), std::string::npos) << log;
}

}  // namespace

}  // namespace call_stack_params_test_cases
