// Textured fills into 32-bit ARGB pixels: the pinned pixels of every mode.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "framework/raster/PixelOps.h"
#include "PixelModel.h"
#include "RasterTestSupport.h"

using namespace rastertest;
using Pax::Color;
using Pax::MemoryImage;

namespace {

constexpr int32_t C255 = 255 << 16;
// The whole 16-bit integer part enters the product, not just its low byte: texel red 0x80 gives
// 128 * 65535 >> 8 = 32767, whose low byte is 0xFF, where a factor of 255 would give 0x7F.
constexpr int32_t kBelowZero = -0x8000; // integer part 65535

// One pixel drawn by one fill: mode indexes FillTable directly, and the channels and texel
// coordinates are the same at each vertex, so nothing varies across the pixel.
struct ModeCase {
    const char* name;
    int mode;
    // Two rows of two texels. A lookup uses row * 2 + column, and an index of 4 or more is beyond
    // the texels.
    std::vector<uint32_t> texels; // width 2
    int32_t u, v;                 // constant texel coordinates (16.16)
    int32_t a, r, g, b;           // constant vertex channels (8.16)
    // Ordered alpha, red, green, blue, as the cases show: {255, 128, 255, 0} halves red and clears
    // blue.
    FillColor colour;
    uint32_t dest;
    uint32_t expected;
};

const FillColor kWhite = {255, 255, 255, 255};

uint32_t RunMode(const ModeCase& c)
{
    InitFillTable();
    // Only a pointer to the case's texels is kept, so the case must stay alive until the fill has
    // run.
    const TextureInfo info = Info(c.texels, 2);
    // The zero position is a placeholder; FillRect sets the corners around pixel (1, 1).
    const FixedVertex proto = {0, 0, c.a, c.r, c.g, c.b, c.u, c.v};
    return OnePixel(FillTable[c.mode], c.dest, proto, &info, &c.colour);
}

const std::vector<uint32_t> kWhiteTexels = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
constexpr int32_t kHalf = 0x8000; // centre of texel 0

TEST(TexturedArgbFill, UnblendedModesPinnedPixels)
{
    // Products are shifted down by 8, so 255 * 255 gives 254 and white loses a step per factor. In
    // mode 18 a colour alpha of 241 becomes 240 and writes opaque, while 240 becomes 239 and
    // composites, stored as 0xEE. Modes 22 and 30 apply the tint twice: 255 * 128 >> 8 = 127, then
    // 63, then 62 (0x3E) with the last factor of 255. In mode 16, column 2 of row 0 is index 2,
    // the first texel of row 1; in row 1 it is index 4, which reads as 0.
    const ModeCase cases[] = {
        {"16 replaces the texel's alpha", 16, {0x00123456u, 0, 0, 0}, kHalf, kHalf, 0, 0, 0, 0, kWhite, 0x11111111u,
         0xFF123456u},
        {"16 index beyond the texels", 16, {0x00123456u, 0, 0, 0}, kHalf, 0x28000, 0, 0, 0, 0, kWhite, 0x11111111u,
         0xFF000000u},
        {"16 column at the width reads the next row", 16, {1, 2, 0x00ABCDEFu, 4}, 0x28000, kHalf, 0, 0, 0, 0, kWhite,
         0, 0xFFABCDEFu},
        {"16 column at the width in the last row", 16, {1, 2, 3, 4}, 0x28000, 0x18000, 0, 0, 0, 0, kWhite, 0,
         0xFF000000u},
        {"17 drops the coverage", 17, kWhiteTexels, kHalf, kHalf, 0, 0, 0, 0, kWhite, 0x11111111u, 0xFFFDFDFDu},
        {"18 tint, opaque", 18, {0x80FF8040u, 0, 0, 0}, kHalf, kHalf, 0, 0, 0, 0, {255, 128, 255, 0}, 0x12345678u,
         0xFF7F7F00u},
        {"18 alpha 241 over clear", 18, kWhiteTexels, kHalf, kHalf, 0, 0, 0, 0, {241, 255, 255, 255}, 0,
         0xFFFEFEFEu},
        {"18 alpha 240 over clear", 18, kWhiteTexels, kHalf, kHalf, 0, 0, 0, 0, {240, 255, 255, 255}, 0,
         0xEEFDFDFDu},
        {"18 alpha 128 over black", 18, kWhiteTexels, kHalf, kHalf, 0, 0, 0, 0, {128, 255, 255, 255}, 0xFF000000u,
         0xFF7E7E7Eu},
        {"18 alpha 0 has no lower threshold", 18, {0x12345678u, 0, 0, 0}, kHalf, kHalf, 0, 0, 0, 0, {0, 1, 2, 3},
         0xFF804020u, 0xFE7F3F1Fu},
        {"18 alpha 0 over a transparent pixel stores 0", 18, kWhiteTexels, kHalf, kHalf, 0, 0, 0, 0,
         {0, 255, 255, 255}, 0x00FFFFFFu, 0x00000000u},
        {"20 vertex colours", 20, kWhiteTexels, kHalf, kHalf, C255, C255, 0, 128 << 16, kWhite, 0, 0xFFFE007Fu},
        {"20 red below zero reads 255", 20, {0xFF800000u, 0, 0, 0}, kHalf, kHalf, C255, kBelowZero, 0, 0, kWhite, 0,
         0xFFFF0000u},
        {"20 alpha below zero writes opaque", 20, kWhiteTexels, kHalf, kHalf, kBelowZero, C255, C255, C255, kWhite,
         0x12345678u, 0xFFFEFEFEu},
        {"22 tinted vertex colours", 22, kWhiteTexels, kHalf, kHalf, C255, C255, C255, C255, {255, 128, 255, 255},
         0x12345678u, 0xFF3EFCFCu},
        {"22 tint alpha 128", 22, kWhiteTexels, kHalf, kHalf, C255, C255, C255, C255, {128, 255, 255, 255}, 0,
         0x3DFBFBFBu},
        {"19 tint on the filtered colour", 19, kWhiteTexels, kHalf, kHalf, 0, 0, 0, 0, {255, 255, 128, 0},
         0x12345678u, 0xFFFB7D00u},
        {"21 vertex colours on the filtered colour", 21, kWhiteTexels, kHalf, kHalf, C255, C255, C255, C255, kWhite,
         0, 0xFFFBFBFBu},
        {"23 tinted vertex colours on the filtered colour", 23, kWhiteTexels, kHalf, kHalf, C255, C255, C255, C255,
         {255, 128, 255, 255}, 0, 0xFF3DF7F7u},
    };
    // RunMode builds a new canvas on each call, so running it again for the failure message
    // repeats the same result.
    for (const ModeCase& c : cases)
        EXPECT_EQ(c.expected, RunMode(c)) << c.name << std::hex << " got " << RunMode(c);
}

TEST(TexturedArgbFill, BlendedModesPinnedPixels)
{
    // The same half-covered red in all four texels, so the filtered sample does not depend on
    // which neighbours it mixes.
    const std::vector<uint32_t> red = {0x80FF0000u, 0x80FF0000u, 0x80FF0000u, 0x80FF0000u};
    // In mode 24 texel alpha up to 8 leaves the pixel, 9 to 239 composites and 240 upwards writes
    // opaque. Red at alpha 128 over a clear pixel is weighted to 255 * 128 >> 8 = 127, then
    // divided back as 127 * 256 / 128 = 254 (0xFE). An index beyond the texels leaves the
    // destination as it was, whereas a tint alpha of 0 on a real texel still composites and turns
    // opaque white into 0xFEFEFEFE.
    const ModeCase cases[] = {
        {"24 alpha 8 leaves the pixel", 24, {0x08FFFFFFu, 0, 0, 0}, kHalf, kHalf, 0, 0, 0, 0, kWhite, 0x12345678u,
         0x12345678u},
        {"24 alpha 9 composites", 24, {0x09FFFFFFu, 0, 0, 0}, kHalf, kHalf, 0, 0, 0, 0, kWhite, 0x12345678u,
         pixelmodel::Composite(9, 255 * 9 / 256, 255 * 9 / 256, 255 * 9 / 256, 0x12345678u)},
        {"24 alpha 239 composites", 24, {0xEF123456u, 0, 0, 0}, kHalf, kHalf, 0, 0, 0, 0, kWhite, 0x12345678u,
         pixelmodel::Composite(239, 0x12 * 239 / 256, 0x34 * 239 / 256, 0x56 * 239 / 256, 0x12345678u)},
        {"24 alpha 240 writes opaque", 24, {0xF0123456u, 0, 0, 0}, kHalf, kHalf, 0, 0, 0, 0, kWhite, 0x789ABCDEu,
         0xFF123456u},
        {"24 red half over clear", 24, {0x80FF0000u, 0, 0, 0}, kHalf, kHalf, 0, 0, 0, 0, kWhite, 0, 0x7FFE0000u},
        {"24 red half over blue", 24, {0x80FF0000u, 0, 0, 0}, kHalf, kHalf, 0, 0, 0, 0, kWhite, 0xFF0000FFu,
         0xFF7F007Fu},
        {"24 faint black over white", 24, {0x09000000u, 0, 0, 0}, kHalf, kHalf, 0, 0, 0, 0, kWhite, 0xFFFFFFFFu,
         0xFFF5F5F5u},
        {"24 index beyond the texels", 24, kWhiteTexels, kHalf, 0x28000, 0, 0, 0, 0, kWhite, 0x12345678u,
         0x12345678u},
        {"26 tint alpha 0 still composites", 26, {0xFF808080u, 0, 0, 0}, kHalf, kHalf, 0, 0, 0, 0, {0, 255, 255, 255},
         0xFFFFFFFFu, 0xFEFEFEFEu},
        {"26 tint alpha 0 over a transparent pixel stores 0", 26, kWhiteTexels, kHalf, kHalf, 0, 0, 0, 0,
         {0, 255, 255, 255}, 0x00123456u, 0x00000000u},
        {"26 index beyond the texels", 26, kWhiteTexels, 0x38000, 0x18000, 0, 0, 0, 0, {128, 1, 2, 3}, 0x12345678u,
         0x12345678u},
        {"28 index beyond the texels", 28, kWhiteTexels, kHalf, kBelowZero, C255, C255, C255, C255, kWhite,
         0x12345678u, 0x12345678u},
        {"30 index beyond the texels", 30, kWhiteTexels, kHalf, 0x20000, C255, C255, C255, C255, {1, 2, 3, 4},
         0x12345678u, 0x12345678u},
        {"25 white at a whole coordinate", 25, kWhiteTexels, kHalf, kHalf, 0, 0, 0, 0, kWhite, 0, 0xFFFDFDFDu},
        {"25 white halfway between four", 25, kWhiteTexels, 0x10000, 0x10000, 0, 0, 0, 0, kWhite, 0, 0xFFFBFBFBu},
        {"25 centre of the first texel", 25, {0xFF102030u, 0, 0, 0}, kHalf, kHalf, 0, 0, 0, 0, kWhite, 0x12345678u,
         0xFF0F1F2Fu},
        {"25 uniform half red over blue", 25, red, kHalf, kHalf, 0, 0, 0, 0, kWhite, 0xFF0000FFu, 0xFF7E007Fu},
        {"30 tinted vertex colours", 30, kWhiteTexels, kHalf, kHalf, C255, C255, C255, C255, {255, 128, 255, 255},
         0x12345678u, 0xFF3EFCFCu},
        {"30 tint alpha 128 composites", 30, kWhiteTexels, kHalf, kHalf, C255, C255, C255, C255, {128, 255, 255, 255},
         0, 0x3DFBFBFBu},
        {"28 alpha below zero writes opaque", 28, kWhiteTexels, kHalf, kHalf, kBelowZero, C255, C255, C255, kWhite,
         0x12345678u, 0xFFFEFEFEu},
        {"29 alpha below zero writes opaque", 29, kWhiteTexels, kHalf, kHalf, kBelowZero, C255, C255, C255, kWhite,
         0x12345678u, 0xFFFFFFFFu},
        {"27 tint on the filtered sample", 27, kWhiteTexels, kHalf, kHalf, 0, 0, 0, 0, {128, 255, 255, 255}, 0,
         0x7EFDFDFDu},
        {"31 tinted vertex colours on the filtered sample", 31, kWhiteTexels, kHalf, kHalf, C255, C255, C255, C255,
         {255, 128, 255, 255}, 0, 0xFF3DF7F7u},
    };
    for (const ModeCase& c : cases)
        EXPECT_EQ(c.expected, RunMode(c)) << c.name << std::hex << " got " << RunMode(c);
}

TEST(TexturedArgbFill, FilteredModesAtTexelCentresOfAUniformAlpha)
{
    InitFillTable();
    // Filtering rounds down and costs a little alpha even where all texels agree. So 244 still
    // reaches the opaque write, 240 falls short of it, and 9, which composites unfiltered, drops
    // to where the pixel is left alone.
    for (uint32_t alpha : {255u, 244u, 240u, 9u}) {
        const std::vector<uint32_t> texels(16 * 16, (alpha << 24) | 0x00808080u);
        const TextureInfo info = Info(texels, 16);
        // A clear canvas lets the checks read both outcomes: a skipped pixel stays 0, and a
        // composited one keeps an alpha below 0xFF.
        Canvas32 canvas(16, 16, 0x00000000u);
        const FixedVertex proto = {0, 0, 0, 0, 0, 0, 0, 0};
        FixedVertex t1[3] = {proto, proto, proto}, t2[3] = {proto, proto, proto};
        // Maps pixel (i, j) to texel coordinate (i + 0.5, j + 0.5) plus a little drift.
        t1[0] = Vertex(1, 1, 0, 0, 0, 0, 0x18000, 0x18000);
        // 0xE9000 is 14.5625, so 13 pixels advance 13.0625 texels and the drift reaches 1/16 of a
        // texel at the far corner. That moves samples off the exact centres while keeping them
        // close.
        t1[1] = Vertex(14, 1, 0, 0, 0, 0, 0xE9000, 0x18000);
        t1[2] = Vertex(1, 14, 0, 0, 0, 0, 0x18000, 0xE9000);
        // The second triangle reuses the first one's diagonal corners exactly, so the shared edge
        // leaves no gap.
        t2[0] = t1[1];
        t2[1] = Vertex(14, 14, 0, 0, 0, 0, 0xE9000, 0xE9000);
        t2[2] = t1[2];
        FillTable[25](t1, canvas.bits(), canvas.pitch(), &info, &kWhite);
        FillTable[25](t2, canvas.bits(), canvas.pitch(), &info, &kWhite);
        // The corners at 14 are exclusive, so the written pixels run from 1 to 13 both ways.
        for (int y = 1; y < 14; ++y)
            for (int x = 1; x < 14; ++x) {
                const uint32_t p = canvas.at(x, y);
                if (alpha >= 244)
                    EXPECT_EQ(0xFFu, p >> 24) << alpha;
                else if (alpha == 240)
                    EXPECT_NE(0xFFu, p >> 24) << alpha;
                else
                    EXPECT_EQ(0u, p) << alpha;
            }
    }
}

TEST(TexturedArgbFill, TintedVertexColoursAreTheSameInEveryFanTriangle)
{
    InitFillTable();
    MemoryImage opaque, withAlpha;
    std::vector<uint32_t> texels(4 * 4, 0xFFFFFFFFu);
    opaque.SetBits(texels.data(), 4, 4, true);
    texels[15] = 0x00000000u; // never sampled, but it makes the texture blended
    withAlpha.SetBits(texels.data(), 4, 4, true);
    // The two textures send the same drawing through the opaque and the blended fills, which must
    // agree on the colour.
    for (MemoryImage* texture : {&opaque, &withAlpha}) {
        Canvas32 canvas(32, 32, 0x12345678u);
        // A corner sticks out across the clip's bottom-right corner: five vertices.
        const std::vector<PolyVertex> strip = {Poly(20, 25, 0.1f, 0.1f), Poly(40, 20, 0.1f, 0.1f),
                                               Poly(20, 40, 0.1f, 0.1f)};
        const PolyVertex* polygon[64];
        // Cut at x = 31 and y = 31, the triangle has the corners (20, 25), (31, 22.25), (31, 29),
        // (29, 31) and (20, 31). Five corners fan into three triangles that share vertices; with
        // fewer, the drawing below would not exercise enough sharing.
        ASSERT_EQ(5, ClipPolygon(strip[0], strip[1], strip[2], polygon, 0, 31, 0, 31));
        // Red comes first in this constructor, unlike in FillColor, where alpha does. The tint is
        // applied twice on the way to 0x3E, so a vertex shared by fan triangles and tinted once
        // too often or too seldom would show as a different red.
        DrawTriangles(strip.data(), 3, texture, Color(128, 255, 255, 255), 0, ClipRect{0, 0, 32, 32}, canvas.bits(),
                      canvas.pitch(), 0, false, true);
        int written = 0;
        for (uint32_t p : canvas.pixels)
            if (p != 0x12345678u) {
                EXPECT_EQ(0xFF3EFCFCu, p);
                ++written;
            }
        // The loop checks only pixels that changed, so without this count it would also pass if
        // nothing were drawn.
        EXPECT_GT(written, 50);
    }
}

void IdentityCopy(float offset)
{
    InitFillTable();
    std::mt19937 rng(5);
    std::vector<uint32_t> texels(16 * 16);
    // Alpha is forced to 0xFF to keep the texture opaque; the random colours make a shift by one
    // texel visible.
    for (uint32_t& t : texels)
        t = 0xFF000000u | (rng() & 0x00FFFFFFu);
    MemoryImage texture;
    texture.SetBits(texels.data(), 16, 16, true);
    // One row and column more than the texture, to show a draw that runs past its far edges. The
    // background has alpha 0, so it cannot equal a texel.
    Canvas32 canvas(17, 17, 0x00ABCDEFu);
    // With an offset of -0.5 the quad spans -0.5 to 15.5, which holds the same whole coordinates,
    // 0 to 15, as the span from 0 to 16 with its end excluded. Both placements must therefore fill
    // the same pixels.
    const float lo = offset, hi = 16 + offset;
    const std::vector<PolyVertex> quad = {Poly(lo, lo, 0, 0), Poly(hi, lo, 1, 0), Poly(lo, hi, 0, 1),
                                          Poly(hi, hi, 1, 1)};
    DrawTriangles(quad.data(), 4, &texture, Color::White, 0, ClipRect{0, 0, 17, 17}, canvas.bits(), canvas.pitch(),
                  0, false, false);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x) {
            // The match is exact, so a white draw must copy texels without multiplying: c * 255 >>
            // 8 would lower every nonzero channel by one.
            const uint32_t expected = (x < 16 && y < 16) ? texels[y * 16 + x] : 0x00ABCDEFu;
            ASSERT_EQ(expected, canvas.at(x, y)) << "offset " << offset << " at " << x << "," << y;
        }
}

TEST(TexturedArgbFill, IdentityCopyOfA16By16Texture)
{
    IdentityCopy(0.0f);  // corners on the pixel grid
    IdentityCopy(-0.5f); // the matrix blit's layout: corners half a pixel up and left
}

} // namespace
