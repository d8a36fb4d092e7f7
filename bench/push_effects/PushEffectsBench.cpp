// The frames of two push effects of the game's screens at 800 x 600. The
// cross-fade halfway: the picture of the old screen copied and the new
// screen's picture blended over it at half alpha, against pixman copying the
// same background and compositing the picture OVER it through a solid mask
// of that alpha. The zoom into the map halfway (zoom 0.5, scale 2.5): the
// map's rectangle stretched over the window from a 1600 x 1200 and a
// 3200 x 2400 map, against pixman's bilinear scaled composite of the same
// rectangle.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/RatioSummary.h"
#include "bench/support/ScratchHome.h"
#include "corva/fw/app/AppImpl.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/App.h"
#include "game/screens/PushEffects.h"
#include "platform/window/Headless.h"

namespace {

const int W = 800, H = 600;

uint32_t gradient(int x, int y, int w, int h, uint32_t blue) {
  return 0xFF000000u | uint32_t(x * 255 / w) << 16 | uint32_t(y * 255 / h) << 8 | blue;
}

// A screen drawing an opaque gradient over its whole control.
class GradientScreen : public corva::fw::BasicScreen {
 public:
  explicit GradientScreen(uint32_t blue_) : BasicScreen(nullptr, ""), blue(blue_) {
    control()->set_dimensions(corva::math::Dimensions2<int>(W, H));
  }
  void on_draw(Pax::Graphics* g) override {
    if (!g->GetDestImage()) return;
    if (!picture) {
      picture.reset(new Pax::MemoryImage);
      picture->Create(W, H);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) picture->GetBits()[y * W + x] = gradient(x, y, W, H, blue);
      picture->OnBitsChanged();
    }
    g->DrawImage(picture.get(), 0, 0);
  }
  corva::fw::ScreenEffect* create_push_effect() override { return effect.get(); }
  uint32_t blue;
  std::unique_ptr<Pax::MemoryImage> picture;
  std::unique_ptr<corva::fw::ScreenEffect> effect;
};

// The game's application without a window, with a screen system over its
// widget manager and a fixed step.
struct Host {
  platform::HeadlessWindowSystem ws;
  std::unique_ptr<corva::lumbrel::App> app;
  Host() {
    platform::set_window_system(&ws);
    corva::fw::Skin::set_design_size(W, H);
    app.reset(new corva::lumbrel::App);
    app->mWidth = W;
    app->mHeight = H;
    app->impl()->screen_system = new corva::fw::ScreenSystem(app->mWidgetManager, nullptr);
    app->impl()->step_ms = 125;
    app->mUpdateDelta = app->mFrameTime = 125;
  }
  ~Host() {
    app.reset();
    platform::set_window_system(nullptr);
  }
  corva::fw::ScreenSystem& system() { return *static_cast<corva::fw::ScreenSystem*>(app->screen_system()); }
};

class SpyImage : public Pax::MemoryImage {
 public:
  void BltScaled(Pax::Image* source, const Pax::Rect& dest, const Pax::Rect& src, const Pax::Rect& clip,
                 const Pax::Color& color, int mode, bool fast) override {
    last_src = src;
    MemoryImage::BltScaled(source, dest, src, clip, color, mode, fast);
  }
  Pax::Rect last_src;
};

// ---------------------------------------------------------------------------

void BM_CrossFadeFrame(benchmark::State& state) {
  Host host;
  auto old_screen = boost::make_shared<GradientScreen>(0x40);
  host.system().push_screen(old_screen);
  host.app->mWidgetManager->UpdateFrame();
  auto next = boost::make_shared<GradientScreen>(0xC0);
  next->effect.reset(new corva::lumbrel::NonModalFaderPushScreenEffect(next.get(), *host.app, 1.0f));
  host.system().push_screen(next);
  Pax::MemoryImage target;
  target.Create(W, H);
  Pax::Graphics g(&target);
  // Four 0.125 s frames drawn: halfway.
  for (int i = 0; i < 4; ++i) {
    host.app->mWidgetManager->UpdateFrame();
    next->effect->on_draw(&g);
  }
  host.app->mWidgetManager->UpdateFrame();
  if (!next->effect_attached()) {
    state.SkipWithError("the cross-fade is not running");
    return;
  }
  for (auto _ : state) {
    next->effect->on_draw(&g);
    benchmark::DoNotOptimize(target.GetBits());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_CrossFadeFrame)->Unit(benchmark::kMicrosecond);

void BM_PixmanCrossFade(benchmark::State& state) {
  std::vector<uint32_t> back(size_t(W) * H), front(size_t(W) * H), out(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      back[size_t(y) * W + x] = gradient(x, y, W, H, 0x40);
      front[size_t(y) * W + x] = gradient(x, y, W, H, 0xC0);
    }
  pixman_image_t* b = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, back.data(), W * 4);
  pixman_image_t* f = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, front.data(), W * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, out.data(), W * 4);
  const uint16_t alpha = uint16_t(int(0.5f * 255 + 0.5f) * 0x101);
  const pixman_color_t c = {alpha, alpha, alpha, alpha};
  pixman_image_t* mask = pixman_image_create_solid_fill(&c);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, b, nullptr, d, 0, 0, 0, 0, 0, 0, W, H);
    pixman_image_composite32(PIXMAN_OP_OVER, f, mask, d, 0, 0, 0, 0, 0, 0, W, H);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
  pixman_image_unref(mask);
  pixman_image_unref(d);
  pixman_image_unref(f);
  pixman_image_unref(b);
}
BENCHMARK(BM_PixmanCrossFade)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------

