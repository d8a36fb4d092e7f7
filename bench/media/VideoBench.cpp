// Colour conversion of a decoded 800x600 frame: ours against SDL_ConvertPixels.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <vpx/vpx_image.h>

#include <vector>

#include "framework/media/VideoImage.h"

namespace {

void FillPattern(uint8_t* plane, int w, int h, int stride, int seed) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) plane[y * stride + x] = uint8_t((x * 7 + y * 3 + seed) & 0xFF);
}

void BM_CopyToTexture800x600(benchmark::State& state) {
  vpx_image_t frame;
  vpx_img_alloc(&frame, VPX_IMG_FMT_I420, 800, 600, 16);
  FillPattern(frame.planes[0], 800, 600, frame.stride[0], 1);
  FillPattern(frame.planes[1], 400, 300, frame.stride[1], 2);
  FillPattern(frame.planes[2], 400, 300, frame.stride[2], 3);
  Pax::MemoryImage image;
  image.Create(800, 600);
  for (auto _ : state) {
    Pax::VP8VideoImage::copy_to_texture(&image, &frame);
    benchmark::DoNotOptimize(image.GetBits());
  }
  vpx_img_free(&frame);
}
BENCHMARK(BM_CopyToTexture800x600);

void BM_SdlConvertPixelsIyuvToArgb800x600(benchmark::State& state) {
  std::vector<uint8_t> iyuv(800 * 600 * 3 / 2);
  FillPattern(iyuv.data(), 800, 600, 800, 1);
  FillPattern(iyuv.data() + 800 * 600, 400, 300, 400, 2);
  FillPattern(iyuv.data() + 800 * 600 * 5 / 4, 400, 300, 400, 3);
  std::vector<uint32_t> out(800 * 600);
  for (auto _ : state) {
    SDL_ConvertPixels(800, 600, SDL_PIXELFORMAT_IYUV, iyuv.data(), 800, SDL_PIXELFORMAT_ARGB8888, out.data(),
                      800 * 4);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SdlConvertPixelsIyuvToArgb800x600);

}  // namespace
