#pragma once
// The statistics of one level: points, a second point counter, turns, the
// largest avalanche, combs and butterflies, and the play time.

#include <cstdint>

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io

namespace lumbrel {

class LevelStat {
 public:
  LevelStat() { reset(); }

  void add_points(int32_t n) { points += n; }
  void inc_turns() { ++turns; }
  void inc_combs() { ++combs; }
  void inc_butterflies() { ++butterflies; }
  // Keeps the larger of the stored and the given value.
  void update_max_avalanche(int32_t n) {
    if (n > max_avalanche) max_avalanche = n;
  }
  void reset();

  // Version 0, then the six counters in member order; the play time is not
  // stored. The reader leaves a counter it could not read as it was.
  void write(io::OStream& stream) const;
  void read(io::IStream& stream);

  int32_t points = 0;
  int32_t points_2 = 0;
  int32_t turns = 0;
  int32_t max_avalanche = 0;
  int32_t combs = 0;
  int32_t butterflies = 0;
  float time = 0.0f;
};

}  // namespace lumbrel
}  // namespace corva
