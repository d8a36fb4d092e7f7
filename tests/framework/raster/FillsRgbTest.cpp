// Textured fills into 32-bit RGB pixels: the pinned pixels of modes 18 to 31.
// Row names say what a row sets: T_a is the FillColor alpha, i(a) the vertex
// alpha; sa = (A * 255) >> 8 is the unblended weight, a the blended alpha.

#include <gtest/gtest.h>

#include <vector>

#include "FillsTestSupport.h"

namespace fills_rgb_test_cases {

using namespace fillstest;

namespace {

// Runs table rows of fixed inputs through the 32-bit RGB slots and compares each pixel with a
// literal value, so the exact rounding and the thresholds are pinned without any model. Rows are
// built with the Texel, Colours, Uniform and At helpers, and ExpectRows adds the group to the
// row's mode to find the slot that RunSlot draws with. Separate tests cover the unblended modes,
// the blended modes and a fill over several rows whose pitch is not a multiple of four bytes.
void ExpectRows(int group, const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        const uint32_t got = RunSlot(group + row.mode, row.in);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, so one run lists
        // every row that is off.
        EXPECT_EQ(row.expected, got) << row.name << std::hex << " got 0x" << got;
    }
}

// Modes 18 to 23 take their weight from the FillColor or vertex alpha and ignore the texel's
// alpha. In the first row red 255 is modulated to 255 * 255 / 256 = 254 and weighted to 254 * 127
// / 256 = 126, which is 0x7E; green 128 goes to 127 and then 63, blue 64 to 63 and then 31, and
// the black destination adds nothing. There is no lower cut: with weight 0 the pixel is still
// written, and 0x80 falls to 0x7F.
TEST(RgbTexturedFill, UnblendedModes)
{
    // Column 65535 of row 0 is index 65535, the last of these 65536 texels. The others are black,
    // so the expected colour can only come from that one; 0xAA becomes 170 * 255 / 256 = 169, or
    // 0xA9. Its alpha of 0 must not matter.
    std::vector<uint32_t> big(256 * 256, 0xFF000000u);
    big.back() = 0x00AABBCCu;
    PixelInputs lastTexel = Texel(0, kWhite, 0x12345678u);
    lastTexel.texels = big;
    lastTexel.width = 256;
    lastTexel.u = kBelowZero; // u = -0.5 texel: column 65535
    lastTexel.v = 0x8000;     // v = 0.5 texel: row 0

    // In the filtered rows the colour arrives premultiplied and is scaled by the alpha factor
    // before the blend. White at T_a 128 over white goes 253, 252, 126, and the destination adds
    // 255 * 128 / 256 = 127, giving 253 or 0xFD. Rows with an interpolant below zero pin inputs
    // that the 0 to 255 channel formulas do not describe: such an alpha has to act as a large one,
    // not as zero.
    ExpectRows(kGroupRgb, {
        {"18 texel 0x00FF8040, T_a 128 (sa 127) over 0xFF000000", 18,
         Texel(0x00FF8040u, {128, 255, 255, 255}, 0xFF000000u), 0xFF7E3F1Fu},
        {"18 white, T_a 241 (sa 240) writes opaque", 18, Texel(0xFFFFFFFFu, {241, 255, 255, 255}, 0x12345678u),
         0xFFFEFEFEu},
        {"18 white, T_a 240 (sa 239) over 0", 18, Texel(0xFFFFFFFFu, {240, 255, 255, 255}, 0), 0xFFEDEDEDu},
        {"18 white, T_a 128 (sa 127) over 0xFF000000", 18, Texel(0xFFFFFFFFu, {128, 255, 255, 255}, 0xFF000000u),
         0xFF7E7E7Eu},
        {"18 T_a 0 (sa 0) still writes 0xFF804020", 18, Texel(0x12345678u, {0, 9, 9, 9}, 0xFF804020u), 0xFF7F3F1Fu},
        {"18 T_a 0 (sa 0) still writes 0x00FFFFFF", 18, Texel(0xFFFFFFFFu, {0, 255, 255, 255}, 0x00FFFFFFu),
         0xFFFEFEFEu},
        {"18 texel 0x80FF8040, T_a 255 (sa 254)", 18, Texel(0x80FF8040u, {255, 128, 255, 0}, 0x12345678u),
         0xFF7F7F00u},
        {"18 texel alpha 0, T_a 255 (sa 254)", 18, Texel(0x00FFFFFFu, {255, 128, 255, 0}, 0x12345678u), 0xFF7FFE00u},
        {"18 texel alpha 255 alike, T_a 255 (sa 254)", 18, Texel(0xFFFFFFFFu, {255, 128, 255, 0}, 0x12345678u),
         0xFF7FFE00u},
        {"18 white FillColor of alpha 255 (sa 254) reads texel 65535 at u -0.5", 18, lastTexel, 0xFFA9BACBu},
        {"18 index beyond the texels, T_a 255 (sa 254): black", 18, At(Texel(0xFFFFFFFFu, kWhite, 0x12345678u), kHalf, 0x28000),
         0xFF000000u},
        {"18 index beyond the texels, T_a 128 (sa 127): towards black", 18,
         At(Texel(0xFFFFFFFFu, {128, 255, 255, 255}, 0xFFFFFFFFu), kHalf, 0x28000), 0xFF7F7F7Fu},
        {"20 i(a) 255 (sa 254), r 255, g 0, b 128", 20, Colours(kWhiteTexels, C255, C255, 0, 128 << 16, kWhite, 0),
         0xFFFE007Fu},
        {"20 i(a) 128 (sa 127) over 0", 20, Colours(kWhiteTexels, 128 << 16, C255, C255, C255, kWhite, 0), 0xFF7E7E7Eu},
        {"20 red interpolant -1 reads 255, i(a) 255 (sa 254)", 20,
         Colours({0x00808080u, 0, 0, 0}, C255, -1, C255, C255, kWhite, 0x12345678u), 0xFFFF7F7Fu},
        {"20 alpha interpolant below zero (sa above 240) writes opaque", 20,
         Colours(kWhiteTexels, kBelowZero, C255, C255, C255, kWhite, 0x12345678u), 0xFFFEFEFEu},
        {"22 T_a 128 white, tinted i(a) 127.5 (k_a 63, sa 62)", 22,
         Colours(kWhiteTexels, C255, C255, C255, C255, {128, 255, 255, 255}, 0), 0xFF3D3D3Du},
        {"22 T_a 255 red 128 (k_a 253, sa 252)", 22,
         Colours(kWhiteTexels, C255, C255, C255, C255, {255, 128, 255, 255}, 0), 0xFF3EFCFCu},
        // The filtered modes, never chosen by DrawTriangles: white filters to 253 at a texel centre.
        {"19 T_a 255 (sa 254) writes the premultiplied colour", 19, Texel(0xFFFFFFFFu, {255, 255, 128, 0}, 0x12345678u),
         0xFFFB7D00u},
        {"19 white T_a 128 (sa 127) over 0", 19, Colours(kWhiteTexels, 0, 0, 0, 0, {128, 255, 255, 255}, 0), 0xFF7E7E7Eu},
        {"19 white T_a 128 (sa 127) over white", 19,
         Colours(kWhiteTexels, 0, 0, 0, 0, {128, 255, 255, 255}, 0xFFFFFFFFu), 0xFFFDFDFDu},
        {"21 i(a) 255 (sa 254)", 21, Colours(kWhiteTexels, C255, C255, C255, C255, kWhite, 0), 0xFFFBFBFBu},
        {"21 i(a) 128 (sa 127) over white", 21, Colours(kWhiteTexels, 128 << 16, C255, C255, C255, kWhite, 0xFFFFFFFFu),
         0xFFFDFDFDu},
        {"23 T_a 255 red 128 (k_a 253, sa 252)", 23,
         Colours(kWhiteTexels, C255, C255, C255, C255, {255, 128, 255, 255}, 0), 0xFF3DF7F7u},
    });
}

// Modes 24 to 31 start from the sample's alpha: up to 8 the pixel is left alone, from 9 it is
// written, and a final alpha of 240 or more writes opaque. Texel 0x80FF8040 over 0x00204080 gives
// red 127 + 15 = 0x8E, green 64 + 31 = 0x5F and blue 32 + 63 = 0x5F. The same colour over
// 0xFF204080 must match, as the destination's alpha takes no part.
TEST(RgbTexturedFill, BlendedModes)
{
    // Filtering lowers a uniform alpha by one at a texel centre, which moves the cut: 9 becomes 8
    // and is skipped, 10 becomes 9 and is drawn. For the latter over white, the colour is 255 * 9
    // / 256 = 8 and the destination adds 255 * 246 / 256 = 245, together 0xFD.
    ExpectRows(kGroupRgb, {
        {"24 a 8 leaves the pixel", 24, Texel(0x08FFFFFFu, kWhite, 0x12345678u), 0x12345678u},
        {"24 a 9 over 0", 24, Texel(0x09FFFFFFu, kWhite, 0), 0xFF080808u},
        {"24 a 9 over white", 24, Texel(0x09FFFFFFu, kWhite, 0xFFFFFFFFu), 0xFFFDFDFDu},
        {"24 a 239 over 0", 24, Texel(0xEFFFFFFFu, kWhite, 0), 0xFFEEEEEEu},
        {"24 a 239 over 0x00FFFFFF", 24, Texel(0xEFFFFFFFu, kWhite, 0x00FFFFFFu), 0xFFFDFDFDu},
        {"24 a 240 writes opaque", 24, Texel(0xF0123456u, kWhite, 0x789ABCDEu), 0xFF123456u},
        {"24 a 128 white over 0", 24, Texel(0x80FFFFFFu, kWhite, 0), 0xFF7F7F7Fu},
        {"24 a 128 white over 0x00FFFFFF", 24, Texel(0x80FFFFFFu, kWhite, 0x00FFFFFFu), 0xFFFDFDFDu},
        {"24 a 128 black over 0x00FFFFFF", 24, Texel(0x80000000u, kWhite, 0x00FFFFFFu), 0xFF7E7E7Eu},
        {"24 a 128 over 0x00204080", 24, Texel(0x80FF8040u, kWhite, 0x00204080u), 0xFF8E5F5Fu},
        {"24 a 128 over 0xFF204080", 24, Texel(0x80FF8040u, kWhite, 0xFF204080u), 0xFF8E5F5Fu},
        {"24 fetch outside the texture leaves the pixel", 24, At(Texel(0xFFFFFFFFu, kWhite, 0x12345678u), kHalf, 0x28000),
         0x12345678u},
        {"26 T_a 0 gives a 0 and still writes", 26, Texel(0x09FFFFFFu, {0, 255, 255, 255}, 0xFFFFFFFFu), 0xFFFEFEFEu},
        {"26 T_a 0 with texel alpha 8 leaves the pixel", 26, Texel(0x08FFFFFFu, {0, 255, 255, 255}, 0xFFFFFFFFu),
         0xFFFFFFFFu},
        {"26 T_a 240 (a 239) over 0", 26, Texel(0xFFFFFFFFu, {240, 255, 255, 255}, 0), 0xFFEDEDEDu},
        {"26 T_a 241 (a 240) writes opaque", 26, Texel(0xFFFFFFFFu, {241, 255, 255, 255}, 0), 0xFFFEFEFEu},
        {"26 texel 0xFFFF8040, T_a 241 (a 240)", 26, Texel(0xFFFF8040u, {241, 128, 255, 0}, 0x12345678u), 0xFF7F7F00u},
        {"26 T_a 255 red 128 (a 254)", 26, Texel(0xFFFFFFFFu, {255, 128, 255, 255}, 0), 0xFF7FFEFEu},
        {"25 opaque white at a texel centre (a 254)", 25, Uniform(0xFFFFFFFFu, kWhite, 0x12345678u), 0xFFFDFDFDu},
        {"25 white alpha 0x80 (a 127) over 0", 25, Uniform(0x80FFFFFFu, kWhite, 0), 0xFF7E7E7Eu},
        {"25 white alpha 0x80 (a 127) over 0x00FFFFFF", 25, Uniform(0x80FFFFFFu, kWhite, 0x00FFFFFFu), 0xFFFDFDFDu},
        {"25 white alpha 9 filters to 8 and leaves the pixel", 25, Uniform(0x09FFFFFFu, kWhite, 0x12345678u),
         0x12345678u},
        {"25 white alpha 10 filters to 9 (a 9) and blends", 25, Uniform(0x0AFFFFFFu, kWhite, 0x00FFFFFFu), 0xFFFDFDFDu},
        {"27 T_a 128 (a 127) over 0", 27, Uniform(0xFFFFFFFFu, {128, 255, 255, 255}, 0), 0xFF7E7E7Eu},
        {"28 i(a) 128 (a 127) over 0", 28, Colours(kWhiteTexels, 128 << 16, C255, C255, C255, kWhite, 0), 0xFF7E7E7Eu},
        {"28 i(a) 255 (a 254), r 255, g 0, b 128", 28, Colours(kWhiteTexels, C255, C255, 0, 128 << 16, kWhite, 0),
         0xFFFE007Fu},
        {"28 alpha interpolant below zero (a above 240) writes opaque", 28,
         Colours(kWhiteTexels, kBelowZero, C255, C255, C255, kWhite, 0x12345678u), 0xFFFEFEFEu},
        {"28 red interpolant below zero reads 255 where the texel has red", 28,
         Colours({0xFF400000u, 0, 0, 0}, C255, kBelowZero, C255, C255, kWhite, 0), 0xFFFF0000u},
        {"30 T_a 128 white (k_a 63, a 62)", 30, Colours(kWhiteTexels, C255, C255, C255, C255, {128, 255, 255, 255}, 0),
         0xFF3D3D3Du},
        {"30 T_a 255 red 128 (k_a 253, a 252)", 30,
         Colours(kWhiteTexels, C255, C255, C255, C255, {255, 128, 255, 255}, 0), 0xFF3EFCFCu},
    });
}

TEST(RgbTexturedFill, AMisalignedPitchStepsRowsByWholePixels)
{
    // A pitch of 4 * w + 2 bytes acts as 4 * w: row j starts j * w pixels in.
    InitFillTable();
    // The pitch passed below is 22 bytes, while the buffer is laid out and checked with rows of 20
    // bytes, five pixels each.
    constexpr int w = 5;
    std::vector<uint32_t> pixels(w * 6, 0x11111111u);
    const FixedVertex proto = {0, 0, 0, 0, 0, 0, kHalf, kHalf};
    const PixelInputs in = Texel(0x80FFFFFFu, kWhite, 0);
    const TextureInfo info = Info(in.texels, 2);
    // A blending mode also reveals overlap: white at alpha 128 over 0x11 gives 127 + 8 = 0x87, but
    // a pixel drawn twice would hold 127 + 66 = 0xC1.
    FillRect(FillTable[kGroupRgb + 24], pixels.data(), 4 * w + 2, 1, 1, 4, 4, proto, &info, &kWhite);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < w; ++x) {
            // The rectangle is half open, covering 1 to 3 both ways. Checking the whole buffer
            // catches a row that starts in the wrong place as well as a missing pixel.
            const bool inside = x >= 1 && x < 4 && y >= 1 && y < 4;
            EXPECT_EQ(inside ? 0xFF878787u : 0x11111111u, pixels[size_t(y) * w + x]) << x << "," << y;
        }
}

} // namespace

}  // namespace fills_rgb_test_cases
