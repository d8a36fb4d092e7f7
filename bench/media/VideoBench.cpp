// Colour conversion of a decoded 800x600 frame: ours against SDL_ConvertPixels,
// and the memory traffic floor of ours.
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
  // The picture as a video image holds it: opaque white before the first
  // frame, its alpha flags set by the video image itself (so its unlock does
  // not scan the alpha bytes, which the colour conversion keeps).
  Pax::VP8VideoImage image;
  image.Create(800, 600);
  image.FillRect(Pax::Rect(0, 0, 800, 600), Pax::Color(255, 255, 255, 255), 0);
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

// The memory traffic of the conversion with next to no arithmetic: the
// planes read and each pixel's alpha byte kept (the image read and written).
void BM_CopyToTextureTrafficFloor800x600(benchmark::State& state) {
  std::vector<uint8_t> y(800 * 600), u(400 * 300), v(400 * 300);
  FillPattern(y.data(), 800, 600, 800, 1);
  FillPattern(u.data(), 400, 300, 400, 2);
  FillPattern(v.data(), 400, 300, 400, 3);
  std::vector<uint32_t> image(800 * 600, 0xFF000000u);
  for (auto _ : state) {
    uint8_t chroma = 0;
    for (size_t i = 0; i < u.size(); ++i) chroma ^= uint8_t(u[i] ^ v[i]);
    for (size_t i = 0; i < image.size(); ++i) image[i] = (image[i] & 0xFF000000u) | y[i];
    benchmark::DoNotOptimize(chroma);
    benchmark::DoNotOptimize(image.data());
  }
}
BENCHMARK(BM_CopyToTextureTrafficFloor800x600);

}  // namespace
