// A tutorial step's shade: the 800 x 600 window covered with black at alpha
// 125, then three flower-shaped holes cut where cells show through. Against
// pixman filling the same image and taking each flower out with
// PIXMAN_OP_OUT_REVERSE (the target keeps its colour, its alpha times one
// minus the flower's).

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "corva/fw/properties/GuiTypes.h"
#include "framework/graphics/MemoryImage.h"
#include "game/levels/TutorialPictures.h"

namespace {

const int W = 800, H = 600;
const int cell_w = 48, cell_h = 48;
// The rotate-1 group's places on a board at (200, 150), 42 x 26 apart.
const int holes[3][2] = {{200 + 4 * 42 + 21, 150 + 7 * 26}, {200 + 5 * 42 + 21, 150 + 7 * 26},
                         {200 + 5 * 42, 150 + 8 * 26}};

// A flower: opaque in a disc, a soft rim, clear in the corners.
boost::shared_ptr<Pax::MemoryImage> flower() {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(cell_w, cell_h);
  uint32_t* bits = image->GetBits();
  for (int y = 0; y < cell_h; ++y)
    for (int x = 0; x < cell_w; ++x) {
      const int dx = 2 * x - cell_w + 1, dy = 2 * y - cell_h + 1;
      const int d2 = dx * dx + dy * dy, r = cell_w - 4;
      const uint32_t a = d2 <= (r - 8) * (r - 8) ? 255u : d2 <= r * r ? 128u : 0u;
      // Premultiplied, as the images are kept.
      bits[y * cell_w + x] = a << 24 | (a * 200 / 255) << 16 | (a * 80 / 255) << 8 | (a * 40 / 255);
    }
  image->OnBitsChanged();
  return image;
}

void BM_ShadeAndThreeCutOuts(benchmark::State& state) {
  Pax::MemoryImage shade;
  shade.Create(W, H);
  const boost::shared_ptr<Pax::MemoryImage> mask = flower();
  for (auto _ : state) {
    corva::lumbrel::shade_image(shade);
    for (const auto& p : holes) corva::lumbrel::cut_out_image(shade, corva::math::Point2<int>(p[0], p[1]), mask.get());
    benchmark::DoNotOptimize(shade.GetBits());
  }
}
BENCHMARK(BM_ShadeAndThreeCutOuts);

// The parts alone: the shade, and the three cut-outs into a ready shade.
void BM_ShadeOnly(benchmark::State& state) {
  Pax::MemoryImage shade;
  shade.Create(W, H);
  for (auto _ : state) {
    corva::lumbrel::shade_image(shade);
    benchmark::DoNotOptimize(shade.GetBits());
  }
}
BENCHMARK(BM_ShadeOnly);

void BM_ThreeCutOutsOnly(benchmark::State& state) {
  Pax::MemoryImage shade;
  shade.Create(W, H);
  corva::lumbrel::shade_image(shade);
  const boost::shared_ptr<Pax::MemoryImage> mask = flower();
  for (auto _ : state) {
    for (const auto& p : holes) corva::lumbrel::cut_out_image(shade, corva::math::Point2<int>(p[0], p[1]), mask.get());
    benchmark::DoNotOptimize(shade.GetBits());
  }
}
BENCHMARK(BM_ThreeCutOutsOnly);

void BM_PixmanFillAndOutReverse(benchmark::State& state) {
  Pax::MemoryImage shade;
  shade.Create(W, H);
  const boost::shared_ptr<Pax::MemoryImage> mask = flower();
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, shade.GetBits(), W * 4);
  pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8r8g8b8, cell_w, cell_h, mask->GetBits(), cell_w * 4);
  for (auto _ : state) {
    pixman_fill(shade.GetBits(), W, 32, 0, 0, W, H, 0x7D000000u);
    for (const auto& p : holes)
      pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, m, nullptr, d, 0, 0, 0, 0, p[0], p[1], cell_w, cell_h);
    benchmark::DoNotOptimize(shade.GetBits());
  }
  pixman_image_unref(m);
  pixman_image_unref(d);
}
BENCHMARK(BM_PixmanFillAndOutReverse);

}  // namespace

BENCHMARK_MAIN();
