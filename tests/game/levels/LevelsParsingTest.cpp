/*
 * Pins how level text becomes numbers, lists and board cells, which identifier strings are used,
 * and which records the checks refuse. Most tests run a table of cases through one loop, so a new
 * rule usually needs just a new row. Texts and records are built in memory and no levels file is
 * read. Reading and checking are separate steps: parse_board_cells stores however many cells the
 * text holds, and check_board_record later compares that number with the size. The checks throw,
 * so they are called through refusal, where "" stands for an accepted record.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>

#include "corva/fw/properties/PropertyManagerSelecter.h"  // both headers declare the ids
#include "game/levels/GameIds.h"
#include "game/levels/LevelsParsing.h"

namespace corva {
namespace lumbrel {
namespace {

TEST(LevelsParsing, IntLists) {
  using V = std::vector<int>;
  struct Case {
    const char* text;
    V expected;
  };
  // After a number and its blanks, one character is used up as the separator, whatever it is. In
  // "1-2" that is the '-', so the second number is 2 and not -2. In "1,,2" the second comma stands
  // where a number should start, so reading stops with {1}. What was read before the stop is kept.
  const Case cases[] = {
      {"3,45", V{3, 45}},
      {"3;45", V{3, 45}},
      {" 3 , 45 ", V{3, 45}},
      {"3 ;45", V{3, 45}},
      {"3 45", V{3, 5}},  // the blank-separated second number loses its first digit
      {"1,2,3,4", V{1, 2, 3, 4}},
      {"-1,+2", V{-1, 2}},
      {"1-2", V{1, 2}},
      {"", V{}},
      {"x,1", V{}},
      {"1,x,2", V{1}},
      {"1,", V{1}},
      {"1,,2", V{1}},
      {"7", V{7}},
      {"99999999999,1", V{}},  // out of range: reading stops
  };
  for (const Case& c : cases) {
    // The 42 is left over from an earlier use. The rows that expect an empty list pass only when
    // the call clears its output even if no number is found.
    std::vector<int32_t> out{42};
    parse_int_list(c.text, out);
    EXPECT_EQ(c.expected, out) << '"' << c.text << '"';
  }
}

TEST(LevelsParsing, TextLists) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    V expected;
  };
  // Blanks around each part are dropped, while blanks inside it stay. An empty part is kept at the
  // start or in the middle but not at the end: ";a" gives two parts and "a;" gives one.
  const Case cases[] = {
      {"", V{}},
      {"   ", V{}},
      {"a", V{"a"}},
      {"a;b", V{"a", "b"}},
      {" a ; b ", V{"a", "b"}},
      {"a;", V{"a"}},
      {"a; ", V{"a"}},
      {"a;;b", V{"a", "", "b"}},
      {";a", V{"", "a"}},
      {"forest one;  lake\t;x", V{"forest one", "lake", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, split_list(c.text)) << '"' << c.text << '"';
}

TEST(LevelsParsing, Atoi) {
  struct Case {
    const char* text;
    int expected;
  };
  // Text that doesn't start with a number gives 0, so the caller can't tell it from a real "0".
  // "0x10" stops at the 'x'. Values beyond the int range end at its nearest limit.
  const Case cases[] = {{"12", 12},
                        {" 7x", 7},
                        {"-3", -3},
                        {"x", 0},
                        {"", 0},
                        {"0x10", 0},
                        {"99999999999", 2147483647},
                        {"-99999999999", -2147483647 - 1}};
  for (const Case& c : cases) EXPECT_EQ(c.expected, parse_int(c.text)) << c.text;
}

TEST(LevelsParsing, LocalBonusLetters) {
  EXPECT_STREQ("bomb", local_bonus_name("b"));
  EXPECT_STREQ("sota", local_bonus_name("s"));
  EXPECT_STREQ("lightning_bolt", local_bonus_name("l"));
  EXPECT_STREQ("x2", local_bonus_name("x"));
  // The whole text must match, case included; anything else gives nullptr, which callers have to
  // test for.
  EXPECT_EQ(nullptr, local_bonus_name("B"));
  EXPECT_EQ(nullptr, local_bonus_name("bb"));
  EXPECT_EQ(nullptr, local_bonus_name(""));
}

TEST(LevelsParsing, BoardCellsWithLocalBonuses) {
  BoardRecord record;
  record.width = 3;
  record.height = 2;
  // An old entry at a place that gets no bonus from the text below, to show that parsing replaces
  // the map and doesn't add to it.
  record.local_bonuses[CellIndex(0, 0)] = "old";
  // Cells run row by row. With width 3, part 1 ("b") is column 1, row 0; part 4 ("s") is column 1,
  // row 1; part 5 ("x") is column 2, row 1. A bonus letter also stores 1 in its cell.
  parse_board_cells(record, "1;b;0; 17 ;s;x");
  EXPECT_EQ((std::vector<int>{1, 1, 0, 17, 1, 1}), record.cells);
  const std::map<CellIndex, std::string> expected = {
      {CellIndex(1, 0), "bomb"}, {CellIndex(1, 1), "sota"}, {CellIndex(2, 1), "x2"}};
  EXPECT_EQ(expected, record.local_bonuses);

  // An unknown word becomes cell 0 and still takes a place. Three parts for 3 x 2 places are
  // stored as they are, because the count isn't compared here.
  parse_board_cells(record, "l;junk;4");
  EXPECT_EQ((std::vector<int>{1, 0, 4}), record.cells);
  EXPECT_EQ((std::map<CellIndex, std::string>{{CellIndex(0, 0), "lightning_bolt"}}),
            record.local_bonuses);

  // With a side of 0 the text is ignored, and both the cells and the bonuses of the previous call
  // are cleared.
  record.height = 0;
  parse_board_cells(record, "1;1;1");
  EXPECT_TRUE(record.cells.empty());
  EXPECT_TRUE(record.local_bonuses.empty());
}

TEST(GameIds, IdentifierTexts) {
  const std::pair<std::string, const char*> cases[] = {
      {tutorial_dialog_page, "dialog_page"},
      {tutorial_first_screen, "first_screen"},
      {tutorial_bouquets_buers_order, "bouquets_buers_order"},
      {tutorial_bouquets_buers_comb, "bouquets_buers_comb"},
      {tutorial_bouquets_first_comb, "bouquets_first_comb"},
      {tutorial_bouquets_gold, "bouquets_gold"},
      {tutorial_ill_flower, "ill_flower"},
      {tutorial_butterfly, "butterfly"},
      {tutorial_dead_flower, "dead_flower"},
      {tutorial_clear_web, "clear_web"},
      {tutorial_clear_weed, "clear_weed"},
      {tutorial_clear_weed_fairy, "clear_weed_fairy"},
      {tutorial_puzzle, "puzzle_tutorial"},
      {tutorial_shoot_flowers_mode, "shoot_flowers_mode"},
      {tutorial_find_pairs_mode, "find_pairs_mode"},
      {tutorial_cut_bonus, "cut_bonus"},
      {tutorial_heal_all_bonus, "heal_all_bonus"},
      {tutorial_whirl_bonus, "whirl_bonus"},
      {tutorial_snow, "snow"},
      {tutorial_born_ice, "born_ice"},
      {corva::fw::common_property_manager_id, "common_property_manager_id"},
      {corva::fw::lang_property_manager_id, "lang_property_manager_id"},
      {sounds_folder, "data/sounds"},
  };
  // The ids are stored in the users' files: no two may be alike.
  std::set<std::string> seen;
  // insert reports false for a text already in the set, so a duplicate is named by the later of
  // the two rows.
  for (const auto& c : cases) {
    EXPECT_EQ(c.second, c.first);
    EXPECT_TRUE(seen.insert(c.first).second) << c.second;
  }
}


// Runs the call and returns the message of the std::runtime_error it throws, or "" when it returns
// normally. Exceptions of another type pass through and fail the test.
std::string refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(LevelsChecks, BoardsMustHoldOneValuePerPlace) {
  struct Case {
    int32_t width, height;
    std::size_t cells;
    const char* refusal;
  };
  // The size is judged apart from the count: 65 x 1 has exactly 65 cells and is still refused.
  // Both limits are inclusive, so 64 x 64 with 4096 cells passes.
  const Case cases[] = {
      {3, 2, 6, ""},
      {0, 0, 0, ""},
      {0, 5, 0, ""},
      {64, 64, 4096, ""},
      {3, 2, 5, "Levels file: board \"b\" has 5 cells for 3 x 2 places"},
      {3, 2, 7, "Levels file: board \"b\" has 7 cells for 3 x 2 places"},
      {65, 1, 65, "Levels file: board \"b\" has the size 65 x 1; each side must be 0 to 64"},
      {-1, 2, 0, "Levels file: board \"b\" has the size -1 x 2; each side must be 0 to 64"},
  };
  for (const Case& c : cases) {
    BoardRecord record;
    record.width = c.width;
    record.height = c.height;
    record.cells.assign(c.cells, 1);
    EXPECT_EQ(c.refusal, refusal([&] { check_board_record("b", record); }))
        << c.width << "x" << c.height;
  }
  PuzzleMapRecord map;
  map.width = 100;
  EXPECT_NE("", refusal([&] { check_puzzle_map_record("p", map); }));
  map.width = 3;
  // 5000 cells are more than the 4096 places of a 64 x 64 board, so this is refused although the
  // width is now fine.
  map.cells.assign(5000, 1);
  EXPECT_NE("", refusal([&] { check_puzzle_map_record("p", map); }));
  map.cells.assign(7, 1);  // a map of another length is allowed: the puzzle keeps the simple board
  EXPECT_EQ("", refusal([&] { check_puzzle_map_record("p", map); }));
}

TEST(LevelsChecks, FlowersCountThatCanNeverRest) {
  struct Case {
    const char* mode;
    int flowers_count;
    bool refused;
  };
  // The least flowers_count depends on the mode: the gathering modes refuse 0 and below, "fairy"
  // needs 2, and the remaining modes here accept 0.
  const Case cases[] = {
      {"gather_flowers", 0, true}, {"gather_flowers", -2, true}, {"gather_flowers", 2, false},
      {"clear_web", 0, true},      {"clear_weed", 0, true},      {"survival", 0, true},
      {"fairy", 1, true},          {"fairy", 2, false},          {"puzzle", 0, false},
      {"shoot_flowers", 0, false}, {"find_pairs", 0, false},     {"", 0, false},
      // One flower kind refills every gathered line with the same kind: on a board with a
      // straight line of three places the chains never end.
      {"gather_flowers", 1, true}, {"survival", 1, true},        {"clear_weed", 1, true},
      {"puzzle", 1, false},        {"shoot_flowers", 1, false},
  };
  for (const Case& c : cases) {
    LevelRecord record;
    record.mode = c.mode;
    record.location = "forest";
    record.index = 2;
    record.flowers_count = c.flowers_count;
    // A full row of three, the smallest board on which a single flower kind is refused. A larger
    // count passes on the same board.
    record.board.width = 3;
    record.board.height = 1;
    record.board.cells = {1, 1, 1};
    const std::string text = refusal([&] { check_level_record(record); });
    EXPECT_EQ(c.refused, !text.empty()) << c.mode << " " << c.flowers_count;
    if (c.refused) {
      EXPECT_NE(std::string::npos, text.find("level 2 of location \"forest\"")) << text;
    }
  }
}


// Whether one flower kind can rest depends on the board: only a board with three places
// in a straight line, and no grass to break the lines, gathers for ever.
TEST(LevelsChecks, OneFlowerKindRestsOnlyWithoutLinesOfThree) {
  struct Case {
    const char* what;
    int32_t width, height;
    std::vector<int> cells;
    float grass;
    bool refused;
  };
  // Cells run row by row, and a diagonal changes column only on every second row, as on a
  // honeycomb. The first diagonal is (0,0), (0,1), (1,2); the second is (1,0), (0,1), (0,2). That
  // is why "holes break the lines" passes although column 1 is filled in all three rows: a
  // straight column is not a line here. Any nonzero cell counts as a place, not just 1.
  const Case cases[] = {
      {"row of three", 3, 1, {1, 1, 1}, 0.0f, true},
      {"first diagonal", 2, 3, {1, 0, 1, 0, 0, 1}, 0.0f, true},
      {"second diagonal", 2, 3, {0, 1, 1, 0, 1, 0}, 0.0f, true},
      {"starts-empty and arrival places count", 3, 1, {0x11, 0x5, 1}, 0.0f, true},
      {"two by two", 2, 2, {1, 1, 1, 1}, 0.0f, false},
      {"holes break the lines", 3, 3, {1, 1, 0, 0, 1, 0, 1, 1, 0}, 0.0f, false},
      {"grass may break the lines", 3, 1, {1, 1, 1}, 0.2f, false},
      {"no board", 0, 0, {}, 0.0f, false},
  };
  for (const Case& c : cases) {
    LevelRecord record;
    record.mode = "gather_flowers";
    record.flowers_count = 1;
    record.grass = c.grass;
    record.board.width = c.width;
    record.board.height = c.height;
    record.board.cells = c.cells;
    EXPECT_EQ(c.refused, !refusal([&] { check_level_record(record); }).empty()) << c.what;
  }
}

// The cards of a find-pairs level are counted by its "board_dim".
TEST(LevelsChecks, FindPairsBoardDimensionsAreBounded) {
  struct Case {
    int32_t width, height;
    bool refused;
  };
  // Each side is tested beyond the limit on its own, so a check of just one side, or of the
  // product alone, would miss a row: 65 x 2 is only 130 cards.
  const Case cases[] = {{4, 4, false}, {64, 64, false}, {0, 0, false},  {65, 2, true},
                        {2, 65, true}, {-2, 2, true},   {100000, 100000, true}};
  for (const Case& c : cases) {
    LevelRecord record;
    record.mode = "find_pairs";
    record.board_dim_width = c.width;
    record.board_dim_height = c.height;
    const std::string text = refusal([&] { check_level_record(record); });
    EXPECT_EQ(c.refused, !text.empty()) << c.width << " x " << c.height;
  }
  LevelRecord other;
  other.mode = "gather_flowers";
  // Enough flowers to pass the flowers check, so a refusal here could come only from board_dim.
  other.flowers_count = 5;
  other.board_dim_width = 1000;  // read by the find-pairs kind only
  EXPECT_EQ("", refusal([&] { check_level_record(other); }));

  LevelRecord record;
  record.mode = "find_pairs";
  record.location = "forest";
  record.index = 1;
  record.board_dim_width = 70;
  record.board_dim_height = 2;
  EXPECT_EQ("Levels file: level 1 of location \"forest\" (find_pairs) has the board_dim 70 x 2; "
            "each side must be 0 to 64",
            refusal([&] { check_level_record(record); }));
}

}  // namespace
}  // namespace lumbrel
}  // namespace corva
