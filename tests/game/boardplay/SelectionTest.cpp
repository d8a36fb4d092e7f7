// The cell selection: the triangles and their rotation orders on both row
// parities, following the pointer (the nearest reference point, the 80-pixel
// keep over a triangle with a missing place, ties), the large ring mode, the
// outlines drawn, and boards that have no triangle at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <map>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "game/board/CellSelection.h"
#include "game/board/CellView.h"
#include "game/effects/BuzzToSelController.h"
#include "tests/game/board/RecordingImage.h"
#include "tests/game/boardplay/SelectionFixture.h"

using namespace selection_test;
using corva::math::Point2;

namespace {

typedef std::vector<CellIndex> Cells;

Cells selected_cells(const Board& board) {
  Cells out;
  for (int y = 0; y < board.height(); ++y)
    for (int x = 0; x < board.width(); ++x)
      if (board.cell(x, y).selected()) out.push_back(CellIndex(x, y));
  return out;
}

// Twice the signed area of the polygon through the places' centres; with y
// growing downwards a positive area runs clockwise on screen.
long long signed_area(const Cells& cells) {
  long long sum = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Point2<int> p = place_centre(cells[i].x, cells[i].y);
    const Point2<int> q = place_centre(cells[(i + 1) % cells.size()].x, cells[(i + 1) % cells.size()].y);
    sum += (long long)p.x * q.y - (long long)q.x * p.y;
  }
  return sum;
}

bool neighbours(const Board& board, const CellIndex& a, const CellIndex& b) {
  std::list<CellIndex> around;
  board.neighbours(a, around);
  for (const CellIndex& at : around)
    if (at == b) return true;
  return false;
}

struct Selection : SelectionBoard {
  std::unique_ptr<CellSelection> selection;
  void make(int w, int h, const Cells& holes = {}) {
    selection.reset();
    make_board(w, h, holes);
    selection.reset(new CellSelection(*manager));
  }
  void TearDown() override {
    selection.reset();
    SelectionBoard::TearDown();
  }
  Cells cells() const {
    Cells out;
    selection->cells(out);
    return out;
  }
};

// Pointing at a triangle's reference point selects it; its cells come in the
// rotation order, on even and odd rows, down and up triangles.
TEST_F(Selection, TriangleUnderThePointerGivesItsCellsInRotationOrder) {
  make(5, 5);
  struct Case {
    const char* name;
    Point2<int> at;
    Cells want;
  } cases[] = {
      {"down, even row", down_point(0, 0), {{0, 0}, {1, 0}, {0, 1}}},
      {"up, even row", up_point(0, 1), {{1, 0}, {1, 1}, {0, 1}}},
      {"down, odd row", down_point(0, 1), {{0, 1}, {1, 1}, {1, 2}}},
      {"up, odd row", up_point(0, 2), {{0, 1}, {1, 2}, {0, 2}}},
      {"down, last pair", down_point(3, 3), {{3, 3}, {4, 3}, {4, 4}}},
      {"up, even row, last column", up_point(3, 3), {{4, 2}, {4, 3}, {3, 3}}},
  };
  for (const Case& c : cases) {
    selection->select_at(c.at);
    ASSERT_TRUE(selection->has_current()) << c.name;
    EXPECT_EQ(c.want, cells()) << c.name;
    Cells flagged = c.want;
    std::sort(flagged.begin(), flagged.end());
    EXPECT_EQ(flagged, selected_cells(board)) << c.name;
  }
}

// Every triangle of a board: two per place pair of a row pair, each of three
// neighbouring places, each turning clockwise on screen; every ring is the
// six neighbours of its centre in the board's own clockwise order.
TEST_F(Selection, EveryGroupIsNeighbouringAndTurnsClockwise) {
  struct Size {
    int w, h;
  } sizes[] = {{5, 5}, {4, 6}, {2, 2}, {7, 3}};
  for (const Size& size : sizes) {
    make(size.w, size.h);
    const std::vector<SelectionEntry>& entries = selection->entries();
    ASSERT_EQ(std::size_t(2 * (size.w - 1) * (size.h - 1)), entries.size()) << size.w << "x" << size.h;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Each row pair: its down triangles, then its up triangles.
      const std::size_t in_pair = i % std::size_t(2 * (size.w - 1));
      EXPECT_EQ(in_pair < std::size_t(size.w - 1) ? 1 : 0, entries[i].kind) << i;
      Cells group;
      entry_cells(entries[i], group);
      ASSERT_EQ(3u, group.size());
      for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(neighbours(board, group[k], group[(k + 1) % 3])) << i;
      EXPECT_GT(signed_area(group), 0) << i;
      const Point2<int> want = entries[i].kind == 1 ? down_point(entries[i].a.x, entries[i].a.y)
                                                    : up_point(entries[i].b.x, entries[i].b.y);
      EXPECT_EQ(want, entries[i].position) << i;
    }
    for (int y = 0; y < size.h; ++y)
      for (int x = 0; x < size.w; ++x) {
        Cells ring;
        std::list<CellIndex> around;
        board.neighbours(CellIndex(x, y), around);
        EXPECT_EQ(around.size() == 6, ring_cells(board, x, y, ring)) << x << "," << y;
        if (around.size() != 6) continue;
        EXPECT_EQ(Cells(around.begin(), around.end()), ring);
        EXPECT_GT(signed_area(ring), 0);
      }
  }
}

