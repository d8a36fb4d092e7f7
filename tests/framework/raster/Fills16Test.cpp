// Textured fills into 16-bit 565 and 555 pixels: the pinned pixels of modes 16
// to 31. Row names say what a row sets: T_a is the FillColor alpha, i(a) the
// vertex alpha; w = (A * 255) >> 8 is the unblended weight, a the blended alpha.

#include <gtest/gtest.h>

#include <vector>

#include "FillsTestSupport.h"

namespace fills16_test_cases {

using namespace fillstest;

namespace {

// Turns a table of inputs and expected pixels into one check per row, adding the group's base to
// the row's mode number so that the same numbers serve both the 565 and the 555 slots. Three tests
// feed it such tables. The other two work without it: one hands a single set of inputs to RunSlot,
// and one draws a small rectangle straight through FillTable to see where rows land in memory. The
// tests share constants but no pixels, so their order does not matter.
void ExpectRows(int group, const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        const uint32_t got = RunSlot(group + row.mode, row.in);
        // EXPECT lets the remaining rows run after a mismatch. The value is streamed in hex
        // because gtest prints both integers in decimal, which hides the channel fields.
        EXPECT_EQ(row.expected, got) << row.name << std::hex << " got 0x" << got;
    }
}

// Alpha comes first in a FillColor. 128 gives w = (128 * 255) >> 8 = 127, so white over 0 packs to
// 127 >> 3 = 15, 127 >> 2 = 31 and 15, which is 0x7BEF in 565.
const FillColor kHalfWhite = {128, 255, 255, 255};

TEST(Textured565Fill, UnblendedModes)
{
    // The weight rows sit on both sides of the opaque cutoff: T_a 241 gives w 240 and replaces the
    // pixel, while 240 gives w 239 and still mixes in the destination. A weight of 0 is no early
    // exit, since 0xFFFF still drops to 0xF7BE. Plain packing truncates: 0x123456 becomes 2, 13
    // and 10, or 0x11AA. An index beyond the texels acts as a zero texel, so mode 16 writes 0 and
    // mode 18 gives the same 0x7BEF as a black texel.
    ExpectRows(kGroup565, {
        {"16 ignores the texel's alpha", 16, Texel(0x00FFFFFFu, kWhite, 0x1234), 0xFFFF},
        {"16 texel 0xFF123456", 16, Texel(0xFF123456u, kWhite, 0x1234), 0x11AA},
        {"16 index beyond the texels", 16, At(Texel(0xFFFFFFFFu, kWhite, 0x1234), kHalf, 0x28000), 0x0000},
        {"18 white, T_a 241 (w 240) writes opaque", 18, Texel(0xFFFFFFFFu, {241, 255, 255, 255}, 0x1234), 0xFFFF},
        {"18 white, T_a 240 (w 239) over 0xFFFF", 18, Texel(0xFFFFFFFFu, {240, 255, 255, 255}, 0xFFFF), 0xF7DE},
        {"18 white, T_a 128 (w 127) over 0", 18, Texel(0xFFFFFFFFu, kHalfWhite, 0), 0x7BEF},
        {"18 white, T_a 0 (w 0) over 0xFFFF", 18, Texel(0xFFFFFFFFu, {0, 255, 255, 255}, 0xFFFF), 0xF7BE},
        {"18 black, T_a 128 (w 127) over 0xFFFF", 18, Texel(0xFF000000u, kHalfWhite, 0xFFFF), 0x7BEF},
        {"18 index beyond the texels, T_a 128 (w 127) keeps the scaled destination", 18,
         At(Texel(0xFFFFFFFFu, kHalfWhite, 0xFFFF), kHalf, 0x28000), 0x7BEF},
        {"20 i(a) 255 (w 254), red interpolant below zero reads 255", 20,
         Colours({0x00808080u, 0, 0, 0}, C255, kBelowZero, C255, C255, kWhite, 0), 0xFBEF},
        {"20 alpha interpolant below zero (w above 240) writes opaque", 20,
         Colours(kWhiteTexels, kBelowZero, C255, C255, C255, kWhite, 0x1234), 0xFFFF},
        {"22 T_a 255 red 128 (k_a 253, w 252)", 22,
         Colours(kWhiteTexels, C255, C255, C255, C255, {255, 128, 255, 255}, 0x1234), 0x3FFF},
        // Filtered, never chosen by DrawTriangles: white filters to 253 at a texel centre.
        {"17 packs the filtered colour", 17, Texel(0xFFFFFFFFu, kWhite, 0x1234), 0xFFFF},
        {"19 T_a 255 (w 254) packs the premultiplied colour", 19, Texel(0xFFFFFFFFu, {255, 255, 128, 0}, 0x1234),
         0xFBE0},
        {"21 i(a) 128 (w 127) over 0", 21, Colours(kWhiteTexels, 128 << 16, C255, C255, C255, kWhite, 0), 0x7BEF},
        {"23 T_a 255 red 128 (k_a 253, w 252)", 23,
         Colours(kWhiteTexels, C255, C255, C255, C255, {255, 128, 255, 255}, 0), 0x3FBE},
    });
}

TEST(Textured565Fill, BlendedModes)
{
    // Blended modes add a lower cutoff: alpha 8 leaves the pixel alone and 9 already blends. The
    // mode 26 row shows that this cutoff is not applied to the final a: texel alpha 9 with T_a 0
    // gives a = 0, yet the destination is still scaled. At the upper end 239 blends and 240
    // overwrites. Mode 25 loses one step in filtering, so alpha 9 arrives as 8 and falls under the
    // cutoff.
    ExpectRows(kGroup565, {
        {"24 a 8 leaves the pixel", 24, Texel(0x08FFFFFFu, kWhite, 0x1234), 0x1234},
        {"24 white a 9 over 0xFFFF", 24, Texel(0x09FFFFFFu, kWhite, 0xFFFF), 0xF7BE},
        {"24 white a 239 over 0xFFFF", 24, Texel(0xEFFFFFFFu, kWhite, 0xFFFF), 0xF7DE},
        {"24 white a 240 writes opaque", 24, Texel(0xF0FFFFFFu, kWhite, 0x1234), 0xFFFF},
        {"24 black a 128 over 0xFFFF", 24, Texel(0x80000000u, kWhite, 0xFFFF), 0x73AE},
        {"24 white a 128 over 0", 24, Texel(0x80FFFFFFu, kWhite, 0), 0x7BEF},
        {"24 fetch outside the texture leaves the pixel", 24, At(Texel(0xFFFFFFFFu, kWhite, 0x1234), kHalf, 0x28000),
         0x1234},
        {"26 T_a 0 (a 0) still scales the destination", 26, Texel(0x09FFFFFFu, {0, 255, 255, 255}, 0xFFFF), 0xF7BE},
        {"28 alpha interpolant below zero (a above 240) writes opaque", 28,
         Colours(kWhiteTexels, kBelowZero, C255, C255, C255, kWhite, 0x1234), 0xFFFF},
        {"30 T_a 255 red 128 (k_a 253, a 252)", 30,
         Colours(kWhiteTexels, C255, C255, C255, C255, {255, 128, 255, 255}, 0x1234), 0x3FFF},
        {"25 opaque white at a texel centre (a 254)", 25, Uniform(0xFFFFFFFFu, kWhite, 0x1234), 0xFFFF},
        {"25 white alpha 9 filters to 8 and leaves the pixel", 25, Uniform(0x09FFFFFFu, kWhite, 0x1234), 0x1234},
        {"25 white alpha 0x80 (a 127) over 0", 25, Uniform(0x80FFFFFFu, kWhite, 0), 0x7BEF},
    });
}

TEST(Textured555Fill, AllModes)
{
    // Green has five bits here, so a weight of 127 gives 15 in all three channels, 0x3DEF.
    // Destinations of 0xFFFF exist to watch bit 15: these opaque and blended rows come out with it
    // clear, and 0xFFFF blends to the same value as 0x7FFF, but a skipped pixel keeps it.
    ExpectRows(kGroup555, {
        {"16 ignores the texel's alpha", 16, Texel(0x00FFFFFFu, kWhite, 0x1234), 0x7FFF},
        {"16 texel 0xFF123456", 16, Texel(0xFF123456u, kWhite, 0x1234), 0x08CA},
        {"16 index beyond the texels", 16, At(Texel(0xFFFFFFFFu, kWhite, 0x1234), kHalf, 0x28000), 0x0000},
        {"18 white, T_a 241 (w 240) writes opaque", 18, Texel(0xFFFFFFFFu, {241, 255, 255, 255}, 0xFFFF), 0x7FFF},
        {"18 white, T_a 240 (w 239) over 0x7FFF", 18, Texel(0xFFFFFFFFu, {240, 255, 255, 255}, 0x7FFF), 0x7BDE},
        {"18 white, T_a 240 (w 239) over 0", 18, Texel(0xFFFFFFFFu, {240, 255, 255, 255}, 0), 0x77BD},
        {"18 white, T_a 128 (w 127) over 0", 18, Texel(0xFFFFFFFFu, kHalfWhite, 0), 0x3DEF},
        {"18 white, T_a 0 (w 0) over 0xFFFF drops bit 15", 18, Texel(0xFFFFFFFFu, {0, 255, 255, 255}, 0xFFFF), 0x7BDE},
        {"18 black, T_a 128 (w 127) over 0x7FFF", 18, Texel(0xFF000000u, kHalfWhite, 0x7FFF), 0x3DEF},
        {"22 T_a 255 red 128 (k_a 253, w 252)", 22,
         Colours(kWhiteTexels, C255, C255, C255, C255, {255, 128, 255, 255}, 0xFFFF), 0x1FFF},
        {"30 T_a 255 red 128 (k_a 253, a 252)", 30,
         Colours(kWhiteTexels, C255, C255, C255, C255, {255, 128, 255, 255}, 0xFFFF), 0x1FFF},
        {"24 a 8 leaves the pixel", 24, Texel(0x08FFFFFFu, kWhite, 0xFFFF), 0xFFFF},
        {"24 white a 9 over 0x7FFF", 24, Texel(0x09FFFFFFu, kWhite, 0x7FFF), 0x7BDE},
        {"24 white a 9 over 0xFFFF", 24, Texel(0x09FFFFFFu, kWhite, 0xFFFF), 0x7BDE},
        {"24 white a 239 over 0x7FFF", 24, Texel(0xEFFFFFFFu, kWhite, 0x7FFF), 0x7BDE},
        {"24 white a 239 over 0xFFFF", 24, Texel(0xEFFFFFFFu, kWhite, 0xFFFF), 0x7BDE},
        {"24 white a 240 writes opaque", 24, Texel(0xF0FFFFFFu, kWhite, 0xFFFF), 0x7FFF},
        {"24 black a 128 over 0x7FFF", 24, Texel(0x80000000u, kWhite, 0x7FFF), 0x39CE},
        {"24 white a 128 over 0", 24, Texel(0x80FFFFFFu, kWhite, 0), 0x3DEF},
        {"26 T_a 0 (a 0) over 0x7FFF", 26, Texel(0x09FFFFFFu, {0, 255, 255, 255}, 0x7FFF), 0x7BDE},
        {"26 T_a 0 (a 0) over 0xFFFF", 26, Texel(0x09FFFFFFu, {0, 255, 255, 255}, 0xFFFF), 0x7BDE},
        {"17 packs the filtered colour", 17, Texel(0xFFFFFFFFu, kWhite, 0xFFFF), 0x7FFF},
        {"25 white alpha 0x80 (a 127) over 0", 25, Uniform(0x80FFFFFFu, kWhite, 0), 0x3DEF},
    });
}

TEST(Textured555Fill, ModeTwentyNineCarriesIntoBitFifteen)
{
    // A red factor read from just below zero makes red exceed its alpha: the
    // filtered value 0x7D7C0000, a = 97, red 199; the sum carries out of red.
    PixelInputs in;
    // All sixteen texels are equal, so it makes no difference which neighbours the filter picks.
    // They hold no green or blue, which leaves only the scaled destination in those two channels.
    in.texels.assign(16, 0x80FF0000u);
    in.width = 4;
    in.u = in.v = 0x14000;
    in.a = 200 << 16;
    // This is -1 as a signed value, the smallest step below zero.
    in.r = int32_t(0xFFFFFFFFu);
    in.g = in.b = C255;
    in.dest = 0x7FFF;
    // Each destination channel of 31 is scaled down to 18. Red adds 199 >> 3 = 24, and 18 + 24 =
    // 42 = 32 + 10, so 10 stays in the red field and the 32 sets bit 15. Bit 15 with 10, 18 and 18
    // is 0xAA52. Clamping red or masking the result would change this pinned value.
    EXPECT_EQ(0xAA52u, RunSlot(kGroup555 + 29, in));
}

TEST(Textured16BitFill, AnOddPitchStepsRowsByThePitchMinusOneByte)
{
    // The slots are taken from FillTable directly below, so the table has to be filled first.
    InitFillTable();
    constexpr int w = 5;
    // Only the first texel is white. A fetch from another one would not produce the white expected
    // below.
    const std::vector<uint32_t> texels = {0xFFFFFFFFu, 0, 0, 0};
    const TextureInfo info = Info(texels, 2);
    // Both texture coordinates stay at kHalf over the whole rectangle, so each pixel reads that
    // first texel. The zero colour interpolants do not matter to modes 16 and 24.
    const FixedVertex proto = {0, 0, 0, 0, 0, 0, kHalf, kHalf};
    for (int group : {kGroup565, kGroup555})
        for (int mode : {16, 24}) {
            // 0x1111 differs from white in both formats, so a missed pixel and a stray write both
            // show up.
            std::vector<uint16_t> pixels(w * 6, 0x1111);
            // The pitch is 11 bytes for rows of 5 two-byte pixels. Dropping the odd byte gives a
            // step of 10, so row 3 starts at byte 30, which is element 15 and matches the y * w +
            // x lookup below. A step of 11 would put odd rows off the 16-bit grid.
            FillRect(FillTable[group + mode], pixels.data(), 2 * w + 1, 1, 1, 4, 4, proto, &info, &kWhite);
            const uint16_t white = group == kGroup565 ? 0xFFFF : 0x7FFF;
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < w; ++x) {
                    // The right and bottom limits are exclusive, so 3 by 3 pixels are white. The
                    // untouched border around them catches a fill that is shifted or one pixel too
                    // large.
                    const bool inside = x >= 1 && x < 4 && y >= 1 && y < 4;
                    EXPECT_EQ(inside ? white : 0x1111, pixels[size_t(y) * w + x])
                        << "slot " << group + mode << " at " << x << "," << y;
                }
        }
}

} // namespace

}  // namespace fills16_test_cases
