// One second at 100 frames a second of the main menu's star trail (the
// pointer circling 12 px a frame, so four new stars a frame) and of the
// sparks over six highlighted map locations, each frame stepped and drawn
// into an 800 x 600 picture; against a plain loop stepping and drawing as
// many stars of a preallocated array in each frame. One iteration is the 100
// frames; the counters give the allocations per frame, the stars per frame
// and one frame against the 10 ms frame budget.

#include <benchmark/benchmark.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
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
#include "bench/support/RatioSummary.h"
#include "corva/Rand.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/controls/CursorControl.h"
#include "game/controls/HighlightLocations.h"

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
const float frame_dt = 0.01f;
const int frames_per_run = 100;
const int location_count = 6;
const double budget_ms = 10.0;
const int star_size = 16;

struct CircleCursor : CursorSource {
  Point2<int> cursor() override { return at; }
  Dimensions2<int> area() override { return Dimensions2<int>(W, H); }
  Point2<int> at{400, 300};
};

// The pointer's place at a frame: a circle of radius 150 about the centre,
// 12 px of arc a frame.
Point2<int> circle(int frame) {
  const double a = frame * 12.0 / 150.0;
  return Point2<int>(400 + int(std::lround(150 * std::cos(a))), 300 + int(std::lround(150 * std::sin(a))));
}

void add_common(const std::string& set, const std::string& name, const std::string& value) {
  corva::properties::PropertyManager* common =
      corva::fw::PropertyManagerSelecter::instance()->manager(corva::fw::common_property_manager_id);
  corva::properties::Properties* s = common->properties(set);
  if (!s) s = common->create_properties(set);
  s->add_property(boost::shared_ptr<corva::properties::Property>(new corva::properties::Property(name, value)));
}

struct Setup {
  Setup() {
    picture = bench_skin::make_picture(star_size, star_size, 0xC0FFE080u, bench_skin::flat_pixel);
    for (int i = 0; i < 4; ++i) {
      const std::string star = "root/main_menu/cursor_menu_star/t" + std::to_string(i);
      const std::string spark = "root/highlight_location/t" + std::to_string(i);
      scopes.loaders->images[star] = picture;
      scopes.loaders->images[spark] = picture;
      // Stars live 0.8 s, sparks 1.2 s.
      add_common(star, "play_time", "0.8");
      add_common(spark, "play_time", "1.2");
    }
    corva::fw::Skin::set_design_size(W, H);
    // Stars between pixels are drawn as triangles.
    Pax::RegisterSoftwareTriangles();
  }
  bench_support::BenchHost host;
  bench_skin::Scopes scopes;
  boost::shared_ptr<Pax::MemoryImage> picture;
};

Setup& setup() {
  static Setup s;
  return s;
}

// Stars stepped and drawn in each frame of a run: trail and sparks.
std::vector<int> star_counts;

// The pixels a frame's drawing touched, so both loops are seen to draw.
int covered(Pax::MemoryImage& target) {
  int n = 0;
  const uint32_t* bits = target.GetBits();
  for (int i = 0; i < W * H; ++i) n += bits[i] != 0;
  return n;
}

