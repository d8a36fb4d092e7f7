/*
 * Reads the process clocks. A test clock held in one atomic pointer replaces the monotonic clock
 * and, through it, the millisecond count.
 */
#include "platform/Clock.h"

#include <time.h>

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace platform {
namespace {
std::atomic<TestClock> test_clock{nullptr};
}

uint64_t monotonic_ns() {
  if (TestClock clock = test_clock.load()) return clock();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Seconds and nanoseconds join into one count: 2 s and 5 ns give 2000000005.
  return static_cast<uint64_t>(ts.tv_sec) * monotonic_frequency + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t cycle_counter() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return monotonic_ns();
#endif
}

bool cycle_counter_preferred() { return false; }

void set_test_clock(TestClock clock) { test_clock.store(clock); }

uint64_t tick_count_ms() { return monotonic_ns() / 1000000ull; }

}  // namespace platform
