#include "game/stat/LevelStat.h"

#include "corva/io/Stream.h"

namespace corva {
namespace lumbrel {

void LevelStat::reset() {
  points = points_2 = turns = max_avalanche = combs = butterflies = 0;
  time = 0.0f;
}

void LevelStat::write(io::OStream& stream) const {
  stream.write_4(static_cast<uint32_t>(0));
  for (int32_t v : {points, points_2, turns, max_avalanche, combs, butterflies}) stream.write_4(v);
}

void LevelStat::read(io::IStream& stream) {
  uint32_t version = 0;
  stream.read_4(version);
  for (int32_t* v : {&points, &points_2, &turns, &max_avalanche, &combs, &butterflies}) stream.read_4(*v);
}

}  // namespace lumbrel
}  // namespace corva