boost::shared_ptr<Pax::MemoryImage> map_image(int w, int h) {
  boost::shared_ptr<Pax::MemoryImage> map(new Pax::MemoryImage);
  map->Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) map->GetBits()[size_t(y) * w + x] = gradient(x, y, w, h, uint32_t((x ^ y) & 0xFF));
  map->OnBitsChanged();
  return map;
}

// The zoom halfway into a location at two thirds of the map, from the view
// that was shown around it; gives the rectangle of the map it draws.
struct Zoom {
  Host host;
  GradientScreen level{0x80};
  corva::lumbrel::AdventureStartLevelPushScreenEffect effect{&level, *host.app};
  SpyImage target;
  std::unique_ptr<Pax::Graphics> context;
  Pax::Graphics& g;

  explicit Zoom(const boost::shared_ptr<Pax::MemoryImage>& map) : context(made_context(target)), g(*context) {
    const int tx = map->GetWidth() * 2 / 3, ty = map->GetHeight() * 2 / 3;
    effect.set_map_image(map);
    effect.set_scale(2.5f);
    effect.set_target(corva::math::Point2<int>(tx, ty));
    effect.set_view_origin(corva::math::Point2<float>(float(tx - 300), float(ty - 250)));
    effect.on_start();
    effect.on_draw(&g);
    effect.on_calculate(0.375f);  // zoom 0.5, no fade yet
    effect.on_draw(&g);
  }
  // The context's clip is the target's size when it is made.
  static Pax::Graphics* made_context(SpyImage& image) {
    image.Create(W, H);
    return new Pax::Graphics(&image);
  }
};

void BM_ZoomFrame(benchmark::State& state, int w, int h) {
  boost::shared_ptr<Pax::MemoryImage> map = map_image(w, h);
  Zoom zoom(map);
  if (zoom.target.GetBits()[size_t(H / 2) * W + W / 2] == 0) {
    state.SkipWithError("the map was not drawn");
    return;
  }
  for (auto _ : state) {
    zoom.effect.on_draw(&zoom.g);
    benchmark::DoNotOptimize(zoom.target.GetBits());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
  state.SetLabel(std::to_string(zoom.target.last_src.mWidth) + "x" + std::to_string(zoom.target.last_src.mHeight));
}
BENCHMARK_CAPTURE(BM_ZoomFrame, map1600, 1600, 1200)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ZoomFrame, map3200, 3200, 2400)->Unit(benchmark::kMicrosecond);

void BM_PixmanBilinearZoom(benchmark::State& state, int w, int h) {
  boost::shared_ptr<Pax::MemoryImage> map = map_image(w, h);
  Pax::Rect r;
  {
    Zoom zoom(map);
    r = zoom.target.last_src;
  }
  std::vector<uint32_t> out(size_t(W) * H, 0xFF000000u);
  pixman_image_t* s =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, map->GetWidth(), map->GetHeight(), map->GetBits(), map->GetWidth() * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, out.data(), W * 4);
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = pixman_double_to_fixed(double(r.mWidth) / W);
  t.matrix[1][1] = pixman_double_to_fixed(double(r.mHeight) / H);
  t.matrix[0][2] = pixman_int_to_fixed(r.mX);
  t.matrix[1][2] = pixman_int_to_fixed(r.mY);
  pixman_image_set_transform(s, &t);
  pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, W, H);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
  state.SetLabel(std::to_string(r.mWidth) + "x" + std::to_string(r.mHeight));
  pixman_image_unref(d);
  pixman_image_unref(s);
}
BENCHMARK_CAPTURE(BM_PixmanBilinearZoom, map1600, 1600, 1200)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PixmanBilinearZoom, map3200, 3200, 2400)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The application's log would land in the program's folder, which it
  // makes current: it goes into a folder of this run instead.
  static bench_support::ScratchHome home("push-effects");
  if (home.folder().empty()) {
    std::fprintf(stderr, "push_effects_bench: no scratch folder could be made\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  bench_support::RatioSummary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios({{"cross-fade frame", "BM_CrossFadeFrame", "BM_PixmanCrossFade"},
                         {"zoom 1600x1200", "BM_ZoomFrame/map1600", "BM_PixmanBilinearZoom/map1600"},
                         {"zoom 3200x2400", "BM_ZoomFrame/map3200", "BM_PixmanBilinearZoom/map3200"}});
  benchmark::Shutdown();
}
