// 100 frames of 0.01 s of a running level on a 12 x 12 board while the whirl
// walks over it (taking the flowers it passes, trailing ten stars a frame)
// and 50 more controllers each walk a path, against a plain loop stepping as
// many walkers (a bare struct over the same points) in each frame. One
// iteration is the 100 frames; the counters give the ratio level / plain,
// the allocations per frame, the walkers stepped per frame and one frame
// (update plus the whirl's drawing) against the 10 ms frame budget.

#include <benchmark/benchmark.h>

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/effects/BenchSkin.h"
#include "bench/support/BenchHost.h"
#include "bench/support/FrameLevel.h"
#include "corva/Rand.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/PositionsPath.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardIniter.h"
#include "game/board/BoardManager.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/board/GameSound.h"
#include "game/effects/Controller.h"
#include "game/effects/FlyFlowersEffectLayer.h"
#include "game/effects/WhirlEffect.h"
#include "game/levels/Level.h"
#include "game/levels/LevelRecord.h"
#include "game/session/Game.h"

// Every allocation of the process is counted.
static std::atomic<int64_t> allocations{0};

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

const int W = 800, H = 600;
const int side = bench_support::frame_side;
const float frame_dt = 0.01f;
const int frames_per_run = 100;
const int controller_count = 50;
const double budget_ms = 10.0;
const Point2<int> board_origin = bench_support::frame_board_origin;
const Dimensions2<int> board_area = bench_support::frame_board_area;

using bench_support::FrameLevel;
using bench_support::frame_record;

// A loop of points around a rectangle, 40 pixels a side.
std::vector<Point2<int>> square(int x, int y) {
  return {Point2<int>(x, y), Point2<int>(x + 40, y), Point2<int>(x + 40, y + 40), Point2<int>(x, y + 40)};
}

// A level controller walking a looping path.
class WalkController : public Controller {
 public:
  explicit WalkController(const std::vector<Point2<int>>& points) {
    for (const Point2<int>& p : points) path_.push_back(p);
    walker_.reset(new corva::fw::PositionsPathController(path_));
    walker_->set_loop(true);
    walker_->set_speed(120.0f);
    walker_->reset(false);
  }
  void update(float dt) override {
    walker_->update(dt);
    benchmark::DoNotOptimize(walker_->position());
  }

 private:
  corva::fw::PositionsPath path_;
  std::unique_ptr<corva::fw::PositionsPathController> walker_;
};

// The plain walker: straight segments of a looping polyline at a speed.
struct PlainWalker {
  const std::vector<Point2<int>>* points;
  int index = 0;
  float along = 0, speed = 120.0f, x = 0, y = 0;
  void step(float dt) {
    along += speed * dt;
    const std::vector<Point2<int>>& p = *points;
    for (;;) {
      const Point2<int>& a = p[size_t(index)];
      const Point2<int>& b = p[size_t(index + 1) % p.size()];
      const float dx = float(b.x - a.x), dy = float(b.y - a.y);
      const float length = std::sqrt(dx * dx + dy * dy);
      if (along <= length || length <= 0) {
        const float f = length > 0 ? along / length : 0;
        x = float(a.x) + f * dx;
        y = float(a.y) + f * dy;
        return;
      }
      along -= length;
      index = int((size_t(index) + 1) % p.size());
    }
  }
};

void add_common(const std::string& set, const std::string& name, const std::string& value) {
  corva::properties::PropertyManager* common =
      corva::fw::PropertyManagerSelecter::instance()->manager(corva::fw::common_property_manager_id);
  corva::properties::Properties* s = common->properties(set);
  if (!s) s = common->create_properties(set);
  s->add_property(boost::shared_ptr<corva::properties::Property>(new corva::properties::Property(name, value)));
}

// A path picture: opaque pixels along one row at the given x positions.
boost::shared_ptr<Pax::MemoryImage> row_path(std::vector<int> xs, int width) {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(width, 1);
  image->Clear();
  for (int x : xs) image->GetBits()[x] = 0xFFFFFFFFu;
  image->OnBitsChanged();
  return image;
}

// The cell skin's loaders, with the test image font for every font the
// level's controls ask for.
class FontLoaders : public bench_skin::Loaders {
 public:
  FontPtr font;
  FontPtr font_by_id(Pax::ResourceManager*, const std::string&, bool) override { return font; }
};

struct Setup {
  Setup() {
    loaders = std::make_shared<FontLoaders>();
    loaders->images = scopes.loaders->images;
    loaders->font.reset(new Pax::ImageFont(&host, CORVA_BENCH_FONT));
    // Stars 200 pixels out at 400 pixels per second: each lives half a
    // second, some fifty frames.
    loaders->images["root/bonuses/whirl_path"] = row_path({0, 100, 200}, 201);
    loaders->images["root/bonuses/whirl_walk_path"] = row_path({0, 100, 200}, 201);
    for (const char* id : {"root/butterfly/gold", "root/dead_limit_control/spider", "root/bouquets/roll",
                           "root/buyers/gold", "root/gathered_flowers_control/open_anim"})
      loaders->images[id] = bench_skin::make_picture(8, 8, 0xFFFFD700u, bench_skin::flat_pixel);
    loaders->images["root/bonuses/whirl_star"] =
        bench_skin::make_picture(16, 16, 0xFFFFE080u, bench_skin::flat_pixel);
    corva::fw::set_skin_loaders(loaders);
    add_common("root/bonuses/whirl_star", "play_time", "1");
    corva::fw::Skin::set_design_size(W, H);
    set_game_sound_player([](const std::string&) {});
  }
  bench_support::BenchHost host;
  bench_skin::Scopes scopes;
  std::shared_ptr<FontLoaders> loaders;
};

