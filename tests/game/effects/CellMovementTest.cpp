// Cell movement controllers on a 5 x 4 grid of views placed like 40 x 30
// cells spaced (2, -4): growth, falls, rotations and removals, with their
// completions.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "game/board/Cell.h"
#include "game/board/CellView.h"
#include "game/effects/ArriveCellController.h"
#include "game/effects/FallCellController.h"
#include "game/effects/RemoveCellController.h"
#include "game/effects/SwapCellController.h"

using namespace corva::lumbrel;
using corva::math::Vector2;

namespace {

// Checks how many updates a movement controller needs, where it leaves the view and when it calls
// its completion. Grid supplies a board and views at computed places; a test builds a controller
// on those views, feeds it fixed time steps and compares the view state with worked values. The
// completion lambdas capture test locals by reference, so those locals are declared before the
// controller that calls them. The last test steps its controllers through a ControllerList instead
// of calling update directly.
struct Grid {
  Board board;
  CellViewGrid views;
  Grid() {
    board.resize(5, 4);
    views = CellViewGrid(board, nullptr);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) views.view(x, y)->set_position(place(x, y).x, place(x, y).y);
  }
  // Odd rows are shifted right by 20, half a cell width: (1, 0) lies at (42, 0) and (1, 1) at (62,
  // 26).
  static Vector2<int> place(int x, int y) { return Vector2<int>(x * 42 + (y % 2) * 20, y * 26); }
  CellView& view(const CellIndex& at) { return *views.view(at); }
};

struct Calls {
  int count = 0;
  std::vector<CellIndex> args;
};

TEST(ArriveCell, GrowsByFiveTimesTheStepAndCompletesAfterPassing1_2) {
  Grid grid;
  Calls calls;
  const CellIndex at(2, 1);
  ArriveCellController arrive(grid.views, at, nullptr, [&](const CellIndex& p) {
    ++calls.count;
    calls.args.push_back(p);
    EXPECT_TRUE(grid.view(at).arriving());  // the flag clears after the call
  });
  // Constructing the controller is enough to shrink the view to 0 and raise its flag; no update
  // has run yet.
  EXPECT_FLOAT_EQ(0.0f, grid.view(at).scale());
  EXPECT_TRUE(grid.view(at).arriving());

  const float scales[] = {0.5f, 1.0f, 1.5f};
  for (float want : scales) {
    arrive.update(0.1f);
    EXPECT_FLOAT_EQ(want, grid.view(at).scale());
    EXPECT_FALSE(arrive.is_done());
    EXPECT_EQ(0, calls.count);
  }
  // The scale of 1.5 has already passed 1.2, so this update only completes and the scale stays as
  // it was.
  arrive.update(0.1f);
  EXPECT_TRUE(arrive.is_done());
  EXPECT_EQ(1, calls.count);
  EXPECT_EQ(at, calls.args[0]);
  EXPECT_FLOAT_EQ(1.5f, grid.view(at).scale());
  EXPECT_FALSE(grid.view(at).arriving());
}

// Completion takes one update more than the growth. With dt 0.125 the scale goes 0.625, 1.25, and
// the third update completes. With dt 0.01 the row expects a 25th growth step to 1.25 and
// completion on the 26th, so 24 rounded float steps of 0.05 do not count as reaching 1.2.
TEST(ArriveCell, StepsTakenToComplete) {
  // Updates until completion: growth stops at the first scale of at least 1.2.
  struct Case {
    float dt;
    int updates;
    float left_at;
  } cases[] = {{0.125f, 3, 1.25f}, {0.25f, 2, 1.25f}, {0.5f, 2, 2.5f}, {0.01f, 26, 1.25f}};
  for (const Case& c : cases) {
    Grid grid;
    int completed_in = 0, updates = 0;
    ArriveCellController arrive(grid.views, CellIndex(0, 0), nullptr,
                                [&](const CellIndex&) { completed_in = updates; });
    while (!arrive.is_done() && updates < 1000) {
      // Counted before the update, so that a completion inside it records its own number, starting
      // from 1.
      ++updates;
      arrive.update(c.dt);
    }
    EXPECT_EQ(c.updates, completed_in) << c.dt;
    EXPECT_NEAR(c.left_at, grid.view(CellIndex(0, 0)).scale(), 1e-4) << c.dt;
  }
}

