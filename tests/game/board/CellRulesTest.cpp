/*
 * Checks what the views of a board's cells show and which operations their places allow. One test
 * drives a single view by hand, another checks how a grid pairs views with places, and two table
 * tests put questions to the operation rules. The tables describe a place with a small record; a
 * fixture writes it into a two-place board, builds the grid from that board and then sets the view
 * marks, because the rules see cells and views through the grid. Every table row has a label that
 * is printed when its expectation fails.
 */
#include <gtest/gtest.h>

#include "game/board/CellOperationRules.h"
#include "game/board/CellView.h"

namespace corva {
namespace lumbrel {
namespace {

// Alpha is held to 0..1 at both ends, while scale is only stopped at 0 from below: 2.5 passes
// unchanged.
TEST(CellView, ClampsAlphaAndScaleAndRoundsPositions) {
  Cell cell;
  CellView view(&cell, nullptr);
  EXPECT_EQ(&cell, &view.cell());
  EXPECT_FLOAT_EQ(1.0f, view.alpha());
  EXPECT_FLOAT_EQ(1.0f, view.scale());
  EXPECT_FALSE(view.is_busy());
  view.set_alpha(1.5f);
  EXPECT_FLOAT_EQ(1.0f, view.alpha());
  view.set_alpha(-0.2f);
  EXPECT_FLOAT_EQ(0.0f, view.alpha());
  view.set_scale(-1.0f);
  EXPECT_FLOAT_EQ(0.0f, view.scale());
  view.set_scale(2.5f);
  EXPECT_FLOAT_EQ(2.5f, view.scale());

  // The fractional pair is kept next to the whole one, which is rounded to the nearest: 10.5 gives
  // 11 and 3.49 gives 3. Setting a whole position replaces both pairs and clears the float mark.
  view.set_position_f(10.5f, 3.49f);
  EXPECT_EQ(11, view.position_x());
  EXPECT_EQ(3, view.position_y());
  EXPECT_TRUE(view.float_position());
  view.set_position(4, 5);
  EXPECT_FLOAT_EQ(4.0f, view.position_fx());
  EXPECT_FLOAT_EQ(5.0f, view.position_fy());
  EXPECT_FALSE(view.float_position());

  // Busy is a count, not a switch. After two adds, one release still leaves the view busy, so code
  // that adds must release exactly as often.
  view.add_busy();
  view.add_busy();
  view.release_busy();
  EXPECT_TRUE(view.is_busy());
  view.release_busy();
  EXPECT_FALSE(view.is_busy());
}

TEST(CellViewGrid, ViewsFollowTheirPlacesAndLockNonPlaces) {
  Board board;
  board.resize(3, 2);
  // Set before the grid is built, because the grid locks the views of non-places at construction.
  board.cell(1, 1).set_flags(place_none);
  CellViewGrid grid(board, nullptr);
  EXPECT_EQ(6u, grid.views().size());
  EXPECT_EQ(&board.cell(2, 1), &grid.view(2, 1)->cell());
  EXPECT_EQ(&board.cell(0, 1), &grid.view(3, 0)->cell());  // only the flat index is checked
  EXPECT_TRUE(grid.view(1, 1)->is_busy());
  EXPECT_FALSE(grid.view(0, 1)->is_busy());
  try {
    // With width 3 this is flat index 0 + 2 * 3 = 6, one past the six views. An x of 3 in row 0
    // gave index 3 and was accepted above.
    grid.view(0, 2);
    ADD_FAILURE() << "no error";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ("invalid vector<T> subscript", e.what());
  }
  EXPECT_THROW(grid.view(-1, 0), std::out_of_range);
  // The locked view of the non-place is still busy here, yet that alone does not make update
  // return true.
  EXPECT_FALSE(grid.update(0.1f));
}

// One place of a two-place board, described by its view and its cell.
struct Place {
  // The defaults describe an idle, normal, uncovered flower on a field place, so a helper or a
  // table row sets only what differs from that.
  bool busy = false;
  bool leaving = false;
  int32_t type = 2;
  int32_t state = state_normal;
  int32_t cover = cover_none;
  int32_t flags = place_field;
};

struct Fixture {
  // The views refer to the board's own cells, so the board is declared first and is destroyed
  // after the grid.
  Board board;
  CellViewGrid grid;
  // The order matters: cells are filled before the grid reads their flags, and marks come last
  // because they need the views to exist.
  explicit Fixture(const Place& a, const Place& b = Place()) {
    board.resize(2, 1);
    apply(board.cell(0, 0), a);
    apply(board.cell(1, 0), b);
    grid = CellViewGrid(board, nullptr);
    mark(*grid.view(0, 0), a);
    mark(*grid.view(1, 0), b);
  }
  static void apply(Cell& cell, const Place& p) {
    cell.set_type(CellType(p.type));
    cell.set_state(CellState(p.state));
    cell.set_cover(p.cover);
    cell.set_flags(p.flags);
  }
  // Drains whatever count the grid left, then adds at most one, so the result does not depend on
  // the constructor's locking. Draining also undoes the lock of a non-place, which is why
  // place_none is tested again here.
  static void mark(CellView& view, const Place& p) {
    while (view.is_busy()) view.release_busy();
    if (p.busy || p.flags == place_none) view.add_busy();
    view.set_leaving(p.leaving);
  }
};

Place busy() {
  Place p;
  p.busy = true;
  return p;
}
Place empty() {
  Place p;
  p.type = cell_empty;
  return p;
}
Place grass() {
  Place p;
  p.type = cell_grass;
  return p;
}
Place with_state(int32_t s) {
  Place p;
  p.state = s;
  return p;
}
Place with_cover(int32_t c) {
  Place p;
  p.cover = c;
  return p;
}
Place with_flags(int32_t f) {
  Place p;
  p.flags = f;
  return p;
}
// Busy and leaving together: the first table refuses such a place everything, while the swap table
// accepts it as a target.
Place leaving_busy() {
  Place p;
  p.busy = true;
  p.leaving = true;
  return p;
}

// Both rule sets run over the same rows. The puzzle rules agree on arrive, select and hit but
// refuse gather throughout, so the gather column speaks for the simple rules only.
TEST(CellOperationRules, SelectGatherHitArrivePerPlace) {
  struct Case {
    const char* what;
    Place place;
    // Row values follow this order, which differs from the order in the test's name.
    bool arrive, select, gather, hit;
  };
  // A dead flower can be selected and hit but not gathered. Weed and both ice covers block
  // selection alone, while web and butterfly block nothing. The fairy and ice flags have no effect
  // here, though they do hold a cell in the swap table.
  const Case cases[] = {
      {"idle flower", Place(), false, true, true, true},
      {"busy flower", busy(), false, false, false, false},
      {"leaving (busy) flower", leaving_busy(), false, false, false, false},
      {"idle empty place", empty(), true, false, false, false},
      {"busy empty place",
       [] {
         Place p = empty();
         p.busy = true;
         return p;
       }(),
       false, false, false, false},
      {"grass", grass(), false, true, true, true},
      {"ill flower", with_state(state_ill), false, true, true, true},
      {"dead flower", with_state(state_dead), false, true, false, true},
      {"weed", with_cover(cover_weed), false, false, true, true},
      {"web", with_cover(cover_web), false, true, true, true},
      {"ice", with_cover(cover_ice), false, false, true, true},
      {"born ice", with_cover(cover_born_ice), false, false, true, true},
      {"butterfly", with_cover(cover_butterfly), false, true, true, true},
      {"fairy-bound flag", with_flags(place_field | place_fairy), false, true, true, true},
      {"ice flag", with_flags(place_field | place_ice), false, true, true, true},
      {"born-ice flag", with_flags(place_field | place_born_ice), false, true, true, true},
      {"arrival flag", with_flags(place_field | place_arrival), false, true, true, true},
      {"no place: its view is locked", with_flags(place_none), false, false, false, false},
      {"empty no place",
       [] {
         Place p = empty();
         p.flags = place_none;
         return p;
       }(),
       false, false, false, false},
      {"starts-empty flag on an empty place",
       [] {
         Place p = empty();
         // These flags do not equal place_none, so mark leaves the view idle and the empty place
         // can still receive a cell.
         p.flags = 0x11;
         return p;
       }(),
       true, false, false, false},
  };
  SimpleCellOperationRules rules;
  PuzzleCellOperationRules puzzle;
  const CellIndex at(0, 0);
  for (const Case& c : cases) {
    Fixture f(c.place);
    EXPECT_EQ(c.arrive, rules.can_arrive(f.grid, at)) << c.what;
    EXPECT_EQ(c.select, rules.can_select(f.grid, at)) << c.what;
    EXPECT_EQ(c.gather, rules.can_gather(f.grid, at)) << c.what;
    EXPECT_EQ(c.hit, rules.can_hit(f.grid, at)) << c.what;
    EXPECT_EQ(c.arrive, puzzle.can_arrive(f.grid, at)) << c.what;
    EXPECT_EQ(c.select, puzzle.can_select(f.grid, at)) << c.what;
    EXPECT_FALSE(puzzle.can_gather(f.grid, at)) << c.what;
    EXPECT_EQ(c.hit, puzzle.can_hit(f.grid, at)) << c.what;
  }
}

TEST(CellOperationRules, SwapFromOnePlaceIntoAnother) {
  struct Case {
    const char* what;
    Place from, to;
    bool expected;
  };
  // The source must be idle, not empty and free of the fairy, ice and born-ice flags; a cover does
  // not hold it. The target must be idle and empty, or have a cell that is leaving.
  const Case cases[] = {
      {"flower into an idle empty place", Place(), empty(), true},
      {"flower into a place whose cell falls away", Place(), leaving_busy(), true},
      {"flower into an idle flower", Place(), Place(), false},
      {"flower into a busy empty place", Place(),
       [] {
         // Busy without leaving: an empty type is not enough to make the target free.
         Place p = empty();
         p.busy = true;
         return p;
       }(),
       false},
      {"busy flower", busy(), empty(), false},
      {"empty place does not fall", empty(), empty(), false},
      {"grass falls", grass(), empty(), true},
      {"dead flower falls", with_state(state_dead), empty(), true},
      {"fairy-bound place stays", with_flags(place_field | place_fairy), empty(), false},
      {"ice place stays", with_flags(place_field | place_ice), empty(), false},
      {"born-ice place stays", with_flags(place_field | place_born_ice), empty(), false},
      {"arrival place falls", with_flags(place_field | place_arrival), empty(), true},
      {"weed cover alone does not hold", with_cover(cover_weed), empty(), true},
      {"into a place that is no place", Place(),
       [] {
         Place p = empty();
         p.flags = place_none;
         return p;
       }(),
       false},
  };
  SimpleCellOperationRules rules;
  for (const Case& c : cases) {
    Fixture f(c.from, c.to);
    EXPECT_EQ(c.expected, rules.can_swap(f.grid, CellIndex(0, 0), CellIndex(1, 0))) << c.what;
  }
}

}  // namespace
}  // namespace lumbrel
}  // namespace corva
