// Destination pixel writes and blends, and the vertex-colour fills' alpha thresholds.

#include <gtest/gtest.h>

#include <random>

#include "framework/raster/PixelOps.h"
#include "PixelModel.h"
#include "RasterTestSupport.h"

using namespace rastertest;

namespace {

// Source colour 200, 100, 50.
constexpr uint32_t kR = 200u << 16, kG = 100u << 16, kB = 50u << 16;

// Each result is computed while the table is being built, so a row holds one finished call and the
// loop only compares it and names the row on a mismatch.
struct OpCase {
    const char* name;
    uint32_t result;
    uint32_t expected;
};

TEST(PixelOps, WorkedValuesOverSeveralDestinations)
{
    // Over a transparent pixel, weight 128 gives combined coverage 256 - (256 * 128 >> 8) = 128,
    // stored as 127 (0x7F), and red 200 * 128 / 128 comes back as 200 (0xC8). Over the opaque
    // pixel the coverage is 256 and red is (15 * 128 + 200 * 128) / 256 = 107 (0x6B). The RGB
    // blend gives that same pixel although its destination's alpha byte is 0.
    const OpCase cases[] = {
        {"ARGB composite over transparent", ArgbComposite(128, kR, kG, kB, 0x00102030u), 0x7FC86432u},
        {"ARGB composite over opaque", ArgbComposite(128, kR, kG, kB, 0xFF102030u), 0xFF6B4130u},
        {"ARGB composite over half", ArgbComposite(128, kR, kG, kB, 0x80102030u), 0xBF8A4D31u},
        {"ARGB opaque write", ArgbOpaque(kR, kG, kB), 0xFFC86432u},
        {"RGB blend", RgbBlend(128, kR, kG, kB, 0x00102030u), 0xFF6B4130u},
        {"565 blend", Blend565(128, kR, kG, kB, 0x8410), 0x9B6Au},
        {"565 opaque write", Opaque565(kR, kG, kB), 0xCB26u},
        {"555 blend", Blend555(128, kR, kG, kB, 0x4210), 0x4DAAu},
        {"555 opaque write", Opaque555(kR, kG, kB), 0x6586u},
        {"red interpolant below zero reads 255", ArgbOpaque(0xFFFFFFFFu, kG, kB), 0xFFFF6432u},
    };
    for (const OpCase& c : cases)
        EXPECT_EQ(c.expected, c.result) << c.name;
}

TEST(PixelOps, CompositeOfWholeChannelsNeverDividesByZero)
{
    // Source alpha 0 over a fully transparent pixel: combined coverage 0.
    EXPECT_EQ(0u, CompositeTerms(0, 0, 0, 0, 0x00FFFFFFu));
    EXPECT_EQ(0u, ArgbComposite(0, kR, kG, kB, 0x00123456u));
    // Zero source alpha is not an identity: coverage is 256 - (1 * 256 >> 8) = 255, stored as 254,
    // and each channel becomes 254 * 256 / 255 = 254, so white drops by one step.
    EXPECT_EQ(0xFEFEFEFEu, CompositeTerms(0, 0, 0, 0, 0xFFFFFFFFu));
}

// Alpha and red are raw 8.16 interpolants, so a case can sit one fraction step either side of a
// threshold or wrap below zero. The 16-bit groups use just the low half of dest and expected.
struct ThresholdCase {
    int group;
    uint32_t a;
    uint32_t r;
    uint32_t dest;
    uint32_t expected;
};

uint32_t RunGroup(int group, uint32_t a, uint32_t r, uint32_t dest)
{
    InitFillTable();
    // Green and blue are fixed, so a case varies alpha and red alone. The position given here is
    // overwritten by FillRect.
    const FixedVertex proto = Vertex(0, 0, int32_t(a), int32_t(r), int32_t(kG), int32_t(kB));
    const FillFunc fill = FillTable[group + kModeVertexColors];
    // The 16-bit groups need a canvas of 16-bit pixels, because the fill addresses memory by its
    // own pixel size and the canvas supplies the matching pitch.
    if (group == kGroup565 || group == kGroup555)
        return OnePixel16(fill, uint16_t(dest), proto);
    return OnePixel(fill, dest, proto);
}

TEST(PixelOps, VertexColorFillsApplyTheirAlphaThresholds)
{
    // The thresholds apply to the whole 8.16 value: 0x00F00000 still composites and one step more
    // writes opaque, while 0x00080000 leaves the pixel and one step more composites with weight 8.
    // An alpha of 0xFFFFFFFF, just below zero, lands on the opaque side.
    const ThresholdCase cases[] = {
        // ARGB over 0x12345678
        {kGroupArgb, 0x00F00000u, kR, 0x12345678u, 0xF1C66231u},
        {kGroupArgb, 0x00F00001u, kR, 0x12345678u, 0xFFC86432u},
        {kGroupArgb, 0x00080000u, kR, 0x12345678u, 0x12345678u},
        {kGroupArgb, 0x00080001u, kR, 0x12345678u, pixelmodel::ArgbComposite(8, kR, kG, kB, 0x12345678u)},
        {kGroupArgb, 0xFFFFFFFFu, kR, 0x12345678u, 0xFFC86432u},
        {kGroupArgb, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x12345678u, 0xFFFF6432u},
        {kGroupArgb, 128u << 16, kR, 0x80102030u, 0xBF8A4D31u},
        {kGroupArgb, 255u << 16, kR, 0x00000000u, 0xFFC86432u},
        // RGB: always alpha 0xFF where written, unchanged where not
        {kGroupRgb, 128u << 16, kR, 0x00102030u, 0xFF6B4130u},
        {kGroupRgb, 241u << 16, kR, 0x00102030u, 0xFFC86432u},
        {kGroupRgb, 8u << 16, kR, 0x00102030u, 0x00102030u},
        // 565
        {kGroup565, 128u << 16, kR, 0x8410u, 0x9B6Au},
        {kGroup565, 241u << 16, kR, 0x8410u, 0xCB26u},
        {kGroup565, 8u << 16, kR, 0x8410u, 0x8410u},
        // 555
        {kGroup555, 128u << 16, kR, 0x4210u, 0x4DAAu},
        {kGroup555, 241u << 16, kR, 0x4210u, 0x6586u},
        {kGroup555, 8u << 16, kR, 0x4210u, 0x4210u},
    };
    for (const ThresholdCase& c : cases)
        EXPECT_EQ(c.expected, RunGroup(c.group, c.a, c.r, c.dest))
            << "group " << c.group << " a " << std::hex << c.a << " r " << c.r;
}

} // namespace

