// The no-more-moves check on a 12 x 12 board without a move (every group is
// tried): 242 triangles, and 100 rings in the large mode, against a brute
// force that turns each group on a copy and scans every row and diagonal of
// the whole board for a run of three after each step.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/board/BoardLevel.h"
#include "game/board/BoardManager.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSelection.h"
#include "game/board/GameEventsListener.h"
#include "game/board/NoMoreConnectChecker.h"
#include "game/effects/ControllerBoardAnimator.h"
#include "tests/game/boardplay/FakePlay.h"
#include "tests/game/boardplay/LineScan.h"

using namespace corva::lumbrel;

namespace {

const int side = 12;

struct Play : FakePlay {
  SimpleCellOperationRules rules;
  int warnings = 0;
  const CellOperationRules& cell_operation_rules() override { return rules; }
  void show_warning(const std::string&) override { ++warnings; }
};

void rotate_step(Board& b, const std::vector<CellIndex>& g) {
  const Cell last = b.cell(g.back());
  for (std::size_t k = g.size() - 1; k >= 1; --k) b.set_cell(g[k].x, g[k].y, b.cell(g[k - 1]));
  b.set_cell(g[0].x, g[0].y, last);
}

// Whether any group makes a run; the place that ends the first run found.
bool brute_force(const Board& board, const NoMoreConnectChecker::Groups& groups,
                 const CellOperationRules& rules, const CellViewGrid& views,
                 CellIndex* where = nullptr) {
  Board copy = board;
  for (const std::vector<CellIndex>& g : groups) {
    bool ok = true;
    for (const CellIndex& at : g) ok = ok && rules.can_select(views, at);
    if (!ok) continue;
    for (std::size_t step = 0; step < g.size(); ++step) {
      rotate_step(copy, g);
      if (find_run(copy, where)) return true;
    }
  }
  return false;
}

struct Scene {
  Board board;
  Play play;
  std::unique_ptr<BoardManager> manager;
  std::unique_ptr<CellSelection> selection;
  NoMoreConnectChecker::Groups groups;

  explicit Scene(bool large) {
    board.resize(side, side);
    // Seven flowers, each place's neighbours all different; then every
    // cell that ends a run some move would make becomes grass, until no
    // move is left.
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const int q = x - (y - (y & 1)) / 2;
        board.set_cell(x, y, Cell(CellType(((q + 3 * y) % 7 + 7) % 7)));
      }
    manager.reset(new BoardManager(nullptr, board, nullptr, &play));
    selection.reset(new CellSelection(*manager));
    selection->set_large(large);
    manager->attach_control(nullptr, selection.get());
    NoMoreConnectChecker::build_rotation_groups(*selection, groups);
    CellIndex at;
    while (find_run(board, &at) ||
           brute_force(board, groups, play.rules, manager->views(), &at))
      board.cell(at).set_type(cell_grass);
    int flowers = 0;
    for (const Cell& c : board.cells()) flowers += is_flower(c.type());
    NoMoreConnectChecker checker;
    checker.on_board_stable(*manager);
    if (play.warnings != 1) {
      std::fprintf(stderr, "the board still has a move\n");
      std::abort();
    }
    std::fprintf(stderr, "%s: %zu groups, %d flowers of %d places\n", large ? "rings" : "triangles",
                 groups.size(), flowers, side * side);
  }
};

void check(benchmark::State& state, bool large) {
  Scene scene(large);
  NoMoreConnectChecker checker;
  for (auto _ : state) {
    checker.on_board_stable(*scene.manager);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(scene.play.warnings);
}

void brute(benchmark::State& state, bool large) {
  Scene scene(large);
  for (auto _ : state) {
    const bool found =
        brute_force(scene.board, scene.groups, scene.play.rules, scene.manager->views());
    benchmark::DoNotOptimize(found);
  }
}

void BM_CheckTriangles(benchmark::State& state) { check(state, false); }
void BM_BruteForceTriangles(benchmark::State& state) { brute(state, false); }
void BM_CheckRings(benchmark::State& state) { check(state, true); }
void BM_BruteForceRings(benchmark::State& state) { brute(state, true); }

BENCHMARK(BM_CheckTriangles);
BENCHMARK(BM_BruteForceTriangles);
BENCHMARK(BM_CheckRings);
BENCHMARK(BM_BruteForceRings);

}  // namespace

BENCHMARK_MAIN();
