// The no-more-moves check at each rest of the board: the rotation groups of
// both selection modes, the warning when no rotation makes a line, and the
// cases where no warning may come (a move exists, a balloon is up, a level
// that never gathers, a board without groups). Random boards are compared
// with a brute-force model that turns every group of mutually neighbouring
// places both ways and scans every line of the whole board.

#include <gtest/gtest.h>

#include <list>
#include <random>
#include <string>
#include <vector>

#include "game/board/CellSelection.h"
#include "game/board/NoMoreConnectChecker.h"
#include "tests/game/boardplay/LineScan.h"
#include "tests/game/boardplay/SelectionFixture.h"

using namespace selection_test;

namespace {

typedef std::vector<CellIndex> Cells;

// --- The model -------------------------------------------------------------

bool holds_place(const Board& b, const CellIndex& at) { return b.cell(at).flags() != place_none; }

bool adjacent(const Board& b, const CellIndex& p, const CellIndex& q) {
  std::list<CellIndex> around;
  b.neighbours(p, around);
  for (const CellIndex& at : around)
    if (at == q) return true;
  return false;
}

bool any_line(const Board& b) { return find_run(b); }

bool selectable(const Board& b, const CellIndex& at) {
  const Cell& c = b.cell(at);
  return c.type() != cell_empty && c.cover() != cover_weed && c.cover() != cover_ice &&
         c.cover() != cover_born_ice;
}

// Every triple of mutually neighbouring places, or every ring of six places
// around a place; each turned by every shift.
bool model_has_move(const Board& b, bool large) {
  std::vector<Cells> groups;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      const CellIndex p(x, y);
      std::list<CellIndex> around;
      b.neighbours(p, around);
      if (large) {
        if (around.size() == 6) groups.push_back(Cells(around.begin(), around.end()));
        continue;
      }
      for (const CellIndex& q : around)
        for (const CellIndex& r : around)
          if (p < q && q < r && adjacent(b, q, r)) groups.push_back(Cells{p, q, r});
    }
  for (const Cells& g : groups) {
    bool ok = true;
    for (const CellIndex& at : g) ok = ok && holds_place(b, at) && selectable(b, at);
    if (!ok) continue;
    for (std::size_t shift = 1; shift < g.size(); ++shift) {
      Board copy = b;
      for (std::size_t i = 0; i < g.size(); ++i)
        copy.set_cell(g[(i + shift) % g.size()].x, g[(i + shift) % g.size()].y, b.cell(g[i]));
      if (any_line(copy)) return true;
    }
  }
  return false;
}

// --- The fixture -----------------------------------------------------------

const char* const warning_text = "No moves left";

struct NoMoreMoves : SelectionBoard {
  void SetUp() override {
    SelectionBoard::SetUp();
    write_file(folder + "/en.xml",
               std::string("<root><tooltips no_connection_warning=\"") + warning_text + "\"/></root>");
    make_skin(board_test::cell_skin_xml());
  }
  void TearDown() override {
    selection.reset();
    SelectionBoard::TearDown();
  }
  // A board without a skin: the groups need none.
  void make(int w, int h, const Cells& holes = {}, bool large = false) {
    selection.reset();
    make_board(w, h, holes, false);
    selection.reset(new CellSelection(*manager));
    selection->set_large(large);
    manager->attach_control(nullptr, selection.get());
  }
  void put(int x, int y, int type, int32_t cover = cover_none) {
    board.cell(x, y).set_type(CellType(type));
    board.cell(x, y).set_cover(cover);
  }
  std::unique_ptr<CellSelection> selection;
};

TEST_F(NoMoreMoves, GroupsOfBothModes) {
  struct Case {
    int w, h;
    Cells holes;
    bool large;
    std::size_t want;
  } cases[] = {
      {12, 12, {}, false, 242}, {12, 12, {}, true, 100}, {5, 5, {}, false, 32},
      {5, 5, {}, true, 9},      {3, 3, {{1, 0}}, false, 5}, {3, 3, {{1, 0}}, true, 0},
      {5, 1, {}, false, 0},     {1, 5, {}, true, 0},
  };
  for (const Case& c : cases) {
    make(c.w, c.h, c.holes, c.large);
    NoMoreConnectChecker::Groups groups;
    NoMoreConnectChecker::build_rotation_groups(*selection, groups);
    EXPECT_EQ(c.want, groups.size()) << c.w << "x" << c.h << (c.large ? " large" : "");
  }
  make(5, 5);
  NoMoreConnectChecker::Groups groups;
  NoMoreConnectChecker::build_rotation_groups(*selection, groups);
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ((Cells{{0, 0}, {1, 0}, {0, 1}}), groups.front());
  EXPECT_EQ((Cells{{1, 0}, {1, 1}, {0, 1}}), *std::next(groups.begin(), 4));  // the first up
  selection->set_large(true);
  NoMoreConnectChecker::build_rotation_groups(*selection, groups);
  EXPECT_EQ((Cells{{1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 1}}), groups.front());  // around (1, 1)
}

