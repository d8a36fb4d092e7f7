// The scaled blits' row loops against the plain per-pixel loops (the scalar
// level): the same bytes at every level the CPU runs, over random pixels, odd
// sizes, up and down scaling, source sub-rects, clipping and colour tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "c/g/VectorLevel.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/ScaleRows.h"

namespace {

using corva::g::VectorLevel;
using Pax::Color;
using Pax::MemoryImage;
using Pax::Rect;

struct LevelGuard {
    ~LevelGuard() { Pax::ScaleRows::SetLevel(-1); }
};

// Alphas of 0, 255 and anything; colours anything.
uint32_t RandomPixel(std::mt19937& rng, bool opaque)
{
    static const uint32_t alphas[] = {0, 1, 128, 254, 255};
    const uint32_t alpha = opaque ? 255 : rng() % 2 ? alphas[rng() % 5] : rng() >> 24;
    return alpha << 24 | (rng() & 0xFFFFFFu);
}

std::vector<uint32_t> RandomPixels(std::mt19937& rng, int w, int h, bool opaque)
{
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (uint32_t& p : px)
        p = RandomPixel(rng, opaque);
    return px;
}

std::unique_ptr<MemoryImage> Image(const std::vector<uint32_t>& px, int w, int h)
{
    auto img = std::make_unique<MemoryImage>(nullptr);
    img->SetBits(px.data(), w, h, true);
    return img;
}

// One scaled blit: the destination's and source's sizes, the rects, and the blit's kind.
struct Case {
    int dw, dh, sw, sh;
    Rect dest, src, clip;
};

// Up, down, mixed, identity, one-pixel and huge ratios; rects cut by the clip
// and by the destination's edges; source sub-rects away from the origin.
const Case kCases[] = {
    {41, 37, 17, 13, Rect(3, 2, 35, 31), Rect(0, 0, 17, 13), Rect(0, 0, 41, 37)},
    {41, 37, 17, 13, Rect(-5, -3, 50, 44), Rect(2, 1, 13, 11), Rect(4, 3, 29, 27)},
    {23, 19, 67, 53, Rect(1, 2, 21, 15), Rect(0, 0, 67, 53), Rect(0, 0, 23, 19)},
    {23, 19, 67, 53, Rect(-7, 4, 29, 13), Rect(5, 3, 59, 47), Rect(2, 0, 15, 19)},
    {33, 29, 31, 9, Rect(0, 0, 13, 27), Rect(1, 0, 29, 9), Rect(0, 0, 33, 29)},
    {19, 21, 19, 21, Rect(0, 0, 19, 21), Rect(0, 0, 19, 21), Rect(1, 1, 17, 19)},
    {17, 15, 5, 3, Rect(2, 3, 1, 9), Rect(1, 1, 3, 1), Rect(0, 0, 17, 15)},
    {17, 15, 1, 1, Rect(0, 0, 17, 15), Rect(0, 0, 1, 1), Rect(0, 0, 17, 15)},
    {11, 9, 97, 89, Rect(0, 0, 3, 2), Rect(0, 0, 97, 89), Rect(0, 0, 11, 9)},
    {64, 48, 64, 48, Rect(5, 7, 57, 37), Rect(3, 2, 41, 43), Rect(0, 0, 64, 48)},
    {37, 31, 40, 40, Rect(-20, -20, 80, 75), Rect(0, 0, 40, 40), Rect(0, 0, 37, 31)},
};

struct Blit {
    int drawMode;
    bool fast;
    bool opaqueDest;
    bool table;
};

std::string Describe(size_t c, const Blit& b)
{
    return "case " + std::to_string(c) + " mode " + std::to_string(b.drawMode) + (b.fast ? " fast" : " smooth") +
           (b.opaqueDest ? " opaque" : " any-alpha") + (b.table ? " table" : " bits");
}

TEST(ScaleRows, ScaledBlitsMatchThePlainLoops)
{
    LevelGuard guard;
    std::vector<int> levels;
    for (int level = 1; level <= int(corva::g::cpu_vector_level()); ++level)
        levels.push_back(level);
    const Blit blits[] = {{0, false, true, false}, {0, false, false, false}, {3, false, false, false},
                          {0, true, true, false},  {0, true, false, false},  {0, false, false, true},
                          {0, true, true, true}};
    std::mt19937 rng(51);
    for (size_t c = 0; c < sizeof kCases / sizeof kCases[0]; ++c) {
        const Case& k = kCases[c];
        for (const Blit& b : blits) {
            std::vector<uint32_t> sourcePx;
            if (b.table) {
                // Few enough colours for a colour table.
                std::vector<uint32_t> colours = RandomPixels(rng, 40, 1, false);
                sourcePx.resize(size_t(k.sw) * size_t(k.sh));
                for (uint32_t& p : sourcePx)
                    p = colours[rng() % colours.size()];
            } else {
                sourcePx = RandomPixels(rng, k.sw, k.sh, false);
            }
            const std::vector<uint32_t> destPx = RandomPixels(rng, k.dw, k.dh, b.opaqueDest);
            auto draw = [&](int level) {
                Pax::ScaleRows::SetLevel(level);
                auto src = Image(sourcePx, k.sw, k.sh);
                if (b.table) {
                    EXPECT_TRUE(src->ConvertToPalette());
                    EXPECT_EQ(src->mBits, nullptr);
                }
                auto dst = Image(destPx, k.dw, k.dh);
                dst->BltScaled(src.get(), k.dest, k.src, k.clip, Color::White, b.drawMode, b.fast);
                return std::vector<uint32_t>(dst->mBits, dst->mBits + size_t(k.dw) * size_t(k.dh));
            };
            const std::vector<uint32_t> plain = draw(int(VectorLevel::scalar));
            EXPECT_NE(plain, destPx) << Describe(c, b);
            for (int level : levels) {
                const std::vector<uint32_t> rows = draw(level);
                for (size_t i = 0; i < plain.size(); ++i)
                    if (rows[i] != plain[i]) {
                        ADD_FAILURE() << Describe(c, b) << " level " << level << " pixel " << i % size_t(k.dw)
                                      << "," << i / size_t(k.dw) << ": " << std::hex << rows[i] << " vs "
                                      << plain[i];
                        break;
                    }
            }
        }
    }
}

// Sources with runs of alpha 0 (their colours still random): margins around a
// disc with an opaque middle, a single column at either edge, nothing at all,
// and rows and a band of columns left clear between opaque and partly clear
// rows. A blended pixel whose taps all have alpha 0 must stay as it was, and
// every other one be blended, at every level.
TEST(ScaleRows, ClearRunsMatchThePlainLoops)
{
    LevelGuard guard;
    std::vector<int> levels;
    for (int level = 1; level <= int(corva::g::cpu_vector_level()); ++level)
        levels.push_back(level);
    auto alphaAt = [](int shape, int x, int y, int w, int h, uint32_t random) -> uint32_t {
        switch (shape) {
        case 0: {
            const double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - h / 2.0, r = std::min(w, h) / 2.0;
            const double d2 = dx * dx + dy * dy;
            return d2 < 0.36 * r * r ? 255 : d2 < r * r ? random : 0;
        }
        case 1: return x == w - 1 ? random : 0;
        case 2: return x == 0 ? random : 0;
        case 3: return 0;
        default: return y % 3 == 1 || (x >= w / 3 && x < 2 * w / 3) ? 0 : y % 3 == 2 ? 255 : random;
        }
    };
    std::mt19937 rng(52);
    for (size_t c = 0; c < sizeof kCases / sizeof kCases[0]; ++c) {
        const Case& k = kCases[c];
        for (int shape = 0; shape < 5; ++shape)
            for (int drawMode : {0, 3})
                for (bool table : {false, true}) {
                    std::vector<uint32_t> sourcePx(size_t(k.sw) * size_t(k.sh));
                    const std::vector<uint32_t> colours = RandomPixels(rng, 40, 1, false);
                    for (int y = 0; y < k.sh; ++y)
                        for (int x = 0; x < k.sw; ++x) {
                            const uint32_t p = table ? colours[rng() % colours.size()] : RandomPixel(rng, false);
                            const uint32_t alpha = alphaAt(shape, x, y, k.sw, k.sh, (p >> 24) | 1);
                            sourcePx[size_t(y) * size_t(k.sw) + size_t(x)] = alpha << 24 | (p & 0xFFFFFFu);
                        }
                    const std::vector<uint32_t> destPx = RandomPixels(rng, k.dw, k.dh, false);
                    auto draw = [&](int level) {
                        Pax::ScaleRows::SetLevel(level);
                        auto src = Image(sourcePx, k.sw, k.sh);
                        if (table)
                            src->ConvertToPalette();
                        auto dst = Image(destPx, k.dw, k.dh);
                        dst->BltScaled(src.get(), k.dest, k.src, k.clip, Color::White, drawMode, false);
                        return std::vector<uint32_t>(dst->mBits, dst->mBits + size_t(k.dw) * size_t(k.dh));
                    };
                    const std::vector<uint32_t> plain = draw(int(VectorLevel::scalar));
                    const std::string what = "case " + std::to_string(c) + " shape " + std::to_string(shape) +
                                             " mode " + std::to_string(drawMode) + (table ? " table" : " bits");
                    for (int level : levels) {
                        const std::vector<uint32_t> rows = draw(level);
                        for (size_t i = 0; i < plain.size(); ++i)
                            if (rows[i] != plain[i]) {
                                ADD_FAILURE() << what << " level " << level << " pixel " << i % size_t(k.dw) << ","
                                              << i / size_t(k.dw) << ": " << std::hex << rows[i] << " vs " << plain[i];
                                break;
                            }
                    }
                }
    }
}

// A blit of an image onto itself reads the source as it was before the blit,
// at every level.
TEST(ScaleRows, BlitOntoItselfMatchesThePlainLoops)
{
    LevelGuard guard;
    std::mt19937 rng(7);
    const std::vector<uint32_t> px = RandomPixels(rng, 29, 23, false);
    for (bool fast : {false, true}) {
        auto draw = [&](int level) {
            Pax::ScaleRows::SetLevel(level);
            auto img = Image(px, 29, 23);
            img->BltScaled(img.get(), Rect(3, 2, 25, 20), Rect(0, 0, 20, 15), Rect(0, 0, 29, 23), Color::White, 0,
                           fast);
            return std::vector<uint32_t>(img->mBits, img->mBits + px.size());
        };
        EXPECT_EQ(draw(-1), draw(int(VectorLevel::scalar))) << (fast ? "fast" : "smooth");
    }
}

// The weights of one axis: each output's taps sum to 1 and stay within the
// source rect; an upscale takes at most two neighbouring samples.
TEST(ScaleRows, AxisWeightsStayInTheRectAndSumToOne)
{
    struct AxisCase {
        double start, length;
        int out, lo, hi;
    };
    const AxisCase cases[] = {{0, 17, 35, 0, 16}, {2.5, 13, 5, 2, 14}, {0, 97, 3, 0, 96}, {4, 1, 9, 4, 4}};
    for (const AxisCase& a : cases) {
        const Pax::ScaleRows::Axis ax = Pax::ScaleRows::MakeAxis(a.start, a.length, a.out, a.lo, a.hi);
        ASSERT_EQ(ax.start.size(), size_t(a.out) + 1);
        for (int k = 0; k < a.out; ++k) {
            double sum = 0;
            for (int t = ax.start[size_t(k)]; t < ax.start[size_t(k) + 1]; ++t) {
                EXPECT_GE(ax.index[size_t(t)], a.lo);
                EXPECT_LE(ax.index[size_t(t)], a.hi);
                sum += ax.weight[size_t(t)];
            }
            EXPECT_NEAR(sum, 1.0, 1e-9) << k;
            if (a.length < a.out) {
                EXPECT_LE(ax.start[size_t(k) + 1] - ax.start[size_t(k)], 2);
            }
        }
    }
}

} // namespace