void BM_TrailAndSparks(benchmark::State& state) {
  setup();
  corva::srand(7);
  std::unique_ptr<CursorControl> trail;
  boost::shared_ptr<CircleCursor> cursor(new CircleCursor);
  std::vector<std::unique_ptr<corva::fw::Control>> locations;
  for (int i = 0; i < location_count; ++i) {
    locations.emplace_back(new corva::fw::Control);
    locations.back()->set_position(Point2<int>(80 + i * 120, 200 + (i % 2) * 150));
    locations.back()->set_dimensions(Dimensions2<int>(60, 40));
  }
  HighlightLocations sparks;
  corva::fw::Input input;
  Pax::MemoryImage target;
  target.Create(W, H);
  double frame_ms = 0, slowest = 0;
  int64_t allocated = 0, frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    trail.reset(new CursorControl(cursor));
    sparks.clear();
    for (auto& l : locations) sparks.highlight(l.get());
    const bool record_counts = star_counts.empty();
    state.ResumeTiming();
    const int64_t before = allocations.load();
    for (int i = 0; i < frames_per_run; ++i) {
      target.Clear();
      const auto t0 = std::chrono::steady_clock::now();
      const Point2<int> p = circle(i);
      cursor->at = p;
      input.set_cursor(p.x, p.y);
      trail->process_event(corva::fw::PositionEvent(&input, corva::math::Vector2<int>(0, 0)));
      trail->update(frame_dt);
      sparks.update(frame_dt);
      {
        Pax::Graphics g(&target);
        trail->on_draw(&g);
        sparks.draw(&g);
      }
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      frame_ms += ms;
      slowest = std::max(slowest, ms);
      if (record_counts) {
        int n = int(trail->stars().size());
        for (const HighlightLocations::Location& l : sparks.locations()) n += int(l.sparks.size());
        star_counts.push_back(n);
      }
    }
    allocated += allocations.load() - before;
    frames += frames_per_run;
  }
  state.counters["last_frame_px"] = covered(target);
  state.counters["frame_ms"] = frame_ms / double(frames);
  state.counters["of_budget"] = frame_ms / double(frames) / budget_ms;
  state.counters["slowest_ms"] = slowest;
  state.counters["allocs_per_frame"] = double(allocated) / double(frames);
  double stars = 0;
  for (int n : star_counts) stars += n;
  state.counters["stars_per_frame"] = stars / double(star_counts.size());
}
BENCHMARK(BM_TrailAndSparks)->Unit(benchmark::kMillisecond);

// The plain loop: a preallocated array of stars, each a start point, a
// displacement, an age and a clock; stepped and drawn at their sub-pixel
// points, as many as the trail and sparks held in each frame.
struct PlainStar {
  float x0, y0, dx, dy, t, time;
};

void BM_PlainStars(benchmark::State& state) {
  if (star_counts.empty()) {
    state.SkipWithError("run after BM_TrailAndSparks");
    return;
  }
  setup();
  const int most = *std::max_element(star_counts.begin(), star_counts.end());
  std::vector<PlainStar> stars(static_cast<size_t>(most));
  for (size_t i = 0; i < stars.size(); ++i)
    stars[i] = PlainStar{float(100 + (i * 37) % 600), float(100 + (i * 53) % 400), float(i % 100) - 50.0f,
                         float((i * 7) % 100) - 50.0f, 0, 0};
  Pax::MemoryImage target;
  target.Create(W, H);
  Pax::Image* picture = setup().picture.get();
  int64_t allocated = 0;
  for (auto _ : state) {
    for (PlainStar& s : stars) s.t = s.time = 0;
    const int64_t before = allocations.load();
    for (int n : star_counts) {
      state.PauseTiming();
      target.Clear();
      state.ResumeTiming();
      Pax::Graphics g(&target);
      for (int i = 0; i < n; ++i) {
        PlainStar& s = stars[size_t(i)];
        s.time += frame_dt;
        if (s.t < 1) {
          s.t = std::min(1.0f, s.t + frame_dt);
          s.dy += 50.0f * frame_dt;
        }
        g.DrawImageAtFloat(picture, s.x0 + s.t * s.dx - star_size / 2, s.y0 + s.t * s.dy - star_size / 2);
      }
    }
    allocated += allocations.load() - before;
  }
  state.counters["allocs_per_frame"] = double(allocated) / double(state.iterations() * frames_per_run);
  state.counters["last_frame_px"] = covered(target);
}
BENCHMARK(BM_PlainStars)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::RatioSummary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios({{"trail and sparks", "BM_TrailAndSparks", "BM_PlainStars"}});
  benchmark::Shutdown();
}
