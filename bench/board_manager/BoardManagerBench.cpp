// The board manager on a 12 x 12 board of 40 x 30 cells:
//   - refill: a cleared board run to board_stable, every animation a
//     controller stepped with dt 0.01 and the manager updated after it, new
//     cells drawn from the eight flowers (a level that never gathers, so the
//     work is refilling only), against a plain loop over a queue of changed
//     places that lets the same cells fall and arrive at once, with the same
//     look-up for a new cell that would complete a line and one chain search
//     over the settled places;
//   - draw_cells: every view at alpha 0.5 and scale 1.2 into an 800 x 600
//     memory image, against pixman compositing the same pictures (OVER, a
//     solid half-alpha mask, a scale transform) at the same places.
// The summary prints each pair's times and their ratio.

#include <benchmark/benchmark.h>

#include "bench/support/RatioSummary.h"
#include <pixman.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/effects/BenchSkin.h"
#include "corva/Rand.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardLevel.h"
#include "game/board/BoardManager.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/board/ChainSearch.h"
#include "game/board/GameEventsListener.h"
#include "game/board/GameSound.h"
#include "game/effects/Controller.h"
#include "game/effects/ControllerBoardAnimator.h"

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

const int side = 12;
const int screen_w = 800, screen_h = 600;
const int origin_x = 40, origin_y = 30;
const uint32_t background = 0xFF202020u;

class FlowerGenerator : public CellGenerator {
 public:
  void cell_types(std::vector<CellType>& out) const override {
    out.clear();
    for (int t = 0; t < 8; ++t) out.push_back(CellType(t));
  }
  Cell generate() override { return Cell(CellType(corva::rand() % 8)); }
  void save(corva::io::OStream&) const override {}
  void load(corva::io::IStream&) override {}
};

struct Play : BoardLevel, GameEventsListener {
  ControllerList controllers;
  ControllerBoardAnimator animator_{controllers};
  PuzzleCellOperationRules rules;  // never gathers: refill work only
  FlowerGenerator generator;
  GameEventsListenerList list;
  int stable = 0;

  Play() { list.add(this); }
  BoardAnimator& animator() override { return animator_; }
  const CellOperationRules& cell_operation_rules() override { return rules; }
  CellGenerator& cell_generator() override { return generator; }
  GameEventsListenerList& listeners() override { return list; }
  void add_controller(const boost::shared_ptr<Controller>& c) override { controllers.push_back(c); }
  void on_board_stable(BoardManager&) override { ++stable; }
};

void clear(Board& board) {
  board.resize(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) board.set_cell(x, y, Cell(cell_empty));
}

int falls = 0, arrivals = 0, frames = 0;

void BM_ManagerRefill(benchmark::State& state) {
  set_game_sound_player([](const std::string& path) {
    if (path.find("/board/fall_cell") != std::string::npos) ++falls;
    if (path.find("/board/arrive_cell") != std::string::npos) ++arrivals;
  });
  for (auto _ : state) {
    state.PauseTiming();
    corva::srand(11);
    Board board;
    clear(board);
    Play play;
    std::unique_ptr<BoardManager> manager(new BoardManager(nullptr, board, nullptr, &play));
    falls = arrivals = frames = 0;
    state.ResumeTiming();
    manager->attach_control(nullptr);
    while (play.stable == 0) {
      update_controllers(play.controllers, 0.01f);
      manager->update();
      ++frames;
    }
    benchmark::DoNotOptimize(board.cells().data());
    state.PauseTiming();
    play.controllers.clear();
    manager.reset();
    state.ResumeTiming();
  }
  set_game_sound_player(GameSoundPlayer());
  state.counters["falls"] = falls;
  state.counters["arrivals"] = arrivals;
  state.counters["frames"] = frames;
}
BENCHMARK(BM_ManagerRefill)->Unit(benchmark::kMillisecond);

// The same filling with no animation: a queue of places to fill, bottom row
// first; a place takes the cell straight above it, else its other upper
// neighbour, and waits at the back of the queue while both are empty; row 0
// gets new cells.
void BM_PlainQueueRefill(benchmark::State& state) {
  FlowerGenerator generator;
  int plain_falls = 0, plain_arrivals = 0;
  for (auto _ : state) {
    state.PauseTiming();
    corva::srand(11);
    Board board;
    clear(board);
    plain_falls = plain_arrivals = 0;
    state.ResumeTiming();
    std::deque<CellIndex> queue;
    for (int y = side - 1; y >= 0; --y)
      for (int x = side - 1; x >= 0; --x) queue.emplace_back(x, y);
    ChainSearch settled(board);
    while (!queue.empty()) {
      const CellIndex at = queue.front();
      queue.pop_front();
      if (board.cell(at).type() != cell_empty) continue;
      if (at.y == 0) {
        for (int attempt = 0;; ++attempt) {
          board.set_cell(at.x, at.y, generator.generate());
          if (attempt == 20) break;
          ChainSearch search(board);
          search.add_start(at);
          ChainLines lines;
          if (!search.find(lines)) break;
        }
        ++plain_arrivals;
        settled.add_start(at);
        continue;
      }
      CellIndex from(at.x, at.y - 1);
      if (board.cell(from).type() == cell_empty) {
        const int other = at.y % 2 == 0 ? at.x - 1 : at.x + 1;
        if (other >= 0 && other < side && board.cell(other, at.y - 1).type() != cell_empty)
          from = CellIndex(other, at.y - 1);
      }
      if (board.cell(from).type() == cell_empty) {
        queue.push_back(at);
        continue;
      }
      const Cell moved = board.cell(from);
      board.set_cell(from.x, from.y, board.cell(at));
      board.set_cell(at.x, at.y, moved);
      ++plain_falls;
      settled.add_start(at);
      queue.push_front(from);
    }
    ChainLines lines;
    settled.find(lines);
    benchmark::DoNotOptimize(lines.size());
    benchmark::DoNotOptimize(board.cells().data());
  }
  state.counters["falls"] = plain_falls;
  state.counters["arrivals"] = plain_arrivals;
}
BENCHMARK(BM_PlainQueueRefill)->Unit(benchmark::kMillisecond);