TEST_F(Selection, AnEntryOfAnotherKindThrows) {
  SelectionEntry odd;
  odd.kind = 2;
  Cells out;
  try {
    entry_cells(odd, out);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ("Unknown Selection Type", e.what());
  }
}

// Within the nearest triangle's area nothing changes; crossing to another
// moves the flags and buzzes the old three towards the new reference point.
TEST_F(Selection, CrossingToAnotherTriangleMovesTheFlagsAndBuzzesTheOldCells) {
  make(5, 5);
  EXPECT_TRUE(selection->select_at(down_point(0, 0)));
  EXPECT_TRUE(selection->buzz()->records().empty());  // nothing was selected before
  EXPECT_FALSE(selection->select_at(Point2<int>(down_point(0, 0).x + 2, down_point(0, 0).y - 1)));
  EXPECT_EQ((Cells{{0, 0}, {1, 0}, {0, 1}}), cells());

  EXPECT_TRUE(selection->select_at(down_point(2, 2)));
  EXPECT_EQ((Cells{{2, 2}, {3, 2}, {2, 3}}), selected_cells(board));
  const std::map<CellView*, BuzzRecord>& buzzing = selection->buzz()->records();
  ASSERT_EQ(3u, buzzing.size());
  const Point2<int> target(down_point(2, 2).x - origin_x, down_point(2, 2).y - origin_y);
  for (const CellIndex& at : Cells{{0, 0}, {1, 0}, {0, 1}}) {
    CellView* view = manager->views().view(at).get();
    ASSERT_EQ(1u, buzzing.count(view)) << at;
    EXPECT_FLOAT_EQ(float(target.x - view->position_x()), buzzing.at(view).direction_x) << at;
    EXPECT_FLOAT_EQ(float(target.y - view->position_y()), buzzing.at(view).direction_y) << at;
  }
}

// Over a triangle holding a position without a place: the previous triangle
// stays when the pointer is under 80 pixels from it, else nothing is selected.
TEST_F(Selection, MissingPlaceKeepsThePreviousTriangleWithin80Pixels) {
  const Point2<int> over_hole = down_point(1, 2);  // (1, 2), (2, 2), (1, 3)
  struct Case {
    const char* name;
    Point2<int> before;
    bool keeps;
    Cells want;
  } cases[] = {
      // 42 pixels away.
      {"near", down_point(0, 2), true, {{0, 2}, {1, 2}, {0, 3}}},
      // sqrt(84^2 + 52^2) = 98.8 pixels away.
      {"far", down_point(3, 0), false, {}},
  };
  for (const Case& c : cases) {
    make(5, 5, {{2, 2}});
    ASSERT_TRUE(selection->select_at(c.before)) << c.name;
    const int before = selection->current();
    EXPECT_NE(c.keeps, selection->select_at(over_hole)) << c.name;
    EXPECT_EQ(c.keeps, selection->has_current()) << c.name;
    EXPECT_EQ(c.keeps ? before : -1, selection->current()) << c.name;
    EXPECT_EQ(c.want, cells()) << c.name;
    EXPECT_EQ(c.keeps, bool(selection->selection_image())) << c.name;
  }
}

// Reference points at the same whole-number distance: the earlier triangle
// wins, even when it is a little farther.
TEST_F(Selection, TiesGoToTheEarlierTriangle) {
  make(3, 2);
  struct Case {
    Point2<int> at;
    Cells want;
  } cases[] = {
      {{160, 200}, {{0, 0}, {1, 0}, {0, 1}}},  // 119.85 to both
      {{161, 250}, {{0, 0}, {1, 0}, {0, 1}}},  // 169.43 and 169.19
      {{170, 250}, {{1, 0}, {2, 0}, {1, 1}}},  // 170.8 and 168.4
  };
  for (const Case& c : cases) {
    selection->clear();
    selection->select_at(c.at);
    EXPECT_EQ(c.want, cells()) << c.at.x << "," << c.at.y;
  }
}

