// The game: completing a location (closing, opening, queued locations,
// bonuses, the money prize, a mode and local bonuses, the stored progress),
// the open set and the location levels, pausing, and the statistics' sums
// and saved block.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/levels/Bonus.h"
#include "game/levels/LevelSession.h"
#include "game/session/Game.h"
#include "game/state/LevelStartScreen.h"
#include "tests/game/board/StreamBytes.h"
#include "tests/game/boardplay/TestLevel.h"
#include "tests/game/gather/ManagersFixture.h"

using namespace corva::lumbrel;

namespace {

// The session as the game calls it: what it was asked, in order.
struct RecordingSession : GameSession {
  std::vector<std::string> calls;
  Level* level() const override { return nullptr; }
  bool tutorial_shown(const std::string&) const override { return false; }
  void insert_tutorial_shown(const std::string&) override {}
  void store_progress() override { calls.push_back("store_progress"); }
  void enable_mode(const std::string& mode) override { calls.push_back("enable_mode " + mode); }
};

const char* const locations =
    "<boards/><adventure>"
    "<prehistory enable=\"meadow;lake\" on_all_complete=\"zeta;alpha\" enable_bonuses=\"whirl;rocket\" "
    "money_prize=\"250\" bonus_prize=\"cut;heal_all;nothing\" enable_mode=\"survival\" "
    "enable_local_bonus=\"x2;bomb\"/>"
    "<finale disable=\"all\" enable=\"lake\"/>"
    "<partial disable=\"meadow\"/>"
    "<meadow/><lake/>"
    "</adventure>";

struct GameLocations : managers_test::Managers {
  void SetUp() override {
    managers_test::Managers::SetUp();
    write_levels(locations);
    game.reset(new Game("root", "adventure", &session));
  }
  RecordingSession session;
};

std::set<std::string> names(std::initializer_list<const char*> list) {
  std::set<std::string> out;
  for (const char* n : list) out.insert(n);
  return out;
}

TEST_F(GameLocations, CompletingALocationAppliesItsRecordInOrder) {
  // A running level: the money prize must not reach its statistics.
  game->set_level(boost::shared_ptr<Level>(new TestLevel(game.get(), test_level_record(2, 2))));
  for (const char* n : {"prehistory", "other"}) game->open_location(n);
  // An owned whirl with half a bonus of progress keeps its count, loses the
  // fraction.
  game->bonus_counts().add_count(*game->bonuses().get("whirl"), 2);
  game->bonus_counts().counts()["whirl"].progress = 0.5f;
  game->pending_locations().push_back("earlier");

  game->complete_location("prehistory");

  EXPECT_EQ(names({"other", "meadow", "lake"}), game->open_locations());
  EXPECT_EQ((std::vector<std::string>{"earlier", "zeta", "alpha"}), game->pending_locations());
  EXPECT_TRUE(game->bonuses().is_enabled("whirl"));
  EXPECT_TRUE(game->bonuses().is_enabled("rocket")) << "enabled although no bonus has the name";
  EXPECT_TRUE(game->bonuses_enabled());
  const BonusCounts::Counts& counts = game->bonus_counts().counts();
  ASSERT_EQ(1u, counts.count("whirl"));
  EXPECT_EQ(2, counts.at("whirl").count);
  EXPECT_EQ(0.0f, counts.at("whirl").progress);
  EXPECT_EQ(0u, counts.count("rocket"));
  ASSERT_EQ(1u, counts.count("cut"));
  EXPECT_EQ(1, counts.at("cut").count) << "a prize of a bonus not enabled still counts";
  ASSERT_EQ(1u, counts.count("heal_all"));
  EXPECT_EQ(1, counts.at("heal_all").count);
  EXPECT_EQ(0u, counts.count("nothing"));
  EXPECT_EQ(250, game->stat().bonus_points());
  EXPECT_EQ(0, game->stat().points());
  EXPECT_EQ(0, game->level()->level_stat().points_2) << "the level's statistics stay";
  EXPECT_EQ(names({"x2", "bomb"}), game->enabled_local_bonuses());
  EXPECT_EQ((std::vector<std::string>{"enable_mode survival", "store_progress"}), session.calls);
}

// The "disable" list: "all" empties the open set, also of locations the
// "enable" list does not reopen; a plain name closes that one alone.
TEST_F(GameLocations, DisableClosesNamesAndAllClosesEverything) {
  struct Case {
    const char* location;
    std::set<std::string> open_before, open_after;
  } cases[] = {
      {"finale", names({"finale", "meadow", "prehistory", "other"}), names({"lake"})},
      {"partial", names({"partial", "meadow", "lake"}), names({"lake"})},
      {"meadow", names({"meadow", "lake"}), names({"lake"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    game.reset(new Game("root", "adventure", &session));
    session.calls.clear();
    game->open_locations() = c.open_before;
    game->complete_location(c.location);
    EXPECT_EQ(c.open_after, game->open_locations());
    EXPECT_EQ((std::vector<std::string>{"store_progress"}), session.calls);
    EXPECT_FALSE(game->bonuses_enabled());
    EXPECT_EQ(0, game->stat().bonus_points());
  }
  session.calls.clear();
  try {
    game->complete_location("atlantis");
    ADD_FAILURE() << "an unknown location completed";
  } catch (const std::exception& e) {
    EXPECT_STREQ("Location not exist", e.what());
  }
  EXPECT_TRUE(session.calls.empty());
}

TEST_F(GameLocations, OpenSetPendingListAndLocationLevels) {
  EXPECT_EQ(0, game->location_level("meadow"));
  EXPECT_EQ(1, game->advance_location_level("meadow"));
  EXPECT_EQ(2, game->advance_location_level("meadow"));
  EXPECT_EQ(2, game->location_level("meadow"));
  EXPECT_EQ(0, game->location_level("lake"));

  EXPECT_FALSE(game->open_pending_locations());
  game->open_location("meadow");
  game->pending_locations() = {"lake", "meadow", "zeta"};
  EXPECT_TRUE(game->open_pending_locations());
  EXPECT_EQ(names({"lake", "meadow", "zeta"}), game->open_locations());
  EXPECT_TRUE(game->pending_locations().empty());
  EXPECT_TRUE(game->is_location_open("zeta"));
  game->close_location("zeta");
  EXPECT_FALSE(game->is_location_open("zeta"));
  game->close_location("all");
  EXPECT_TRUE(game->open_locations().empty());

  EXPECT_FALSE(game->start_level("prehistory", 0)) << "a location without levels";
  EXPECT_EQ(nullptr, game->level());
}

TEST_F(GameLocations, NewGameNamesAndFlags) {
  EXPECT_EQ("root", game->root());
  EXPECT_EQ("adventure", game->mode());
  EXPECT_EQ("root/adventure", game->path());
  EXPECT_EQ(&session, game->session());
  EXPECT_EQ(game.get(), game->holder()->game());
  EXPECT_TRUE(game->saving_enabled());
  EXPECT_FALSE(game->is_paused());
  EXPECT_FALSE(game->bonuses_enabled());
  EXPECT_EQ(corva::math::Point2<int>(0, 0), game->camera_position());
  ASSERT_EQ(1u, game->listeners().listeners().size()) << "the statistics listen from the start";
}

// Paused, nothing steps: not even the play time.
TEST_F(GameLocations, UpdateCountsPlayTimeUnlessPaused) {
  game->update(0.25f);
  game->update(0.5f);
  EXPECT_EQ(0.75f, game->stat().time());
  game->set_paused(true);
  game->update(1.0f);
  EXPECT_EQ(0.75f, game->stat().time());
  game->resume();
  game->update(0.25f);
  EXPECT_EQ(1.0f, game->stat().time());
}

// Bonus points go to the game and to the running level; a finished level's
// counters are summed, the largest avalanche kept.
TEST_F(GameLocations, StatisticsSumsAndBonusPoints) {
  TestLevel* level = new TestLevel(game.get(), test_level_record(2, 2));
  game->set_level(boost::shared_ptr<Level>(level));
  GameStat& stat = game->stat();
  stat.add_bonus_points(7);
  EXPECT_EQ(7, stat.bonus_points());
  EXPECT_EQ(7, level->level_stat().points_2);

  struct Finished {
    int32_t points, bonus, turns, avalanche, combs, butterflies;
  } finished[] = {{100, 3, 20, 4, 2, 1}, {50, 1, 5, 2, 0, 3}, {0, 0, 1, 6, 1, 0}};
  for (const Finished& f : finished) {
    LevelStat s;
    s.points = f.points;
    s.points_2 = f.bonus;
    s.turns = f.turns;
    s.max_avalanche = f.avalanche;
    s.combs = f.combs;
    s.butterflies = f.butterflies;
    stat.add_level(s);
  }
  EXPECT_EQ(150, stat.level_points());
  EXPECT_EQ(4, stat.level_bonus_points());
  EXPECT_EQ(26, stat.turns());
  EXPECT_EQ(6, stat.max_avalanche());
  EXPECT_EQ(3, stat.combs());
  EXPECT_EQ(4, stat.butterflies());
  EXPECT_EQ(0, stat.points()) << "the running total is apart from the sums";
  EXPECT_EQ(5, GameStat::bonus_points_factor);
}

// The block: version 0, then points, bonus points, level points, level bonus
// points, turns, max avalanche, combs, butterflies (i32) and the time (f32):
// 40 bytes. The reader ignores the version.
TEST_F(GameLocations, StatisticsBlockBytes) {
  GameStat& stat = game->stat();
  stat.add_points(-12);
  stat.add_prize(300);
  LevelStat s;
  s.points = 1000;
  s.points_2 = 20;
  s.turns = 33;
  s.max_avalanche = 5;
  s.combs = 4;
  s.butterflies = 2;
  stat.add_level(s);
  stat.add_time(2.5f);  // 0x40200000
  const std::string want =
      Bytes().u32(0).i32s({-12, 300, 1000, 20, 33, 5, 4, 2}).u32(0x40200000u).data;
  EXPECT_EQ(want, written([&](corva::io::OStream& o) { write_game_stat(o, stat); }));

  std::string other_version = want;
  other_version[0] = 7;
  Game back("root", "adventure", nullptr);
  EXPECT_EQ(0, read_back(other_version, [&](corva::io::IStream& i) { read_game_stat(i, back.stat()); }));
  EXPECT_EQ(want, written([&](corva::io::OStream& o) { write_game_stat(o, back.stat()); }));
}

// A level start holder pushes its screen as a popup and calls its completion.
TEST(LevelStart, EmptyHolderShowsNothingAndFinishCallsTheCompletion) {
  LevelStartScreen empty;
  EXPECT_TRUE(empty.empty());
  empty.finish();  // no completion: nothing happens
  int finished = 0;
  LevelStartScreen holder;
  holder.completion = [&] { ++finished; };
  holder.finish();
  EXPECT_EQ(1, finished);
}

}  // namespace
