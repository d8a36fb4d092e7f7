// The blend row loops against the blend rules written with plain divisions,
// and the blits and fills that use them against the plain loops.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <random>
#include <vector>

#include "framework/graphics/AppHost.h"
#include "framework/graphics/BlendRows.h"
#include "framework/graphics/MemoryImage.h"

namespace blend_rows_test_cases {

namespace {

using Pax::Color;
using Pax::MemoryImage;
using Pax::Rect;
using Pax::BlendRows::VectorLevel;

// --- The rules as stated, with divisions -------------------------------------

uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
// Shift 24 gives alpha, 16 red, 8 green and 0 blue, matching Pack.
uint32_t Ch(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// Blends a colour over a destination that has its own alpha and is not premultiplied. Alpha 128
// over alpha 128 gives n = 128 + 127 * 128 / 255 = 191 and w = 128 * 255 / 191 = 170, so the
// channels mix 86 parts of the old colour with 170 of the new, out of 256.
uint32_t RuleOver(uint32_t d, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    // Besides leaving the pixel alone, this keeps the division below from meeting n = 0, which
    // happens when both alphas are 0.
    if (a == 0)
        return d;
    const uint32_t da = d >> 24;
    const uint32_t n = da + (255 - da) * a / 255;
    const uint32_t w = a * 255 / n;
    // w is at most 255, so the destination keeps at least 1 part in 256: opaque white over opaque
    // black gives 255 * 255 >> 8 = 254, not 255. The fast loops have to reproduce this, not treat
    // alpha 255 as a copy.
    return Pack(n, (Ch(d, 16) * (256 - w) + r * w) >> 8, (Ch(d, 8) * (256 - w) + g * w) >> 8,
                (Ch(d, 0) * (256 - w) + b * w) >> 8);
}

// The rule for a destination taken as opaque: its alpha is ignored and a blended pixel gets 255. A
// fully transparent source leaves the pixel as it is, alpha included.
uint32_t RuleOpaque(uint32_t d, uint32_t s)
{
    const uint32_t a = s >> 24;
    if (a == 0)
        return d;
    // The copy is exact, where the formula below would turn a white source channel into 254.
    if (a == 255)
        return s;
    // The two products are shifted separately, so each loses its own fraction: white over white at
    // alpha 128 gives 127 + 127 = 254. Adding first and shifting once would give 255.
    auto c = [&](int sh) { return ((Ch(d, sh) * (256 - a)) >> 8) + ((Ch(s, sh) * a) >> 8); };
    return Pack(255, c(16), c(8), c(0));
}

// Scales the source by its alpha, then by the tint, if asked to, and adds it to the destination.
// Dividing by 256 means that a full alpha or tint still dims slightly: 255 * 255 / 256 = 254. Each
// step drops its fraction, so the order and the separate divisions are part of the rule.
uint32_t RuleAdd(uint32_t d, uint32_t s, const Pax::BlendRows::AddTint& t)
{
    auto c = [&](int sh, uint32_t m) {
        uint32_t v = Ch(s, sh);
        if (t.useAlpha)
            v = v * (s >> 24) / 256;
        if (t.tinted)
            v = v * m / 256;
        // The sum stops at 255 so that it cannot carry into the next channel.
        const uint32_t sum = Ch(d, sh) + v;
        return sum > 255 ? 255u : sum;
    };
    // The destination's alpha passes through unchanged.
    return (d & 0xFF000000u) | c(16, t.red) << 16 | c(8, t.green) << 8 | c(0, t.blue);
}

// --- Levels ------------------------------------------------------------------

// The distinct row loops this CPU runs: the scalar forms, SSE2 and AVX2.
std::vector<VectorLevel> Levels()
{
    std::vector<VectorLevel> out = {VectorLevel::scalar};
    // Relies on the enumerators rising from scalar to avx2, so that one comparison shows whether
    // the CPU can run a level.
    for (VectorLevel l : {VectorLevel::sse2, VectorLevel::avx2})
        if (l <= corva::g::cpu_vector_level())
            out.push_back(l);
    return out;
}

// Cuts [0, total) into pieces of 1 to 40 pixels, so that every loop sees
// whole vector steps, tails and misaligned starts.
template <typename F> void InPieces(std::mt19937& rng, int total, F&& f)
{
    for (int at = 0; at < total;) {
        // The last piece is cut to what is left, so f covers the range once, in order, without
        // overlap and with n at least 1.
        const int n = std::min(total - at, int(rng() % 40) + 1);
        f(at, n);
        at += n;
    }
}

TEST(BlendRows, DivisionBy255ByMultiplyAndShift)
{
    // The largest product of two bytes, 255 * 255 = 65025, lies inside the tested range.
    for (uint32_t x = 0; x < 65536; ++x)
        ASSERT_EQ(Pax::BlendRows::Div255(x), x / 255) << x;
}

TEST(BlendRows, OverWeightsForEveryAlphaPair)
{
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t da = 0; da < 256; ++da) {
            const uint32_t n = da + (255 - da) * a / 255;
            // n is 0 only when both alphas are 0; the weight expected then is 0.
            const uint32_t w = n ? a * 255 / n : 0;
            uint32_t gn = 0, gw = 0;
            Pax::BlendRows::OverWeights(a, da, &gn, &gw);
            ASSERT_EQ(gn, n) << a << " " << da;
            ASSERT_EQ(gw, w) << a << " " << da;
        }
}

// Every (source alpha, destination alpha) pair once, random colours.
struct AlphaPairs {
    std::vector<uint32_t> src, dst;
    explicit AlphaPairs(std::mt19937& rng) : src(65536), dst(65536)
    {
        for (uint32_t i = 0; i < 65536; ++i) {
            // The low byte of i is the source alpha and the high byte the destination alpha: i =
            // 0x1234 pairs source 0x34 with destination 0x12.
            src[i] = (i & 0xFF) << 24 | (rng() & 0xFFFFFF);
            dst[i] = (i >> 8) << 24 | (rng() & 0xFFFFFF);
        }
        // Extreme channels too.
        for (uint32_t i = 0; i < 65536; i += 7)
            src[i] |= 0xFFFFFF;
        // Black channels here meet the white sources of the loop above at multiples of 77. The
        // steps 7 and 11 share no factor with 256, so the extreme colours move through the alphas
        // instead of staying with a few.
        for (uint32_t i = 0; i < 65536; i += 11)
            dst[i] &= 0xFF000000u;
    }
};

TEST(BlendRows, OverForEveryAlphaPairAtEveryLevel)
{
    for (VectorLevel level : Levels()) {
        // Seeding again for each level gives all of them the same pixels and the same cuts.
        std::mt19937 rng(7);
        AlphaPairs p(rng);
        std::vector<uint32_t> out = p.dst;
        // The pitches may be 0 because each call covers a single row.
        InPieces(rng, 65536, [&](int at, int n) { Pax::BlendRows::Over(&out[size_t(at)], 0, &p.src[size_t(at)], 0, n, 1, level); });
        for (size_t i = 0; i < out.size(); ++i) {
            const uint32_t s = p.src[i];
            ASSERT_EQ(out[i], RuleOver(p.dst[i], Ch(s, 16), Ch(s, 8), Ch(s, 0), s >> 24))
                << "level " << int(level) << " pixel " << i;
        }
    }
}

TEST(BlendRows, FillOverForEveryAlphaPairAtEveryLevel)
{
    for (VectorLevel level : Levels()) {
        std::mt19937 rng(8);
        AlphaPairs p(rng);
        std::vector<uint32_t> out = p.dst;
        // One colour per destination row of 256 pixels (every destination alpha).
        for (uint32_t ca = 0; ca < 256; ++ca) {
            const uint32_t color = ca << 24 | (rng() & 0xFFFFFF);
            std::vector<uint32_t> row(256);
            for (uint32_t da = 0; da < 256; ++da)
                row[da] = da << 24 | (rng() & 0xFFFFFF);
            std::vector<uint32_t> got = row;
            // The fill works on a copy, since the rule below needs the row as it was before.
            InPieces(rng, 256, [&](int at, int n) { Pax::BlendRows::FillOver(&got[size_t(at)], 0, n, 1, color, level); });
            for (size_t i = 0; i < 256; ++i)
                ASSERT_EQ(got[i], RuleOver(row[i], Ch(color, 16), Ch(color, 8), Ch(color, 0), ca))
                    << "level " << int(level) << " alpha " << ca << " pixel " << i;
        }
    }
}

// The first 4096 source pixels alternate between 64 transparent and 64 opaque ones, long enough to
// hold whole pieces of up to 40 pixels. The remaining pixels still contain each source alpha 240
// times.
TEST(BlendRows, OpaqueRuleForEveryAlphaAtEveryLevel)
{
    for (VectorLevel level : Levels()) {
        std::mt19937 rng(9);
        AlphaPairs p(rng);
        // Runs of fully transparent and fully opaque pixels reach the loops' skip and copy steps.
        for (size_t i = 0; i < 4096; ++i)
            p.src[i] = (i / 64 % 2 ? 0xFF000000u : 0u) | (rng() & 0xFFFFFF);
        std::vector<uint32_t> out = p.dst;
        InPieces(rng, 65536,
                 [&](int at, int n) { Pax::BlendRows::OverOpaque(&out[size_t(at)], 0, &p.src[size_t(at)], 0, n, 1, level); });
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], RuleOpaque(p.dst[i], p.src[i])) << "level " << int(level) << " pixel " << i;
    }
}

