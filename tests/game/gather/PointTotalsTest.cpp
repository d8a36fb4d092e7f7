// Point totals of a level and of the game hold at the 32-bit limits: a
// reward read from a saved game may be as large as its field allows.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

#include "corva/io/Stream.h"
#include "game/board/Cell.h"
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

// The counts play raises one at a time hold at the highest value a saved
// level may carry, so a level saved after a turn at the limit loads again.
TEST(PointTotals, PlayCountsHoldAtTheirLoadLimit) {
  using corva::lumbrel::max_play_count;
  for (int32_t start : {0, 41, max_play_count - 1, max_play_count}) {
    LevelStat stat;
    stat.turns = stat.combs = stat.butterflies = start;
    stat.inc_turns();
    stat.inc_combs();
    stat.inc_butterflies();
    const int32_t want = start < max_play_count ? start + 1 : max_play_count;
    EXPECT_EQ(want, stat.turns) << start;
    EXPECT_EQ(want, stat.combs) << start;
    EXPECT_EQ(want, stat.butterflies) << start;
    std::stringbuf buffer(std::ios::in | std::ios::out | std::ios::binary);
    corva::io::OStream out(&buffer);
    stat.write(out);
    corva::io::IStream in(&buffer);
    LevelStat read;
    read.read(in);
    EXPECT_TRUE(in.good()) << start;
    EXPECT_EQ(want, read.turns) << start;
    EXPECT_EQ(want, read.combs) << start;
    EXPECT_EQ(want, read.butterflies) << start;
  }
}

}  // namespace
