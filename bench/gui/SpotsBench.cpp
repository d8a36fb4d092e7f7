// Spots beside references on the same work: placing animation frames (each spot's local matrix
// and its product with an extra transform) against glm building and multiplying the same
// matrices, and an image spot's scaled draws into 800x600 against pixman.

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <pixman.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/support/RatioSummary.h"
#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/ImageSpot.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

namespace {

constexpr int kSpots = 256, kFrame = 64;

// Positions, angles and scales of the spots, the same for both sides.
struct Placement {
    float x, y, angle, scale;
    bool mirrored;
};

std::vector<Placement> Placements()
{
    std::vector<Placement> out;
    for (int i = 0; i < kSpots; ++i)
        out.push_back(Placement{float(i * 37 % 760) + 0.25f, float(i * 53 % 560) + 0.5f, float(i) * 0.05f,
                                0.5f + float(i % 7) * 0.25f, i % 3 == 0});
    return out;
}

// An extra transform: a slight shear and a move.
corva::math::Matrix4<float> Extra()
{
    corva::math::Matrix4<float> m;
    m.m[1][0] = 0.1f;
    m.m[3][0] = 3.0f;
    m.m[3][1] = -2.0f;
    return m;
}

void BM_AnimationSpot_Placement(benchmark::State& state)
{
    boost::shared_ptr<Pax::MemoryImage> sheet(new Pax::MemoryImage(nullptr));
    std::vector<uint32_t> px(size_t(kFrame) * 4 * kFrame, 0xFF808080u);
    sheet->SetBits(px.data(), kFrame * 4, kFrame, true);
    sheet->mNumCols = 4;
    std::vector<std::unique_ptr<corva::fw::AnimationSpot>> spots;
    for (const Placement& p : Placements()) {
        spots.emplace_back(new corva::fw::AnimationSpot);
        corva::fw::AnimationSpot& s = *spots.back();
        s.set_animation(sheet);
        s.set_play_time(1.0f);
        s.play();
        s.set_position_f(p.x, p.y);
        s.set_angle(p.angle);
        s.set_scale(p.scale);
        s.set_mirrored(p.mirrored);
    }
    const corva::math::Matrix4<float> extra = Extra();
    float sum = 0;
    for (auto _ : state) {
        for (const auto& s : spots) {
            const corva::math::Matrix4<float> full = corva::math::product(s->local_matrix(), extra);
            sum += full.m[3][0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpots);
}
BENCHMARK(BM_AnimationSpot_Placement);

// glm with column vectors: the same four steps in the opposite order of multiplication, then
// the product with the extra transform.
void BM_Glm_Placement(benchmark::State& state)
{
    const std::vector<Placement> placements = Placements();
    const float half = kFrame * 0.5f;
    glm::mat4 extra(1.0f);
    extra[0][1] = 0.1f;
    extra[0][3] = 3.0f;
    extra[1][3] = -2.0f;
    extra = glm::transpose(extra);
    float sum = 0;
    for (auto _ : state) {
        for (const Placement& p : placements) {
            glm::mat4 m(1.0f);
            m = glm::translate(m, glm::vec3(p.x + half, p.y + half, 0.0f));
            m = glm::rotate(m, p.angle, glm::vec3(0.0f, 0.0f, -1.0f));
            m = glm::scale(m, glm::vec3(p.mirrored ? -p.scale : p.scale, p.scale, p.scale));
            m = glm::translate(m, glm::vec3(-half, -half, 0.0f));
            const glm::mat4 full = extra * m;
            sum += full[3][0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpots);
}
BENCHMARK(BM_Glm_Placement);

constexpr int W = 800, H = 600, SW = 256, SH = 256;
constexpr float kScale = 1.5f;

// A sprite with transparent corners, soft edges and an opaque middle.
std::vector<uint32_t> SpritePixels(bool premultiplied)
{
    std::vector<uint32_t> px(size_t(SW) * SH);
    for (int y = 0; y < SH; ++y)
        for (int x = 0; x < SW; ++x) {
            const double d = std::hypot(x - 127.5, y - 127.5);
            const uint32_t a = d < 100 ? 255 : d < 128 ? uint32_t((128 - d) * 9) : 0;
            uint32_t r = uint32_t(x), g = uint32_t(y), b = 0x40;
            if (premultiplied) {
                r = r * a / 255;
                g = g * a / 255;
                b = b * a / 255;
            }
            px[size_t(y * SW + x)] = a << 24 | r << 16 | g << 8 | b;
        }
    return px;
}

std::vector<uint32_t> BackgroundPixels()
{
    std::vector<uint32_t> px(size_t(W) * H);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8 & 0xFFFFFF);
    return px;
}

// Eight spots across the destination, the first and last cut by its edges.
const int kX[8] = {-100, 60, 160, 260, 360, 460, 560, 680};
const int kY[8] = {-60, 100, 200, 344, 50, 300, 150, 420};

// The destination rectangle the spot gives a scale of 1.5 about the image's centre.
int ScaledX(int x) { return int(x + (1.0 - kScale) * SW * 0.5 + 0.5); }
int ScaledY(int y) { return int(y + (1.0 - kScale) * SH * 0.5 + 0.5); }

void BM_ImageSpot_Scaled(benchmark::State& state)
{
    Pax::MemoryImage dest(nullptr);
    const std::vector<uint32_t> bg = BackgroundPixels(), sp = SpritePixels(false);
    dest.SetBits(bg.data(), W, H, true);
    boost::shared_ptr<Pax::MemoryImage> sprite(new Pax::MemoryImage(nullptr));
    sprite->SetBits(sp.data(), SW, SH, true);
    Pax::Graphics g(&dest);
    std::vector<std::unique_ptr<corva::fw::ImageSpot>> spots;
    for (int i = 0; i < 8; ++i) {
        spots.emplace_back(new corva::fw::ImageSpot);
        spots.back()->set_image(sprite);
        spots.back()->set_rect(corva::math::Rect2<int>(kX[i], kY[i], kX[i] + SW, kY[i] + SH));
        spots.back()->set_scale(kScale);
    }
    for (auto _ : state) {
        for (const auto& s : spots)
            s->draw(&g);
        benchmark::DoNotOptimize(dest.mBits);
    }
}
BENCHMARK(BM_ImageSpot_Scaled);

// pixman drawing the same rectangles through an inverse scale with a bilinear filter.
void BM_Pixman_SpotScaled(benchmark::State& state)
{
    std::vector<uint32_t> dst = BackgroundPixels(), src = SpritePixels(true);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, dst.data(), W * 4);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, SW, SH, src.data(), SW * 4);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(1.0 / kScale), pixman_double_to_fixed(1.0 / kScale));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    const int dw = int(SW * kScale + 0.5f), dh = int(SH * kScale + 0.5f);
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, ScaledX(kX[i]), ScaledY(kY[i]), dw, dh);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(d);
    pixman_image_unref(s);
}
BENCHMARK(BM_Pixman_SpotScaled);

} // namespace

int main(int argc, char** argv) {
  return bench_support::run_with_ratios(argc, argv, {
      {"image spot scaled", "BM_ImageSpot_Scaled", "BM_Pixman_SpotScaled"}});
}