TEST(BlendRows, AdditiveRuleAtEveryLevel)
{
    // The fields are useAlpha, tinted, red, green and blue. The first two tints have zero factors
    // with tinted off, so a loop that multiplied by them anyway would add nothing and fail.
    const Pax::BlendRows::AddTint tints[] = {
        {false, false, 0, 0, 0}, {true, false, 0, 0, 0}, {false, true, 255, 128, 0}, {true, true, 1, 200, 77}};
    for (VectorLevel level : Levels())
        for (const auto& tint : tints) {
            std::mt19937 rng(10);
            // The destination colours are replaced below by the grey i >> 8, so each grey meets
            // each source alpha once: i = 0x8040 is grey 0x80 with source alpha 0x40. Destination
            // alphas are random, to show that they are kept.
            AlphaPairs p(rng);
            // Destination channels from 0 to 255 against every source alpha.
            for (uint32_t i = 0; i < 65536; ++i)
                p.dst[i] = (rng() & 0xFF000000u) | (i >> 8) * 0x010101u;
            std::vector<uint32_t> out = p.dst;
            InPieces(rng, 65536,
                     [&](int at, int n) { Pax::BlendRows::Add(&out[size_t(at)], 0, &p.src[size_t(at)], 0, n, 1, tint, level); });
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], RuleAdd(p.dst[i], p.src[i], tint))
                    << "level " << int(level) << " alpha " << tint.useAlpha << " tinted " << tint.tinted << " pixel "
                    << i;
        }
}

