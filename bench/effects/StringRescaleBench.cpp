// The rescale a floating string does in every update of its first stage: a
// new image of the scaled size, cleared, with the number's picture stretched
// into it. Against pixman making the same image and compositing the picture
// into it through a scale transform with a solid mask.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

#include "corva/fw/properties/GuiTypes.h"
#include "framework/graphics/MemoryImage.h"
#include "game/effects/MoveImageController2.h"

namespace {

const int W = 96, H = 32;  // about the size of "+1250" in the float-points font
const float scale = 0.6f;

// A number-like picture: opaque strokes on transparency.
boost::shared_ptr<Pax::MemoryImage> picture() {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(W, H);
  uint32_t* bits = image->GetBits();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) bits[y * W + x] = (x / 3 + y / 4) % 3 == 0 ? 0xFFFFFFFFu : 0;
  image->OnBitsChanged();
  return image;
}

void BM_StringRescale(benchmark::State& state) {
  corva::lumbrel::MoveImageController2 m(picture(), corva::math::Point2<int>(0, 0),
                                         corva::math::Point2<int>(0, 0));
  for (auto _ : state) {
    m.set_scale_start(scale);
    benchmark::DoNotOptimize(m.image().get());
  }
}
BENCHMARK(BM_StringRescale);

void BM_PixmanTransformSolidMask(benchmark::State& state) {
  boost::shared_ptr<Pax::MemoryImage> source = picture();
  const int w = int(W * scale + 0.5f), h = int(H * scale + 0.5f);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, source->GetBits(), W * 4);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(double(W) / w),
                              pixman_double_to_fixed(double(H) / h));
  pixman_image_set_transform(s, &t);
  pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
  const pixman_color_t white = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  pixman_image_t* mask = pixman_image_create_solid_fill(&white);
  for (auto _ : state) {
    std::vector<uint32_t> dst(size_t(w) * h, 0);  // a new, cleared image
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, dst.data(), w * 4);
    pixman_image_composite32(PIXMAN_OP_OVER, s, mask, d, 0, 0, 0, 0, 0, 0, w, h);
    pixman_image_unref(d);
    benchmark::DoNotOptimize(dst.data());
  }
  pixman_image_unref(mask);
  pixman_image_unref(s);
}
BENCHMARK(BM_PixmanTransformSolidMask);

}  // namespace

BENCHMARK_MAIN();