struct DrawScene {
  bench_skin::Scopes scopes;
  std::unique_ptr<CellSkin> skin;
  Board board;
  Play play;
  std::unique_ptr<BoardManager> manager;
  Pax::MemoryImage target{nullptr};

  DrawScene() {
    Pax::RegisterSoftwareTriangles();
    skin.reset(new CellSkin(bench_skin::flowers_set, bench_skin::size_set,
                            Point2<int>(origin_x, origin_y), Dimensions2<int>(720, 540)));
    board.resize(side, side);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) board.set_cell(x, y, Cell(CellType((x * 3 + y * 5) % 8)));
    manager.reset(new BoardManager(nullptr, board, skin.get(), &play));
    for (const boost::shared_ptr<CellView>& view : manager->views().views()) {
      view->set_alpha(0.5f);
      view->set_scale(1.2f);
    }
    target.Create(screen_w, screen_h);
  }
  void fill() {
    uint32_t* bits = target.GetBits();
    std::fill(bits, bits + size_t(screen_w) * screen_h, background);
    target.OnBitsChanged();
  }
};

void BM_DrawCells(benchmark::State& state) {
  DrawScene scene;
  for (auto _ : state) {
    scene.fill();
    Pax::Graphics g(&scene.target);
    g.Translate(origin_x, origin_y);
    scene.manager->draw_cells(&g);
    benchmark::DoNotOptimize(scene.target.GetBits());
  }
  state.counters["views"] = double(scene.manager->views().views().size());
}
BENCHMARK(BM_DrawCells)->Unit(benchmark::kMicrosecond);

// The same pictures at the same places, each scaled about its centre as the
// view draws it.
void BM_PixmanCells(benchmark::State& state) {
  DrawScene scene;
  const pixman_color_t half = {0xFFFF, 0xFFFF, 0xFFFF, 0x8000};
  pixman_image_t* mask = pixman_image_create_solid_fill(&half);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, screen_w, screen_h,
                                                 scene.target.GetBits(), screen_w * 4);
  std::map<Pax::Image*, pixman_image_t*> sources;
  struct Item {
    pixman_image_t* source;
    int x, y, w, h;
  };
  std::vector<Item> items;
  for (const boost::shared_ptr<CellView>& view : scene.manager->views().views()) {
    Pax::MemoryImage* picture = dynamic_cast<Pax::MemoryImage*>(view->image().get());
    if (!picture) continue;
    const int w = picture->GetWidth(), h = picture->GetHeight();
    pixman_image_t*& source = sources[picture];
    if (!source) {
      source = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, picture->GetBits(), w * 4);
      const int dw = int(w * 1.2f + 0.5f), dh = int(h * 1.2f + 0.5f);
      pixman_transform_t t;
      pixman_transform_init_scale(&t, pixman_double_to_fixed(double(w) / dw),
                                  pixman_double_to_fixed(double(h) / dh));
      pixman_image_set_transform(source, &t);
      pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    const int dw = int(w * 1.2f + 0.5f), dh = int(h * 1.2f + 0.5f);
    items.push_back(Item{source, origin_x + view->position_x() + (w - dw) / 2,
                         origin_y + view->position_y() + (h - dh) / 2, dw, dh});
  }
  for (auto _ : state) {
    scene.fill();
    for (const Item& item : items)
      pixman_image_composite32(PIXMAN_OP_OVER, item.source, mask, dst, 0, 0, 0, 0, item.x, item.y,
                               item.w, item.h);
    benchmark::DoNotOptimize(scene.target.GetBits());
  }
  for (auto& s : sources) pixman_image_unref(s.second);
  pixman_image_unref(dst);
  pixman_image_unref(mask);
}
BENCHMARK(BM_PixmanCells)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::RatioSummary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios({{"refill to stable", "BM_ManagerRefill", "BM_PlainQueueRefill"},
               {"draw_cells", "BM_DrawCells", "BM_PixmanCells"}});
  benchmark::Shutdown();
}
