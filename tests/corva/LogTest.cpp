/*
 * Checks what reaches a log file: prefixes, level limits, the copy for a debugger, failed writes
 * and lines from several threads. Many tests write through channels on a stream of their own and
 * compare the file afterwards. Limits belong to the process, not to the stream, so a test that
 * lowers the gate or the default must raise them again before it ends. What depends on the first
 * line of the global log, or on a file limit that stays in force, runs in registered helpers as a
 * new process.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

#include "TestSupport.h"
#include "corva/Log.h"
#include "platform/Debugger.h"
#include "tests/support/FileSizeLimit.h"

namespace {

// Captures what goes to the debugger output.
std::string debugger_text;
// The text is taken by its length, so it need not end in a null. It adds up over calls, so
// debugger_text has to be cleared before each case.
void capture(const char* text, std::size_t length, void*) { debugger_text.append(text, length); }

// A log stream of its own over a file in a fresh folder.
struct OwnLog {
  explicit OwnLog(bool debugger = false) {
    // The override holds only while the buffer is built, so that is the moment at which the buffer
    // must look for a debugger; -1 then ends it, and later streams are not affected.
    platform::set_debugger_present_override(debugger ? 1 : 0);
    buffer = std::make_unique<corva::LogFileBuf>();
    platform::set_debugger_present_override(-1);
    path = corva_test::fresh_folder("log") + "own.log";
    stream = std::make_unique<corva::LogStream>(buffer.get(), path.c_str(), corva::OpenMode::trunc);
  }
  // Reads the file while the stream is still open, so an entry has to be flushed first, here by
  // std::endl.
  std::string text() const { return corva_test::read_file(path); }

  // Declared before the stream, which is given a raw pointer to it: members are destroyed in
  // reverse order, so the stream goes first.
  std::unique_ptr<corva::LogFileBuf> buffer;
  std::unique_ptr<corva::LogStream> stream;
  std::string path;
};

// Raises only the gate and the default; limits set for a named entry stay.
void restore_all_levels() {
  for (corva::LogSettings* s : {&corva::log_gate(), &corva::log_default()})
    for (auto& level : s->max_level) level = INT_MAX;
}

}  // namespace

// Further lines of an entry are indented by the width of its prefix: "[io] warning: " has 14
// characters, so "b" and "c" follow 14 blanks. Flag 1 adds "error:", 2 adds "warning:" and 4 adds
// no word.
TEST(Log, PrefixesAndIndentation) {
  struct Case {
    const char* name;  // null: an unnamed channel
    int flags;
    const char* entry;
    std::string expected;
  } cases[] = {
      {"io", 2, "a\nb\nc", "[io] warning: a\n" + std::string(14, ' ') + "b\n" + std::string(14, ' ') + "c\n"},
      {"exception", 1, "x\ny", "[exception] error: x\n" + std::string(19, ' ') + "y\n"},
      {"ScreenSystem", 4, "one\ntwo", "[ScreenSystem] one\n" + std::string(15, ' ') + "two\n"},
      {nullptr, 1, "e", "[] error: e\n"},
      {nullptr, 4, "i\nj", "[] i\n   j\n"},
  };
  for (const auto& c : cases) {
    OwnLog log;
    std::unique_ptr<corva::LogChannel> channel;
    if (c.name)
      channel = std::make_unique<corva::LogChannel>(*log.stream, c.name, c.flags, 0);
    else
      channel = std::make_unique<corva::LogChannel>(*log.stream, c.flags, 0);
    channel->line() << c.entry << std::endl;
    EXPECT_EQ(log.text(), c.expected) << (c.name ? c.name : "(unnamed)");
  }
}

TEST(Log, EntriesEachCarryThePrefixAndPendingTextIsWrittenFirst) {
  OwnLog log;
  corva::LogChannel a(*log.stream, "a", 4, 0);
  corva::LogChannel b(*log.stream, "b", 2, 0);
  a.line() << "first" << std::endl;
  a.line() << "second " << 2 << std::endl;
  // No line break is added when the LogLine goes away, so the prefix of b follows "pending"
  // directly.
  a.line() << "pending";  // no end of line
  b.line() << "other" << std::endl;
  corva::log_text(a, "via log_text ") << 7 << std::endl;
  a.subline("sub", 0) << "under sub" << std::endl;
  EXPECT_EQ(log.text(),
            "[a] first\n[a] second 2\n[a] pending[b] warning: other\n[a] via log_text 7\n[sub] under sub\n");
}

TEST(Log, LevelGates) {
  OwnLog log;
  corva::LogChannel channel(*log.stream, "gates.channel", 4, 0);
  // Set after the channel was made, so the channel has to go by the current settings, not by those
  // at its construction.
  corva::log_settings("gates.channel").max_level[corva::log_information] = 3;
  // A limit of 3 lets level 3 and what lies below it through, negative levels included.
  struct Case {
    int level;
    bool written;
  } cases[] = {{5, false}, {4, false}, {3, true}, {0, true}, {-7, true}};
  std::string expected;
  for (const auto& c : cases) {
    corva::LogLine line = channel.line_at(c.level);
    EXPECT_EQ(line.enabled(), c.written) << c.level;
    // Text sent to a line that is not enabled goes nowhere, so a caller need not ask enabled()
    // first.
    line << "level " << c.level << std::endl;
    if (c.written) expected += "[gates.channel] level " + std::to_string(c.level) + "\n";
  }
  EXPECT_EQ(log.text(), expected);

  // A sub-channel takes the settings of its own name, else the default.
  corva::log_settings("gates.sub").max_level[corva::log_information] = -1;
  EXPECT_FALSE(channel.subline("gates.sub", 0).enabled());
  EXPECT_TRUE(channel.subline("gates.unknown", 0).enabled());
}

TEST(Log, LimitLevelsTurnsEveryLineOff) {
  OwnLog log;
  corva::LogChannel named(*log.stream, "limit.named", 1, 0);
  corva::LogChannel unnamed(*log.stream, 4, 0);
  // 7 covers the three kinds. The limit becomes one less than the level given (3 gives 2 below),
  // and -2147483647 is the smallest level for which that still fits in an int.
  corva::log_limit_levels(7, -2147483647);
  EXPECT_FALSE(named.line_at(-2147483647).enabled());
  EXPECT_FALSE(unnamed.line().enabled());
  EXPECT_FALSE(corva::error_channel.line().enabled());
  // Raising the gate again lets channels with their own settings through.
  for (auto& level : corva::log_gate().max_level) level = INT_MAX;
  // log_limit_levels() does not touch named entries, so the gate alone had held this channel back.
  EXPECT_TRUE(named.line().enabled());
  EXPECT_FALSE(unnamed.line().enabled());  // the default is still off
  restore_all_levels();
  EXPECT_TRUE(unnamed.line().enabled());
  corva::log_limit_levels(4, 3);  // information only, levels 3 and above off
  EXPECT_EQ(corva::log_gate().max_level[corva::log_information], 2);
  EXPECT_EQ(corva::log_gate().max_level[corva::log_error], INT_MAX);
  restore_all_levels();
}

TEST(Log, DebuggerOutputGetsOnlyErrorsAndWarnings) {
  // The sink is shared by the whole process, so it is taken out again at the end of the test.
  platform::set_debug_output_sink(&capture, nullptr);
  struct Case {
    bool attached;
    int flags;
    bool mirrored;
  } cases[] = {{true, 1, true}, {true, 2, true}, {true, 4, false}, {false, 1, false}};
  for (const auto& c : cases) {
    debugger_text.clear();
    OwnLog log(c.attached);
    corva::LogChannel channel(*log.stream, "dbg", c.flags, 0);
    channel.line() << "text" << std::endl;
    EXPECT_EQ(!debugger_text.empty(), c.mirrored) << c.flags;
    if (c.mirrored) {
      // The copy holds the prefix and the line break too, character for character as in the file.
      EXPECT_EQ(debugger_text, log.text());
    }
  }
  // A stream without a file drops every line, also with a debugger.
  debugger_text.clear();
  platform::set_debugger_present_override(1);
  corva::LogFileBuf buffer;
  platform::set_debugger_present_override(-1);
  corva::LogStream no_file(&buffer);
  corva::LogChannel channel(no_file, "nofile", 1, 0);
  // An error with a debugger present would be mirrored if the stream had a file.
  channel.line() << "dropped" << std::endl;
  EXPECT_EQ(debugger_text, "");
  EXPECT_STREQ(channel.file_name(), "");
  platform::set_debug_output_sink(nullptr, nullptr);
}

TEST(Log, GlobalLogIsNamedAfterTheExecutable) {
  EXPECT_EQ(corva::log_file_name(), "test_core.log");
  // Taken before the lines are written, so what earlier tests put into the shared log does not
  // count.
  corva_test::LogMark mark;
  corva::info_channel.line() << "hello" << std::endl;
  corva::LogChannel named("corva.ws", 4, 0);
  named.line() << "stats" << std::endl;
  EXPECT_EQ(mark.text(), "[] hello\n[corva.ws] stats\n");
  EXPECT_STREQ(corva::info_channel.file_name(), "test_core.log");
}

namespace {
const bool helpers_registered =
    corva_test::register_helper("write-one-line", [] { corva::error_channel.line() << "fresh" << std::endl; }) &&
    corva_test::register_helper("write-nothing", [] {}) &&
    corva_test::register_helper("write-past-size-limit", [] {
      // The log file may hold 64 bytes; the process goes on past the limit.
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {64, 64};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(90);
      // Static, so the lambda can use it without a capture and still convert to a plain function
      // pointer.
      static int reports = 0;
      platform::set_debug_output_sink(
          [](const char* text, std::size_t length, void*) {
            if (std::string(text, length).find("writing failed") != std::string::npos) ++reports;
          },
          nullptr);
      corva::error_channel.line() << std::string(200, 'x') << std::endl;
      corva::error_channel.line() << "second line" << std::endl;
      corva::info_channel.line() << "third line" << std::endl;
      // Starting at 10 keeps the count apart from a normal end with 0 and from the 90 above.
      std::exit(10 + reports);
    });
}  // namespace

TEST(Log, TheFileIsEmptiedOnlyByAWrittenLine) {
  struct Case {
    const char* helper;
    const char* expected;
  } cases[] = {{"write-nothing", "old contents\n"},
               {"write-one-line", "[] error: fresh\n"}};
  ASSERT_TRUE(helpers_registered);
  for (const auto& c : cases) {
    std::string folder = corva_test::fresh_folder("run");
    // This text must survive a run that writes no line, while the first written line replaces it.
    corva_test::write_file(folder + "test_core.log", "old contents\n");
    ASSERT_EQ(corva_test::run_helper(folder, c.helper), 0);
    EXPECT_EQ(corva_test::read_file(folder + "test_core.log"), c.expected) << c.helper;
  }
}

TEST(Log, AnUnwritableLogFileLosesTextAndReportsOnce) {
  ASSERT_TRUE(helpers_registered);
  std::string folder = corva_test::fresh_folder("limit");
  // The helper ends with 10 plus the number of failure reports it saw.
  EXPECT_EQ(corva_test::run_helper(folder, "write-past-size-limit"), 11);
  // The prefix "[] error: " takes 10 of the 64 bytes, which leaves 54 for the x's; the two later
  // lines leave nothing.
  EXPECT_EQ(corva_test::read_file(folder + "test_core.log"), "[] error: " + std::string(54, 'x'));
}

// A line the file could not take is lost, not the lines after it: once the
// disk has room again (here, the file-size limit lifted), the log goes on.
TEST(Log, TheLogGoesOnOnceTheFileTakesWritesAgain) {
  OwnLog log;
  corva::LogChannel channel(*log.stream, "room", 4, 0);
  channel.line() << "before" << std::endl;
  {
    test_support::FileSizeLimit full(64);
    channel.line() << std::string(200, 'x') << std::endl;
    channel.line() << "lost" << std::endl;
  }
  channel.line() << "after" << std::endl;
  const std::string text = log.text();
  // How much of the long line fitted is left open: the start, the end and the absence of "lost"
  // are what counts.
  EXPECT_EQ(text.rfind("[room] before\n", 0), 0u) << text;
  EXPECT_EQ(text.find("lost"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 6), "after\n") << text;
  // The failed writes must not leave an error state behind, since a standard stream in such a
  // state ignores further output.
  EXPECT_TRUE(log.stream->good());
}

TEST(Log, EntriesOfThreadsAreNeverInterleaved) {
  OwnLog log;
  corva::LogChannel channel(*log.stream, "mt", 4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is copied because the loop goes on changing it; channel can be a reference because the
    // threads are joined before it is destroyed.
    threads.emplace_back([&channel, t] {
      for (int i = 0; i < 200; ++i) {
        // One LogLine spans both writes, and the entry has to stay whole as long as it lives; the
        // yield gives other threads the chance to break in.
        corva::LogLine line = channel.line();
        line << "begin " << t << '\n';
        std::this_thread::yield();
        line << "end " << t << std::endl;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::istringstream in(log.text());
  std::string first, second;
  int entries = 0;
  while (std::getline(in, first) && std::getline(in, second)) {
    ASSERT_EQ(first.substr(0, 11), "[mt] begin ");
    // Five blanks for the width of "[mt] ", then the same thread number as in the first line,
    // which starts after the 11 characters of "[mt] begin ".
    EXPECT_EQ(second, "     end " + first.substr(11));
    ++entries;
  }
  // 4 threads with 200 entries each; the checks in the loop would not notice an entry that is
  // missing altogether.
  EXPECT_EQ(entries, 800);
}