// Hand-made boards, each checked against the model first.
TEST_F(NoMoreMoves, WarnsAtARestWithNoMove) {
  struct Flower {
    int x, y, type;
    int32_t cover;
  };
  struct Case {
    const char* name;
    int w, h;
    bool large;
    std::vector<Flower> flowers;
    bool puzzle, balloon_up;
    bool want_warning;
  } cases[] = {
      {"a triangle makes a line", 5, 5, false, {{0, 2, 0, 0}, {1, 2, 0, 0}, {2, 1, 0, 0}}, false, false, false},
      {"no triangle makes a line", 5, 5, false, {{0, 0, 0, 0}, {4, 0, 0, 0}, {2, 4, 0, 0}}, false, false, true},
      {"the only move needs a covered cell", 5, 5, false,
       {{0, 2, 0, 0}, {1, 2, 0, 0}, {2, 1, 0, cover_weed}}, false, false, true},
      {"the only move needs an iced cell", 5, 5, false,
       {{0, 2, 0, 0}, {1, 2, 0, 0}, {2, 1, 0, cover_ice}}, false, false, true},
      {"a balloon is up", 5, 5, false, {{0, 0, 0, 0}, {4, 0, 0, 0}, {2, 4, 0, 0}}, false, true, false},
      {"a level that never gathers", 5, 5, false, {{0, 0, 0, 0}, {4, 0, 0, 0}, {2, 4, 0, 0}}, true, false, false},
      {"a ring makes a line", 5, 5, true, {{0, 1, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}}, false, false, false},
      {"only a ring leaving the board would", 3, 3, true, {{1, 1, 0, 0}, {2, 1, 0, 0}, {0, 0, 0, 0}}, false, false, true},
      {"one row has no group", 5, 1, false, {{0, 0, 0, 0}, {1, 0, 0, 0}, {3, 0, 0, 0}}, false, false, false},
      {"one row, large", 5, 1, true, {{0, 0, 0, 0}, {1, 0, 0, 0}, {3, 0, 0, 0}}, false, false, false},
  };
  for (const Case& c : cases) {
    make(c.w, c.h, {}, c.large);
    for (const Flower& f : c.flowers) put(f.x, f.y, f.type, f.cover);
    ASSERT_FALSE(any_line(board)) << c.name;
    const bool model_warns = c.h > 1 && c.w > 1 && !c.puzzle && !c.balloon_up && !model_has_move(board, c.large);
    ASSERT_EQ(c.want_warning, model_warns) << c.name;
    play.rules = c.puzzle ? static_cast<const CellOperationRules*>(&play.puzzle_rules) : &play.simple_rules;
    play.warning_up = c.balloon_up;
    play.warnings.clear();
    NoMoreConnectChecker checker;
    checker.on_board_stable(*manager);
    EXPECT_EQ(c.want_warning ? std::vector<std::string>{warning_text} : std::vector<std::string>{},
              play.warnings)
        << c.name;
  }
}

// The ring around (0, 1) would move (0, 0)'s flower into the row of the other
// two; that ring leaves the board, so it is never tried.
TEST_F(NoMoreMoves, MoveOnlyOutsideTheBoardIsNotCounted) {
  make(3, 3, {}, true);
  put(1, 1, 0);
  put(2, 1, 0);
  put(0, 0, 0);
  Board moved = board;
  moved.set_cell(0, 1, board.cell(0, 0));
  moved.set_cell(0, 0, board.cell(0, 1));
  ASSERT_TRUE(any_line(moved));
  NoMoreConnectChecker checker;
  checker.on_board_stable(*manager);
  EXPECT_EQ(1u, play.warnings.size());
}

// Every rest without a move warns again unless a balloon is up; the groups
// are built once, at the first rest with a selection, and stay.
TEST_F(NoMoreMoves, WarnsAgainAtLaterRestsAndKeepsItsGroups) {
  make_board(5, 5, {}, false);
  NoMoreConnectChecker checker;
  checker.on_board_stable(*manager);  // no board control yet
  EXPECT_FALSE(checker.built());
  EXPECT_TRUE(play.warnings.empty());

  selection.reset(new CellSelection(*manager));
  manager->attach_control(nullptr, selection.get());
  put(0, 0, 0);
  put(4, 0, 0);
  put(2, 4, 0);
  checker.on_board_stable(*manager);
  EXPECT_TRUE(checker.built());
  EXPECT_EQ(32u, checker.groups().size());
  checker.on_board_stable(*manager);
  EXPECT_EQ(2u, play.warnings.size());
  play.warning_up = true;
  checker.on_board_stable(*manager);
  EXPECT_EQ(2u, play.warnings.size());
  play.warning_up = false;
  checker.on_board_stable(*manager);
  EXPECT_EQ(3u, play.warnings.size());

  selection->set_large(true);
  checker.on_board_stable(*manager);
  EXPECT_EQ(32u, checker.groups().size());
  // A move appears.
  put(1, 4, 0);
  put(2, 3, 0);
  checker.on_board_stable(*manager);
  EXPECT_EQ(4u, play.warnings.size());
  ASSERT_TRUE(model_has_move(board, false));
  EXPECT_EQ(4u, play.warnings.size());
  // The board itself is left as it was.
  EXPECT_EQ(CellType(0), board.cell(0, 0).type());
  EXPECT_EQ(cell_grass, board.cell(1, 0).type());
}

// Random boards of three flowers and grass: the check warns exactly when the
// model finds no move, in both modes.
TEST_F(NoMoreMoves, AgreesWithTheModelOnRandomBoards) {
  std::mt19937 random(42);
  for (bool large : {false, true}) {
    int warned = 0, quiet = 0;
    for (int round = 0; round < 150; ++round) {
      make(6, 6, {}, large);
      const int grass_share = large ? 80 : 60;
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
          if (int(random() % 100) >= grass_share) put(x, y, int(random() % 3));
      if (any_line(board)) continue;
      play.warnings.clear();
      NoMoreConnectChecker checker;
      checker.on_board_stable(*manager);
      const bool want = !model_has_move(board, large);
      EXPECT_EQ(want, !play.warnings.empty()) << "round " << round << (large ? " large" : "");
      (want ? warned : quiet) += 1;
    }
    // Both answers were exercised.
    EXPECT_GT(warned, 5) << large;
    EXPECT_GT(quiet, 5) << large;
  }
}

}  // namespace
