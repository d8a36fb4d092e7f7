/*
 * Checks the clock helpers and the text report of the profiler. Scenarios run as registered
 * helpers in new processes, under a clock that moves only by advance_ms(), so their times are
 * exact and whole reports can be compared. A scenario leaves its dumps as numbered files; the
 * parent process collects them with run_scenario() and holds them against a table. Where threads
 * profile against dumps and resets on the real clock, only the heading of the report is checked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "TestSupport.h"
#include "corva/Clock.h"
#include "corva/File.h"
#include "corva/Profiler.h"
#include "platform/Clock.h"

namespace {

// A clock that moves only when the test says so (nanoseconds).
std::atomic<uint64_t> now{1000000000ull};
uint64_t test_clock() { return now.load(); }
// One millisecond is 1000000 ticks, as the clock counts nanoseconds.
void advance_ms(uint64_t ms) { now += ms * 1000000ull; }

// Has to be declared before the scopes of a scenario, so that it is destroyed after them and they
// still end on the test clock.
struct ManualClock {
  ManualClock() { platform::set_test_clock(&test_clock); }
  ~ManualClock() { platform::set_test_clock(nullptr); }
};

// The scenarios run in fresh processes (the profiler's trees last as long as
// the process); each dump is kept as dump-N.log in the child's folder.
int dumps = 0;
// profile_dump() writes under one fixed name, so the file is moved away before the next dump. The
// numbers start at 1 and have no gaps, which run_scenario() relies on.
void dump(float threshold) {
  corva::profile_dump(threshold);
  corva::move_file("profile.log", ("dump-" + std::to_string(++dumps) + ".log").c_str());
}

std::vector<std::string> run_scenario(const char* name) {
  std::string folder = corva_test::fresh_folder("profile");
  EXPECT_EQ(corva_test::run_helper(folder, name), 0) << name;
  std::vector<std::string> texts;
  // Stops at the first missing number, so a lost dump shows up as a wrong count.
  for (int n = 1; corva::file_exists(folder + "dump-" + std::to_string(n) + ".log"); ++n)
    texts.push_back(corva_test::read_file(folder + "dump-" + std::to_string(n) + ".log"));
  return texts;
}

// One pointer for each name: the profiler tells names apart by address, so a literal repeated at
// several scopes might give several entries with the same text.
const char* const A = "A";
const char* const B = "B";
const char* const C = "C";
const char* const D = "D";

}  // namespace

TEST(Clock, TicksAndMilliseconds) {
  EXPECT_EQ(corva::performance_frequency(), 1000000000ull);
  uint64_t a = corva::performance_ticks();
  uint64_t b = corva::performance_ticks();
  // Two readings in a row may be equal; only going backwards is wrong.
  EXPECT_LE(a, b);
  // The conversion rounds down, so 999999 ticks give 0. The last case is the greatest uint64_t and
  // must not overflow on the way.
  struct Case {
    uint64_t ticks, ms;
  } cases[] = {{0, 0}, {999999, 0}, {1000000, 1}, {2500000000ull, 2500}, {18446744073709551615ull, 18446744073709ull}};
  for (const auto& c : cases) EXPECT_EQ(corva::ticks_to_ms(c.ticks), c.ms) << c.ticks;
  corva::CpuClock clock;
  clock.calibrate(-1, 3);
  EXPECT_FALSE(clock.counter_usable);
  EXPECT_EQ(clock.frequency, 100000000ull);
}

namespace {

// A lasts 600 + 2 * 150 + 5 + 95 = 1000 ms. B takes 300 ms or 30 %, C 5 ms or 0.5 %, and D 4 ms,
// which is 80 % of C. The number in brackets is the share spent in the entries below, so A shows
// 30.50 even where C itself is left out.
void report_lines_and_threshold() {
  ManualClock manual;
  {
    corva::ProfileScope a(A);
    advance_ms(600);
    for (int i = 0; i < 2; ++i) {
      corva::ProfileScope b(B);
      advance_ms(150);
    }
    {
      corva::ProfileScope c(C);  // 0.5 %: left out with what lies below it
      advance_ms(1);
      corva::ProfileScope d(D);
      advance_ms(4);
    }
    advance_ms(95);
  }
  dump(1.0f);
  dump(0.0f);
  corva::profile_reset_all();
  dump(1.0f);
  dump(0.0f);
}

void names_told_apart_by_pointer() {
  ManualClock manual;
  // Two arrays are sure to have different addresses, while equal string literals may share one.
  static const char first[] = "same";
  static const char second[] = "same";
  {
    corva::ProfileScope outer(A);
    for (int i = 0; i < 3; ++i) {
      corva::ProfileScope one(first);
      advance_ms(10);
    }
    {
      corva::ProfileScope two(second);
      advance_ms(30);
      // Gets an entry of its own below second: 60 of the 90 ms spent there, or 66.67 %, and half
      // of the 120 ms in all.
      corva::ProfileScope again(first);  // the same text object at another place
      advance_ms(60);
    }
  }
  dump(1.0f);
}

// At the first dump A has run for 400 ms, 200 of them in B. The reset leaves A running but starts
// its time again, so the second dump shows the 100 ms since then and one call; B, now without
// time, falls below the threshold.
void running_scopes_and_reset() {
  ManualClock manual;
  corva::ProfileScope running(A);
  advance_ms(200);
  {
    corva::ProfileScope inner(B);
    advance_ms(200);
  }
  dump(1.0f);  // taken stock of while running
  corva::profile_reset_all();
  advance_ms(100);
  dump(1.0f);
}

// With true, a scope is entered at the root and not below the running one, so inner meets the same
// entry as outer. The report counts both calls but only the 50 ms of inner, 25 ms on average; with
// the 50 ms of B that makes 100 ms in all.
void reentering_the_root() {
  ManualClock manual;
  {
    corva::ProfileScope outer(A, true);
    advance_ms(100);
    {
      corva::ProfileScope inner(A, true);
      advance_ms(50);
    }
    advance_ms(100);
  }
  {
    corva::ProfileScope after(B);  // back at the root after both ended
    advance_ms(50);
  }
  dump(1.0f);
}

// Each thread gets a report with its own heading and its own 100 %, the main thread's first. The
// worker's is still there after the thread has ended.
void threads_in_order() {
  ManualClock manual;
  {
    corva::ProfileScope main_scope(A);
    advance_ms(10);
  }
  std::thread worker([] {
    corva::ProfileScope s(B);
    advance_ms(20);
  });
  worker.join();
  dump(1.0f);
}

// Counted entries show their numbers under the scope they were counted in, without time, and
// read no clock (the process ends with 3 when one did).
std::atomic<int> reads{0};
uint64_t counting_clock() {
  ++reads;
  return now.load();
}

void counting_without_the_clock() {
  platform::set_test_clock(&counting_clock);
  {
    corva::ProfileScope a(A);
    advance_ms(100);
    // Taken once the scope is open, so that a reading made on entry does not count against
    // profile_count().
    const int before = reads.load();
    // Counts B below A and C below B, adding one to both on each call.
    for (int i = 0; i < 3; ++i) corva::profile_count(B, C);
    if (reads.load() != before) std::exit(3);
  }
  const int before = reads.load();
  // With A ended, D is counted directly below the root.
  corva::profile_count(D);
  corva::profile_count(D);
  if (reads.load() != before) std::exit(3);
  dump(0.0f);
  platform::set_test_clock(nullptr);
}

const bool scenarios = corva_test::register_helper("report-lines", &report_lines_and_threshold) &&
                       corva_test::register_helper("counting", &counting_without_the_clock) &&
                       corva_test::register_helper("names-by-pointer", &names_told_apart_by_pointer) &&
                       corva_test::register_helper("running-and-reset", &running_scopes_and_reset) &&
                       corva_test::register_helper("reentering-root", &reentering_the_root) &&
                       corva_test::register_helper("threads-in-order", &threads_in_order);

}  // namespace

TEST(Profiler, ScenarioReports) {
  ASSERT_TRUE(scenarios);
  // Entries are indented by two blanks per depth. They show their share of the total, in brackets
  // the share spent in entries below if there are any, the time in seconds, the calls and the
  // milliseconds per call. Calls and average are left out when nothing was counted.
  struct Case {
    const char* scenario;
    std::vector<std::string> dumps;
  } cases[] = {
      {"report-lines",
       {"Time lost on profile: 0\n"
        "all: 100.00%[100.00]. time: 1.00\n"
        "  A: 100.00%[30.50]. time: 1.00. n: 1. average: 1000.00\n"
        "    B: 30.00%. time: 0.30. n: 2. average: 150.00\n",
        "Time lost on profile: 0\n"
        "all: 100.00%[100.00]. time: 1.00\n"
        "  A: 100.00%[30.50]. time: 1.00. n: 1. average: 1000.00\n"
        "    B: 30.00%. time: 0.30. n: 2. average: 150.00\n"
        "    C: 0.50%[80.00]. time: 0.00. n: 1. average: 5.00\n"  // 0.005 s as a float
        "      D: 0.40%. time: 0.00. n: 1. average: 4.00\n",
        // After a reset the root has no time: its share is 0, so even it is
        // left out at 1 %.
        "Time lost on profile: 0\n",
        "Time lost on profile: 0\n"
        "all: 0.00%[0.00]. time: 0.00\n"
        "  A: 0.00%[0.00]. time: 0.00\n"
        "    B: 0.00%. time: 0.00\n"
        "    C: 0.00%[0.00]. time: 0.00\n"
        "      D: 0.00%. time: 0.00\n"}},
      {"names-by-pointer",
       {"Time lost on profile: 0\n"
        "all: 100.00%[100.00]. time: 0.12\n"
        "  A: 100.00%[100.00]. time: 0.12. n: 1. average: 120.00\n"
        "    same: 25.00%. time: 0.03. n: 3. average: 10.00\n"
        "    same: 75.00%[66.67]. time: 0.09. n: 1. average: 90.00\n"
        "      same: 50.00%. time: 0.06. n: 1. average: 60.00\n"}},
      {"running-and-reset",
       {"Time lost on profile: 0\n"
        "all: 100.00%[100.00]. time: 0.40\n"
        "  A: 100.00%[50.00]. time: 0.40. n: 1. average: 400.00\n"
        "    B: 50.00%. time: 0.20. n: 1. average: 200.00\n",
        "Time lost on profile: 0\n"
        "all: 100.00%[100.00]. time: 0.10\n"
        "  A: 100.00%[0.00]. time: 0.10. n: 1. average: 100.00\n"}},
      {"reentering-root",
       {"Time lost on profile: 0\n"
        "all: 100.00%[100.00]. time: 0.10\n"
        "  A: 50.00%. time: 0.05. n: 2. average: 25.00\n"
        "  B: 50.00%. time: 0.05. n: 1. average: 50.00\n"}},
      {"counting",
       {"Time lost on profile: 0\n"
        "all: 100.00%[100.00]. time: 0.10\n"
        "  A: 100.00%[0.00]. time: 0.10. n: 1. average: 100.00\n"
        "    B: 0.00%[0.00]. time: 0.00. n: 3. average: 0.00\n"
        "      C: 0.00%. time: 0.00. n: 3. average: 0.00\n"
        "  D: 0.00%. time: 0.00. n: 2. average: 0.00\n"}},
      {"threads-in-order",
       {"Time lost on profile: 0\n"
        "all: 100.00%[100.00]. time: 0.01\n"
        "  A: 100.00%. time: 0.01. n: 1. average: 10.00\n"
        "Time lost on profile: 0\n"
        "all: 100.00%[100.00]. time: 0.02\n"
        "  B: 100.00%. time: 0.02. n: 1. average: 20.00\n"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got = run_scenario(c.scenario);
    // Ends the test before a missing dump could be indexed.
    ASSERT_EQ(got.size(), c.dumps.size()) << c.scenario;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.dumps[i]) << c.scenario << " dump " << i + 1;
  }
}

TEST(Profiler, DumpAndResetWhileThreadsProfile) {
  std::atomic<bool> stop{false};
  // Static, as the profiler goes by the pointers and its trees last until the process ends.
  static char names[64][8];
  for (int i = 0; i < 64; ++i) snprintf(names[i], sizeof names[i], "n%d", i & 63);
  std::atomic<int> started{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 3; ++t) {
    workers.emplace_back([&stop, &started] {
      int i = 0;
      while (!stop.load()) {
        // Reached once per worker, in its second round, so the main thread starts dumping only
        // after each worker has completed a pair of scopes.
        if (i == 1) ++started;
        corva::ProfileScope outer(names[i % 64]);
        // 7 and 64 have no common factor, so the inner name also runs through all 64, usually with
        // a different outer one: round 1 pairs n1 with n7.
        corva::ProfileScope inner(names[(i * 7) % 64]);
        ++i;
      }
    });
  }
  while (started.load() < 3) std::this_thread::yield();
  for (int round = 0; round < 40; ++round) {
    corva::profile_dump(0.0f);
    corva::profile_reset_all();
  }
  stop = true;
  for (auto& w : workers) w.join();
  corva::profile_dump(1.0f);
  // The tree depends on how the threads ran, so only the heading is looked for.
  EXPECT_NE(corva_test::read_file("profile.log").find("Time lost on profile: "), std::string::npos);
}

namespace {
// Needs a new process, since other tests here open scopes whose trees would show up in the dump.
const bool helper = corva_test::register_helper("dump-before-any-scope", [] { corva::profile_dump(1.0f); });
}

TEST(Profiler, DumpBeforeAnyScopeWritesAnEmptyFile) {
  ASSERT_TRUE(helper);
  std::string folder = corva_test::fresh_folder("profile");
  // An empty report still has to replace the file, so this text must be gone afterwards.
  corva_test::write_file(folder + "profile.log", "old");
  ASSERT_EQ(corva_test::run_helper(folder, "dump-before-any-scope"), 0);
  EXPECT_TRUE(corva::file_exists(folder + "profile.log"));
  EXPECT_EQ(corva_test::read_file(folder + "profile.log"), "");
}

TEST(Profiler, ReportOfOneNode) {
  corva::ProfileNode node("x");
  node.percent = 0.5;
  std::ostringstream out;
  corva::profile_report(out, "  ", "x", node, 1.0f);
  EXPECT_EQ(out.str(), "");
  // An entry exactly at the threshold is kept. 0.5 is exact in both float and double, so rounding
  // plays no part in the comparison.
  corva::profile_report(out, "  ", "x", node, 0.5f);
  EXPECT_EQ(out.str(), "  x: 0.50%. time: 0.00\n");
}
