// What the recorded games of the web, weed and shoot levels (and the lost
// gather level) left, worked out from the levels' rules rather than from
// the files: the adventure there is one location, "prehistory", whose first
// level is the one played. A won level counts as done in its location; a
// lost one, left without playing it again, leaves the location with none
// done: the saved game then counts levels in no location.

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "tests/game/replay/ReplayResults.h"
#include "tests/game/replay/ReplayRun.h"

namespace results_clear_shoot_test_cases {

namespace fs = std::filesystem;

#ifdef MENUS_GAME_DATA

namespace {

struct LevelResult {
  const char* recording;
  // The levels done in "prehistory"; 0: none anywhere.
  int32_t levels_done;
};
void PrintTo(const LevelResult& result, std::ostream* out) { *out << result.recording; }

class LevelKindResult : public testing::TestWithParam<LevelResult> {};

TEST_P(LevelKindResult, SetsItsLocationCount) {
  const LevelResult& result = GetParam();
  const std::string dir = replay::recording_dir(result.recording);
  if (!fs::exists(dir + "/demo.dmo")) GTEST_SKIP() << result.recording << " is not recorded yet";
  const std::string game = dir + "/expected/profiles/0/adventure.game";
  ASSERT_TRUE(fs::exists(game)) << "the adventure is saved when its map shows again";
  std::map<std::string, int32_t> expected;
  if (result.levels_done > 0) expected["prehistory"] = result.levels_done;
  EXPECT_EQ(replay::location_levels(game), expected);
}

INSTANTIATE_TEST_SUITE_P(ReplayResults, LevelKindResult,
                         testing::Values(LevelResult{"clear_web_won", 1}, LevelResult{"clear_weed_won", 1},
                                         LevelResult{"shoot_flowers_won", 1}, LevelResult{"gather_lost", 0},
                                         LevelResult{"clear_web_lost", 0}, LevelResult{"clear_weed_lost", 0},
                                         LevelResult{"shoot_flowers_lost", 0}),
                         [](const testing::TestParamInfo<LevelResult>& info) {
                           return std::string(info.param.recording);
                         });

}  // namespace

#endif

}  // namespace results_clear_shoot_test_cases
