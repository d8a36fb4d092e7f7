// The image logo's stretch to the window: an 800x600 logo drawn fully shown with fast stretching
// over the whole window, at 800x600 and at 1920x1080, against pixman compositing the same opaque
// picture through a scale transform with nearest filtering. (While it fades, a memory image draws
// no fast-stretched picture at all, so the shown state is the one that does the work.)

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <memory>
#include <vector>

#include "bench/support/RatioSummary.h"
#include "corva/fw/gui/LogoScreen.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "platform/window/Headless.h"

namespace {

constexpr int LW = 800, LH = 600;

std::vector<uint32_t> LogoPixels()
{
    std::vector<uint32_t> px(size_t(LW) * LH);
    for (int y = 0; y < LH; ++y)
        for (int x = 0; x < LW; ++x)
            px[size_t(y * LW + x)] = 0xFF000000u | uint32_t(x * 255 / LW) << 16 | uint32_t(y * 255 / LH) << 8 | 0x60;
    return px;
}

// An application whose design area and window have the given size.
struct Window {
    platform::HeadlessWindowSystem ws;
    std::unique_ptr<Pax::PaxAppBase> app;
    Window(int w, int h)
    {
        platform::set_window_system(&ws);
        app.reset(new Pax::PaxAppBase);
        app->mWidth = w;
        app->mHeight = h;
    }
    ~Window()
    {
        app.reset();
        platform::set_window_system(nullptr);
    }
};

void BM_LogoStretch(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    Window window(w, h);
    const std::vector<uint32_t> px = LogoPixels();
    auto logo = std::make_shared<Pax::MemoryImage>(nullptr);
    logo->SetBits(px.data(), LW, LH, true);
    Pax::MemoryImage dest(nullptr);
    dest.Create(w, h);
    dest.FillRect(Pax::Rect(0, 0, w, h), Pax::Color(0, 0, 0, 255), 0);
    Pax::Graphics g(&dest);
    corva::fw::ImageLogoFaderObject object(logo);
    object.draw(&g, 1.0f);
    if (dest.GetBits()[size_t(h / 2) * w + w / 2] == 0xFF000000u) {
        state.SkipWithError("the logo was not drawn");
        return;
    }
    for (auto _ : state) {
        object.draw(&g, 1.0f);
        benchmark::DoNotOptimize(dest.GetBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}
BENCHMARK(BM_LogoStretch)->Args({800, 600})->Args({1920, 1080});

void BM_Pixman_LogoStretch(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    std::vector<uint32_t> src = LogoPixels();
    std::vector<uint32_t> dst(size_t(w) * h, 0xFF000000u);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, LW, LH, src.data(), LW * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, dst.data(), w * 4);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(LW) / w), pixman_double_to_fixed(double(LH) / h));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
    pixman_image_unref(d);
    pixman_image_unref(s);
}
BENCHMARK(BM_Pixman_LogoStretch)->Args({800, 600})->Args({1920, 1080});

} // namespace

int main(int argc, char** argv) {
  return bench_support::run_with_ratios(argc, argv, {
      {"logo stretch 800x600", "BM_LogoStretch/800/600", "BM_Pixman_LogoStretch/800/600"},
      {"logo stretch 1920x1080", "BM_LogoStretch/1920/1080", "BM_Pixman_LogoStretch/1920/1080"}});
}
