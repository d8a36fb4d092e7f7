#pragma once
// The statistics of one level: points, bonus points (`points_2`), turns, the
// largest avalanche, combs and butterflies, and the play time.

#include <cstdint>

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io

namespace lumbrel {

// total + n, held at the int32 limits: a saved game can carry any reward,
// and a point total never wraps round.
inline int32_t add_points_held(int32_t total, int32_t n) {
  const int64_t sum = static_cast<int64_t>(total) + n;
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(sum);
}

class LevelStat {
 public:
  LevelStat() { reset(); }

  void add_points(int32_t n) { points = add_points_held(points, n); }
  void add_bonus_points(int32_t n) { points_2 = add_points_held(points_2, n); }
  // Each adds one, held at the highest count a saved level may hold, so the
  // next save loads again.
  void inc_turns();
  void inc_combs();
  void inc_butterflies();
  // Keeps the larger of the stored and the given value.
  void update_max_avalanche(int32_t n) {
    if (n > max_avalanche) max_avalanche = n;
  }
  void reset();

  // Version 0, then the six counters in member order; the play time is not
  // stored. The reader leaves a counter it could not read as it was; turns,
  // combs or butterflies below 0 or beyond what play reaches fail the read
  // and leave every counter as it was.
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

inline void write_level_stat(io::OStream& stream, const LevelStat& stat) { stat.write(stream); }
inline void read_level_stat(io::IStream& stream, LevelStat& stat) { stat.read(stream); }

}  // namespace lumbrel
}  // namespace corva
