/*
 * Checks the plain data under the game: a cell's record and serial number, the index that names a
 * place, and the board that stores cells row by row. Serials link several tests, since new cells
 * take consecutive numbers while copies keep the number of their source. The board tests fix two
 * different range rules: cell access looks only at the flat index, whereas the neighbour search
 * respects the edges of rows. Neighbour lists are compared in exact order, so a change in the
 * search order fails here too.
 */
#include <gtest/gtest.h>

#include <list>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/board/Cell.h"

namespace corva {
namespace lumbrel {
namespace {

TEST(Cell, DefaultsAndSerials) {
  Cell a;
  Cell b(CellType(3));
  Cell c(CellType(5), state_ill);
  EXPECT_EQ(cell_empty, a.type());
  EXPECT_EQ(state_normal, a.state());
  EXPECT_EQ(0, a.cover());
  EXPECT_EQ(1, a.flags());
  EXPECT_EQ(0, a.moves());
  EXPECT_FALSE(a.selected());
  EXPECT_TRUE(a.local_bonus().empty());
  EXPECT_EQ(3, b.type());
  EXPECT_EQ(state_normal, b.state());
  EXPECT_EQ(state_ill, c.state());
  // Serials are drawn at construction, so this holds only while no other cell is created between
  // these declarations.
  EXPECT_EQ(a.serial() + 1, b.serial());
  EXPECT_EQ(b.serial() + 1, c.serial());

  // Neither copying nor assigning draws a new serial, so two cells with equal serials can exist at
  // once.
  Cell copy(c);
  EXPECT_EQ(c.serial(), copy.serial());
  a = c;
  EXPECT_EQ(c.serial(), a.serial());
  a.inc_moves();
  a.inc_moves();
  EXPECT_EQ(2, a.moves());
}

TEST(CellIndex, DefaultEqualityAndRowOrder) {
  CellIndex none;
  EXPECT_EQ(-1, none.x);
  EXPECT_EQ(-1, none.y);
  EXPECT_EQ(CellIndex(2, 1), CellIndex(2, 1));
  EXPECT_NE(CellIndex(2, 1), CellIndex(1, 2));

  std::set<CellIndex> places;
  // Inserted from last to first, so the sorted result can come only from the comparison: row
  // before column, which puts (2, 0) ahead of (0, 1).
  for (int y = 2; y >= 0; --y)
    for (int x = 2; x >= 0; --x) places.insert(CellIndex(x, y));
  std::vector<CellIndex> order(places.begin(), places.end());
  std::vector<CellIndex> expected;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) expected.emplace_back(x, y);
  EXPECT_EQ(expected, order);
}

TEST(Board, ResizeGivesDefaultCellsWithFreshSerials) {
  Board board;
  EXPECT_EQ(0, board.width());
  EXPECT_EQ(0, board.height());
  EXPECT_TRUE(board.cells().empty());
  board.resize(3, 2);
  ASSERT_EQ(6u, board.cells().size());
  // Only the steps between serials are compared, because the first one depends on how many cells
  // were created before.
  for (std::size_t i = 1; i < board.cells().size(); ++i) {
    EXPECT_EQ(board.cells()[i - 1].serial() + 1, board.cells()[i].serial());
    EXPECT_EQ(cell_empty, board.cells()[i].type());
    EXPECT_EQ(1, board.cells()[i].flags());
  }
}

TEST(Board, IndexRuleTestsOnlyTheFlatIndex) {
  Board board;
  board.resize(4, 3);
  // Stores each cell's flat index in its move count, so the value read back tells which cell was
  // reached.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) board.cell(x, y).set_moves(x + y * 4);

  struct Case {
    int x, y;
    int expected;  // the flat index reached, or -1 for an error
  };
  // With width 4 and 12 cells, (-1, 1) gives -1 + 4 = 3 and is accepted, while (4, 2) gives 12 and
  // (-1, 0) gives -1, which are both errors.
  const Case cases[] = {
      {0, 0, 0},  {3, 0, 3},  {4, 0, 4},   // x = width reaches (0, 1)
      {0, 2, 8},  {3, 2, 11}, {-1, 1, 3},  // x = -1 reaches the end of the row above
      {4, 2, -1}, {0, 3, -1}, {-1, 0, -1}, {0, -1, -1}, {100, 100, -1},
  };
  for (const Case& c : cases) {
    if (c.expected < 0) {
      try {
        board.cell(c.x, c.y);
        ADD_FAILURE() << c.x << "," << c.y << " did not throw";
      } catch (const std::out_of_range& e) {
        EXPECT_STREQ("invalid vector<T> subscript", e.what());
      }
      // Writing must refuse the same places as reading.
      EXPECT_THROW(board.set_cell(c.x, c.y, Cell()), std::out_of_range);
    } else {
      EXPECT_EQ(c.expected, board.cell(c.x, c.y).moves()) << c.x << "," << c.y;
    }
  }
}

TEST(Board, SetCellCopiesTheWholeRecordWithItsSerial) {
  Board board;
  board.resize(2, 2);
  // Every field is given a value other than its default, so a field lost in the copy would show.
  Cell cell(CellType(4), state_dead);
  cell.set_cover(cover_web);
  cell.set_flags(0x5);
  cell.set_moves(7);
  cell.set_selected(true);
  cell.set_local_bonus("x2");
  board.set_cell(1, 1, cell);
  const Cell& placed = board.cell(1, 1);
  EXPECT_EQ(cell.serial(), placed.serial());
  EXPECT_EQ(4, placed.type());
  EXPECT_EQ(state_dead, placed.state());
  EXPECT_EQ(cover_web, placed.cover());
  EXPECT_EQ(0x5, placed.flags());
  EXPECT_EQ(7, placed.moves());
  EXPECT_TRUE(placed.selected());
  EXPECT_EQ("x2", placed.local_bonus());
}

TEST(Board, SixNeighboursOfEvenAndOddRows) {
  Board board;
  board.resize(4, 4);
  using L = std::vector<CellIndex>;
  struct Case {
    const char* what;
    CellIndex at;
    L expected;
  };
  // The order is clockwise from the upper left, and places off the board are left out without
  // wrapping: (3, 1) does not list (4, 0), though cell would accept it. Odd rows are shifted
  // right, so the upper pair is x and x + 1 there but x - 1 and x on even rows: (1, 1) has (1, 0)
  // and (2, 0), (2, 2) has (1, 1) and (2, 1).
  const Case cases[] = {
      {"top-left corner, even row", {0, 0}, L{{1, 0}, {0, 1}}},
      {"top-right corner, even row", {3, 0}, L{{3, 1}, {2, 1}, {2, 0}}},
      {"bottom-left corner, odd row", {0, 3}, L{{0, 2}, {1, 2}, {1, 3}}},
      {"bottom-right corner, odd row", {3, 3}, L{{3, 2}, {2, 3}}},
      {"left edge, odd row", {0, 1}, L{{0, 0}, {1, 0}, {1, 1}, {1, 2}, {0, 2}}},
      {"left edge, even row", {0, 2}, L{{0, 1}, {1, 2}, {0, 3}}},
      {"right edge, odd row", {3, 1}, L{{3, 0}, {3, 2}, {2, 1}}},
      {"right edge, even row", {3, 2}, L{{2, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 2}}},
      {"top edge, even row", {1, 0}, L{{2, 0}, {1, 1}, {0, 1}, {0, 0}}},
      {"bottom edge, odd row", {1, 3}, L{{1, 2}, {2, 2}, {2, 3}, {0, 3}}},
      {"inside, odd row", {1, 1}, L{{1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 1}}},
      {"inside, even row", {2, 2}, L{{1, 1}, {2, 1}, {3, 2}, {2, 3}, {1, 3}, {1, 2}}},
  };
  for (const Case& c : cases) {
    // Starts with a stale entry to show that the list is replaced, not appended to.
    std::list<CellIndex> out{{9, 9}};
    board.neighbours(c.at, out);
    EXPECT_EQ(c.expected, L(out.begin(), out.end())) << c.what;
  }
}

TEST(Board, NeighboursOnASingleRowAndAnEmptyBoard) {
  Board board;
  std::list<CellIndex> out{{1, 1}};
  // A board without cells gives an empty list instead of throwing, and the old entry is still
  // cleared.
  board.neighbours(CellIndex(0, 0), out);
  EXPECT_TRUE(out.empty());
  board.resize(3, 1);
  board.neighbours(CellIndex(1, 0), out);
  EXPECT_EQ((std::vector<CellIndex>{{2, 0}, {0, 0}}),
            std::vector<CellIndex>(out.begin(), out.end()));
}

}  // namespace
}  // namespace lumbrel
}  // namespace corva
