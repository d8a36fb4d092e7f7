/*
 * Measures elapsed time from clock ticks, counting from start_ while running and reporting frozen_
 * while paused.
 */
#include "c/g/d3d/Stopwatch.h"

#include "corva/Clock.h"

namespace corva {

uint64_t Stopwatch::now() { return performance_ticks(); }

uint64_t Stopwatch::frequency() {
  static const uint64_t kept = [] {
    uint64_t f = performance_frequency();
    return f ? f : 1000;
  }();
  return kept;
}

uint64_t Stopwatch::ticks_to_ms(uint64_t ticks) {
  // Split so that ticks x 1000 cannot overflow.
  const uint64_t f = frequency();
  // With f = 3, 10 ticks give 3 * 1000 + 1 * 1000 / 3 = 3333.
  return ticks / f * 1000 + ticks % f * 1000 / f;
}

uint64_t Stopwatch::elapsed_ms() const { return ticks_to_ms(paused_ ? frozen_ : now() - start_); }

uint64_t Stopwatch::time_ms() const { return elapsed_ms(); }

void Stopwatch::set_elapsed(uint64_t ticks) {
  uint64_t n = now();
  start_ = n > ticks ? n - ticks : 0;
  frozen_ = ticks;
}

void Stopwatch::pause() {
  if (paused_) return;
  paused_ = 1;
  frozen_ = now() - start_;
}

void Stopwatch::resume() {
  if (!paused_) return;
  paused_ = 0;
  // Moving the start forward leaves the paused time out of the count.
  start_ = now() - frozen_;
}

}  // namespace corva