TEST(BlendRows, TintedOverForEveryAlphaPairAtEveryLevel)
{
    for (VectorLevel level : Levels()) {
        std::mt19937 rng(11);
        // Every (source alpha, tint alpha) pair, over random destinations.
        for (uint32_t ta = 0; ta < 256; ++ta) {
            // XOR with a constant makes the blue factor take each value from 0 to 255 once as ta
            // runs, with no need to rely on chance.
            const uint32_t tr = rng() & 0xFF, tg = rng() & 0xFF, tb = ta ^ 0x5A;
            std::vector<uint32_t> src(256), dst(256);
            for (uint32_t a = 0; a < 256; ++a) {
                src[a] = a << 24 | (rng() & 0xFFFFFF);
                dst[a] = rng();
            }
            // Every third tint alpha gets one pixel with full channels, the largest input to the
            // tint products.
            if (ta % 3 == 0)
                src[ta] |= 0xFFFFFF;
            std::vector<uint32_t> got = dst;
            InPieces(rng, 256, [&](int at, int n) {
                Pax::BlendRows::OverTinted(&got[size_t(at)], 0, &src[size_t(at)], 0, n, 1, Pack(ta, tr, tg, tb), level);
            });
            for (uint32_t a = 0; a < 256; ++a) {
                const uint32_t s = src[a];
                // Channels are scaled with a shift by 8 but the alphas with a division by 255. Two
                // full alphas therefore stay 255, while a full channel under a full tint becomes
                // 254.
                ASSERT_EQ(got[a], RuleOver(dst[a], Ch(s, 16) * tr >> 8, Ch(s, 8) * tg >> 8, Ch(s, 0) * tb >> 8,
                                           a * ta / 255))
                    << "level " << int(level) << " tint alpha " << ta << " alpha " << a;
            }
        }
    }
}

