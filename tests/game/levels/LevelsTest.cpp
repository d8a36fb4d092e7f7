/*
 * Loads small XML files through Levels and compares the resulting records, the look-up errors and
 * the load errors. Each test writes a body into a temporary folder and then constructs a Levels
 * from it; the constructor does the reading and the checking, so a bad file shows up as an
 * exception there. Values reach a level in layers: the record's own defaults, the attributes of
 * the mode's element, the location's background, then the level's attributes. Several expectations
 * exist just to show which layer wins.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "game/levels/Levels.h"
#include "tests/support/TempFolder.h"

namespace corva {
namespace lumbrel {
namespace {

// Gives each test its own temporary folder and one levels file path in it, since gtest builds a
// new fixture object for every test. The tests rely on each write replacing the body of the one
// before.
class LevelsFile : public ::testing::Test {
 protected:
  void write(const std::string& body) {
    write_file(file_, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + body);
  }
  // Must stay declared before the two paths: members are initialised in declaration order, and
  // both paths are taken from this object.
  TempFolder folder;
  const std::string folder_ = folder.path();
  const std::string file_ = folder.file("levels.xml");
};

// The text of the std::exception the call throws; "" when it throws nothing.
std::string thrown_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// One file that holds both the normal forms and the odd ones: a location and a comb set that each
// appear twice, values with too few or too many numbers, mixed separators, and names that refer to
// nothing. The expectations below count on its exact values and on the order of its elements.
const char* const sample = R"(<root>
  <boards>
    <small width="3" height="2" cells="1;b;0;5;s;x" position="10,20" dimensions="300;200"/>
    <odd width="2" height="1" cells="1;1" position="1,2,3" dimensions="7"/>
  </boards>
  <puzzle_maps>
    <pic width="2" height="2" cells="1,2;0 , 3" position="5,6"/>
  </puzzle_maps>
  <comb_sets>
    <easy small="2" quadro="1"/>
    <easy penta="4"/>
  </comb_sets>
  <adventure flowers_count="5" mode="gather_flowers" background="sky" time="90.5" board="small">
    <forest background="trees" map="forest_map" money_prize="250">
      <level/>
      <level mode="clear_web" percent="0.7" ill="0.25" grass="0.1" turns_to_ill="4" dec_turns="2"
             dead_limit="3" butterfly="1" fairy_type="blue" shoot="3" count="12" flowers_set="pastel"
             skin_size_set="big" deny_local_bonus="x2; bomb" board_dim="6,5" large_selection="true"
             combs="3" comb_set="easy" puzzle_map="pic" board="odd"/>
      <level background="night" board_dim="9" large_selection="True" comb_set="missing" board="missing"
             combs="8"/>
    </forest>
    <lake enable="lake;hill" disable="a; b;" money_prize="250" enable_bonuses="cut" bonus_prize="whirl;cut"
          enable_mode="survival" enable_local_bonus="bomb" on_all_complete="end">
      <level large_selection="1"/>
    </lake>
    <forest>
      <level flowers_count="7"/>
    </forest>
  </adventure>
  <survival_time time="45.5" enable_min="2"/>
</root>
)";

TEST_F(LevelsFile, RecordsAndDefaults) {
  write(sample);
  Levels levels("root/adventure", file_);
  EXPECT_EQ("root/adventure", levels.path());
  EXPECT_FLOAT_EQ(45.5f, levels.survival_time());
  // The attribute is in minutes and the result in seconds: 2 * 60 = 120.
  EXPECT_FLOAT_EQ(120.0f, levels.survival_enable_time());
  ASSERT_EQ(2u, levels.locations().size());

  // Two "forest" elements are one location, indexed across both.
  ASSERT_EQ(4, levels.level_count("forest"));
  EXPECT_EQ(1, levels.level_count("lake"));

  const LevelRecord& plain = levels.level("forest", 0);
  EXPECT_EQ("forest", plain.location);
  EXPECT_EQ(0, plain.index);
  EXPECT_EQ("trees", plain.background);
  EXPECT_EQ(5, plain.flowers_count);
  EXPECT_EQ("gather_flowers", plain.mode);
  EXPECT_FLOAT_EQ(90.5f, plain.time);
  // From here to the comb set, neither the level nor the adventure element gives a value, so these
  // are the record's own defaults.
  EXPECT_EQ("red", plain.fairy_type);
  EXPECT_EQ(1, plain.shoot);
  EXPECT_EQ(4, plain.board_dim_width);
  EXPECT_EQ(4, plain.board_dim_height);
  EXPECT_FALSE(plain.large_selection);
  EXPECT_EQ(0, plain.combs);
  EXPECT_TRUE(plain.comb_set.empty());
  EXPECT_TRUE(plain.deny_local_bonus.empty());
  // The root's board, with its local-bonus letters.
  EXPECT_EQ(3, plain.board.width);
  EXPECT_EQ(2, plain.board.height);
  EXPECT_EQ((std::vector<int>{1, 1, 0, 5, 1, 1}), plain.board.cells);
  const std::map<CellIndex, std::string> bonuses = {
      {CellIndex(1, 0), "bomb"}, {CellIndex(1, 1), "sota"}, {CellIndex(2, 1), "x2"}};
  EXPECT_EQ(bonuses, plain.board.local_bonuses);
  // "10,20" and "300;200" show that pairs are read with either separator.
  EXPECT_EQ(10, plain.board.position_x);
  EXPECT_EQ(20, plain.board.position_y);
  EXPECT_EQ(300, plain.board.dimensions_width);
  EXPECT_EQ(200, plain.board.dimensions_height);

  const LevelRecord& full = levels.level("forest", 1);
  EXPECT_EQ(1, full.index);
  EXPECT_EQ("clear_web", full.mode);
  EXPECT_FLOAT_EQ(0.7f, full.percent);
  EXPECT_FLOAT_EQ(0.25f, full.ill);
  EXPECT_FLOAT_EQ(0.1f, full.grass);
  EXPECT_EQ(4, full.turns_to_ill);
  EXPECT_EQ(2, full.dec_turns);
  EXPECT_EQ(3, full.dead_limit);
  EXPECT_EQ(1, full.butterfly);
  EXPECT_EQ("blue", full.fairy_type);
  EXPECT_EQ(3, full.shoot);
  EXPECT_EQ(12, full.count);
  EXPECT_EQ("pastel", full.flowers_set);
  EXPECT_EQ("big", full.skin_size_set);
  // The text lists x2 first and has a blank before bomb; the set keeps neither the order nor the
  // blank.
  EXPECT_EQ((std::set<std::string>{"bomb", "x2"}), full.deny_local_bonus);
  EXPECT_EQ(6, full.board_dim_width);
  EXPECT_EQ(5, full.board_dim_height);
  EXPECT_TRUE(full.large_selection);
  // "comb_set" comes after "combs": the sum of the set (repeated set names add up).
  EXPECT_EQ((CombSet{{"penta", 4}, {"quadro", 1}, {"small", 2}}), full.comb_set);
  // 2 + 1 + 4 = 7 from the two "easy" elements replaces the 3 given by the level's own "combs".
  EXPECT_EQ(7, full.combs);
  // The puzzle map's int list.
  EXPECT_EQ(2, full.puzzle.width);
  // Written as "1,2;0 , 3": both separators and blanks may be mixed within one list.
  EXPECT_EQ((std::vector<int>{1, 2, 0, 3}), full.puzzle.cells);
  EXPECT_EQ(5, full.puzzle.position_x);
  EXPECT_EQ(6, full.puzzle.position_y);
  // A position of three values and dimensions of one leave the record's zeros.
  EXPECT_EQ(2, full.board.width);
  EXPECT_EQ(0, full.board.position_x);
  EXPECT_EQ(0, full.board.dimensions_width);

  const LevelRecord& odd = levels.level("forest", 2);
  EXPECT_EQ("night", odd.background);
  EXPECT_EQ(4, odd.board_dim_width);  // one value: unchanged
  EXPECT_FALSE(odd.large_selection);  // "True" is not "true"
  EXPECT_EQ(8, odd.combs);            // unknown comb set: nothing changes
  EXPECT_TRUE(odd.comb_set.empty());
  EXPECT_EQ(3, odd.board.width);  // unknown board: the defaults' board stays

  // The index goes on from the first element, so the only level of the second one is number 3, not
  // 0.
  EXPECT_EQ(7, levels.level("forest", 3).flowers_count);
  EXPECT_EQ(3, levels.level("forest", 3).index);
  EXPECT_EQ("sky", levels.level("forest", 3).background);  // that element has no background

  const LevelRecord& lake = levels.level("lake", 0);
  EXPECT_EQ("sky", lake.background);  // no location background: the defaults'
  // The attribute is "1" here; just the exact text "true" switches it on.
  EXPECT_FALSE(lake.large_selection);

  const LocationRecord& lake_record = levels.location("lake");
  EXPECT_EQ("lake", lake_record.name);
  EXPECT_EQ("lake", lake_record.map);  // no "map": the location's name
  EXPECT_EQ((std::vector<std::string>{"lake", "hill"}), lake_record.enable);
  // The text is "a; b;", and its closing separator adds no empty name.
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), lake_record.disable);
  EXPECT_EQ((std::vector<std::string>{"cut"}), lake_record.enable_bonuses);
  EXPECT_EQ((std::vector<std::string>{"whirl", "cut"}), lake_record.bonus_prize);
  EXPECT_EQ((std::vector<std::string>{"bomb"}), lake_record.enable_local_bonus);
  EXPECT_EQ((std::vector<std::string>{"end"}), lake_record.on_all_complete);
  EXPECT_EQ("survival", lake_record.enable_mode);
  EXPECT_EQ(250, lake_record.money_prize);
  // The second "forest" element has no attributes: they are read again from it.
  const LocationRecord& forest = levels.location("forest");
  EXPECT_EQ("forest", forest.name);
  // The first element gave 250 and "forest_map". The later element replaces the whole location
  // record while its levels are added to the earlier ones, and those keep the background "trees"
  // they took when they were read.
  EXPECT_EQ(0, forest.money_prize);
  EXPECT_EQ("forest", forest.map);
}

TEST_F(LevelsFile, LookUpFailures) {
  write(sample);
  Levels levels("root/adventure", file_);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* text;
  };
  // A level asked from an unknown location reports the missing level, not the missing location.
  // "lake" has a single level, so index 1 is the first one past its end. The lambdas hold levels
  // by reference and run in the loop below.
  const Case cases[] = {
      {"location", [&] { levels.location("desert"); }, "Location not exist"},
      {"level_count", [&] { levels.level_count("desert"); }, "Location not exist"},
      {"level of a missing location", [&] { levels.level("desert", 0); }, "Level not exist"},
      {"index -1", [&] { levels.level("forest", -1); }, "Level not exist"},
      {"index past the end", [&] { levels.level("lake", 1); }, "Level not exist"},
      {"a good level", [&] { levels.level("lake", 0); }, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, thrown_text(c.call)) << c.what;
}

TEST_F(LevelsFile, MissingFileAndMissingParts) {
  // A file that isn't there is no error: the object has no locations and keeps the default times
  // of 60 and 3000 seconds.
  Levels missing("root/adventure", folder_ + "/none.xml");
  EXPECT_TRUE(missing.locations().empty());
  EXPECT_FLOAT_EQ(60.0f, missing.survival_time());
  EXPECT_FLOAT_EQ(3000.0f, missing.survival_enable_time());
  EXPECT_EQ("Location not exist", thrown_text([&] { missing.level_count("forest"); }));

  // Without "root/boards" nothing but the survival time is read.
  write(
      "<root><adventure><forest><level/></forest></adventure><survival_time time=\"30\"/></root>");
  Levels no_boards("root/adventure", file_);
  EXPECT_TRUE(no_boards.locations().empty());
  EXPECT_FLOAT_EQ(30.0f, no_boards.survival_time());
  // The element gives "time" but no "enable_min", so one value is read and the other keeps its
  // default.
  EXPECT_FLOAT_EQ(3000.0f, no_boards.survival_enable_time());

  // Another mode's root reads no locations.
  write(sample);
  // The sample has boards and locations, so the empty result comes from the path alone: nothing in
  // it matches "root/survival".
  Levels survival("root/survival", file_);
  EXPECT_TRUE(survival.locations().empty());
}

TEST_F(LevelsFile, BrokenBoardsAndRestlessLevelsAreRefused) {
  struct Case {
    const char* what;
    std::string body;
    const char* message;
  };
  // The bodies are cut down to what each refusal needs. Boards are checked even when no level uses
  // them. Rows about levels carry an empty "boards" element, because without one no level would be
  // read and nothing refused. In "too many cells" the letter x counts as a cell, which makes 3 for
  // 2 places. The find-pairs row starts with a good level, so the message must name level 1. The
  // time -5 stands on the adventure element and is refused through the level that inherits it. The
  // longest clock, 360000 seconds, is 100 hours.
  const Case cases[] = {
      {"too few cells",
       "<root><boards><b width=\"3\" height=\"2\" cells=\"1;1;1;1;1\"/></boards></root>",
       "Levels file: board \"b\" has 5 cells for 3 x 2 places"},
      {"too many cells",
       "<root><boards><b width=\"2\" height=\"1\" cells=\"1;1;x\"/></boards></root>",
       "Levels file: board \"b\" has 3 cells for 2 x 1 places"},
      {"huge board",
       "<root><boards><b width=\"100000\" height=\"100000\" cells=\"1\"/></boards></root>",
       "Levels file: board \"b\" has the size 100000 x 100000; each side must be 0 to 64"},
      {"no flowers",
       "<root><boards/><adventure "
       "mode=\"gather_flowers\"><forest><level/></forest></adventure></root>",
       "Levels file: level 0 of location \"forest\" (gather_flowers) has flowers_count 0; its "
       "board would "
       "refill with empty cells for ever"},
      {"fairy with one flower",
       "<root><boards/><adventure><forest><level mode=\"fairy\" "
       "flowers_count=\"1\"/></forest></adventure>"
       "</root>",
       "Levels file: level 0 of location \"forest\" (fairy) needs flowers_count of at least 2, has "
       "1"},
      {"one flower kind on a row of three",
       "<root><boards><b width=\"3\" height=\"1\" cells=\"1;1;1\"/></boards><adventure "
       "mode=\"survival\" board=\"b\"><forest><level flowers_count=\"1\"/></forest></adventure>"
       "</root>",
       "Levels file: level 0 of location \"forest\" (survival) has flowers_count 1; every refill "
       "of its board would make chains again for ever"},
      {"find-pairs cards beyond the board limit",
       "<root><boards/><adventure><forest><level mode=\"find_pairs\" board_dim=\"4;4\"/>"
       "<level mode=\"find_pairs\" board_dim=\"100000;100000\"/></forest></adventure></root>",
       "Levels file: level 1 of location \"forest\" (find_pairs) has the board_dim 100000 x "
       "100000; each side must be 0 to 64"},
      // A clock starts at these times; each must be one a clock holds.
      {"fairy time beyond the longest clock",
       "<root><boards/><adventure flowers_count=\"3\"><forest><level mode=\"fairy\" time=\"1e30\"/>"
       "</forest></adventure></root>",
       "Levels file: level 0 of location \"forest\" (fairy) has the time 1e+30; a clock holds 0 to "
       "360000 seconds"},
      {"shoot-flowers time below 0",
       "<root><boards/><adventure time=\"-5\"><forest><level mode=\"shoot_flowers\"/>"
       "</forest></adventure></root>",
       "Levels file: level 0 of location \"forest\" (shoot_flowers) has the time -5; a clock holds 0 "
       "to 360000 seconds"},
      {"survival time beyond the longest clock", "<root><survival_time time=\"360001\"/></root>",
       "Levels file: the survival time is 360001; a clock holds 0 to 360000 seconds"},
  };
  for (const Case& c : cases) {
    write(c.body);
    try {
      Levels levels("root/adventure", file_);
      // Reached only when the constructor accepts the body; without it, a check that no longer
      // throws would let the row pass unnoticed.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(c.message, e.what()) << c.what;
    }
  }
  // A board without size needs no cells.
  write(
      "<root><boards><b cells=\"1;1\"/></boards><adventure flowers_count=\"3\" mode=\"survival\">"
      "<f><level board=\"b\"/></f></adventure></root>");
  // Width and height are absent and stay 0, so the two listed cells are dropped and 0 cells match
  // 0 places. The flowers_count of 3 keeps the survival level from being refused for another
  // reason.
  Levels levels("root/adventure", file_);
  EXPECT_TRUE(levels.level("f", 0).board.cells.empty());
}

}  // namespace
}  // namespace lumbrel
}  // namespace corva
