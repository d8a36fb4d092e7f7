// The bilinear texel fetch: weights, coverage and premultiplied colour.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "framework/raster/TexelFetch.h"
#include "PixelModel.h"
#include "RasterTestSupport.h"

using namespace rastertest;

namespace {

// Checks the bilinear fetch from its parts up to whole samples. The weights are tested first, then
// fixed samples at centres, edges and outside the texture, then the range of alpha a uniform
// texture can give, which decides whether callers skip, blend or write opaque. Last, LiteralFetch
// rebuilds the fetch one texel and channel at a time and must agree bit for bit on random textures
// and coordinates.
TEST(FilteredFetch, WeightsAlwaysAddUpTo0xFFFE)
{
    struct Case {
        uint32_t fx, fy;
        BilinearWeights expected;
    };
    // For 0x8001 twice, the inverse fractions are 0x7FFF: three products floor to 0x3FFF and the
    // last to 0x4001, which together make 0xFFFE.
    const Case cases[] = {
        {1, 1, {0xFFFE, 0, 0, 0}},
        {0x8001, 0x8001, {0x3FFF, 0x3FFF, 0x3FFF, 0x4001}},
        {0xFFFF, 1, {0, 0xFFFE, 0, 0}},
        {1, 0xFFFF, {0, 0, 0xFFFE, 0}},
        {0xFFFF, 0xFFFF, {0, 0, 0, 0xFFFE}},
    };
    for (const Case& c : cases) {
        const BilinearWeights w = FilterWeights(c.fx, c.fy);
        EXPECT_EQ(c.expected.w00, w.w00) << c.fx << "," << c.fy;
        EXPECT_EQ(c.expected.w10, w.w10) << c.fx << "," << c.fy;
        EXPECT_EQ(c.expected.w01, w.w01) << c.fx << "," << c.fy;
        EXPECT_EQ(c.expected.w11, w.w11) << c.fx << "," << c.fy;
    }
    for (uint32_t fx = 1; fx <= 0xFFFF; fx += 0x1236)
        for (uint32_t fy = 1; fy <= 0xFFFF; fy += 0x0F0E) {
            // The fractions must be odd. The four products then leave non-zero remainders that add
            // up to exactly two units, so the floored sum is 0x10000 - 2; with 0x8000 for both it
            // would be 0x10000.
            const BilinearWeights w = FilterWeights(fx | 1, fy | 1);
            EXPECT_EQ(0xFFFEu, w.w00 + w.w10 + w.w01 + w.w11) << fx << "," << fy;
        }
}

struct FetchCase {
    const char* name;
    std::vector<uint32_t> texels;
    int width;
    uint32_t u, v;
    uint32_t expected;
};

// Expected words are premultiplied. At 0x18000 the half-texel shift leaves texel 1 with the
// smallest fraction, so white gets alpha (0xFFFE * 255) >> 16 = 254 and colour 255 * 254 / 256 =
// 253. Halfway between four texels each share floors to 63, giving alpha 252 and colour 251.
TEST(FilteredFetch, Values)
{
    const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    const std::vector<uint32_t> red(16, 0x80FF0000u);
    const FetchCase cases[] = {
        {"white at whole texel coordinates", white, 4, 0x18000, 0x28000, 0xFEFDFDFDu},
        {"white halfway between four texels", white, 4, 0x20000, 0x20000, 0xFCFBFBFBu},
        {"centre of the first texel", {0xFF102030u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, 2, 0x8000, 0x8000,
         0xFE0F1F2Fu},
        {"uniform half-transparent red", red, 4, 0x18000, 0x18000, 0x7F7E0000u},
        {"opaque red beside transparent black", {0xFFFF0000u, 0x00000000u, 0, 0}, 2, 0x10000, 0x8000, 0x7F7E0000u},
        // Last column: the right-hand texel is the first of the next row.
        {"last column reads the next row", {0, 0xFFFFFFFFu, 0xFF0000FFu, 0}, 2, 0x20000, 0x8000, 0xFE7E7EFDu},
        // Bottom row: the texels below are outside and fade the sample.
        {"centre of the bottom row", white, 4, 0x18000, 0x38000, 0xFEFDFDFDu},
        {"halfway below the bottom row", white, 4, 0x18000, 0x40000, 0x7F7E7E7Eu},
        {"wholly below the texture", white, 4, 0x18000, 0x48000, 0u},
        // First column, left of the centres: the left texel is the last of the row before (0 in row 0).
        {"left of row 0", {0xFFFFFFFFu, 0, 0, 0}, 2, 0x0000, 0x8000, 0x7F7E7E7Eu},
        {"left of row 1", {0, 0xFF00FF00u, 0xFFFFFFFFu, 0}, 2, 0x0000, 0x18000, 0xFE7EFD7Eu},
    };
    for (const FetchCase& c : cases) {
        const TextureInfo info = Info(c.texels, c.width);
        EXPECT_EQ(c.expected, FilteredFetch(c.u, c.v, info)) << c.name << std::hex << " got "
                                                             << FilteredFetch(c.u, c.v, info);
    }
}

// Coverage is a sum of four floored shares, so a uniform alpha loses between 1 and 4. That puts
// 255 within 251 to 254, keeps 244 at 240 or more, and holds 240 below 240 and 9 below 9.
TEST(FilteredFetch, UniformAlphaBoundsTheCoverage)
{
    for (uint32_t alpha : {255u, 244u, 240u, 9u}) {
        const std::vector<uint32_t> texels(9, (alpha << 24) | 0x00FFFFFFu);
        const TextureInfo info = Info(texels, 3);
        uint32_t lowest = 255, highest = 0;
        // In this range all four texels lie inside the 3 x 3 texture, so no outside texel lowers
        // the coverage.
        for (uint32_t u = 0x8000; u <= 0x18000; u += 0x0777)
            for (uint32_t v = 0x8000; v <= 0x18000; v += 0x0999) {
                const uint32_t pa = FilteredFetch(u, v, info) >> 24;
                lowest = std::min(lowest, pa);
                highest = std::max(highest, pa);
            }
        if (alpha == 255) {
            EXPECT_LE(highest, 254u);
            EXPECT_GE(lowest, 251u);
        } else if (alpha == 244) {
            EXPECT_GE(lowest, 240u) << "written opaque";
        } else if (alpha == 240) {
            EXPECT_LE(highest, 239u) << "never written opaque";
        } else {
            EXPECT_LE(highest, 8u) << "never changes the pixel";
        }
    }
}

} // namespace

namespace {

// The fetch as written out texel by texel and channel by channel.
uint32_t LiteralFetch(uint32_t u, uint32_t v, const TextureInfo& t)
{
    const uint32_t su = u - 0x8000u, sv = v - 0x8000u, fu = su & 0xFFFF0000u, fv = sv & 0xFFFF0000u;
    // Left of the first centre the column is -1 and the sum wraps as unsigned: row 1 of width 2
    // gives index 1, the end of row 0, while row 0 gives 0xFFFFFFFF, which the count test below
    // turns into a zero texel.
    const uint32_t i = uint32_t(int32_t(fv) >> 16) * uint32_t(t.width) + uint32_t(int32_t(fu) >> 16);
    const uint32_t idx[4] = {i, i + 1, i + uint32_t(t.width), i + uint32_t(t.width) + 1};
    const pixelmodel::Weights w = pixelmodel::FilterWeights(((su - fu) & 0xFFFEu) | 1u, ((sv - fv) & 0xFFFEu) | 1u);
    const uint32_t ws[4] = {w.w00, w.w10, w.w01, w.w11};
    uint32_t pa = 0, pr = 0, pg = 0, pb = 0;
    for (int k = 0; k < 4; ++k) {
        const uint32_t texel = idx[k] < uint32_t(t.count) ? t.bits[idx[k]] : 0;
        // The share is floored before it multiplies the colours; flooring only at the end would
        // give other low bits.
        const uint32_t c = (ws[k] * (texel >> 24)) >> 16;
        pa += c;
        pr += ((texel >> 16) & 0xFF) * c;
        pg += ((texel >> 8) & 0xFF) * c;
        pb += (texel & 0xFF) * c;
    }
    // The shares add up to at most 254 and each colour sum to at most 255 * 254, so no field
    // spills into the next.
    return (pa << 24) | ((pr >> 8) << 16) | ((pg >> 8) << 8) | (pb >> 8);
}

TEST(FilteredFetch, MatchesTheTexelByTexelSum)
{
    std::mt19937 rng(29);
    std::uniform_int_distribution<uint32_t> any;
    for (int width : {1, 2, 5, 16}) {
        for (int height : {1, 3, 16}) {
            std::vector<uint32_t> texels(size_t(width) * height);
            for (uint32_t& t : texels)
                t = any(rng);
            const TextureInfo info = Info(texels, width);
            // Coordinates reach three texels beyond each side, negative ones included, so wrapped
            // indices are compared too.
            std::uniform_int_distribution<int32_t> us(-3 * 65536, (width + 3) * 65536), vs(-3 * 65536, (height + 3) * 65536);
            for (int k = 0; k < 20000; ++k) {
                const uint32_t u = uint32_t(us(rng)), v = uint32_t(vs(rng));
                ASSERT_EQ(LiteralFetch(u, v, info), FilteredFetch(u, v, info)) << width << "x" << height;
            }
        }
    }
}

} // namespace