// Runs the five rules on small blocks whose rows lie further apart than their width, and compares
// whole buffers. A write into the gap between rows or past the block fails the test just like a
// wrong colour.
TEST(BlendRows, BlocksWithOddPitchesTouchOnlyTheirPixels)
{
    const Pax::BlendRows::AddTint tint = {true, true, 30, 250, 128};
    for (VectorLevel level : Levels()) {
        std::mt19937 rng(14);
        const AlphaPairs pairs(rng);
        for (int k = 0; k < 200; ++k) {
            const int width = int(rng() % 30) + 1, height = int(rng() % 5) + 1;
            // The largest block needs 5 rows of 36 pixels, 180 in all, so a window of 256 is
            // enough for either pitch.
            const size_t dstPitch = size_t(width) + rng() % 7, srcPitch = size_t(width) + rng() % 5;
            // A window starts at 64999 at the latest and ends at 65255, inside the 65536 pairs.
            const size_t at = rng() % 65000;
            struct {
                std::vector<uint32_t> src, dst;
            } p = {{pairs.src.begin() + long(at), pairs.src.begin() + long(at) + 256},
                   {pairs.dst.begin() + long(at), pairs.dst.begin() + long(at) + 256}};
            // k runs from 0 to 199, so the fill and tint alphas cover 56 to 255.
            const uint32_t color = uint32_t(k + 56) << 24 | (rng() & 0xFFFFFF);
            std::vector<uint32_t> got[5], want[5];
            for (int rule = 0; rule < 5; ++rule) {
                got[rule] = want[rule] = std::vector<uint32_t>(p.dst.begin(), p.dst.begin() + 256);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        uint32_t& d = want[rule][size_t(y) * dstPitch + size_t(x)];
                        const uint32_t s = p.src[size_t(y) * srcPitch + size_t(x)];
                        // The numbers 0 to 4 stand for Over, FillOver, OverOpaque, Add and
                        // OverTinted; they must keep the order of the got entries filled below.
                        d = rule == 0   ? RuleOver(d, Ch(s, 16), Ch(s, 8), Ch(s, 0), s >> 24)
                            : rule == 1 ? RuleOver(d, Ch(color, 16), Ch(color, 8), Ch(color, 0), color >> 24)
                            : rule == 2 ? RuleOpaque(d, s)
                            : rule == 3 ? RuleAdd(d, s, tint)
                                        : RuleOver(d, Ch(s, 16) * Ch(color, 16) >> 8, Ch(s, 8) * Ch(color, 8) >> 8,
                                                   Ch(s, 0) * Ch(color, 0) >> 8, (s >> 24) * (color >> 24) / 255);
                    }
            }
            Pax::BlendRows::Over(got[0].data(), dstPitch, p.src.data(), srcPitch, width, height, level);
            Pax::BlendRows::FillOver(got[1].data(), dstPitch, width, height, color, level);
            Pax::BlendRows::OverOpaque(got[2].data(), dstPitch, p.src.data(), srcPitch, width, height, level);
            Pax::BlendRows::Add(got[3].data(), dstPitch, p.src.data(), srcPitch, width, height, tint, level);
            Pax::BlendRows::OverTinted(got[4].data(), dstPitch, p.src.data(), srcPitch, width, height, color, level);
            for (int rule = 0; rule < 5; ++rule)
                ASSERT_EQ(got[rule], want[rule]) << "level " << int(level) << " rule " << rule << " block " << k;
        }
    }
}

// --- Blits and fills: the fast paths against the plain loops ------------------

