#pragma once
// The process clock: ticks of a monotonic clock, their frequency, and the
// conversion to milliseconds.

#include <cstdint>

namespace corva {

// The processor's cycle counter.
uint64_t read_cpu_counter();

// Clock ticks; calibrates the process clock on the first call.
uint64_t performance_ticks();
// Ticks per second.
uint64_t performance_frequency();
// ticks * 1000 / frequency, truncating; the frequency is read once per run.
uint64_t ticks_to_ms(uint64_t ticks);

// The processor clock: whether its cycle counter is the process clock, and
// its measured frequency.
struct CpuClock {
  uint64_t frequency = 0;
  bool counter_usable = false;

  // Checks the cycle counter (and with the option bit 2 measures its
  // frequency) on a worker thread, or on the calling thread for a negative
  // processor number.
  void calibrate(int processor, int options);

  static CpuClock& instance();
};

}  // namespace corva
