#pragma once
// Clocks of the process: the monotonic clock and the processor's cycle counter.

#include <cstdint>

namespace platform {

// Nanoseconds of the monotonic clock (never goes back, not changed by the
// wall clock). A test clock replaces it while one is set.
uint64_t monotonic_ns();
constexpr uint64_t monotonic_frequency = 1000000000ull;

// The processor's cycle counter where the processor has one, else the
// monotonic clock.
uint64_t cycle_counter();

// Whether the cycle counter is used as the process clock. It is not: the
// counter is not guaranteed to agree between processors or after a virtual
// machine moves, so the monotonic clock is the process clock here.
bool cycle_counter_preferred();

// Test hook: a function that replaces monotonic_ns (null restores the clock).
using TestClock = uint64_t (*)();
void set_test_clock(TestClock clock);

// Milliseconds since an arbitrary start, for code that wants a tick count.
uint64_t tick_count_ms();

}  // namespace platform