// Restores the process's level when a test ends.
struct LevelGuard {
    // Being a destructor, this also runs when a failed ASSERT leaves the test early, so a forced
    // level cannot leak into the next test.
    ~LevelGuard() { Pax::BlendRows::SetLevel(-1); }
};

// A random image: alphas from runs of 0 and 255, runs of partial values and
// single random values, so that every step of the loops is reached.
std::vector<uint32_t> RandomPixels(std::mt19937& rng, int w, int h, bool opaque, int colours)
{
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    // There is at least one entry even when no palette is wanted, so the modulo further down never
    // divides by 0.
    std::vector<uint32_t> palette(size_t(colours > 0 ? colours : 1));
    for (auto& c : palette)
        c = rng();
    uint32_t alpha = 0;
    for (size_t i = 0; i < px.size(); ++i) {
        if (rng() % 9 == 0) {
            const uint32_t kind = rng() % 4;
            // 256 is no real alpha but a mark for "draw a new one for each pixel". The other kinds
            // hold one value until the next change, which comes after about nine pixels on
            // average.
            alpha = kind == 0 ? 0 : kind == 1 ? 255 : kind == 2 ? rng() % 256 : 256;
        }
        uint32_t a = opaque ? 255 : alpha == 256 ? rng() % 256 : alpha;
        // The mask leaves 0, 64, 128 and 192, and 255 is kept as it is. With 12 colours that makes
        // at most 5 * 12 = 60 distinct pixels.
        if (colours > 0 && a != 255)
            a &= 0xC0;  // few enough distinct pixels for a colour table
        const uint32_t rgb = colours > 0 ? palette[rng() % palette.size()] & 0xFFFFFF : rng() & 0xFFFFFF;
        px[i] = a << 24 | rgb;
    }
    return px;
}

std::unique_ptr<MemoryImage> Image(const std::vector<uint32_t>& px, int w, int h)
{
    auto img = std::make_unique<MemoryImage>(nullptr);
    img->SetBits(px.data(), w, h, true);
    return img;
}

// Holds one blit as plain values, so that Draw can build the same images again for each level.
struct Scene {
    int dw, dh, sw, sh;
    std::vector<uint32_t> dst, src;
    int dstFlags;  // 0 scanned, 1 forced opaque, 2 forced alpha
    bool palette;
    Rect srcRect;
    int x, y;
    Color color;
    int mode;
    bool flipped;
};

Scene RandomScene(std::mt19937& rng)
{
    Scene s;
    s.dw = int(rng() % 40) + 1;
    s.dh = int(rng() % 9) + 1;
    s.sw = int(rng() % 44) + 1;
    s.sh = int(rng() % 9) + 1;
    s.dstFlags = int(rng() % 3);
    s.dst = RandomPixels(rng, s.dw, s.dh, rng() % 2 == 0, 0);
    s.palette = rng() % 4 == 0;
    s.src = RandomPixels(rng, s.sw, s.sh, rng() % 6 == 0, s.palette ? 12 : 0);
    const int rx = int(rng() % unsigned(s.sw)), ry = int(rng() % unsigned(s.sh));
    // The rectangle starts inside the source and ends at its edge at the latest: with sw = 10 and
    // rx = 9 the width can only be 1.
    s.srcRect = Rect(rx, ry, int(rng() % unsigned(s.sw - rx)) + 1, int(rng() % unsigned(s.sh - ry)) + 1);
    if (rng() % 16 == 0)
        s.srcRect.mWidth += 1;  // reaches outside the source: nothing is drawn
    // Runs from wholly off the left edge to the last column: a 10 wide piece on a 40 wide image
    // gets x from -10 to 39. It uses the final width, so it has to come after the widening above.
    s.x = int(rng() % unsigned(s.dw + s.srcRect.mWidth)) - s.srcRect.mWidth;
    s.y = int(rng() % unsigned(s.dh + s.srcRect.mHeight)) - s.srcRect.mHeight;
    // White comes up half the time, a grey with any alpha a quarter, and any colour the last
    // quarter, so untinted and tinted drawing are both reached often.
    switch (rng() % 4) {
    case 0:
    case 1: s.color = Color::White; break;
    case 2: {
        const int g = int(rng() % 256);
        s.color = Color(g, g, g, int(rng() % 256));
        break;
    }
    default: s.color = Color(int(rng() % 256), int(rng() % 256), int(rng() % 256), int(rng() % 256));
    }
    const unsigned m = rng() % 9;
    // Of nine draws, five give mode 0, three mode 1 and one mode 2.
    s.mode = m < 5 ? 0 : m < 8 ? 1 : 2;
    s.flipped = rng() % 4 == 0;
    return s;
}

