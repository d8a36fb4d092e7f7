// The crash path in child processes: the dump file, the reporter's call stack
// in the log and the signal that ends the child.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "corva/CrashDump.h"
#include "corva/Log.h"

namespace {

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Volatile twice: the pointer is read at run time, so the compiler cannot count on its being null,
// and the write through it has to be carried out.
volatile int* volatile null_pointer = nullptr;

// Without inlining, each level of the recursion has a frame of its own; the sanitizers are kept
// from instrumenting the null write.
extern "C" __attribute__((noinline, no_sanitize("address", "undefined"))) void corva_test_faulting_function(int depth) {
  if (depth > 0) {
    corva_test_faulting_function(depth - 1);
    // Work after the call keeps it from becoming a tail call, which would drop the frames the test
    // counts. Depth 3 gives four frames, for depths 3, 2, 1 and 0.
    asm volatile("");
    return;
  }
  *null_pointer = 1;
}

// Runs the crash in a child; gives its wait status.
int crash_child(int how) {
  // The handler is installed in the child alone, so the signal handling of the test process stays
  // as it was.
  const pid_t pid = fork();
  if (pid == 0) {
    corva::install_crash_handler();
    if (how == SIGSEGV) corva_test_faulting_function(3);
    if (how == SIGABRT) std::abort();
    if (how == SIGFPE) std::raise(SIGFPE);
    // Reached when no signal ended the child; the caller then sees a normal exit and its
    // WIFSIGNALED check fails.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

class CrashDump : public ::testing::Test {
 protected:
  // Each test crashes in a folder of its own, so tests run side by side
  // never share a dump or a log.
  void SetUp() override {
    const std::string folder = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The result is not checked, because the folder may be left from an earlier run. The chdir
    // decides, and the unlinks then remove an old dump and log.
    mkdir(folder.c_str(), 0700);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    unlink(corva::crash_dump_name().c_str());
    unlink(corva::log_file_name().c_str());
  }
  void TearDown() override { ASSERT_EQ(chdir(".."), 0); }
};

TEST_F(CrashDump, NullDereferenceEndsBySignalWithDumpAndCallStack) {
  const int status = crash_child(SIGSEGV);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);  // the shell's 139

  const std::string log = read_file(corva::log_file_name());
  ASSERT_NE(log.find("CallStack:"), std::string::npos) << log;
  EXPECT_NE(log.find("corva_test_faulting_function(int depth"), std::string::npos) << log;
  // Skips 12 characters: 10 for "CallStack:" and 2 for the line breaks after it.
  const std::string stack = log.substr(log.find("CallStack:\n\n") + 12);
  size_t lines = 0;
  // Walks the lines up to the first empty one, where end equals at. Each line has to end with
  // ");".
  for (size_t at = 0, end; (end = stack.find('\n', at)) != std::string::npos && end > at; at = end + 1, ++lines)
    EXPECT_EQ(stack.compare(end - 2, 2, ");"), 0) << stack.substr(at, end - at);
  EXPECT_GE(lines, 4u);  // the recursion's frames at least

  corva::CrashDump dump;
  std::string error;
  ASSERT_TRUE(corva::read_crash_dump(corva::crash_dump_name(), dump, error)) << error;
  EXPECT_EQ(dump.signal, static_cast<uint32_t>(SIGSEGV));
  EXPECT_EQ(dump.fault_address, 0u);
  EXPECT_EQ(dump.registers.size(), 23u);
  EXPECT_GE(dump.frames.size(), 4u);
  EXPECT_LE(dump.frames.size(), 512u);
  EXPECT_GT(dump.stack.size(), 0u);

  struct stat st {};
  ASSERT_EQ(stat(corva::crash_dump_name().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The same crash again leaves a dump of the same size: the file is emptied
  // first.
  const off_t first = st.st_size;
  ASSERT_TRUE(WIFSIGNALED(crash_child(SIGSEGV)));
  ASSERT_EQ(stat(corva::crash_dump_name().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, first);
}

TEST_F(CrashDump, OtherSignalsEndTheSameWay) {
  // Both children crash in the same folder, so the second dump has to replace the first for its
  // signal to be read back.
  for (int sig : {SIGABRT, SIGFPE}) {
    const int status = crash_child(sig);
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    corva::CrashDump dump;
    std::string error;
    ASSERT_TRUE(corva::read_crash_dump(corva::crash_dump_name(), dump, error)) << error;
    EXPECT_EQ(dump.signal, static_cast<uint32_t>(sig));
  }
}

TEST_F(CrashDump, EarlierDumpBecomesPrivate) {
  // Opening an existing file does not change its mode, and each of these modes lets other users
  // read it, so the handler has to set the mode itself.
  for (const mode_t before : {0644, 0666, 0604}) {
    std::ofstream(corva::crash_dump_name()) << "an earlier dump";
    ASSERT_EQ(chmod(corva::crash_dump_name().c_str(), before), 0);
    ASSERT_TRUE(WIFSIGNALED(crash_child(SIGSEGV)));
    struct stat st {};
    ASSERT_EQ(stat(corva::crash_dump_name().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << before;
    corva::CrashDump dump;
    std::string error;
    EXPECT_TRUE(corva::read_crash_dump(corva::crash_dump_name(), dump, error)) << error;
  }
}

TEST_F(CrashDump, DumpNeverFollowsALink) {
  const std::string target = "crash-link-target";
  std::ofstream(target) << "keep";
  // The link stands where the dump would go; a handler that followed it would overwrite the
  // target's "keep".
  ASSERT_EQ(symlink(target.c_str(), corva::crash_dump_name().c_str()), 0);
  EXPECT_TRUE(WIFSIGNALED(crash_child(SIGSEGV)));
  EXPECT_EQ(read_file(target), "keep");
  unlink(target.c_str());
}

TEST_F(CrashDump, DamagedDumpsAreRefused) {
  ASSERT_TRUE(WIFSIGNALED(crash_child(SIGSEGV)));
  const std::string whole = read_file(corva::crash_dump_name());
  // Cut at every offset through the header, registers and frames, and at
  // steps through the stack bytes.
  for (size_t cut = 0; cut < whole.size(); cut += cut < 1024 ? 1 : 4093) {
    std::ofstream("cut.dmp", std::ios::binary) << whole.substr(0, cut);
    corva::CrashDump dump;
    std::string error;
    EXPECT_FALSE(corva::read_crash_dump("cut.dmp", dump, error)) << cut;
  }
  // The register count is at offset 32. The 23 registers of 8 bytes follow from 36, which puts the
  // frame count at 36 + 184 = 220.
  struct Case {
    size_t offset;
    uint32_t value;
  } cases[] = {{32, 0xFFFFFFFFu}, {36 + 23 * 8, 100000u}};  // huge register and frame counts
  for (const auto& c : cases) {
    std::string damaged = whole;
    // Writes the value lowest byte first: 100000 is 0x000186A0 and becomes A0 86 01 00.
    for (int i = 0; i < 4; ++i) damaged[c.offset + i] = static_cast<char>(c.value >> (8 * i));
    std::ofstream("cut.dmp", std::ios::binary) << damaged;
    corva::CrashDump dump;
    std::string error;
    EXPECT_FALSE(corva::read_crash_dump("cut.dmp", dump, error)) << c.offset;
  }
  unlink("cut.dmp");
}

TEST(CrashStack, FrameWithoutSymbolIsItsAddress) {
  corva::CrashDump dump;
  // The zero frame gives no line, so three frames make two lines, each address padded to 16 hex
  // digits.
  dump.frames = {0x10, 0, 0xABCDEF};
  EXPECT_EQ(corva::format_call_stack(dump), "\nCallStack:\n\n0x0000000000000010();\n0x0000000000ABCDEF();\n\n");
}

}  // namespace
