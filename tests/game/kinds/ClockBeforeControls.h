#pragma once
// The check shared by the timed level kinds (survival, shoot flowers): made,
// or read back from a save, the level has its time before its controls
// exist: it is not failed, and a step counts down from that time rather than
// writing 0 into it.

#include <gtest/gtest.h>

#include <memory>

#include "game/levels/Level.h"
#include "game/levels/LevelFactory.h"
#include "game/session/Game.h"
#include "tests/game/board/StreamBytes.h"

namespace kinds_test {

template <typename Kind>
void expect_clock_before_controls(Kind& level, float made_time, corva::lumbrel::Game* game) {
  using namespace corva::lumbrel;
  level.init();
  EXPECT_FLOAT_EQ(made_time, level.clock().time());
  EXPECT_FALSE(level.is_level_failed());
  level.update(0.5f);
  EXPECT_FLOAT_EQ(made_time - 0.5f, level.time_left());
  EXPECT_FALSE(level.is_level_failed());

  level.on_update(level.time_left() - 12.5f);
  ASSERT_FLOAT_EQ(12.5f, level.time_left());
  Level* read = nullptr;
  const std::string block = written([&level](corva::io::OStream& s) { write_level(s, &level); });
  read_back(block, [&](corva::io::IStream& s) { read = read_level(s, game); });
  std::unique_ptr<Kind> loaded(dynamic_cast<Kind*>(read));
  ASSERT_TRUE(loaded);
  EXPECT_FLOAT_EQ(12.5f, loaded->clock().time());
  EXPECT_FALSE(loaded->is_level_failed());
  loaded->update(0.5f);
  EXPECT_FLOAT_EQ(12.0f, loaded->time_left());
}

}  // namespace kinds_test