struct Frame {
  Frame()
      : record(frame_record()),
        skin(new CellSkin(bench_skin::flowers_set, bench_skin::size_set, board_origin, board_area)) {
    screen.set_dimensions(Dimensions2<int>(W, H));
    corva::srand(7);
    level.reset(new FrameLevel(&game, record, skin.get()));
    level->init();
    level->create_controls(screen);
    layer.reset(new FlyFlowersEffectLayer(&screen));
    level->attach_effect_layer(layer.get());
    level->start_board_arrival();
    for (int i = 0; i < 1000 && level->board_arriving(); ++i) level->update(frame_dt);
    for (int i = 0; i < controller_count; ++i)
      paths.push_back(square(100 + (i % 10) * 60, 100 + (i / 10) * 60));
    target.Create(W, H);
  }
  ~Frame() {
    level->release_controls();
    level.reset();
  }
  void add_controllers() {
    for (const std::vector<Point2<int>>& p : paths)
      level->controllers().push_back(boost::shared_ptr<Controller>(new WalkController(p)));
  }
  void remove_controllers() {
    for (auto it = level->controllers().begin(); it != level->controllers().end();)
      it = dynamic_cast<WalkController*>(it->get()) ? level->controllers().erase(it) : ++it;
  }

  LevelRecord record;
  std::unique_ptr<CellSkin> skin;
  Game game;
  corva::fw::Control screen;
  std::unique_ptr<FrameLevel> level;
  std::unique_ptr<FlyFlowersEffectLayer> layer;
  std::vector<std::vector<Point2<int>>> paths;
  Pax::MemoryImage target;
};

// Walkers stepped in each frame of a run: the whirl, its stars and the 50.
std::vector<int> walker_counts;

void BM_WhirlFrames(benchmark::State& state) {
  static Setup setup;
  Frame f;
  const Point2<int> start(board_origin.x + 200, board_origin.y + 150);
  double update_ms = 0, frame_ms = 0, slowest = 0;
  int64_t allocated = 0, frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.remove_controllers();
    f.add_controllers();
    f.level->start_whirl(start);
    const bool record_counts = walker_counts.empty();
    state.ResumeTiming();
    const int64_t before = allocations.load();
    for (int i = 0; i < frames_per_run; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      f.level->update(frame_dt);
      const auto t1 = std::chrono::steady_clock::now();
      {
        Pax::Graphics g(&f.target);
        f.level->whirl_effect().draw(&g);
      }
      const auto t2 = std::chrono::steady_clock::now();
      update_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
      const double ms = std::chrono::duration<double, std::milli>(t2 - t0).count();
      frame_ms += ms;
      slowest = std::max(slowest, ms);
      if (record_counts)
        walker_counts.push_back(1 + int(f.level->whirl_effect().stars().size()) + controller_count);
    }
    allocated += allocations.load() - before;
    frames += frames_per_run;
  }
  state.counters["update_ms"] = update_ms / double(frames);
  state.counters["frame_ms"] = frame_ms / double(frames);
  state.counters["of_budget"] = frame_ms / double(frames) / budget_ms;
  state.counters["slowest_ms"] = slowest;
  state.counters["allocs_per_frame"] = double(allocated) / double(frames);
  double walkers = 0;
  for (int n : walker_counts) walkers += n;
  state.counters["walkers_per_frame"] = walkers / double(walker_counts.size());
}
BENCHMARK(BM_WhirlFrames)->Unit(benchmark::kMillisecond);

// The same frames, each stepping as many plain walkers as the level did.
void BM_PlainWalkers(benchmark::State& state) {
  if (walker_counts.empty()) {
    state.SkipWithError("run after BM_WhirlFrames");
    return;
  }
  std::vector<std::vector<Point2<int>>> paths;
  for (int i = 0; i < 64; ++i) paths.push_back(square(100 + (i % 10) * 60, 100 + (i / 10) * 60));
  int most = 0;
  for (int n : walker_counts) most = std::max(most, n);
  std::vector<PlainWalker> walkers(static_cast<size_t>(most));
  for (size_t i = 0; i < walkers.size(); ++i) walkers[i].points = &paths[i % paths.size()];
  int64_t allocated = 0;
  for (auto _ : state) {
    const int64_t before = allocations.load();
    for (int n : walker_counts)
      for (int i = 0; i < n; ++i) {
        walkers[size_t(i)].step(frame_dt);
        benchmark::DoNotOptimize(walkers[size_t(i)].x);
      }
    allocated += allocations.load() - before;
  }
  state.counters["allocs_per_frame"] = double(allocated) / double(state.iterations() * frames_per_run);
}
BENCHMARK(BM_PlainWalkers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
