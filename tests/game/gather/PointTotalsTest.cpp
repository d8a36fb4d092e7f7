// Point totals of a level and of the game hold at the 32-bit limits: a
// reward read from a saved game may be as large as its field allows.

#include <gtest/gtest.h>

#include <cstdint>

#include "game/stat/GameStat.h"
#include "game/stat/LevelStat.h"

namespace {

using corva::lumbrel::GameStat;
using corva::lumbrel::LevelStat;

TEST(PointTotals, HoldAtTheLimits) {
  struct Case {
    int32_t start, add, want;
  } cases[] = {
      {1250, 40, 1290},
      {1, INT32_MAX, INT32_MAX},
      {INT32_MAX, INT32_MAX, INT32_MAX},
      {-5, INT32_MIN, INT32_MIN},
      {INT32_MAX, -1, INT32_MAX - 1},
      {INT32_MIN, INT32_MAX, -1},
  };
  for (const Case& c : cases) {
    LevelStat level;
    level.points = c.start;
    level.add_points(c.add);
    EXPECT_EQ(c.want, level.points) << c.start << " + " << c.add;
    GameStat game;
    game.add_points(c.start);
    game.add_points(c.add);
    EXPECT_EQ(c.want, game.points()) << c.start << " + " << c.add;
  }
}

}  // namespace
