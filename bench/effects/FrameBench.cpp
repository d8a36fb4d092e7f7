// One effects frame of a level at 800 x 600 on the main thread, against the
// 10 ms frame of the default step ("app/@dt" 0.01):
//   - a full board of cell views, 16 x 20 places of 40 x 30 filling the
//     720 x 540 board at (40, 30), every seventh place with a cover;
//   - 10 cell moves in flight at all times: 4 rotations of three cells
//     (swap), 3 falls and 3 arrivals; each one that ends is put back and
//     replaced by a new one elsewhere in the same frame;
//   - one comb flight along a generated comb path to a buyer, relaunched when
//     it lands;
//   - 10 float strings rising (with the ghosts of their first stage), one
//     started at most every 14 frames so that their stages stay spread out
//     (a string lives about 170 frames: 10 are always in the air);
//   - 5 particle systems, each a burst of 300 particles a second living half
//     a second to a second, refired where it stopped; drawn in the plain
//     mode, since a memory image's triangle fill draws that mode only;
// all in one controller list stepped by update_controllers with dt 0.01, then
// drawn into an 800 x 600 memory image (cleared first) through the software
// path. The summary prints the frame time (the median when repeated) and its
// share of 10 ms.

#include <benchmark/benchmark.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/SparkPicture.h"
#include "bench/effects/BenchSkin.h"
#include "corva/Rand.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "corva/fw/gui/ParticleSystem.h"
#include "game/board/Cell.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/effects/ArriveCellController.h"
#include "game/effects/Controller.h"
#include "game/effects/FallCellController.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "game/effects/FlyControllers.h"
#include "game/effects/SwapCellController.h"

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

const int screen_w = 800, screen_h = 600;
const int origin_x = 40, origin_y = 30;
const int board_w = 16, board_h = 20;
const float frame = 0.01f;
const float budget_ms = 10.0f;
const int swaps = 4, falls = 3, arrivals = 3;
const size_t strings = 10;
const int bursts = 5;
const uint32_t background = 0xFF202020u;

// A comb path of 100 points along an arc, ordered by a gradient of colours.
boost::shared_ptr<Pax::MemoryImage> comb_path() {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(160, 110);
  image->Clear();
  for (int i = 0; i < 100; ++i) {
    const int x = i * 3 / 2, y = 100 - (i * (100 - i)) / 25;
    image->GetBits()[y * 160 + x] = 0xFF000000u | uint32_t(i + 1);
  }
  image->OnBitsChanged();
  return image;
}

// A number-like picture: opaque strokes on transparency, about "+1250".
boost::shared_ptr<Pax::MemoryImage> number_picture() {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  const int w = 96, h = 32;
  image->Create(w, h);
  uint32_t* bits = image->GetBits();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bits[y * w + x] = (x / 3 + y / 4) % 3 == 0 ? 0xFFFFE040u : 0;
  image->OnBitsChanged();
  return image;
}

struct Scene {
  bench_skin::Scopes scopes;
  std::unique_ptr<CellSkin> skin;
  Board board;
  CellViewGrid views;
  ControllerList controllers;
  boost::shared_ptr<FloatStringForSubmitController> runner;
  boost::shared_ptr<FlyCombController> comb;
  boost::shared_ptr<Pax::MemoryImage> number, comb_picture;
  boost::shared_ptr<Pax::MemoryImage> spark;
  corva::fw::ParticleManager particles;
  Pax::MemoryImage target{nullptr};

  // What ended in the last step, to be put back and replaced.
  std::vector<std::vector<CellIndex>> ended_swaps;
  std::vector<CellIndex> ended_falls, ended_arrivals;
  int next_place = 0;
  int string_place = 0;
  int frames_since_string = 14;

  Scene() {
    Pax::RegisterSoftwareTriangles();
    corva::srand(7);
    scopes.loaders->images["root/buyers/comb_path"] = comb_path();
    skin.reset(new CellSkin(bench_skin::flowers_set, bench_skin::size_set,
                            Point2<int>(origin_x, origin_y), Dimensions2<int>(720, 540)));
    board.resize(board_w, board_h);
    for (int y = 0; y < board_h; ++y)
      for (int x = 0; x < board_w; ++x) {
        Cell cell(CellType((x * 3 + y * 5) % 8));
        const int n = x + y * board_w;
        if (n % 7 == 0) cell.set_cover(1 + (n / 7) % 4);  // weed, web, ice, born ice
        board.set_cell(x, y, cell);
      }
    views = CellViewGrid(board, skin.get());
    for (int y = 0; y < board_h; ++y)
      for (int x = 0; x < board_w; ++x) home(CellIndex(x, y));

    runner.reset(new FloatStringForSubmitController);
    comb.reset(new FlyCombController(nullptr));
    controllers.push_back(runner);
    controllers.push_back(comb);
    number = number_picture();
    comb_picture = bench_skin::make_picture(90, 30, 0xFFE0A040u, bench_skin::flat_pixel);
    target.SetBits(std::vector<uint32_t>(size_t(screen_w) * screen_h, background).data(), screen_w,
                   screen_h, true);

    for (int i = 0; i < swaps; ++i) start_swap();
    for (int i = 0; i < falls; ++i) start_fall();
    for (int i = 0; i < arrivals; ++i) start_arrival();
    launch_comb();
    top_up_strings();  // the first one

    spark = bench_support::spark_picture();
    for (int i = 0; i < bursts; ++i) fire_burst(i);
  }

