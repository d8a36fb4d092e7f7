/*
 * Gives the process one tick source, the platform's cycle counter or its monotonic nanosecond
 * clock, and the frequency that goes with it. The first call for ticks or frequency calibrates a
 * shared CpuClock, whose usable flag then picks the source. ticks_to_ms builds on that frequency.
 */
#include "corva/Clock.h"

#include <mutex>
#include <thread>

#include "platform/Clock.h"

namespace corva {
namespace {

std::once_flag calibrated;

CpuClock& calibrated_clock() {
  CpuClock& clock = CpuClock::instance();
  // Options 3 contains bit 2, so the frequency is measured as well; other first callers wait here
  // until that is done.
  std::call_once(calibrated, [&clock] { clock.calibrate(0, 3); });
  return clock;
}

uint64_t measure_frequency(bool counter_usable) {
  const uint64_t fallback = 100000000ull;
  if (!counter_usable) return fallback;
  const uint64_t reference = platform::monotonic_frequency;
  uint64_t sum = 0;
  for (int round = 0; round < 20; ++round) {
    uint64_t p0 = platform::monotonic_ns();
    uint64_t c0 = read_cpu_counter();
    uint64_t p1 = p0;
    for (int i = 0; i < 1000; ++i) p1 = platform::monotonic_ns();
    uint64_t c1 = read_cpu_counter();
    // Keeps the division below from meeting a zero interval and the cycle difference from
    // wrapping.
    if (p1 <= p0 || c1 < c0) return fallback;
    // The product is formed in 128 bits so that it cannot overflow: 3,000 cycles in 1,000 ns with
    // a reference of 1,000,000,000 give 3,000,000,000.
    sum += static_cast<uint64_t>(static_cast<unsigned __int128>(c1 - c0) * reference / (p1 - p0));
  }
  return sum / 20;
}

}  // namespace

uint64_t read_cpu_counter() { return platform::cycle_counter(); }

CpuClock& CpuClock::instance() {
  static CpuClock clock;
  return clock;
}

void CpuClock::calibrate(int processor, int options) {
  counter_usable = false;
  frequency = 0;
  auto work = [this, options] {
    bool usable = platform::cycle_counter_preferred();
    if (options & 2) frequency = measure_frequency(usable);
    counter_usable = usable;
  };
  if (processor < 0) {
    work();
    return;
  }
  // Threads are not pinned to a processor here; the worker only keeps the
  // measurement off the caller's stack of locks.
  std::thread worker(work);
  worker.join();
}

uint64_t performance_ticks() {
  const CpuClock& clock = calibrated_clock();
  return clock.counter_usable ? read_cpu_counter() : platform::monotonic_ns();
}

uint64_t performance_frequency() {
  const CpuClock& clock = calibrated_clock();
  if (clock.counter_usable && clock.frequency) return clock.frequency;
  return platform::monotonic_frequency;
}

uint64_t ticks_to_ms(uint64_t ticks) {
  static const uint64_t frequency = performance_frequency();
  // Splitting off whole seconds keeps ticks * 1000 from overflowing: 2500 ticks at 400 per second
  // give 6000 + 250 = 6250.
  return ticks / frequency * 1000ull + ticks % frequency * 1000ull / frequency;
}

}  // namespace corva
