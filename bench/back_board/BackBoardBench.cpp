// The backing picture of a 10 x 10 board composed into an 800 x 600 picture
// from 60 x 60 frame and centre pieces and a 640 x 480 texture, against a
// reference doing the same steps with a plain loop for the max-alpha
// stamping and pixman for the rest: the centres drawn into the mask (OVER),
// the texture cut by the mask (IN) and the texture drawn over the frames
// (OVER); both make a new texture copy and a new mask for every
// composition. Beside the whole composition, the stamping against the plain
// loop, and the masking and the texture draw each against their pixman
// operation alone. The summary prints each pair's times and their ratio.
//
// The composition's new images are large enough that the allocator may hand
// their pages back to the system after every composition, so each one pays
// for fresh pages; the reference's vectors happen to be kept. To compare
// the pixel work alone, run with
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=268435456:glibc.malloc.mmap_threshold=268435456

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/effects/BenchSkin.h"
#include "bench/support/RatioSummary.h"
#include "corva/Rand.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/Cell.h"
#include "game/board/CellSkin.h"
#include "game/controls/BackBoardControl.h"

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Vector2;

namespace {

const int W = 800, H = 600;
const int side = 10;
const int piece = 60;
const int texture_w = 640, texture_h = 480;
const int origin_x = 60, origin_y = 50;

// A frame with its alpha falling towards the piece's edge.
uint32_t frame_pixel(int x, int y, uint32_t colour) {
  const int d = std::min(std::min(x, y), std::min(piece - 1 - x, piece - 1 - y));
  const uint32_t alpha = d >= 8 ? 255u : uint32_t(30 + d * 28);
  return alpha << 24 | (colour & 0xFFFFFFu);
}
// The place: opaque inside an 8-pixel border with cut corners.
uint32_t centre_pixel(int x, int y, uint32_t) {
  const int d = std::min(std::min(x, y), std::min(piece - 1 - x, piece - 1 - y));
  const bool corner = (x < 14 || x >= piece - 14) && (y < 14 || y >= piece - 14);
  return d >= 8 && !corner ? 0xFFFFFFFFu : 0u;
}
uint32_t texture_pixel(int x, int y, uint32_t colour) {
  return ((x / 8 + y / 8) % 2) ? colour : 0xFF000000u | ((colour >> 1) & 0x7F7F7Fu);
}

struct Scene {
  bench_skin::Scopes scopes;
  std::unique_ptr<CellSkin> skin;
  Board board;
  std::vector<Point2<int>> places;
  boost::shared_ptr<Pax::MemoryImage> frame, centre, texture;
  Pax::MemoryImage picture{nullptr};

