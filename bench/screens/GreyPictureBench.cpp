// The grey picture of a covered 800x600 screen beside libvips doing the same colour mix. Ours:
// the screen's picture (its root control with a full-size background drawn into a new image)
// and its conversion to grey, and the conversion alone. libvips: vips_recomb with the same
// weights over the same pixels (B, G, R, A in memory), cast back to 8 bits and written to memory.

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <vector>

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/InactiveScreenDrawer.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenImage.h"
#include "framework/graphics/MemoryImage.h"

namespace {

constexpr int W = 800, H = 600;

std::vector<uint32_t> Pattern()
{
    std::vector<uint32_t> px(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            px[size_t(y) * W + x] = 0xFF000000u | uint32_t((x * 7 + y) & 0xFF) << 16 |
                                    uint32_t((y * 3) & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF);
    return px;
}

void BM_ScreenImage_Grey(benchmark::State& state)
{
    const std::vector<uint32_t> px = Pattern();
    boost::shared_ptr<Pax::MemoryImage> background(new Pax::MemoryImage());
    background->SetBits(px.data(), W, H, true);
    corva::fw::BasicScreen screen;
    screen.control()->set_dimensions(corva::math::Dimensions2<int>(W, H));
    screen.control()->set_background_image(background);
    for (auto _ : state) {
        boost::shared_ptr<Pax::MemoryImage> image = corva::fw::create_screen_image(&screen);
        corva::fw::convert_to_grey(*image);
        benchmark::DoNotOptimize(image->GetBits());
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_ScreenImage_Grey)->Unit(benchmark::kMicrosecond);

void BM_ConvertToGrey(benchmark::State& state)
{
    const std::vector<uint32_t> px = Pattern();
    Pax::MemoryImage image;
    for (auto _ : state) {
        state.PauseTiming();
        image.SetBits(px.data(), W, H, false);
        state.ResumeTiming();
        corva::fw::convert_to_grey(image);
        benchmark::DoNotOptimize(image.GetBits());
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_ConvertToGrey)->Unit(benchmark::kMicrosecond);

void BM_Vips_Recomb(benchmark::State& state)
{
    if (VIPS_INIT("screens_bench"))
        state.SkipWithError("vips did not start");
    // One thread, as ours; no operation cache, so every pass really computes.
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    const std::vector<uint32_t> px = Pattern();
    // Bands in memory are B, G, R, A: grey = 0.1 B + 0.6 G + 0.3 R, alpha kept.
    VipsImage* matrix = vips_image_new_matrixv(4, 4,
                                               0.1, 0.6, 0.3, 0.0,
                                               0.1, 0.6, 0.3, 0.0,
                                               0.1, 0.6, 0.3, 0.0,
                                               0.0, 0.0, 0.0, 1.0);
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(px.data(), px.size() * 4, W, H, 4, VIPS_FORMAT_UCHAR);
        VipsImage* mixed = nullptr;
        VipsImage* bytes = nullptr;
        if (vips_recomb(in, &mixed, matrix, nullptr) || vips_cast(mixed, &bytes, VIPS_FORMAT_UCHAR, nullptr)) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
        size_t size = 0;
        void* result = vips_image_write_to_memory(bytes, &size);
        benchmark::DoNotOptimize(result);
        g_free(result);
        g_object_unref(bytes);
        g_object_unref(mixed);
        g_object_unref(in);
    }
    g_object_unref(matrix);
    state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_Vips_Recomb)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