TEST(FallCell, SlidesTheLeavingViewToTheTargetPlace) {
  struct Case {
    float dt;
    std::vector<float> progress;  // after each update; the last completes
  } cases[] = {{0.1f, {0.4f, 0.8f, 1.0f}}, {0.3f, {1.0f}}, {0.125f, {0.5f, 1.0f}}};
  // Progress grows by four times the step and is capped at 1: with dt 0.1 the third update would
  // give 1.2 and lands on 1.0. Unlike an arrival, a fall completes in the same update that reaches
  // the end.
  for (const Case& c : cases) {
    Grid grid;
    const CellIndex from(1, 0), to(1, 1);
    int calls = 0;
    FallCellController fall(grid.views, from, to, nullptr,
                            [&](const CellIndex& f, const CellIndex& t) {
                              ++calls;
                              EXPECT_EQ(from, f);
                              EXPECT_EQ(to, t);
                            });
    // From (42, 0) towards (62, 26).
    for (size_t i = 0; i < c.progress.size(); ++i) {
      fall.update(c.dt);
      const float p = c.progress[i];
      EXPECT_FLOAT_EQ(p, fall.progress()) << c.dt << " #" << i;
      EXPECT_FLOAT_EQ(42 + p * 20, grid.view(from).position_fx());
      EXPECT_FLOAT_EQ(p * 26, grid.view(from).position_fy());
      EXPECT_EQ(i + 1 == c.progress.size(), fall.is_done());
      EXPECT_EQ(i + 1 == c.progress.size() ? 1 : 0, calls);
    }
    EXPECT_EQ(Vector2<int>(62, 26), grid.view(from).position());
    EXPECT_EQ(Vector2<int>(62, 26), grid.view(to).position());  // the target view stays
  }
}

TEST(SwapCell, ARingSlidesEachViewToTheNextPlace) {
  Grid grid;
  const CellIndex p1(1, 1), p2(2, 1), p3(1, 2);
  const std::vector<CellIndex> ring = {p1, p2, p3};
  const Vector2<int> at1 = Grid::place(1, 1), at2 = Grid::place(2, 1), at3 = Grid::place(1, 2);
  int calls = 0;
  std::vector<CellIndex> got;
  SwapCellController swap(grid.views, ring, nullptr, [&](const std::vector<CellIndex>& r) {
    ++calls;
    got = r;
  });
  swap.update(0.125f);  // progress 0.875
  // Progress grows by seven times the step. The first view goes from x 62 towards 104 and is at
  // 98.75 here; both places are in row 1, so y stays 26.
  EXPECT_FLOAT_EQ(at1.x + 0.875f * (at2.x - at1.x), grid.view(p1).position_fx());
  EXPECT_FLOAT_EQ(at1.y + 0.875f * (at2.y - at1.y), grid.view(p1).position_fy());
  EXPECT_EQ(0, calls);
  swap.update(0.125f);  // every view arrives
  EXPECT_EQ(at2, grid.view(p1).position());
  EXPECT_EQ(at3, grid.view(p2).position());
  // The ring closes: the last view takes the place of the first.
  EXPECT_EQ(at1, grid.view(p3).position());
  EXPECT_EQ(0, calls);
  EXPECT_FALSE(swap.is_done());
  swap.update(0.125f);  // one update after arrival
  EXPECT_EQ(1, calls);
  EXPECT_EQ(ring, got);
  EXPECT_TRUE(swap.is_done());
  // Completion does not put the views back; they stay where they slid to.
  EXPECT_EQ(at2, grid.view(p1).position());
}

TEST(SwapCell, ATwoCellRingSwapsThePlaces) {
  Grid grid;
  const CellIndex a(0, 0), b(3, 3);
  int calls = 0;
  SwapCellController swap(grid.views, {a, b}, nullptr,
                          [&](const std::vector<CellIndex>&) { ++calls; });
  // The first step would give a progress of 3.5, so the views arrive at once; the second step
  // makes the call.
  for (int i = 0; i < 2; ++i) swap.update(0.5f);
  EXPECT_EQ(Grid::place(3, 3), grid.view(a).position());
  EXPECT_EQ(Grid::place(0, 0), grid.view(b).position());
  EXPECT_EQ(1, calls);
}

