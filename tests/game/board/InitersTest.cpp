/*
 * Checks how a level record is turned into a filled board. A CellGenerator supplies random cells,
 * BoardIniter holds the shared steps for rounding shares, making a cell and placing it without a
 * chain, and the concrete initers add covers, fairies or puzzle pieces to the simple fill. Tests
 * with random draws call corva::srand() first and mostly check counts and rules, not exact places.
 * ScriptedGenerator replaces chance where the number of draws itself matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "corva/Rand.h"
#include "game/board/BoardIniter.h"
#include "game/board/CellGenerator.h"
#include "game/board/ChainSearch.h"
#include "game/levels/LevelRecord.h"

namespace corva {
namespace lumbrel {
namespace {

TEST(BoardIniter, SharesAreRoundedInFloat) {
  struct Case {
    float share;
    std::size_t candidates;
    int expected;
  };
  // The result is (int)(share * candidates + 0.5): 0.5 * 5 gives 3.0 and so 3, while 0.33 * 3
  // gives 1.49 and so 1. The nearest float to 0.7 lies slightly below it, which is why the
  // precision of the product decides between 3 and 4.
  const Case cases[] = {
      {0.0f, 5, 0},  {0.5f, 5, 3},  {1.0f, 5, 5},
      {1.0f, 0, 0},  {0.7f, 5, 4},  // 3.5 in float; a product taken in double would give 3
      {0.9f, 5, 5},                 // 4.5 in float; 4 in double
      {0.25f, 2, 1}, {0.2f, 10, 2}, {0.33f, 3, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, BoardIniter::share_count(c.share, c.candidates))
        << c.share << " x " << c.candidates;
}

TEST(SimpleCellGenerator, KeepsFlowersCountTypesInOrder) {
  struct Case {
    int flowers_count;
    std::size_t expected;
  };
  // The count is held within 0 to 8: 12 gives 8 types and -3 gives none.
  const Case cases[] = {{5, 5}, {1, 1}, {7, 7}, {8, 8}, {12, 8}, {0, 0}, {-3, 0}};
  corva::srand(7);
  for (const Case& c : cases) {
    LevelRecord record;
    record.flowers_count = c.flowers_count;
    SimpleCellGenerator generator(record);
    // Starts with a stray entry to show that cell_types() replaces the content of the vector
    // instead of adding to it.
    std::vector<CellType> types{CellType(9)};
    generator.cell_types(types);
    ASSERT_EQ(c.expected, types.size()) << c.flowers_count;
    for (std::size_t i = 0; i < types.size(); ++i) {
      EXPECT_TRUE(is_flower(types[i]));
      if (i > 0) {
        // Strictly rising order also rules out duplicates.
        EXPECT_LT(types[i - 1], types[i]);
      }
    }
    for (int i = 0; i < 50; ++i) {
      const Cell cell = generator.generate();
      // A generator without types still delivers cells, but empty ones, with the same normal state
      // and flags.
      if (types.empty())
        EXPECT_EQ(cell_empty, cell.type());
      else
        EXPECT_TRUE(std::find(types.begin(), types.end(), cell.type()) != types.end());
      EXPECT_EQ(state_normal, cell.state());
      EXPECT_EQ(1, cell.flags());
    }
  }
}

TEST(SimpleCellGenerator, DrawsEveryTypeAndFreshSerials) {
  corva::srand(1);
  SimpleCellGenerator generator(std::vector<CellType>{CellType(2), CellType(5)});
  std::set<int> seen;
  Cell previous = generator.generate();
  for (int i = 0; i < 40; ++i) {
    Cell cell = generator.generate();
    // Each generate() uses up exactly one serial number. The copy into previous keeps its serial,
    // so building another cell inside this loop would break the check.
    EXPECT_EQ(previous.serial() + 1, cell.serial());
    seen.insert(cell.type());
    previous = cell;
  }
  EXPECT_EQ((std::set<int>{2, 5}), seen);
}

// Counts the cells it hands out and deals its types in turn.
struct ScriptedGenerator : CellGenerator {
  explicit ScriptedGenerator(std::vector<CellType> t) : types(std::move(t)) {}
  void cell_types(std::vector<CellType>& out) const override { out = types; }
  // Counts the call and picks the type by the old count modulo the number of types, so the script
  // repeats from its start. The list must not be empty, or this divides by zero.
  Cell generate() override { return Cell(types[calls++ % types.size()]); }
  void save(io::OStream&) const override {}
  void load(io::IStream&) override {}
  std::vector<CellType> types;
  std::size_t calls = 0;
};

TEST(BoardIniter, PlaceCellRerollsAtMostTwentyTimes) {
  Board board;
  board.resize(3, 1);
  // Two cells of type 4 at x = 0 and 1: another 4 at x = 2 completes a row of three and forces a
  // re-roll.
  board.cell(0, 0).set_type(CellType(4));
  board.cell(1, 0).set_type(CellType(4));

  ScriptedGenerator same({CellType(4)});
  BoardIniter::place_cell(2, 0, board, Cell(CellType(4)), same);
  EXPECT_EQ(20u, same.calls);  // twenty new types, no further search
  EXPECT_EQ(4, board.cell(2, 0).type());

  ScriptedGenerator alternating({CellType(4), CellType(4), CellType(6)});
  BoardIniter::place_cell(2, 0, board, Cell(CellType(4)), alternating);
  // The script deals 4, 4, 6. The first two still make a chain and the third does not, so the
  // search stops after three calls.
  EXPECT_EQ(3u, alternating.calls);
  EXPECT_EQ(6, board.cell(2, 0).type());

  // Only the type is taken from a re-roll.
  Cell iced(CellType(4));
  iced.set_cover(cover_ice);
  iced.set_local_bonus("bomb");
  ScriptedGenerator other({CellType(1)});
  BoardIniter::place_cell(2, 0, board, iced, other);
  EXPECT_EQ(1, board.cell(2, 0).type());
  EXPECT_EQ(cover_ice, board.cell(2, 0).cover());
  EXPECT_EQ("bomb", board.cell(2, 0).local_bonus());
  EXPECT_EQ(iced.serial(), board.cell(2, 0).serial());

  // Non-places and places that start empty are never searched.
  for (int32_t flags : {int32_t(place_none), int32_t(place_field | place_starts_empty)}) {
    Cell cell(CellType(4));
    cell.set_flags(flags);
    ScriptedGenerator counted({CellType(4)});
    BoardIniter::place_cell(2, 0, board, cell, counted);
    // A 4 would complete the row here as well, so zero calls prove that the search was skipped and
    // not merely lucky.
    EXPECT_EQ(0u, counted.calls);
  }
}

TEST(BoardIniter, MakeCellFromPlaceValues) {
  BoardRecord description;
  description.local_bonuses[CellIndex(1, 0)] = "sota";
  struct Case {
    int32_t value;
    CellIndex at;
    int32_t type, cover;
    const char* bonus;
  };
  // 0x10 leaves the place empty, 0x8 gives ice and 0x20 born ice; with both set, as in 0x29, ice
  // wins. The bonus text is taken from the description's table for that place.
  const Case cases[] = {
      {0x1, {0, 0}, 3, cover_none, ""},           {0x0, {0, 0}, cell_empty, cover_none, ""},
      {0x11, {0, 0}, cell_empty, cover_none, ""}, {0x9, {0, 0}, 3, cover_ice, ""},
      {0x21, {0, 0}, 3, cover_born_ice, ""},      {0x29, {0, 0}, 3, cover_ice, ""},
      {0x5, {1, 0}, 3, cover_none, "sota"},
  };
  for (const Case& c : cases) {
    ScriptedGenerator generator({CellType(3)});
    const Cell cell = BoardIniter::make_cell(generator, c.value, description, c.at);
    // The whole place value is kept as the cell's flags, including bits that already shaped its
    // type or cover.
    EXPECT_EQ(c.value, cell.flags());
    EXPECT_EQ(c.type, cell.type()) << c.value;
    EXPECT_EQ(c.cover, cell.cover()) << c.value;
    EXPECT_EQ(c.bonus, cell.local_bonus()) << c.value;
  }
}

// Does not compare the number of cells with width * height, so a test can build a description that
// is too short. Six flower types are the default; tests that need another number overwrite it.
LevelRecord record_of(int32_t width, int32_t height, std::vector<int> cells) {
  LevelRecord record;
  record.board.width = width;
  record.board.height = height;
  record.board.cells = std::move(cells);
  record.flowers_count = 6;
  return record;
}

// Offers every place as a start, so a chain anywhere on the board is found. The lines themselves
// are dropped, as only the answer matters.
bool has_chain(const Board& board) {
  ChainSearch search(board);
  for (int32_t y = 0; y < board.height(); ++y)
    for (int32_t x = 0; x < board.width(); ++x) search.add_start(CellIndex(x, y));
  ChainLines lines;
  return search.find(lines);
}

TEST(SimpleBoardIniter, FillsWithoutChainsAndScatters) {
  corva::srand(99);
  LevelRecord record = record_of(8, 8, std::vector<int>(64, 1));
  record.board.cells[0] = 0;
  record.board.cells[1] = 0x11;
  record.board.local_bonuses[CellIndex(2, 0)] = "x2";
  SimpleCellGenerator generator(record);
  SimpleBoardIniter initer(record, generator);
  Board board;
  initer.init(board);
  ASSERT_EQ(8, board.width());
  ASSERT_EQ(8, board.height());
  EXPECT_EQ(0, board.cell(0, 0).flags());
  EXPECT_EQ(cell_empty, board.cell(0, 0).type());
  EXPECT_EQ(0x11, board.cell(1, 0).flags());
  EXPECT_EQ(cell_empty, board.cell(1, 0).type());
  EXPECT_EQ("x2", board.cell(2, 0).local_bonus());
  // With six types, twenty re-rolls per place leave no chain.
  Board flowers = board;
  // Done on a copy, so the board keeps the empty place that was dealt at (1, 0).
  flowers.cell(1, 0).set_type(CellType(cell_grass));
  EXPECT_FALSE(has_chain(flowers));

  // Every candidate of the ill share; the no-place never.
  record.ill = 1.0f;
  record.turns_to_ill = 3;
  // The initer sees the record as it is now and not as it was when the initer was built, so
  // changing the record between calls is enough. Each init() fills the board anew.
  initer.init(board);
  EXPECT_EQ(state_normal, board.cell(0, 0).state());
  EXPECT_EQ(state_ill, board.cell(1, 0).state());  // an empty place of the field can be chosen
  EXPECT_EQ(3, board.cell(5, 5).moves());
  EXPECT_EQ(state_ill, board.cell(7, 7).state());

  // Grass takes (int)(0.5 * 62 + 0.5) = 31 of the normal cells without a bonus.
  record.ill = 0.0f;
  record.grass = 0.5f;
  initer.init(board);
  int grass = 0;
  for (const Cell& c : board.cells()) grass += c.type() == cell_grass;
  // The 62 candidates are the 64 places less the no-place at (0, 0) and the bonus cell at (2, 0).
  // 31.5 is cut to 31.
  EXPECT_EQ(31, grass);
  EXPECT_NE(cell_grass, board.cell(0, 0).type());
  EXPECT_NE(cell_grass, board.cell(2, 0).type());
}

TEST(SimpleBoardIniter, ShortDescriptionIsRefused) {
  // Eight values for nine places. Each of the five initers must refuse this with an exception
  // before anything could be read past the end of the list.
  LevelRecord record = record_of(3, 3, std::vector<int>(8, 1));
  SimpleCellGenerator generator(record);
  Board board;
  for (int kind = 0; kind < 5; ++kind) {
    std::unique_ptr<BoardIniter> initer;
    switch (kind) {
      case 0:
        initer.reset(new SimpleBoardIniter(record, generator));
        break;
      case 1:
        initer.reset(new WeedBoardIniter(record, generator));
        break;
      case 2:
        initer.reset(new WebBoardIniter(record, generator));
        break;
      case 3:
        initer.reset(new FairyBoardIniter(record, generator));
        break;
      default:
        initer.reset(new PuzzleBoardIniter(record, generator));
        break;
    }
    EXPECT_THROW(initer->init(board), std::runtime_error) << kind;
  }
}

TEST(WeedBoardIniter, FullShareCoversEveryFieldPlaceButGrass) {
  corva::srand(5);
  // The row includes ice, born ice and a place that starts empty; at full share the weed or web
  // replaces their former cover. Only the no-place, index 6 or (2, 1), stays bare.
  LevelRecord record = record_of(4, 2, {1, 0x9, 0x21, 0x11, 1, 1, 0, 1});
  record.percent = 1.0f;
  record.grass = 0.2f;
  // The simple fill makes the cells ill first, so the grass share finds none to take. After
  // covering, the states are set anew, and since no place is uncovered, none ends up ill.
  record.ill = 1.0f;
  SimpleCellGenerator generator(record);
  for (int web = 0; web < 2; ++web) {
    Board board;
    if (web)
      WebBoardIniter(record, generator).init(board);
    else
      WeedBoardIniter(record, generator).init(board);
    const int32_t cover = web ? cover_web : cover_weed;
    int grass = 0;
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 4; ++x) {
        const Cell& c = board.cell(x, y);
        if (c.flags() == 0) {
          EXPECT_EQ(cover_none, c.cover());
        } else if (c.type() == cell_grass) {
          ++grass;
          EXPECT_EQ(cover_none, c.cover());
        } else {
          EXPECT_EQ(cover, c.cover()) << x << "," << y;
        }
        // The ill share is chosen again among uncovered places: none left.
        EXPECT_EQ(state_normal, c.state());
      }
    EXPECT_EQ(0, grass);  // ill 1.0 left no normal cell for grass
  }
}

TEST(WeedBoardIniter, ShareOfPlaces) {
  corva::srand(11);
  LevelRecord record = record_of(5, 2, std::vector<int>(10, 1));
  record.percent = 0.7f;  // (int)(0.7 * 10 + 0.5) = 7
  SimpleCellGenerator generator(record);
  Board board;
  WeedBoardIniter(record, generator).init(board);
  // Which places are chosen depends on the draws, so only their number is checked: 7.5 is cut to
  // 7.
  int covered = 0;
  for (const Cell& c : board.cells()) covered += c.cover() == cover_weed;
  EXPECT_EQ(7, covered);
}

TEST(FairyBoardIniter, BindsFairyPlacesAndKeepsTheFairyTypeOffOthers) {
  corva::srand(3);
  LevelRecord record = record_of(4, 1, {0x3, 1, 0x3, 1});
  record.flowers_count = 3;
  SimpleCellGenerator generator(record);
  // The fairy type is drawn at random, so several rounds are played and the type is read from the
  // first fairy place each time instead of being fixed in the test.
  for (int round = 0; round < 20; ++round) {
    Board board;
    FairyBoardIniter(record, generator).init(board);
    const int32_t fairy = board.cell(0, 0).type();
    EXPECT_TRUE(is_flower(fairy));
    EXPECT_EQ(fairy, board.cell(2, 0).type());
    EXPECT_EQ(cover_weed, board.cell(0, 0).cover());
    EXPECT_EQ(cover_weed, board.cell(2, 0).cover());
    EXPECT_NE(fairy, board.cell(1, 0).type());
    EXPECT_NE(fairy, board.cell(3, 0).type());
  }
}

TEST(FairyBoardIniter, OneFlowerTypeIsRefusedInsteadOfLooping) {
  // With a single type the ordinary place could never get one that differs from the fairy's, and
  // with none there is nothing to bind. Both must end in an exception.
  for (int count : {0, 1}) {
    LevelRecord record = record_of(2, 1, {0x3, 1});
    record.flowers_count = count;
    SimpleCellGenerator generator(record);
    Board board;
    EXPECT_THROW(FairyBoardIniter(record, generator).init(board), std::runtime_error) << count;
  }
}

TEST(PuzzleBoardIniter, DealsTheMapNumbersOnItsPlaces) {
  corva::srand(17);
  LevelRecord record = record_of(3, 2, std::vector<int>(6, 1));
  // A number n stands for cell type n - 1, so 1, 2, 3 become types 0, 1, 2. A 0 makes a hole with
  // flags 0, even though the board description gives that place the value 1.
  record.puzzle.cells = {0, 1, 0, 2, 3, 0};
  SimpleCellGenerator generator(record);
  std::set<std::vector<int>> seen;
  for (int round = 0; round < 40; ++round) {
    Board board;
    PuzzleBoardIniter(record, generator).init(board);
    std::vector<int> dealt;
    for (int32_t i : {0, 2, 5}) {
      const Cell& hole = board.cells()[i];
      EXPECT_EQ(0, hole.flags());
      EXPECT_EQ(cell_empty, hole.type());
    }
    for (int32_t i : {1, 3, 4}) dealt.push_back(board.cells()[i].type());
    // Stored before sorting, because seen collects the different orders, while the sorted copy
    // shows that each round deals the same three pieces.
    seen.insert(dealt);
    std::sort(dealt.begin(), dealt.end());
    EXPECT_EQ((std::vector<int>{0, 1, 2}), dealt);
  }
  EXPECT_GT(seen.size(), 1u);  // shuffled

  // Numbers 0 and 10 are drawn again; a place that finds the pool empty is empty.
  record.puzzle.cells = {10, 1, 1, 1, 0, 1};
  Board board;
  PuzzleBoardIniter(record, generator).init(board);
  int pieces = 0, empties = 0;
  for (int32_t i : {0, 1, 2, 3, 5}) {
    pieces += board.cells()[i].type() == 0;
    empties += board.cells()[i].type() == cell_empty;
  }
  EXPECT_EQ(4, pieces);
  EXPECT_EQ(1, empties);
}

TEST(PuzzleBoardIniter, MapOfAnotherLengthKeepsTheSimpleBoard) {
  LevelRecord record = record_of(2, 2, std::vector<int>(4, 1));
  // Three numbers for four places: unlike a short board description, a puzzle map of the wrong
  // length is no error. It is passed over, and the flowers of the simple fill remain.
  record.puzzle.cells = {1, 2, 3};
  SimpleCellGenerator generator(record);
  Board board;
  PuzzleBoardIniter(record, generator).init(board);
  for (const Cell& c : board.cells()) {
    EXPECT_EQ(1, c.flags());
    EXPECT_TRUE(is_flower(c.type()));
  }
}

}  // namespace
}  // namespace lumbrel
}  // namespace corva