  Scene() {
    Pax::RegisterSoftwareTriangles();
    frame = bench_skin::make_picture(piece, piece, 0xFF335577u, frame_pixel);
    centre = bench_skin::make_picture(piece, piece, 0, centre_pixel);
    texture = bench_skin::make_picture(texture_w, texture_h, 0xFFC08040u, texture_pixel);
    for (int k = 0; k < 4; ++k) {
      scopes.loaders->images["root/border_and_shadow_" + std::to_string(k)] = frame;
      scopes.loaders->images["root/center_" + std::to_string(k)] = centre;
    }
    for (int j = 0; j < 2; ++j) scopes.loaders->images["root/board_back_" + std::to_string(j)] = texture;
    skin.reset(new CellSkin(bench_skin::flowers_set, bench_skin::size_set, Point2<int>(origin_x, origin_y),
                            Dimensions2<int>(W - origin_x, H - origin_y)));
    board.resize(side, side);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        board.cell(x, y).set_flags(1);
        const Vector2<int> p = skin->cell_position(x, y);
        places.push_back(Point2<int>(p.x, p.y));
      }
    picture.Create(W, H);
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_Ours_Compose(benchmark::State& state) {
  Scene& s = scene();
  corva::srand(1);
  for (auto _ : state) {
    build_back_board_picture(s.picture, s.board, *s.skin);
    benchmark::DoNotOptimize(s.picture.GetBits());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(BM_Ours_Compose)->Unit(benchmark::kMicrosecond);

// Max-alpha stamping with the piece clipped to the picture.
void plain_stamp(uint32_t* target, const uint32_t* piece_bits, int x, int y) {
  const int c0 = std::max(0, -x), r0 = std::max(0, -y);
  const int c1 = std::min(piece, W - x), r1 = std::min(piece, H - y);
  for (int r = r0; r < r1; ++r) {
    uint32_t* row = target + size_t(y + r) * W + x;
    const uint32_t* from = piece_bits + size_t(r) * piece;
    for (int c = c0; c < c1; ++c)
      if ((row[c] >> 24) < (from[c] >> 24)) row[c] = from[c];
  }
}

void BM_Pixman_Compose(benchmark::State& state) {
  Scene& s = scene();
  std::vector<uint32_t> picture(size_t(W) * H);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, picture.data(), W * 4);
  pixman_image_t* centre_image =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, piece, piece, s.centre->GetBits(), piece * 4);
  const uint32_t* frame_bits = s.frame->GetBits();
  const uint32_t* texture_bits = s.texture->GetBits();
  for (auto _ : state) {
    std::fill(picture.begin(), picture.end(), 0u);
    for (const Point2<int>& p : s.places) plain_stamp(picture.data(), frame_bits, p.x + origin_x - 5, p.y + origin_y - 5);
    // A new texture copy and a new cleared mask for every composition, as
    // the composition makes them.
    std::vector<uint32_t> back(texture_bits, texture_bits + size_t(texture_w) * texture_h);
    std::vector<uint32_t> mask(size_t(texture_w) * texture_h, 0u);
    pixman_image_t* back_image =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, texture_w, texture_h, back.data(), texture_w * 4);
    pixman_image_t* mask_image =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, texture_w, texture_h, mask.data(), texture_w * 4);
    for (const Point2<int>& p : s.places)
      pixman_image_composite32(PIXMAN_OP_OVER, centre_image, nullptr, mask_image, 0, 0, 0, 0, p.x, p.y, piece,
                               piece);
    pixman_image_composite32(PIXMAN_OP_IN, mask_image, nullptr, back_image, 0, 0, 0, 0, 0, 0, texture_w,
                             texture_h);
    pixman_image_composite32(PIXMAN_OP_OVER, back_image, nullptr, dst, 0, 0, 0, 0, origin_x - 5, origin_y - 5,
                             texture_w, texture_h);
    pixman_image_unref(mask_image);
    pixman_image_unref(back_image);
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
  pixman_image_unref(centre_image);
  pixman_image_unref(dst);
}
BENCHMARK(BM_Pixman_Compose)->Unit(benchmark::kMicrosecond);

// The frames alone: every place's frame stamped into the cleared picture.
void BM_Ours_Stamp(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    std::fill(s.picture.GetBits(), s.picture.GetBits() + size_t(W) * H, 0u);
    for (const Point2<int>& p : s.places) stamp_max_alpha(s.picture, *s.frame, p.x + origin_x - 5, p.y + origin_y - 5);
    benchmark::DoNotOptimize(s.picture.GetBits());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(BM_Ours_Stamp)->Unit(benchmark::kMicrosecond);

void BM_Plain_Stamp(benchmark::State& state) {
  Scene& s = scene();
  std::vector<uint32_t> picture(size_t(W) * H);
  const uint32_t* frame_bits = s.frame->GetBits();
  for (auto _ : state) {
    std::fill(picture.begin(), picture.end(), 0u);
    for (const Point2<int>& p : s.places) plain_stamp(picture.data(), frame_bits, p.x + origin_x - 5, p.y + origin_y - 5);
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(BM_Plain_Stamp)->Unit(benchmark::kMicrosecond);

// A texture-sized mask covering the places, as the composition builds it.
std::vector<uint32_t> place_mask(Scene& s) {
  std::vector<uint32_t> mask(size_t(texture_w) * texture_h, 0u);
  const uint32_t* centre = s.centre->GetBits();
  for (const Point2<int>& p : s.places)
    for (int r = 0; r < piece; ++r)
      for (int c = 0; c < piece; ++c) {
        const int x = p.x + c, y = p.y + r;
        if (x >= 0 && y >= 0 && x < texture_w && y < texture_h && centre[r * piece + c])
          mask[size_t(y) * texture_w + x] = centre[r * piece + c];
      }
  return mask;
}

void BM_Ours_Mask(benchmark::State& state) {
  Scene& s = scene();
  std::vector<uint32_t> mask_bits = place_mask(s);
  Pax::MemoryImage mask(nullptr), back(nullptr);
  mask.SetBits(mask_bits.data(), texture_w, texture_h, true);
  back.Create(texture_w, texture_h);
  for (auto _ : state) {
    std::memcpy(back.GetBits(), s.texture->GetBits(), size_t(texture_w) * texture_h * 4);
    mask_alpha(back, mask);
    benchmark::DoNotOptimize(back.GetBits());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * texture_w * texture_h);
}
BENCHMARK(BM_Ours_Mask)->Unit(benchmark::kMicrosecond);

void BM_Pixman_Mask(benchmark::State& state) {
  Scene& s = scene();
  std::vector<uint32_t> mask = place_mask(s), back(size_t(texture_w) * texture_h);
  pixman_image_t* mask_image =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, texture_w, texture_h, mask.data(), texture_w * 4);
  pixman_image_t* back_image =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, texture_w, texture_h, back.data(), texture_w * 4);
  for (auto _ : state) {
    std::memcpy(back.data(), s.texture->GetBits(), back.size() * 4);
    pixman_image_composite32(PIXMAN_OP_IN, mask_image, nullptr, back_image, 0, 0, 0, 0, 0, 0, texture_w,
                             texture_h);
    benchmark::DoNotOptimize(back.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * texture_w * texture_h);
  pixman_image_unref(back_image);
  pixman_image_unref(mask_image);
}
BENCHMARK(BM_Pixman_Mask)->Unit(benchmark::kMicrosecond);

// The masked texture: the place pixels opaque, the rest clear.
std::vector<uint32_t> masked_texture(Scene& s) {
  std::vector<uint32_t> bits = place_mask(s);
  const uint32_t* texture = s.texture->GetBits();
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = bits[i] ? texture[i] : 0u;
  return bits;
}

// Frames under the texture: a mid grey, half covered.
std::vector<uint32_t> under_picture() {
  std::vector<uint32_t> bits(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) bits[size_t(y) * W + x] = (x / 30 + y / 30) % 2 ? 0xFF606060u : 0u;
  return bits;
}

void BM_Ours_DrawTexture(benchmark::State& state) {
  Scene& s = scene();
  std::vector<uint32_t> texture = masked_texture(s), under = under_picture();
  Pax::MemoryImage back(nullptr), target(nullptr);
  back.SetBits(texture.data(), texture_w, texture_h, true);
  target.Create(W, H);
  for (auto _ : state) {
    std::memcpy(target.GetBits(), under.data(), under.size() * 4);
    target.OnBitsChanged();
    Pax::Graphics g(&target);
    g.DrawImage(&back, origin_x - 5, origin_y - 5);
    benchmark::DoNotOptimize(target.GetBits());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * texture_w * texture_h);
}
BENCHMARK(BM_Ours_DrawTexture)->Unit(benchmark::kMicrosecond);

void BM_Pixman_DrawTexture(benchmark::State& state) {
  Scene& s = scene();
  std::vector<uint32_t> texture = masked_texture(s), under = under_picture(), target(size_t(W) * H);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, texture_w, texture_h, texture.data(), texture_w * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, target.data(), W * 4);
  for (auto _ : state) {
    std::memcpy(target.data(), under.data(), under.size() * 4);
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, origin_x - 5, origin_y - 5, texture_w,
                             texture_h);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * texture_w * texture_h);
  pixman_image_unref(dst);
  pixman_image_unref(src);
}
BENCHMARK(BM_Pixman_DrawTexture)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::RatioSummary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios({{"compose", "BM_Ours_Compose", "BM_Pixman_Compose"},
                         {"stamp (plain)", "BM_Ours_Stamp", "BM_Plain_Stamp"},
                         {"mask (IN)", "BM_Ours_Mask", "BM_Pixman_Mask"},
                         {"texture (OVER)", "BM_Ours_DrawTexture", "BM_Pixman_DrawTexture"}});
  benchmark::Shutdown();
}
