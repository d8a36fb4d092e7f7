// The vector span forms against the plain loops: every fill slot, every level
// this CPU runs, random inputs, spans 0 to 67 pixels wide at every alignment,
// destinations with odd pitches.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "RasterTestSupport.h"
#include "c/g/VectorLevel.h"
#include "framework/raster/TexelFetch.h"
#include "framework/raster/VectorSpans.h"

namespace {

using namespace rastertest;
using corva::g::VectorLevel;

// Levels above scalar that this CPU runs.
std::vector<int> VectorLevels()
{
    std::vector<int> out;
    for (int l = int(VectorLevel::sse2); l <= int(corva::g::cpu_vector_level()); ++l)
        out.push_back(l);
    return out;
}

// Restores the process's level when a test ends.
struct LevelGuard {
    ~LevelGuard() { vec::SetSpanLevel(-1); }
};

// Texels whose alpha is 0, 255, near the thresholds or anything.
uint32_t RandomTexel(std::mt19937& rng)
{
    static const uint32_t alphas[] = {0, 8, 9, 239, 240, 255};
    const uint32_t alpha = rng() % 2 ? alphas[rng() % 6] : rng() >> 24;
    return (alpha << 24) | (rng() & 0x00FFFFFFu);
}

// A vertex channel in 8.16: mostly 0..255, sometimes just below zero or wild.
int32_t RandomChannel(std::mt19937& rng)
{
    switch (rng() % 8) {
    case 0: return -int32_t(rng() % 0x20000);
    case 1: return int32_t(rng());
    default: return int32_t(rng() % (256 << 16));
    }
}

struct Scene {
    std::vector<uint32_t> texels;
    int textureWidth;
    FillColor colour;
    std::vector<uint32_t> dest; // bytes of the destination, as 32-bit words
    int width, height, pitch;   // pitch in bytes
    std::vector<FixedVertex> triangles;
};

// Right triangles whose rows widen by one pixel each, 0 to 67 wide, starting
// at the given column: every span width at every alignment. Then random ones.
Scene MakeScene(std::mt19937& rng, int slot, int column)
{
    Scene s;
    const int tw = 1 + int(rng() % 40), th = 1 + int(rng() % 40);
    s.texels.resize(size_t(tw) * th);
    for (uint32_t& t : s.texels)
        t = RandomTexel(rng);
    s.textureWidth = tw;
    s.colour = {int(rng() % 256), int(rng() % 256), int(rng() % 256), int(rng() % 256)};
    const int bytes = slot >= kGroup565 ? 2 : 4;
    s.width = 83;
    s.height = 72;
    s.pitch = (s.width + 2 * int(rng() % 2) + 1) * bytes; // an odd number of pixels, more than the width
    s.dest.resize(size_t(s.pitch) * s.height / 4 + 1);
    for (uint32_t& d : s.dest)
        d = rng() % 3 == 0 ? (rng() | 0xFF000000u) : rng();

    auto vertex = [&](double x, double y) {
        // Texel coordinates run past the texture on every side.
        const int32_t u = int32_t(rng() % uint32_t((tw + 4) << 16)) - (2 << 16);
        const int32_t v = int32_t(rng() % uint32_t((th + 4) << 16)) - (2 << 16);
        return FixedVertex{Fx(x), Fx(y), RandomChannel(rng), RandomChannel(rng), RandomChannel(rng),
                           RandomChannel(rng), u, v};
    };
    const double x0 = column + 0.25;
    s.triangles.push_back(vertex(x0, 0.5));
    s.triangles.push_back(vertex(x0, 69.5));
    s.triangles.push_back(vertex(x0 + 69.0, 69.5));
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k)
            s.triangles.push_back(vertex(std::uniform_real_distribution<double>(0, s.width - 1)(rng),
                                         std::uniform_real_distribution<double>(0, s.height - 1)(rng)));
    return s;
}

std::vector<uint32_t> Draw(const Scene& scene, int slot, int level)
{
    vec::SetSpanLevel(level);
    std::vector<uint32_t> dest = scene.dest;
    const TextureInfo texture = Info(scene.texels, scene.textureWidth);
    for (size_t i = 0; i + 3 <= scene.triangles.size(); i += 3)
        FillTable[slot](&scene.triangles[i], dest.data(), scene.pitch, &texture, &scene.colour);
    return dest;
}

