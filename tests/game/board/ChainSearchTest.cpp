/*
 * Checks the search for lines of three or more equal cells on a board whose odd rows are shifted
 * half a cell to the right. Boards are written as rows of letters, a small wrapper feeds start
 * places to a new search and turns the found lines into plain vectors, and the hand-made cases
 * compare those with expected lines. Starts have to be added before find, which uses them up. An
 * optional grid of views adds places that are busy and end a line. The last test compares the
 * search with an independent scan over many random boards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corva/Rand.h"
#include "game/board/CellView.h"
#include "game/board/ChainSearch.h"

namespace corva {
namespace lumbrel {
namespace {

// Builds a board from rows of letters: a digit is a flower of that type,
// '.' an empty place, 'g' grass, 'D' a dead flower of type 1.
Board make_board(const std::vector<std::string>& rows) {
  Board board;
  // The first row sets the width, so there must be at least one row and the others must be as long
  // as it.
  board.resize(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()));
  for (int32_t y = 0; y < board.height(); ++y)
    for (int32_t x = 0; x < board.width(); ++x) {
      const char c = rows[y][x];
      Cell& cell = board.cell(x, y);
      if (c >= '0' && c <= '7')
        cell.set_type(CellType(c - '0'));
      else if (c == 'g')
        cell.set_type(CellType(cell_grass));
      else if (c == 'D') {
        // The dead cell keeps flower type 1, so in "11D11" it is the state alone that splits the
        // run.
        cell.set_type(CellType(1));
        cell.set_state(state_dead);
      } else
        cell.set_type(CellType(cell_empty));
    }
  return board;
}

using Line = std::vector<CellIndex>;

// Expected places must be listed in the order the result iterates them, by row and then by column:
// the second diagonal reads (2,0), (1,1), (1,2).
std::vector<Line> lines_of(const ChainLines& result) {
  std::vector<Line> out;
  for (const ChainLine& line : result) out.emplace_back(line.begin(), line.end());
  return out;
}

std::vector<Line> search(const Board& board, const std::vector<CellIndex>& starts,
                         const CellViewGrid* views = nullptr) {
  ChainSearch s(board);
  for (const CellIndex& at : starts) s.add_start(at);
  ChainLines result;
  const bool found = s.find(result, views);
  // This holds because the result starts out empty here; find without starts would leave older
  // lines in place.
  EXPECT_EQ(found, !result.empty());
  EXPECT_TRUE(s.empty());
  return lines_of(result);
}

TEST(ChainSearch, LinesAlongTheRowAndBothDiagonals) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    CellIndex start;
    std::vector<Line> expected;
  };
  // Lines that do not pass through the start are not reported: the bottom row "0000" of the
  // diagonal boards is a line of its own, yet it is not expected. Empty places count as a type and
  // can form a line, while grass and dead cells cannot. The zigzag turns back at (1,1), so its
  // three places lie on no single direction.
  const Case cases[] = {
      {"row of three", {"111.", "....", "...."}, {0, 0}, {Line{{0, 0}, {1, 0}, {2, 0}}}},
      {"row of five is one line",
       {"22222", ".....", "....."},
       {2, 0},
       {Line{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}}},
      {"two of a kind is no line", {"33.4", "....", "...."}, {0, 0}, {}},
      {"grass ends the row", {"33g3", "....", "...."}, {0, 0}, {}},
      {"dead cell splits a run", {"11D11", ".....", "....."}, {0, 0}, {}},
      // First diagonal from (1,0): even row -> (1,1); odd row -> (2,2).
      {"first diagonal", {"0500", "0500", "0050", "0000"}, {1, 1}, {Line{{1, 0}, {1, 1}, {2, 2}}}},
      // Second diagonal from (2,0): even row -> (1,1); odd row -> (1,2).
      {"second diagonal", {"0060", "0600", "0600", "0000"}, {1, 2}, {Line{{2, 0}, {1, 1}, {1, 2}}}},
      {"zigzag down one column is no line", {"0700", "0700", "0700", "0000"}, {1, 1}, {}},
      {"a grass start is a line of one", {"g000", "0000", "0000"}, {0, 0}, {}},
      {"three empty places form a line",
       {"...1", "2323", "3232"},
       {1, 0},
       {Line{{0, 0}, {1, 0}, {2, 0}}}},
      {"dead start yields nothing", {"1D11", "1111", "1111"}, {1, 0}, {}},
  };
  for (const Case& c : cases) {
    const Board board = make_board(c.rows);
    EXPECT_EQ(c.expected, search(board, {c.start})) << c.what;
  }
}

TEST(ChainSearch, GrassStartSurroundedByGrassGivesNothing) {
  const Board board = make_board({"ggg", "ggg", "ggg"});
  EXPECT_TRUE(search(board, {{1, 1}}).empty());
}

TEST(ChainSearch, CrossingLinesAreTwoEntriesFoundOnce) {
  // Row 1 holds 4 4 4; the first diagonal (1,0) (1,1) (2,2) crosses it.
  const Board board = make_board({"0400", "1444", "0040", "0000"});
  // The place (1,1) belongs to both lines and appears in both entries. The entries are sorted too,
  // so the one beginning in row 0 comes first.
  const std::vector<Line> expected = {Line{{1, 0}, {1, 1}, {2, 2}}, Line{{1, 1}, {2, 1}, {3, 1}}};
  EXPECT_EQ(expected, search(board, {{1, 1}}));
  // Every place of both lines as a start still gives each line once.
  EXPECT_EQ(expected, search(board, {{1, 0}, {1, 1}, {2, 2}, {2, 1}, {3, 1}}));
}

TEST(ChainSearch, NoStartsLeavesThePreviousResult) {
  const Board board = make_board({"111"});
  ChainSearch s(board);
  ChainLines result;
  // This line lies off the 3 x 1 board, so the search cannot produce it and its survival shows
  // that the result was left alone.
  result.insert(ChainLine{{5, 5}});
  EXPECT_FALSE(s.find(result));
  EXPECT_EQ(1u, result.size());
  s.add_start({0, 0});
  s.add_start({0, 0});
  // The same start added twice is stored once.
  EXPECT_EQ(1u, s.starts().size());
  EXPECT_TRUE(s.find(result));
  EXPECT_EQ(1u, result.size());
  // The count is 1 before and after, so the length of three is what proves that the old line was
  // replaced.
  EXPECT_EQ(3u, result.begin()->size());
  // With starts and nothing to find, the result is cleared.
  const Board plain = make_board({"123"});
  ChainSearch t(plain);
  t.add_start({0, 0});
  EXPECT_FALSE(t.find(result));
  EXPECT_TRUE(result.empty());
}

TEST(ChainSearch, BusyViewsEndLines) {
  Board board = make_board({"11111", ".....", "....."});
  // No skin is needed, since the search asks the views just whether they are busy.
  CellViewGrid views(board, nullptr);
  EXPECT_EQ((std::vector<Line>{Line{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}}),
            search(board, {{0, 0}}, &views));
  // A busy middle place leaves two cells on each side, too few for a line. Busy at the end, as
  // below, leaves four.
  views.view(2, 0)->add_busy();
  EXPECT_TRUE(search(board, {{0, 0}}, &views).empty());
  EXPECT_TRUE(search(board, {{4, 0}}, &views).empty());
  views.view(2, 0)->release_busy();
  views.view(4, 0)->add_busy();
  EXPECT_EQ((std::vector<Line>{Line{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}),
            search(board, {{1, 0}}, &views));
  // The board alone does not know about views.
  EXPECT_EQ(1u, search(board, {{1, 0}}).size());
}

// Reference scan, written in doubled column coordinates (column 2x + y%2), so
// that the three directions are the plain steps (2, 0), (1, 1) and (-1, 1).
std::set<std::set<CellIndex>> brute_force(const Board& board, const CellViewGrid* views) {
  auto usable = [&](int x, int y) {
    const Cell& c = board.cell(x, y);
    if (c.state() == state_dead || c.type() == cell_grass) return false;
    return !views || !views->view(x, y)->is_busy();
  };
  std::set<std::set<CellIndex>> out;
  const int steps[3][2] = {{2, 0}, {1, 1}, {-1, 1}};
  for (const auto& st : steps) {
    for (int y = 0; y < board.height(); ++y)
      for (int x = 0; x < board.width(); ++x) {
        // Only start from the first place of each full line.
        const int X = 2 * x + (y & 1);
        const int px = X - st[0], py = y - st[1];
        // Tests whether the place one step back is on the board. If it is, this place lies inside
        // a line that is walked from its own first place, and starting here would report shortened
        // runs.
        const bool prev_on = py >= 0 && ((px - (py & 1)) % 2 == 0) && (px - (py & 1)) / 2 >= 0 &&
                             (px - (py & 1)) / 2 < board.width() && px - (py & 1) >= 0;
        if (prev_on) continue;
        std::set<CellIndex> run;
        int run_type = -1;
        // Stores the run if it has at least three places, and empties it in either case so that
        // the next one starts clean.
        auto flush = [&] {
          if (run.size() >= 3) out.insert(run);
          run.clear();
        };
        for (int cx = X, cy = y;; cx += st[0], cy += st[1]) {
          // No test for the top edge is needed, as none of the three steps goes up.
          if (cy >= board.height() || cx - (cy & 1) < 0) break;
          const int gx = (cx - (cy & 1)) / 2;
          if (gx >= board.width()) break;
          // An unusable place ends the run but not the walk, because another run may follow on the
          // same line.
          if (!usable(gx, cy)) {
            flush();
            continue;
          }
          const int t = board.cell(gx, cy).type();
          if (!run.empty() && t != run_type) flush();
          run_type = t;
          run.insert(CellIndex(gx, cy));
        }
        // Closes a run that reaches the edge of the board.
        flush();
      }
  }
  return out;
}

TEST(ChainSearch, EveryStartEqualsBruteForceScanOnRandomBoards) {
  corva::srand(20261213);
  // Types 0 and 1 are listed twice, so they come up twice as often as the others and lines are
  // more frequent.
  const int kinds[] = {0, 1, 2, 0, 1, cell_empty, cell_grass};
  for (int round = 0; round < 400; ++round) {
    Board board;
    // Sides run from 1 to 9, which includes boards too small to hold a line.
    board.resize(1 + corva::rand() % 9, 1 + corva::rand() % 9);
    for (int32_t y = 0; y < board.height(); ++y)
      for (int32_t x = 0; x < board.width(); ++x) {
        Cell& c = board.cell(x, y);
        c.set_type(CellType(kinds[corva::rand() % 7]));
        if (corva::rand() % 10 == 0)
          c.set_state(state_dead);
        else if (corva::rand() % 10 == 0)
          c.set_state(state_ill);  // ill cells chain like normal ones
      }
    const bool with_views = round % 2 == 1;
    CellViewGrid views(board, nullptr);
    if (with_views)
      for (const auto& v : views.views())
        if (corva::rand() % 7 == 0) v->add_busy();

    // The search finds lines through its starts, so matching a full scan takes every place as a
    // start; busy ones are left out.
    ChainSearch s(board);
    for (int32_t y = 0; y < board.height(); ++y)
      for (int32_t x = 0; x < board.width(); ++x)
        if (!with_views || !views.view(x, y)->is_busy()) s.add_start(CellIndex(x, y));
    ChainLines found;
    s.find(found, with_views ? &views : nullptr);
    const std::set<std::set<CellIndex>> expected =
        brute_force(board, with_views ? &views : nullptr);
    // Sets of sets make the comparison independent of the order in which lines were found. The
    // seed is fixed, so a failing round number can be reproduced.
    ASSERT_EQ(expected, std::set<std::set<CellIndex>>(found.begin(), found.end()))
        << "round " << round;
  }
}

}  // namespace
}  // namespace lumbrel
}  // namespace corva
