/*
 * Checks corva::Stopwatch against a clock that moves only when a test advances it, so exact
 * milliseconds can be expected. The fixture installs the clock before each test and takes it out
 * afterwards; a watch must be created in between, as its start is read from that clock.
 */
#include "c/g/d3d/Stopwatch.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Global because the clock hook is a plain function pointer and cannot carry state of its own.
std::atomic<uint64_t> g_test_ns{0};
uint64_t test_clock() { return g_test_ns.load(); }

class StopwatchOnTestClock : public ::testing::Test {
 protected:
  void SetUp() override {
    // Begins at 1000 seconds, well above the 5 and 7 seconds set below, so a start computed as now
    // minus elapsed stays above zero.
    g_test_ns = 1000000000000ull;
    platform::set_test_clock(&test_clock);
  }
  void TearDown() override { platform::set_test_clock(nullptr); }
  static void advance_ms(uint64_t ms) { g_test_ns += ms * 1000000ull; }
};

}  // namespace

TEST_F(StopwatchOnTestClock, PauseAndResumeLeaveOutThePausedTime) {
  // One tick is a nanosecond, so set_elapsed(5000000000) means 5000 ms.
  ASSERT_EQ(corva::Stopwatch::frequency(), 1000000000ull);
  corva::Stopwatch watch;
  EXPECT_EQ(watch.elapsed_ms(), 0u);
  advance_ms(1500);
  EXPECT_EQ(watch.elapsed_ms(), 1500u);

  // The steps share one watch and build on each other, so their order matters. Each acts first,
  // then time moves: pausing at 1500 and advancing 3000 still gives 1500, and resuming for 250
  // gives 1750.
  struct Step {
    const char* what;
    void (*act)(corva::Stopwatch&);
    uint64_t advance;
    uint64_t expect;
  } steps[] = {
      {"pause", [](corva::Stopwatch& w) { w.pause(); }, 3000, 1500},
      {"pause again changes nothing", [](corva::Stopwatch& w) { w.pause(); }, 1000, 1500},
      {"resume", [](corva::Stopwatch& w) { w.resume(); }, 250, 1750},
      {"resume again changes nothing", [](corva::Stopwatch& w) { w.resume(); }, 250, 2000},
      {"restart", [](corva::Stopwatch& w) { w.set_elapsed(0); }, 0, 0},
      {"after restart", [](corva::Stopwatch&) {}, 42, 42},
      {"set while running", [](corva::Stopwatch& w) { w.set_elapsed(5000000000ull); }, 10, 5010},
      {"pause", [](corva::Stopwatch& w) { w.pause(); }, 100, 5010},
      {"set while paused", [](corva::Stopwatch& w) { w.set_elapsed(7000000000ull); }, 100, 7000},
      {"resume", [](corva::Stopwatch& w) { w.resume(); }, 1, 7001},
  };
  for (const auto& s : steps) {
    s.act(watch);
    advance_ms(s.advance);
    EXPECT_EQ(watch.elapsed_ms(), s.expect) << s.what;
    EXPECT_EQ(watch.time_ms(), s.expect) << s.what;
  }

  // A copy keeps running on its own.
  corva::Stopwatch copy = watch;
  copy.pause();
  advance_ms(9);
  EXPECT_EQ(copy.elapsed_ms(), 7001u);
  EXPECT_EQ(watch.elapsed_ms(), 7010u);
}

TEST_F(StopwatchOnTestClock, ElapsedTicksBeforeTheClockStartsClampStart) {
  g_test_ns = 5;
  corva::Stopwatch watch;
  watch.set_elapsed(2000000000ull);  // more than "now": start becomes 0
  // With the start at 0 and the clock at 5 ns, the elapsed time is 5 ns, which is 0 whole
  // milliseconds.
  EXPECT_EQ(watch.elapsed_ms(), 0u);
  advance_ms(3);
  EXPECT_EQ(watch.elapsed_ms(), 3u);
}
