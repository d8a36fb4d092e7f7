// Results of the recorded fairy, puzzle, find-pairs and survival games,
// worked out on their own from the game's rules rather than taken from the
// files the recordings left:
// - a won level raises its location's count of levels done in the saved
//   game, a lost one leaves it where it was;
// - a lost survival game leaves its player's final entry in the survival
//   table with the game's score: the finished levels' points plus 5 times
//   their bonus points; its script makes no turn (no points) and presses
//   the debug key G three times (100 bonus points a press), 1500 in all,
//   which lifts the score into the table of ten over its defaults.
// Recordings not made yet are skipped.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/game/replay/ReplayRun.h"

namespace results_kinds_test_cases {

namespace fs = std::filesystem;

#ifdef MENUS_GAME_DATA

namespace {

// The levels done per location that the saved adventure ends with; a
// location without a level done is not listed, so the list is empty while
// no level was won.
std::map<std::string, int32_t> levels_done(const std::string& game_file) {
  const std::string body = host_run::stream_body(read_file(game_file));
  host_run::LocationLevels tail;
  bool read = false;
  for (size_t from = 0; host_run::read_location_levels(body, from, tail); from = tail.at + 1) {
    read = true;
    if (!tail.levels.empty()) return std::map<std::string, int32_t>(tail.levels.begin(), tail.levels.end());
  }
  if (!read) ADD_FAILURE() << game_file << ": no location levels that read to the end";
  return {};
}

using host_run::ScoreEntry;

// A ".hs" table.
std::vector<ScoreEntry> read_table(const std::string& bytes) {
  bool whole = false;
  std::vector<ScoreEntry> entries = host_run::read_score_table(bytes, &whole);
  EXPECT_TRUE(whole) << "the table reads to its end";
  return entries;
}

bool recorded(const std::string& name) { return fs::exists(replay::recording_dir(name) + "/demo.dmo"); }

}  // namespace

// Each level kind's won recording leaves the first of the location's two
// levels done; each lost one leaves no level done (the game was left from
// the map, so it is saved).
TEST(ReplayResults, WonLevelsRaiseTheirLocationCountLostOnesDoNot) {
  const std::map<std::string, int32_t> one_done{{"prehistory", 1}}, none_done;
  const struct {
    const char* name;
    const std::map<std::string, int32_t>& done;
  } cases[] = {{"fairy_won", one_done},  {"puzzle_won", one_done},  {"find_pairs_won", one_done},
               {"fairy_lost", none_done}, {"puzzle_lost", none_done}, {"find_pairs_lost", none_done}};
  int checked = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!recorded(c.name)) continue;
    ++checked;
    const std::string game = replay::recording_dir(c.name) + "/expected/profiles/0/adventure.game";
    ASSERT_TRUE(fs::exists(game));
    EXPECT_EQ(levels_done(game), c.done);
  }
  if (checked == 0) GTEST_SKIP() << "none of these games is recorded yet";
}

// The survival game: no turn, three presses of G, then lost by its clock.
// The entry is the game's final score, 0 points and 5 times 300 bonus
// points, no longer in progress, in tenth place of the table (above its
// last default, 1000, below the one before, 2500); the saved survival game
// is gone.
TEST(ReplayResults, LostSurvivalLeavesItsFinalScoreInTheTable) {
  const std::string name = "survival_lost";
  if (!recorded(name)) GTEST_SKIP() << name << " is not recorded yet";
  const std::string profiles = replay::recording_dir(name) + "/expected/profiles";
  const std::vector<ScoreEntry> table = read_table(read_file(profiles + "/survival.hs"));
  ASSERT_EQ(table.size(), 10u);
  EXPECT_EQ(table[9].name, "Tester");
  EXPECT_EQ(table[9].points, 5 * 300);
  EXPECT_FALSE(table[9].in_progress);
  EXPECT_EQ(table[8].points, 2500);
  EXPECT_FALSE(fs::exists(profiles + "/0/survival.game"));
}

#endif

}  // namespace results_kinds_test_cases
