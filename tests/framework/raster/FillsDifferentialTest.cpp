// Random pixels through every textured slot of the RGB, 565 and 555 groups,
// compared with the per-channel formulas: fetch, modulation, weight or alpha,
// threshold and write, written out channel by channel in wide integers.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "FillsTestSupport.h"
#include "PixelModel.h"
#include "framework/raster/TexelFetch.h"

namespace fills_differential_test_cases {

using namespace fillstest;
namespace pm = pixelmodel;

namespace {

// Draws random pixels through slots group + 16 to group + 31 of three pixel groups and compares
// each result with a value worked out by plain division, one channel at a time. Expected samples
// the texel, modulates it, picks a weight and hands the colour to Opaque or Blend, which pack it
// for the group. RunSlot draws from the same PixelInputs, so a mismatch means the routine and the
// formulas disagree. Two counters confirm at the end that unchanged and changed pixels both turned
// up.
struct Colour {
    uint64_t r, g, b;
};

uint32_t Opaque(int group, const Colour& c)
{
    if (group == kGroup565)
        return pm::Pack565(uint32_t(c.r), uint32_t(c.g), uint32_t(c.b));
    if (group == kGroup555)
        return pm::Pack555(uint32_t(c.r), uint32_t(c.g), uint32_t(c.b));
    return pm::Word(0xFF, uint32_t(c.r), uint32_t(c.g), uint32_t(c.b));
}

// Blend with weight w (below 240): the straight colour is weighted by w, a
// premultiplied one is taken as it is.
uint32_t Blend(int group, const Colour& c, uint64_t w, bool premultiplied, uint32_t d)
{
    const uint32_t r = uint32_t(c.r), g = uint32_t(c.g), b = uint32_t(c.b), a = uint32_t(w);
    if (group == kGroup565)
        return premultiplied ? pm::Blend565Packed(a, r, g, b, uint16_t(d)) : pm::Blend565(a, r, g, b, uint16_t(d));
    if (group == kGroup555)
        return premultiplied ? pm::Blend555Packed(a, r, g, b, uint16_t(d)) : pm::Blend555(a, r, g, b, uint16_t(d));
    // Source and destination terms are floored separately and their weights add up to 255, so
    // white over white at w 128 gives 127 + 126 = 253, not 255.
    auto channel = [&](uint64_t s, uint32_t dc) {
        return uint32_t((premultiplied ? s : s * w / 256) + dc * (255 - w) / 256);
    };
    return pm::Word(0xFF, channel(c.r, pm::Red(d)), channel(c.g, pm::Green(d)), channel(c.b, pm::Blue(d)));
}

uint32_t Expected(int group, int mode, const PixelInputs& in)
{
    const bool filter = mode & kModeFilter, tint = mode & kModeTint, vertex = mode & kModeVertexColors;
    const bool blend = mode & kModeBlend;
    const TextureInfo info = Info(in.texels, in.width);

    // The sample: the filtered fetch (checked on its own elsewhere) or the texel at i(v) * width + i(u).
    uint32_t t;
    if (filter) {
        t = FilteredFetch(uint32_t(in.u), uint32_t(in.v), info);
    } else {
        // The column is neither clamped nor wrapped: one equal to the width reads the first texel
        // of the next row. With width 2 and four texels, u 0x8000 and v 0x28000 give index 2 * 2 +
        // 0 = 4, which is outside and reads 0.
        const uint64_t index = uint64_t(uint32_t(in.v) >> 16) * uint64_t(in.width) + (uint32_t(in.u) >> 16);
        t = index < in.texels.size() ? in.texels[index] : 0;
    }
    const uint64_t sampleAlpha = t >> 24;

    // Modulation factors (inputs are in range, so nothing wraps).
    uint64_t fa = 0, fr = 0, fg = 0, fb = 0;
    const FillColor& T = in.colour;
    // With both on, the tint counts twice: an interpolant of 255 << 16 and a tint of 128 give 63,
    // not 127.
    if (vertex && tint) {
        // Tinted copies, then (tint * tinted value) >> 24.
        fa = uint64_t(T.alpha) * ((uint64_t(in.a) * T.alpha) / 256) / (1u << 24);
        fr = uint64_t(T.red) * ((uint64_t(in.r) * T.red) / 256) / (1u << 24);
        fg = uint64_t(T.green) * ((uint64_t(in.g) * T.green) / 256) / (1u << 24);
        fb = uint64_t(T.blue) * ((uint64_t(in.b) * T.blue) / 256) / (1u << 24);
    } else if (vertex) {
        fa = uint64_t(in.a) / 65536;
        fr = uint64_t(in.r) / 65536;
        fg = uint64_t(in.g) / 65536;
        fb = uint64_t(in.b) / 65536;
    } else if (tint) {
        fa = uint64_t(T.alpha);
        fr = uint64_t(T.red);
        fg = uint64_t(T.green);
        fb = uint64_t(T.blue);
    }
    const Colour sample = {pm::Red(t), pm::Green(t), pm::Blue(t)};
    const bool modulated = tint || vertex;
    // Even a factor of 255 darkens, since 255 * 255 / 256 is 254, so a white tint differs from no
    // tint.
    const Colour s = modulated ? Colour{sample.r * fr / 256, sample.g * fg / 256, sample.b * fb / 256} : sample;

    if (!blend) {
        if (!modulated)
            return Opaque(group, sample);
        // The weight comes from the factor alone, not from the texel's alpha: fa 241 gives 240 and
        // writes opaque, fa 240 gives 239 and blends.
        const uint64_t w = fa * 255 / 256;
        // Blend takes a filtered colour as it is, so fa has to be applied here; a point sample
        // stays straight and is weighted inside Blend.
        const Colour c = filter ? Colour{s.r * fa / 256, s.g * fa / 256, s.b * fa / 256} : s;
        return w >= 240 ? Opaque(group, c) : Blend(group, c, w, filter, in.dest);
    }
    // The cut tests the sample's alpha before modulation, so alpha 9 with fa 0 still writes,
    // scaling each destination channel by 255 / 256.
    if (sampleAlpha <= 8)
        return in.dest;
    const uint64_t a = modulated ? sampleAlpha * fa / 256 : sampleAlpha;
    const Colour c = modulated && filter ? Colour{s.r * fa / 256, s.g * fa / 256, s.b * fa / 256} : s;
    return a >= 240 ? Opaque(group, c) : Blend(group, c, a, filter, in.dest);
}

TEST(FillsDifferential, PackedWritesMatchThePerChannelFormulas)
{
    std::mt19937 rng(16);
    std::uniform_int_distribution<uint32_t> any, channel(0, 255), fraction(0, 0xFFFF);
    // Texel alphas around every threshold as well as anywhere.
    const uint32_t alphas[] = {0, 8, 9, 10, 127, 128, 239, 240, 241, 254, 255};
    auto texel = [&] {
        const uint32_t alpha = rng() % 3 ? alphas[rng() % 11] : channel(rng);
        return (alpha << 24) | (any(rng) & 0x00FFFFFFu);
    };
    auto interpolant = [&] { return int32_t((channel(rng) << 16) | fraction(rng)); };
    int written = 0, unchanged = 0;
    for (int group : {kGroupRgb, kGroup565, kGroup555})
        for (int mode = 16; mode < 32; ++mode)
            for (int k = 0; k < 600; ++k) {
                PixelInputs in;
                in.width = 1 + int(rng() % 4);
                in.texels.resize(size_t(in.width) * (1 + rng() % 3));
                for (uint32_t& t : in.texels)
                    t = texel();
                const int32_t span = (in.width + 1) << 16;
                in.u = int32_t(rng() % uint32_t(span));
                // The range runs one row past the texture, as span does by one column, so some
                // samples fall outside and read 0.
                in.v = int32_t(rng() % uint32_t((int(in.texels.size()) / in.width + 1) << 16));
                in.a = interpolant();
                in.r = interpolant();
                in.g = interpolant();
                in.b = interpolant();
                in.colour = {int(channel(rng)), int(channel(rng)), int(channel(rng)), int(channel(rng))};
                if (k % 4 == 0)
                    in.colour.alpha = int(alphas[rng() % 11]);
                // A 16-bit slot returns 16 bits, so a wider dest would never match the value
                // Expected hands back for a skipped pixel.
                in.dest = group == kGroupRgb ? any(rng) : any(rng) & 0xFFFFu;

                const uint32_t expected = Expected(group, mode, in);
                const uint32_t got = RunSlot(group + mode, in);
                ASSERT_EQ(expected, got) << "slot " << group + mode << " case " << k << std::hex << " texel 0x"
                                         << in.texels[0] << " dest 0x" << in.dest;
                // Every write of the RGB group stores alpha 0xFF, every 555 write bit 15 clear.
                if (group == kGroupRgb && got != in.dest) {
                    ASSERT_EQ(0xFFu, got >> 24) << "slot " << group + mode;
                }
                if (group == kGroup555 && got != in.dest) {
                    ASSERT_EQ(0u, got & 0x8000u) << "slot " << group + mode;
                }
                // A write that happens to store the old value counts as unchanged.
                ++(got == in.dest ? unchanged : written);
            }
    EXPECT_GT(unchanged, 500) << "the lower cut is reached";
    EXPECT_GT(written, 10000);
}

} // namespace

}  // namespace fills_differential_test_cases
