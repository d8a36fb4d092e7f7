/*
 * Checks where combs are found on small hand-filled boards, how two combs compare, and how a scale
 * turns a picture side into pixels. A test puts its cells on a CombBoard first, and found() then
 * searches the grid that views() makes once and keeps. Results are compared as nested lists, so
 * the order of the placements and of the cells inside them counts.
 */
#include <gtest/gtest.h>

#include <list>
#include <vector>

#include "game/levels/Comb.h"
#include "tests/game/boardplay/CombBoardFixture.h"

namespace corva {
namespace lumbrel {
namespace {

using Placements = std::list<std::list<CellIndex>>;

// The list starts with a stale placement at (9, 9), outside every board used here, so a search
// that only appended would fail even the checks for an empty result.
Placements found(const Comb& comb, CombBoard& board) {
  Placements out{{CellIndex(9, 9)}};  // cleared first
  comb.find_on_board(board.views(), out);
  return out;
}

// Odd rows sit half a cell to the right: an even-row cell (x, y) has the
// lower neighbours (x-1, y+1) and (x, y+1), an odd-row one (x, y+1), (x+1, y+1).
TEST(CombFind, RhombusGivesTwoSmallPlacementsOnBothRowParities) {
  struct Case {
    std::vector<CellIndex> rhombus;
    Placements expected;
  } cases[] = {
      // Middle pair on an even row.
      {{{1, 1}, {1, 2}, {2, 2}, {1, 3}},
       {{{1, 1}, {1, 2}, {2, 2}}, {{1, 2}, {2, 2}, {1, 3}}}},
      // Middle pair on an odd row.
      {{{2, 0}, {1, 1}, {2, 1}, {2, 2}},
       {{{2, 0}, {1, 1}, {2, 1}}, {{1, 1}, {2, 1}, {2, 2}}}},
  };
  for (const Case& c : cases) {
    CombBoard board(4, 4);
    // The two triangles share the middle pair, so the search has to report overlapping placements,
    // the one with its single cell above the pair first.
    for (const CellIndex& at : c.rhombus) board.put(at.x, at.y, 3);
    EXPECT_EQ(found(SmallComb(static_cast<CellType>(3), {}), board), c.expected);
    EXPECT_TRUE(found(SmallComb(static_cast<CellType>(4), {}), board).empty());
  }
}

TEST(CombFind, DeadBreaksIllDoesNotBusyBreaksUntilIdle) {
  struct Case {
    CellState state;
    bool busy;
    std::size_t expected;
  } cases[] = {
      {state_normal, false, 1}, {state_ill, false, 1}, {state_dead, false, 0}, {state_normal, true, 0}};
  for (const Case& c : cases) {
    CombBoard board(3, 2);
    // One triangle in all: (1, 0) has (0, 1) and (1, 1) below it, so the condition of (1, 1) alone
    // decides between 1 and 0.
    board.put(1, 0, 5).put(0, 1, 5).put(1, 1, 5, c.state);
    // The mark sits on the view, and the kept grid carries it into the search until it is released
    // below.
    if (c.busy) board.views().view(1, 1)->add_busy();
    EXPECT_EQ(found(SmallComb(static_cast<CellType>(5), {}), board).size(), c.expected) << c.state;
    if (c.busy) {
      board.views().view(1, 1)->release_busy();
      EXPECT_EQ(found(SmallComb(static_cast<CellType>(5), {}), board).size(), 1u);
    }
  }
}

TEST(CombFind, RowsTooFewForThePattern) {
  // (1, 0) and (2, 0) each have a pair below, (0, 1) and (1, 1) each a pair above; (0, 0) would
  // need (-1, 1).
  CombBoard two(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) two.put(x, y, 0);
  // Even row 0, x 1..2: two triangles each way = 4.
  EXPECT_EQ(found(SmallComb(static_cast<CellType>(0), {}), two).size(), 4u);
  // Both types are 0 like the whole board, so only the lack of a third row can rule these patterns
  // out.
  EXPECT_TRUE(found(QuadroComb(static_cast<CellType>(0), static_cast<CellType>(0), {}), two).empty());
  EXPECT_TRUE(found(PentaComb(static_cast<CellType>(0), static_cast<CellType>(0), {}), two).empty());
  CombBoard one(5, 1);
  for (int x = 0; x < 5; ++x) one.put(x, 0, 0);
  EXPECT_TRUE(found(SmallComb(static_cast<CellType>(0), {}), one).empty());
}

TEST(CombFind, LargeRingOfOneTypeNeedsTheCentreType) {
  CombBoard board(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) board.put(x, y, 1);
  // Replaces the centre; (0, 0) and (0, 2) stay type 1 but lie outside the ring.
  board.put(1, 1, 2);
  const CellType one = static_cast<CellType>(1), two = static_cast<CellType>(2);
  // Upper-left, upper-right, right, lower-right, lower-left, left, centre.
  const Placements expected{{{1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 1}, {1, 1}}};
  EXPECT_EQ(found(LargeComb(one, one, two, {}), board), expected);
  EXPECT_TRUE(found(LargeComb(one, one, one, {}), board).empty());
  // The first two types alternate round the ring, so asking for 2 as the second fails on a ring of
  // 1s.
  EXPECT_TRUE(found(LargeComb(one, two, two, {}), board).empty());
}

TEST(CombFind, QuadroAndPentaPatterns) {
  const CellType a = static_cast<CellType>(6), b = static_cast<CellType>(7);
  // Quadro around the pair (1,1), (2,1) on an odd row: above (2,0), below (2,2).
  CombBoard quadro(4, 3);
  quadro.put(2, 0, 6).put(1, 1, 7).put(2, 1, 7).put(2, 2, 6);
  EXPECT_EQ(found(QuadroComb(a, b, {}), quadro), (Placements{{{2, 0}, {1, 1}, {2, 1}, {2, 2}}}));
  EXPECT_TRUE(found(QuadroComb(b, a, {}), quadro).empty());
  // Penta with the centre (1,1) on an odd row.
  CombBoard penta(3, 3);
  // (0, 1) and (2, 1) beside the centre stay empty, since the pattern takes only the pairs above
  // and below it.
  penta.put(1, 0, 6).put(2, 0, 6).put(1, 1, 7).put(1, 2, 6).put(2, 2, 6);
  EXPECT_EQ(found(PentaComb(a, b, {}), penta), (Placements{{{1, 0}, {2, 0}, {1, 1}, {1, 2}, {2, 2}}}));
}

TEST(CombFind, EqualityIsKindAndTypesInOrder) {
  const CellType one = static_cast<CellType>(1), two = static_cast<CellType>(2);
  EXPECT_TRUE(QuadroComb(one, two, {}).equals(QuadroComb(one, two, {})));
  EXPECT_FALSE(QuadroComb(one, two, {}).equals(QuadroComb(two, one, {})));
  // The types agree here, so only the kind can tell the two apart, asked from both sides.
  EXPECT_FALSE(QuadroComb(one, two, {}).equals(PentaComb(one, two, {})));
  EXPECT_FALSE(PentaComb(one, two, {}).equals(QuadroComb(one, two, {})));
  EXPECT_TRUE(SmallComb(one, {}).equals(SmallComb(one, {})));
  EXPECT_FALSE(SmallComb(one, {}).equals(SmallComb(two, {})));
}

TEST(CombFind, ScaleMissingOrNotPositiveCountsAsOne) {
  // 0.5 x 101 + 0.5 = 51, where plain truncation would give 50.
  EXPECT_EQ(scaled_comb_side(usable_comb_scale(0.5f, true), 101), 51);
  EXPECT_EQ(scaled_comb_side(usable_comb_scale(0.0f, true), 101), 101);
  EXPECT_EQ(scaled_comb_side(usable_comb_scale(-2.0f, true), 101), 101);
  EXPECT_EQ(scaled_comb_side(usable_comb_scale(0.5f, false), 101), 101);
}

}  // namespace
}  // namespace lumbrel
}  // namespace corva
