// The survival level: a clock from the registry's survival time, never won,
// lost at zero; its time left saved and read back, and refused when damaged.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "corva/io/Stream.h"
#include "game/controls/RemovedSpecialCellsProgressControl.h"
#include "game/levels/LevelFactory.h"
#include "game/levels/SurvivalLevel.h"
#include "tests/game/gather/GatherFixture.h"
#include "tests/game/kinds/ClockBeforeControls.h"
#include "tests/game/gather/ReadLevelFailures.h"
#include "tests/support/AllocationWatch.h"

namespace survival_test_cases {

using namespace corva::lumbrel;

namespace {

// The registry's survival time, in seconds.
const float survival_time = 20.0f;

struct Survival : gather_test::GatherScopes {
  void SetUp() override {
    gather_test::GatherScopes::SetUp();
    std::string xml = gather_test::levels_xml(
        "<survival_field>\n<level mode=\"survival\" dead_limit=\"50\"/>\n</survival_field>\n");
    xml.insert(xml.rfind("</root>"), "<survival_time time=\"20\" enable_min=\"3\"/>\n");
    write_levels(xml);
  }
  void TearDown() override {
    if (survival) survival->release_controls();
    survival.reset();
    gather_test::GatherScopes::TearDown();
  }

  SurvivalLevel& make_survival() {
    survival.reset();
    game.reset(new Game);
    Level* made = create_level(game.get(), "survival_field", 0);
    survival.reset(dynamic_cast<SurvivalLevel*>(made));
    EXPECT_TRUE(survival);
    if (!survival) delete made;
    return *survival;
  }

  // Made, filled and on screen.
  SurvivalLevel& play() {
    SurvivalLevel& level = make_survival();
    level.init();
    level.create_controls(parent);
    level.start_board_arrival();
    for (int i = 0; i < 40 && level.board_arriving(); ++i) level.update(0.125f);
    return level;
  }

  std::string block(Level* level) {
    return written([level](corva::io::OStream& s) { write_level(s, level); });
  }