  void fire_burst(int i) {
    corva::fw::ParticleSystemInfo info;
    info.emission = 300;
    info.lifetime = 0.5f;
    info.life_min = 0.5f;
    info.life_max = 1.0f;
    info.spread = 6.2831853f;
    info.speed_min = 0.5f;  // per 0.01 s step
    info.speed_max = 2.0f;
    info.gravity_min = info.gravity_max = 0.02f;
    info.size_start = 1.0f;
    info.size_end = 0.3f;
    info.spin_end = 4.0f;
    for (int c = 0; c < 4; ++c) {
      info.color_start[c] = 1.0f;
      info.color_end[c] = c == 3 ? 0.0f : 0.6f;
    }
    corva::fw::ParticleSystem* system =
        particles.spawn(spark, info, float(origin_x + 100 + 130 * i), float(origin_y + 150 + 60 * i));
    if (system) system->set_additive(false);
  }

  // Puts the view back on its place, whole-pixel, full size and opaque.
  void home(const CellIndex& at) {
    CellView& view = *views.view(at);
    const corva::math::Vector2<int> p = skin->cell_position(at.x, at.y);
    view.set_position(p.x, p.y);
    view.set_scale(1.0f);
    view.set_alpha(1.0f);
    view.set_arriving(false);
  }

  // Places inside the board's border, taken in turns a few places apart.
  CellIndex place() {
    const int inner_w = board_w - 2, inner_h = board_h - 2;
    next_place = (next_place + 11) % (inner_w * inner_h);
    return CellIndex(1 + next_place % inner_w, 1 + next_place / inner_w);
  }

  void start_swap() {
    const CellIndex a = place();
    const std::vector<CellIndex> ring = {a, CellIndex(a.x + 1, a.y), CellIndex(a.x, a.y + 1)};
    controllers.push_back(boost::shared_ptr<Controller>(new SwapCellController(
        views, ring, nullptr,
        [this](const std::vector<CellIndex>& r) { ended_swaps.push_back(r); })));
  }
  void start_fall() {
    const CellIndex from = place();
    controllers.push_back(boost::shared_ptr<Controller>(new FallCellController(
        views, from, CellIndex(from.x, from.y + 1), nullptr,
        [this](const CellIndex& f, const CellIndex&) { ended_falls.push_back(f); })));
  }
  void start_arrival() {
    controllers.push_back(boost::shared_ptr<Controller>(new ArriveCellController(
        views, place(), nullptr, [this](const CellIndex& at) { ended_arrivals.push_back(at); })));
  }
  void launch_comb() {
    comb->fly(comb_picture, Point2<int>(origin_x + 300, origin_y + 400), Point2<int>(700, 40),
              Dimensions2<int>(45, 15), boost::function<void()>());
  }
  void top_up_strings() {
    ++frames_since_string;
    if (runner->controllers().size() < strings && frames_since_string >= 14) {
      frames_since_string = 0;
      string_place = (string_place + 37) % (board_w * board_h);
      const corva::math::Vector2<int> p =
          skin->cell_position(string_place % board_w, string_place / board_w);
      runner->add_string(number, Point2<int>(origin_x + p.x + 20, origin_y + p.y + 15));
    }
  }

  void step() {
    update_controllers(controllers, frame);
    views.update(frame);
    for (const std::vector<CellIndex>& ring : ended_swaps) {
      for (const CellIndex& at : ring) home(at);
      start_swap();
    }
    for (const CellIndex& at : ended_falls) {
      home(at);
      start_fall();
    }
    for (const CellIndex& at : ended_arrivals) {
      home(at);
      start_arrival();
    }
    ended_swaps.clear();
    ended_falls.clear();
    ended_arrivals.clear();
    if (comb->flights().empty()) launch_comb();
    top_up_strings();
    particles.update(frame);
    for (int i = particles.system_count(); i < bursts; ++i) fire_burst(i);
  }

  void draw() {
    uint32_t* bits = target.GetBits();
    std::fill(bits, bits + size_t(screen_w) * screen_h, background);
    target.OnBitsChanged();
    {
      Pax::Graphics g(&target);
      g.Translate(origin_x, origin_y);
      for (const boost::shared_ptr<CellView>& view : views.views()) view->draw(g);
    }
    Pax::Graphics g(&target);
    comb->draw(&g);
    runner->draw(&g);
    particles.draw(&g);
  }
};

double frame_ms = 0.0;

void BM_EffectsFrame(benchmark::State& state) {
  Scene scene;
  // Past the start-up: every effect in its steady round.
  for (int i = 0; i < 400; ++i) {
    scene.step();
    scene.draw();
  }
  for (auto _ : state) {
    scene.step();
    scene.draw();
    benchmark::DoNotOptimize(scene.target.GetBits());
  }
  state.counters["views"] = double(scene.views.views().size());
  state.counters["controllers"] = double(scene.controllers.size());
  state.counters["strings"] = double(scene.runner->controllers().size());
  state.counters["ghosts"] = double(scene.runner->ghosts().size());
}
BENCHMARK(BM_EffectsFrame)->Unit(benchmark::kMillisecond);

class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if ((r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") ||
          (r.run_type == Run::RT_Iteration && r.repetitions <= 1))
        frame_ms = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Summary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (frame_ms > 0.0)
    std::printf("\n%-14s %10s %10s %12s\n%-14s %10.3f %10.1f %12.3f\n", "case", "frame ms",
                "budget ms", "frame/budget", "effects frame", frame_ms, double(budget_ms),
                frame_ms / budget_ms);
  benchmark::Shutdown();
  return 0;
}