TEST(VectorSpans, EveryFillSlotMatchesThePlainLoops)
{
    LevelGuard guard;
    InitFillTable();
    std::mt19937 rng(33);
    for (int level : VectorLevels())
        for (int slot = 0; slot < 128; ++slot)
            for (int column = 0; column < 8; ++column) {
                const Scene scene = MakeScene(rng, slot, column);
                const std::vector<uint32_t> plain = Draw(scene, slot, int(VectorLevel::scalar));
                const std::vector<uint32_t> vector = Draw(scene, slot, level);
                ASSERT_EQ(plain, vector) << "slot " << slot << " column " << column << " level " << level;
            }
}

// The fetch on its own, against the plain point and filtered fetches, over
// textures down to a single texel or none, with coordinates anywhere.
TEST(VectorSpans, FetchMatchesThePlainFetch)
{
    LevelGuard guard;
    std::mt19937 rng(7);
    for (int level : VectorLevels())
        for (int round = 0; round < 400; ++round) {
            const int tw = int(rng() % 9), th = tw ? 1 + int(rng() % 9) : 0;
            std::vector<uint32_t> texels(size_t(tw) * th + 1); // one more: a valid pointer when empty
            for (uint32_t& t : texels)
                t = RandomTexel(rng);
            const TextureInfo texture{texels.data(), tw, tw * th};
            const bool filter = rng() % 2;
            const int count = int(rng() % 68);
            uint32_t u = rng() % 4 ? uint32_t(int32_t(rng() % uint32_t((tw + 4) << 16)) - (2 << 16)) : rng();
            uint32_t v = rng() % 4 ? uint32_t(int32_t(rng() % uint32_t((th + 4) << 16)) - (2 << 16)) : rng();
            const int32_t du = int32_t(rng() % 0x30000) - 0x18000, dv = int32_t(rng() % 0x30000) - 0x18000;
            std::vector<uint32_t> out(size_t(count) + 1, 0xDEADBEEFu);
            uint32_t vu = u, vv = v;
            const int done = vec::FetchSpan(filter, out.data(), vu, vv, du, dv, count, texture, VectorLevel(level));
            ASSERT_LE(done, count);
            ASSERT_EQ(vu, u + uint32_t(du) * uint32_t(done));
            ASSERT_EQ(vv, v + uint32_t(dv) * uint32_t(done));
            for (int i = 0; i < done; ++i) {
                const uint32_t pu = u + uint32_t(du) * uint32_t(i), pv = v + uint32_t(dv) * uint32_t(i);
                const uint32_t expected = filter ? FilteredFetch(pu, pv, texture) : PointFetch(pu, pv, texture);
                ASSERT_EQ(out[size_t(i)], expected) << "pixel " << i << " of " << count << " filter " << filter;
            }
            ASSERT_EQ(out[size_t(done)], 0xDEADBEEFu); // nothing written past what it reports
        }
}

// Steps whose texels lie in a few neighbouring texels are read in one load of
// a window; the window must never reach past the last texel, and a step that
// does not fit must fall back to reads under their own tests. Spans start
// everywhere over and just around a texture, with steps forwards, backwards,
// along a row and across rows; the texel vector has exactly the texture's
// size, so the sanitizer sees any read past it.
TEST(VectorSpans, FetchWindowsAtTheTextureEdges)
{
    LevelGuard guard;
    std::mt19937 rng(11);
    const int tw = 16, th = 5;
    std::vector<uint32_t> texels(size_t(tw) * th);
    for (uint32_t& t : texels)
        t = RandomTexel(rng);
    const TextureInfo texture{texels.data(), tw, tw * th};
    struct Step {
        double du, dv;
    };
    const Step steps[] = {{0, 0},      {0.25, 0},     {2.0 / 3, 0}, {0.875, 0},  {1, 0},      {1.25, 0},
                          {-2.0 / 3, 0}, {-1, 0},     {0.5, 0.01},  {0.5, -0.01}, {0, 0.5},    {0.125, 1}};
    const int count = 16;
    for (int level : VectorLevels())
        for (const Step& step : steps)
            for (double v0 = -1.0; v0 <= th + 0.5; v0 += 0.5)
                for (double u0 = -2.0; u0 <= tw + 2.0; u0 += 0.25)
                    for (bool filter : {false, true}) {
                        const uint32_t u = uint32_t(Fx(u0)), v = uint32_t(Fx(v0));
                        const int32_t du = Fx(step.du), dv = Fx(step.dv);
                        uint32_t out[count];
                        uint32_t vu = u, vv = v;
                        const int done = vec::FetchSpan(filter, out, vu, vv, du, dv, count, texture,
                                                        VectorLevel(level));
                        ASSERT_EQ(done, count);
                        for (int i = 0; i < count; ++i) {
                            const uint32_t pu = u + uint32_t(du) * uint32_t(i), pv = v + uint32_t(dv) * uint32_t(i);
                            const uint32_t expected =
                                filter ? FilteredFetch(pu, pv, texture) : PointFetch(pu, pv, texture);
                            ASSERT_EQ(out[i], expected) << "level " << level << " u " << u0 << " v " << v0
                                                        << " du " << step.du << " dv " << step.dv << " pixel " << i
                                                        << " filter " << filter;
                        }
                    }
}