  std::unique_ptr<SurvivalLevel> survival;
};

TEST_F(Survival, MadeFromItsModeWithTheRegistrysTime) {
  SurvivalLevel& level = make_survival();
  EXPECT_FLOAT_EQ(survival_time, level.time_left());
  EXPECT_TRUE(level.has_time_limit());
  EXPECT_FALSE(level.is_plain_cell(CellIndex(0, 0)));
}

// Made, or read back from a save, the level has its time before its
// controls exist.
TEST_F(Survival, ClockHasItsTimeBeforeTheControls) {
  SurvivalLevel& level = make_survival();  // makes the game too
  kinds_test::expect_clock_before_controls(level, survival_time, game.get());
}

TEST_F(Survival, ClockCountsDownAndFailsTheLevelAtZero) {
  SurvivalLevel& level = play();
  // The clock ran while the board slid in.
  ASSERT_LT(level.time_left(), survival_time);
  ASSERT_GT(level.time_left(), 16.5f);
  ASSERT_EQ(&parent, level.clock().parent());
  ASSERT_TRUE(level.progress_control());
  EXPECT_EQ(0, level.progress_control()->total());
  const float start = level.time_left();
  // Steps in seconds, the time left after each, whether the level is failed
  // and the clock's text.
  struct Step {
    float dt;
    float left;
    bool failed;
    const wchar_t* text;
  };
  const Step steps[] = {
      {start - 16.5f, 16.5f, false, L"0:16"},
      {10.0f, 6.5f, false, L"0:06"},
      {6.0f, 0.5f, false, L"0:00"},
      {1.0f, 0.0f, true, L"0:00"},
      {5.0f, 0.0f, true, L"0:00"},  // no longer stepped
  };
  for (const Step& s : steps) {
    level.on_update(s.dt);
    EXPECT_FLOAT_EQ(s.left, level.time_left()) << s.dt;
    EXPECT_FLOAT_EQ(s.left, level.clock().time()) << s.dt;
    EXPECT_EQ(s.failed, level.is_level_failed()) << s.dt;
    EXPECT_EQ(std::wstring(s.text), level.clock().text()) << s.dt;
    EXPECT_FALSE(level.is_level_complete());
  }
  // The dead limit is far away: only the clock failed the level.
  EXPECT_LT(level.dead_count(), 50);
}

TEST_F(Survival, NeverCompleteHoweverLongThePlay) {
  SurvivalLevel& level = play();
  const float start = level.time_left();
  for (int i = 0; i < 100; ++i) {
    level.update(0.125f);
    ASSERT_FALSE(level.is_level_complete()) << i;
  }
  EXPECT_FLOAT_EQ(start - 12.5f, level.time_left());
}

TEST_F(Survival, FinishStopsAndHidesTheClock) {
  SurvivalLevel& level = play();
  const float start = level.time_left();
  level.on_update(4.0f);
  level.on_finish(parent, true);
  EXPECT_FALSE(level.progress_control());
  EXPECT_TRUE(level.clock().is_stopped());
  EXPECT_FALSE(level.clock().is_visible());
  level.clock().update(3.0f);
  EXPECT_FLOAT_EQ(start - 4.0f, level.clock().time());
}

TEST_F(Survival, ResumesWithTheSavedTimeLeft) {
  SurvivalLevel& level = play();
  level.on_update(level.time_left() - 12.5f);
  ASSERT_FLOAT_EQ(12.5f, level.time_left());
  const std::string bytes = block(&level);
  // Time left then the constant 1.0, as IEEE single floats.
  EXPECT_EQ(Bytes().u32(0x41480000u).u32(0x3F800000u).data, bytes.substr(bytes.size() - 8));

  Level* read = nullptr;
  read_back(bytes, [&](corva::io::IStream& s) { read = read_level(s, game.get()); });
  std::unique_ptr<SurvivalLevel> loaded(dynamic_cast<SurvivalLevel*>(read));
  ASSERT_TRUE(loaded);
  EXPECT_FLOAT_EQ(12.5f, loaded->time_left());
  EXPECT_EQ(bytes, block(loaded.get()));
  corva::fw::Control other;
  loaded->create_controls(other);
  EXPECT_FLOAT_EQ(12.5f, loaded->clock().time());
  EXPECT_EQ(L"0:12", loaded->clock().text());
  loaded->release_controls();
}

TEST_F(Survival, DamagedBlocksFailTheLoad) {
  SurvivalLevel& level = play();
  level.on_update(level.time_left() - 12.5f);
  const std::string bytes = block(&level);
  const std::size_t time_at = bytes.size() - 8;

  std::vector<std::pair<std::string, std::string>> cases;
  for (std::size_t n = 0; n < bytes.size(); ++n) cases.push_back({"cut at " + std::to_string(n), bytes.substr(0, n)});
  const std::pair<const char*, float> times[] = {
      {"NaN", std::numeric_limits<float>::quiet_NaN()},
      {"inf", std::numeric_limits<float>::infinity()},
      {"-inf", -std::numeric_limits<float>::infinity()},
      {"-1", -1.0f},
      // Beyond the longest clock (100 hours): no clock shows it.
      {"1e30", 1.0e30f},
      {"360000.03", 360000.03f},
  };
  for (const auto& t : times) {
    std::string damaged = bytes;
    damaged.replace(time_at, 4, written([&](corva::io::OStream& s) { s.write_4(t.second); }));
    cases.push_back({std::string("time left ") + t.first, damaged});
  }

  Game reader;
  reader.levels();  // read once, outside the watch
  gather_test::expect_read_level_fails(cases, reader);

  // A time of 0 is a valid save: the level loads and is failed at once.
  std::string zero = bytes;
  zero.replace(time_at, 4, Bytes().u32(0).data);
  Level* read = nullptr;
  read_back(zero, [&](corva::io::IStream& s) { read = read_level(s, &reader); });
  std::unique_ptr<SurvivalLevel> loaded(dynamic_cast<SurvivalLevel*>(read));
  ASSERT_TRUE(loaded);
  corva::fw::Control other;
  loaded->create_controls(other);
  EXPECT_TRUE(loaded->is_level_failed());
  loaded->release_controls();

  // So is the longest time a clock holds.
  std::string longest = bytes;
  longest.replace(time_at, 4, written([](corva::io::OStream& s) { s.write_4(360000.0f); }));
  read = nullptr;
  read_back(longest, [&](corva::io::IStream& s) { read = read_level(s, &reader); });
  loaded.reset(dynamic_cast<SurvivalLevel*>(read));
  ASSERT_TRUE(loaded);
  loaded->create_controls(other);
  EXPECT_FALSE(loaded->is_level_failed());
  EXPECT_EQ(L"6000:00", loaded->clock().text());
  loaded->release_controls();
}

}  // namespace

}  // namespace survival_test_cases