TEST(RemoveCell, EachTypeEndsWhenItsRuleSays) {
  struct Case {
    const char* name;
    int type;
    float dt;
    int updates;         // the update that completes
    float alpha_at_end;  // the view's alpha then
  } cases[] = {
      {"fade 0.125", remove_fade, 0.125f, 4, 0.0f},   // 1 - 0.3125 per update
      {"fade 0.25", remove_fade, 0.25f, 2, 0.0f},     // 0.375, then 0
      {"fade 0.5", remove_fade, 0.5f, 1, 0.0f},
      {"delay 0.125", remove_delay, 0.125f, 2, 1.0f},  // 0.2 s wait: 1 - 0.625, - 0.625
      {"delay 0.05", remove_delay, 0.05f, 4, 1.0f},
      {"delay 0.25", remove_delay, 0.25f, 1, 1.0f},
      {"at once", remove_at_once, 0.125f, 1, 1.0f},
      {"at once, dt 0", remove_at_once, 0.0f, 1, 1.0f},
  };
  for (const Case& c : cases) {
    Grid grid;
    const CellIndex at(4, 3);
    int completed_in = 0, updates = 0;
    RemoveCellController remove(grid.views, at, c.type, nullptr, [&](const CellIndex& p) {
      EXPECT_EQ(at, p);
      // A removal clears its flag before the call, whereas an arrival clears its flag after it.
      // Completion code that reads these flags depends on that order.
      EXPECT_FALSE(grid.view(at).removing()) << c.name;
      completed_in = updates;
    });
    EXPECT_TRUE(grid.view(at).removing());
    while (!remove.is_done() && updates < 100) {
      ++updates;
      remove.update(c.dt);
    }
    // Fade and delay complete in the update that uses up their value: a fade with dt 0.125 leaves
    // alpha 0.6875, 0.375, 0.0625, then 0 on the fourth. The delay counts down without touching
    // alpha.
    EXPECT_EQ(c.updates, completed_in) << c.name;
    EXPECT_FLOAT_EQ(c.alpha_at_end, grid.view(at).alpha()) << c.name;
    EXPECT_FALSE(grid.view(at).removing()) << c.name;
  }
}

TEST(RemoveCell, AnUnknownTypeThrowsFromItsFirstUpdate) {
  for (int type : {3, -1}) {
    Grid grid;
    int calls = 0;
    // The constructor accepts the unknown type, so it stands outside the try block.
    RemoveCellController remove(grid.views, CellIndex(0, 0), type, nullptr,
                                [&](const CellIndex&) { ++calls; });
    try {
      remove.update(0.125f);
      ADD_FAILURE() << "no throw for type " << type;
    } catch (const std::exception& e) {
      EXPECT_STREQ("Unknown remove type", e.what());
    }
    EXPECT_EQ(0, calls);
    EXPECT_FALSE(remove.is_done());
  }
}

// A removal whose completion starts the arrival of a new cell: the list
// steps the new controller in the same walk.
TEST(CellControllers, ACompletionStartsTheNextMoveInTheSameFrame) {
  Grid grid;
  ControllerList list;
  const CellIndex at(2, 2);
  // The completion appends to the list while update_controllers is walking it, so the walk has to
  // cope with a list that grows under it.
  list.push_back(boost::shared_ptr<Controller>(new RemoveCellController(
      grid.views, at, remove_at_once, nullptr, [&](const CellIndex& p) {
        list.push_back(boost::shared_ptr<Controller>(
            new ArriveCellController(grid.views, p, nullptr, [](const CellIndex&) {})));
      })));
  update_controllers(list, 0.125f);
  // The finished removal is still in the list after this walk; the next one leaves only the
  // arrival.
  EXPECT_EQ(2u, list.size());
  // One step of 0.125 times 5: the arrival was stepped in the walk that created it, not merely
  // queued for the next.
  EXPECT_FLOAT_EQ(0.625f, grid.view(at).scale());
  update_controllers(list, 0.125f);
  EXPECT_EQ(1u, list.size());
  EXPECT_FLOAT_EQ(1.25f, grid.view(at).scale());
}

}  // namespace