// The textured spans over a texture larger than a step, drawn as a quad
// scaled by 1.5 as the game draws its pictures, in every textured mode of
// every format at every level: the window loads carry most of the span here.
TEST(VectorSpans, ScaledQuadsMatchThePlainLoops)
{
    LevelGuard guard;
    InitFillTable();
    std::mt19937 rng(5);
    const int tw = 40, th = 30, w = 61, h = 46;
    std::vector<uint32_t> texels(size_t(tw) * th);
    for (uint32_t& t : texels)
        t = RandomTexel(rng);
    const TextureInfo texture = Info(texels, tw);
    const FillColor colour = {255, 255, 255, 255};
    // Pixels of any alpha, and an opaque back buffer.
    std::vector<uint32_t> anyAlpha(size_t(w) * h), opaque(size_t(w) * h);
    for (size_t i = 0; i < anyAlpha.size(); ++i) {
        anyAlpha[i] = rng() % 3 == 0 ? (rng() | 0xFF000000u) : rng();
        opaque[i] = rng() | 0xFF000000u;
    }
    const FixedVertex corners[4] = {{0, 0, 0, 0, 0, 0, 0, 0},
                                    {Fx(w), 0, 0, 0, 0, 0, Fx(tw), 0},
                                    {0, Fx(h), 0, 0, 0, 0, 0, Fx(th)},
                                    {Fx(w), Fx(h), 0, 0, 0, 0, Fx(tw), Fx(th)}};
    const FixedVertex first[3] = {corners[0], corners[1], corners[2]};
    const FixedVertex second[3] = {corners[1], corners[3], corners[2]};
    for (int group : {kGroupArgb, kGroupRgb, kGroup565, kGroup555})
        for (int mode = kModeTexture; mode < 2 * kModeTexture; ++mode) {
            const int slot = group + mode;
            const int pitch = w * (group >= kGroup565 ? 2 : 4);
            for (const std::vector<uint32_t>* startDest : {&anyAlpha, &opaque}) {
                const std::vector<uint32_t>& start = *startDest;
                auto draw = [&](int level) {
                    vec::SetSpanLevel(level);
                    std::vector<uint32_t> dest = start;
                    FillTable[slot](first, dest.data(), pitch, &texture, &colour);
                    FillTable[slot](second, dest.data(), pitch, &texture, &colour);
                    return dest;
                };
                const std::vector<uint32_t> plain = draw(int(VectorLevel::scalar));
                for (int level : VectorLevels())
                    ASSERT_EQ(draw(level), plain) << "slot " << slot << " level " << level << " opaque "
                                                  << (startDest == &opaque);
            }
        }
}

TEST(VectorSpans, ScalarLevelLeavesEverythingToThePlainLoops)
{
    uint32_t pixels[16] = {};
    uint32_t values[4] = {0xFF0000u << 4, 0, 0, 0};
    const int32_t grads[4] = {};
    EXPECT_EQ(vec::VertexColorSpan(kGroupArgb, pixels, values, grads, 16, VectorLevel::scalar), 0);
    EXPECT_EQ(pixels[0], 0u);
}

} // namespace