// The destination after the scene's blit at the given level, and its change count.
std::pair<std::vector<uint32_t>, int32_t> Draw(const Scene& s, int level)
{
    // The level is set for the whole process and stays set after the return; the tests hold a
    // LevelGuard for that reason.
    Pax::BlendRows::SetLevel(level);
    auto dst = Image(s.dst, s.dw, s.dh);
    if (s.dstFlags == 1)
        dst->SetAlphaFlags(false, false);
    else if (s.dstFlags == 2)
        dst->SetAlphaFlags(true, true);
    auto src = Image(s.src, s.sw, s.sh);
    if (s.palette) {
        // A scene meant to use a colour table would otherwise quietly test the plain pixel path.
        EXPECT_TRUE(src->ConvertToPalette());
    }
    // Setting up the image may already have raised the count, so just the blit's own share is
    // returned.
    const int32_t before = dst->mChangeCount;
    if (s.flipped)
        dst->BltFlipped(src.get(), s.x, s.y, s.srcRect, s.color, s.mode);
    else
        dst->Blt(src.get(), s.x, s.y, s.srcRect, s.color, s.mode);
    // The pixels are copied out because dst is destroyed on return.
    return {std::vector<uint32_t>(dst->mBits, dst->mBits + s.dst.size()), dst->mChangeCount - before};
}

TEST(FastBlit, MatchesThePlainLoopsOnRandomScenes)
{
    LevelGuard guard;
    std::mt19937 rng(12);
    for (int i = 0; i < 3000; ++i) {
        const Scene s = RandomScene(rng);
        // The scalar run is the reference that each vector level must match exactly, with no
        // tolerance.
        const auto plain = Draw(s, int(VectorLevel::scalar));
        for (VectorLevel level : Levels()) {
            if (level == VectorLevel::scalar)
                continue;
            const auto fast = Draw(s, int(level));
            // Equal counts show that both paths agree on whether the image was changed, even where
            // the pixels come out the same.
            ASSERT_EQ(fast.second, plain.second) << "scene " << i << " level " << int(level);
            for (size_t k = 0; k < plain.first.size(); ++k)
                ASSERT_EQ(fast.first[k], plain.first[k])
                    << "scene " << i << " level " << int(level) << " pixel " << k << " mode " << s.mode << " flipped "
                    << s.flipped << " palette " << s.palette << " flags " << s.dstFlags;
        }
    }
}

TEST(FastBlit, FillRectMatchesThePlainLoops)
{
    LevelGuard guard;
    std::mt19937 rng(13);
    for (int i = 0; i < 2000; ++i) {
        const int w = int(rng() % 40) + 1, h = int(rng() % 6) + 1;
        const std::vector<uint32_t> px = RandomPixels(rng, w, h, rng() % 3 == 0, 0);
        // x runs from -5 to 44 and y from -2 to 7, and either size can be 0, so fills that are
        // clipped, empty or wholly outside occur too.
        const Rect r(int(rng() % 50) - 5, int(rng() % 10) - 2, int(rng() % 50), int(rng() % 8));
        const Color c(int(rng() % 256), int(rng() % 256), int(rng() % 256),
                      rng() % 8 == 0 ? 255 : rng() % 8 == 0 ? 0 : int(rng() % 256));
        std::vector<uint32_t> results[2];
        for (int k = 0; k < 2; ++k) {
            // Run 0 is the scalar reference and run 1 the highest level this CPU has; the levels
            // between are not tried here.
            Pax::BlendRows::SetLevel(k == 0 ? int(VectorLevel::scalar) : int(corva::g::cpu_vector_level()));
            auto img = Image(px, w, h);
            img->FillRect(r, c, 0);
            results[k].assign(img->mBits, img->mBits + px.size());
        }
        ASSERT_EQ(results[1], results[0]) << "case " << i;
    }
}