namespace {

// The composites as plain divisions, for comparison with the one-division form.
uint32_t LiteralArgbComposite(uint32_t A, uint32_t r, uint32_t g, uint32_t b, uint32_t d)
{
    const uint32_t da = d >> 24, inv = 256u - A;
    // Coverage runs from 1 to 256 for the weights tested and is stored less one, so full coverage
    // fits the alpha byte as 255.
    const uint32_t out = 256u - (((256u - da) * inv) >> 8);
    // The destination channel is first scaled by its own alpha, then weighted by inv and moved up
    // 16 bits to line up with A * r. The mask drops the fraction of the source product before the
    // sum; keeping it could change the quotient.
    const uint32_t nr = ((((d >> 16) & 0xFFu) * da) >> 8) * inv * 65536u + ((A * r) & 0xFF000000u);
    const uint32_t ng = ((((d >> 8) & 0xFFu) * da) >> 8) * inv * 256u + (((g >> 8) * A) & 0x00FF0000u);
    const uint32_t nb = (((d & 0xFFu) * da) >> 8) * inv + (((b >> 16) * A) & 0x0000FF00u);
    return ((out - 1) << 24) | ((nr / out) & 0x00FF0000u) | ((ng / out) & 0x0000FF00u) | ((nb / out) & 0xFFu);
}

// Unlike the composite above, this takes source channels already multiplied by their alpha, hence
// q * 256 with no factor of sa. The final mask matters when q exceeds what sa allows: da 0, sa 1
// and q 255 give 65280 / 1, whose low byte is 0.
uint32_t LiteralTerms(uint32_t qr, uint32_t qg, uint32_t qb, uint32_t sa, uint32_t d)
{
    const uint32_t da = d >> 24;
    const uint32_t oa = 256u - (((256u - da) * (256u - sa)) >> 8);
    auto channel = [&](uint32_t dc, uint32_t q) { return (((dc * da) >> 8) * (256u - sa) + q * 256u) / oa & 0xFFu; };
    return ((oa - 1) << 24) | (channel((d >> 16) & 0xFF, qr) << 16) | (channel((d >> 8) & 0xFF, qg) << 8) |
           channel(d & 0xFF, qb);
}

TEST(PixelOps, OneDivisionPerPixelGivesTheSameQuotients)
{
    for (uint32_t d = 1; d <= 256; ++d) {
        const CoverageDivider divide(d);
        // A channel dividend in LiteralTerms is at most 254 * 256 + 255 * 256 = 130304, just under
        // 2^17, so this range is tried in full.
        for (uint32_t n = 0; n < (1u << 17); ++n)
            if (divide(n) != n / d)
                FAIL() << n << " / " << d;
        // Larger dividends are sampled, about four thousand for each divisor, starting from the
        // largest value below 2^24.
        for (uint32_t n = (1u << 24) - 1; n > (1u << 17); n -= 4093)
            if (divide(n) != n / d)
                FAIL() << n << " / " << d;
    }
}

TEST(PixelOps, CompositesMatchTheirPlainDivisions)
{
    std::mt19937 rng(23);
    std::uniform_int_distribution<uint32_t> any;
    for (uint32_t A = 8; A <= 240; ++A)
        for (int k = 0; k < 2000; ++k) {
            const uint32_t d = any(rng);
            // Interpolants within range and slightly out of it (0xFFFFxxxx).
            const uint32_t r = k % 5 ? any(rng) & 0x00FFFFFFu : any(rng) | 0xFFFF0000u;
            const uint32_t g = k % 7 ? any(rng) & 0x00FFFFFFu : any(rng) | 0xFFFF0000u;
            // The moduli 5, 7 and 3 share no factor, so every mix of in-range and below-zero
            // channels turns up, with all three below zero whenever k is a multiple of 105.
            // Unsigned products wrap there, and both forms must wrap alike.
            const uint32_t b = k % 3 ? any(rng) & 0x00FFFFFFu : any(rng) | 0xFFFF0000u;
            ASSERT_EQ(LiteralArgbComposite(A, r, g, b, d), ArgbComposite(A, r, g, b, d));
        }
    for (uint32_t da = 0; da < 256; ++da)
        for (uint32_t sa = 0; sa < 240; ++sa) {
            // Both alphas at zero make the combined coverage 0, which the plain division cannot
            // take; the zero-coverage test above pins that case.
            if (da == 0 && sa == 0)
                continue;
            const uint32_t d = (da << 24) | (any(rng) & 0x00FFFFFFu);
            // The three low bytes serve as source channels drawn independently of sa, so quotients
            // above 255 and their masking are compared too.
            const uint32_t q = any(rng);
            ASSERT_EQ(LiteralTerms(q & 0xFF, (q >> 8) & 0xFF, (q >> 16) & 0xFF, sa, d),
                      CompositeTerms(q & 0xFF, (q >> 8) & 0xFF, (q >> 16) & 0xFF, sa, d));
        }
}

} // namespace
