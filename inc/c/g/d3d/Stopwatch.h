#pragma once
// A millisecond stopwatch over the process clock, with pause and resume. A
// plain value type: copied and embedded freely, no lock.

#include <cstdint>

namespace corva {

class Stopwatch {
 public:
  Stopwatch() : start_(now()), frozen_(0), paused_(0) {}

  // Ticks per second of the clock, read once and kept.
  static uint64_t frequency();

  uint64_t elapsed_ms() const;
  uint64_t time_ms() const;
  // Sets the elapsed time in clock ticks; set_elapsed(0) restarts.
  void set_elapsed(uint64_t ticks);
  void pause();
  void resume();
  bool paused() const { return paused_ != 0; }

 private:
  static uint64_t now();
  static uint64_t ticks_to_ms(uint64_t ticks);

  uint64_t start_;
  uint64_t frozen_;
  uint8_t paused_;
};

}  // namespace corva