TEST(FastBlit, ImageDrawnOntoItselfMatchesThePlainLoops)
{
    // Overlapping source and destination pixels: the plain loops read each
    // source pixel after writing the ones before it.
    LevelGuard guard;
    std::mt19937 rng(15);
    const std::vector<uint32_t> px = RandomPixels(rng, 37, 9, false, 0);
    for (int mode : {0, 1})
        for (int dx : {-3, 1, 2, 9, 0}) {
            std::vector<uint32_t> results[2];
            for (int k = 0; k < 2; ++k) {
                Pax::BlendRows::SetLevel(k == 0 ? int(VectorLevel::scalar) : int(corva::g::cpu_vector_level()));
                auto img = Image(px, 37, 9);
                // The source is 30 x 8 in a 37 x 9 image, so a shift of -3 is clipped on the left
                // and one of 9 on the right.
                img->Blt(img.get(), dx, dx ? 0 : 1, Rect(0, 0, 30, 8), Color::White, mode);
                results[k].assign(img->mBits, img->mBits + px.size());
            }
            EXPECT_EQ(results[1], results[0]) << "mode " << mode << " shift " << dx;
        }
}

// A host whose saturation table is not min(x, 255): the additive blit keeps
// to the plain loops, which read the table.
class OddTableHost : public Pax::AppHost {
public:
    OddTableHost()
    {
        // Two bytes add up to at most 510, so 512 entries cover each possible sum. Entries below
        // 200 are the sum itself, the rest give 200.
        for (int i = 0; i < 512; ++i)
            mTable[i] = uint8_t(i < 200 ? i : 200);
    }
    void AddMemoryImage(MemoryImage*) override {}
    void RemoveMemoryImage(MemoryImage*) override {}
    void FreeImageDeviceData(MemoryImage*) override {}
    int GetUpdateDelta() const override { return 10; }
    int GetDirtyDrawCount() const override { return 0; }
    void ResetDirtyDrawCount() override {}
    bool GetPurgeImageBits() const override { return false; }
    const uint8_t* GetSaturationTable() const override { return mTable; }
    corva::resources::ResourceManager* GetTypedResourceManager() override { return nullptr; }
    Pax::DSoundManager* GetSoundManager() override { return nullptr; }
    std::shared_ptr<MemoryImage> GetImage(const std::string&, bool) override { return nullptr; }
    void ShowErrorPopup(const std::string&) override {}
    int GetWidth() const override { return 800; }
    int GetHeight() const override { return 600; }

private:
    uint8_t mTable[512];
};

TEST(FastBlit, AdditiveBlitReadsAnUnusualSaturationTable)
{
    LevelGuard guard;
    OddTableHost host;
    Pax::AppHost* previous = Pax::GetAppHost();
    // The host lives on this stack frame, so the previous one must be put back before the test
    // returns. The checks in the loop are EXPECTs, which do not return early.
    Pax::SetAppHost(&host);
    for (VectorLevel level : Levels()) {
        Pax::BlendRows::SetLevel(int(level));
        // Nine pixels are one more than an eight pixel vector step, so a tail is covered as well.
        // The images are made and destroyed inside the loop, while this host is set.
        auto dst = Image(std::vector<uint32_t>(9, 0xFF808080u), 9, 1);
        auto src = Image(std::vector<uint32_t>(9, 0xFFA01000u), 9, 1);
        dst->Blt(src.get(), 0, 0, Rect(0, 0, 9, 1), Color::White, 1);
        // Red is 0x80 + 0xA0 = 288, which the table turns into 200 = 0xC8; an ordinary clamp would
        // give 0xFF. Green is 0x80 + 0x10 = 0x90, below the cap, and blue stays 0x80.
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(dst->mBits[i], 0xFFC89080u) << int(level);
    }
    Pax::SetAppHost(previous);
}

}  // namespace

}  // namespace blend_rows_test_cases