// The large mode selects the place nearest to the pointer and gives the ring
// around it; a place whose ring leaves the board selects nothing. No flags
// are set and nothing buzzes.
TEST_F(Selection, LargeModeSelectsTheRingAroundTheNearestPlace) {
  make(5, 5);
  selection->set_large(true);
  EXPECT_TRUE(selection->select_at(place_centre(2, 2)));
  EXPECT_EQ(12, selection->current());
  EXPECT_EQ((Cells{{1, 1}, {2, 1}, {3, 2}, {2, 3}, {1, 3}, {1, 2}}), cells());
  EXPECT_TRUE(selected_cells(board).empty());
  EXPECT_EQ(Point2<int>(84 + 20 - 42, 52 + 15 - 26), selection->image_position());
  EXPECT_FALSE(selection->select_at(Point2<int>(place_centre(2, 2).x + 3, place_centre(2, 2).y)));

  // An odd row.
  EXPECT_TRUE(selection->select_at(place_centre(1, 1)));
  EXPECT_EQ((Cells{{1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 1}}), cells());

  // Halfway between (1, 2) and (2, 2): the earlier place.
  EXPECT_TRUE(selection->select_at(Point2<int>(183, 117)));
  EXPECT_EQ(11, selection->current());

  for (const Point2<int>& border : {place_centre(0, 0), place_centre(4, 2), place_centre(2, 4)}) {
    EXPECT_TRUE(selection->select_at(border));
    EXPECT_FALSE(selection->has_current());
    EXPECT_EQ(-1, selection->current());
    Cells untouched{{9, 9}};
    EXPECT_FALSE(selection->cells(untouched));
    EXPECT_EQ(Cells{CellIndex(9, 9)}, untouched);
    EXPECT_FALSE(selection->selection_image());
  }
  EXPECT_TRUE(selection->buzz()->records().empty());
}

TEST_F(Selection, WhileDisabledThePointerChangesNothing) {
  make(5, 5);
  selection->select_at(down_point(1, 1));
  selection->disable();
  EXPECT_FALSE(selection->has_current());
  EXPECT_TRUE(selected_cells(board).empty());
  EXPECT_TRUE(selection->select_at(down_point(2, 2)));
  EXPECT_FALSE(selection->has_current());
  selection->enable();
  EXPECT_TRUE(selection->select_at(down_point(2, 2)));
  EXPECT_EQ((Cells{{2, 2}, {3, 2}, {2, 3}}), cells());
}

// The outline at the reference point less the origin plus the skin's offset;
// an armed bonus's outline over it at the same place.
TEST_F(Selection, OutlineAndBonusOutlineAreDrawnAtTheImagePosition) {
  make(5, 5);
  Pax::Image* down = loaders->images[board_test::size_id("selection_down")].get();
  Pax::Image* up = loaders->images[board_test::size_id("selection_up")].get();
  Pax::Image* cut_down = loaders->images[board_test::size_id("cut/selection_down")].get();
  struct Case {
    const char* name;
    Point2<int> at;
    const char* bonus;
    std::vector<Pax::Image*> want;
    Point2<int> where;
  } cases[] = {
      {"down", down_point(1, 0), "", {down}, {42 + 39 - 4, 32 + 6}},
      {"down with cut", down_point(1, 0), "cut", {down, cut_down}, {42 + 39 - 4, 32 + 6}},
      {"up", up_point(0, 1), "", {up}, {20 + 39 - 3, 26 - 5}},
      {"bonus removed", up_point(0, 1), "", {up}, {20 + 39 - 3, 26 - 5}},
  };
  for (const Case& c : cases) {
    selection->set_bonus_name(c.bonus);
    selection->select_at(c.at);
    board_test::RecordingImage dest;
    {
      Pax::Graphics g(&dest);
      selection->draw(&g);
    }
    ASSERT_EQ(c.want.size(), dest.blits.size()) << c.name;
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(c.want[i], dest.blits[i].source) << c.name;
      EXPECT_EQ(float(c.where.x), dest.blits[i].x) << c.name;
      EXPECT_EQ(float(c.where.y), dest.blits[i].y) << c.name;
    }
  }
  selection->clear();
  board_test::RecordingImage dest;
  {
    Pax::Graphics g(&dest);
    selection->draw(&g);
  }
  EXPECT_TRUE(dest.blits.empty());
}

// A board of one row or one column has no triangle: the pointer selects
// nothing anywhere, in either mode, and nothing is read past the entries.
TEST_F(Selection, BoardWithoutTrianglesSelectsNothing) {
  struct Size {
    int w, h;
  } sizes[] = {{5, 1}, {1, 5}, {1, 1}, {0, 0}};
  const Point2<int> points[] = {{0, 0}, {139, 82}, {120, 65}, {400, 300}, {-50, 900}};
  for (const Size& size : sizes) {
    for (bool large : {false, true}) {
      make(size.w, size.h);
      selection->set_large(large);
      EXPECT_TRUE(selection->entries().empty());
      for (const Point2<int>& p : points) {
        selection->select_at(p);
        EXPECT_FALSE(selection->has_current()) << size.w << "x" << size.h << " " << large;
        Cells out;
        EXPECT_FALSE(selection->cells(out));
        EXPECT_TRUE(selected_cells(board).empty());
      }
    }
  }
}

TEST_F(Selection, CentreOfTheCellsBox) {
  make(5, 5);
  // Boxes (100, 50)-(140, 80), (142, 50)-(182, 80), (120, 76)-(160, 106).
  EXPECT_EQ(Point2<int>(141, 78), cells_centre(*manager, {{0, 0}, {1, 0}, {0, 1}}));
  // Nothing: the starting box, left 800, top 600, right 0, bottom 0.
  EXPECT_EQ(Point2<int>(400, 300), cells_centre(*manager, {}));
}

}  // namespace
