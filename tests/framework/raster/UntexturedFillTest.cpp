// Vertex-colour fills in every destination format.

#include <gtest/gtest.h>

#include <vector>

#include "framework/raster/PixelOps.h"
#include "PixelModel.h"
#include "RasterTestSupport.h"

using namespace rastertest;
using Pax::Color;

namespace {

// Channels are 8.16 fixed point, with the whole part above bit 16. (kR >> 8) * 255 is thus kR *
// 255 / 256, about 199.22 in 8.16, whose whole part is the 199 that tinted rows expect.
constexpr uint32_t kR = 200u << 16, kG = 100u << 16, kB = 50u << 16;

// One pixel drawn over dest through FillTable[slot]. The plain slots are 4, 36, 68 and 100, one
// format every 32, and the tinted form sits 2 above each. The 565 and 555 rows keep 16-bit pixels
// in dest and expected.
struct FillCase {
    const char* name;
    int slot;
    uint32_t a;
    FillColor tint;
    uint32_t dest;
    uint32_t expected;
};

TEST(VertexColorFill, PinnedPixels)
{
    const FillColor none = {0, 0, 0, 0}; // untinted fills never read it
    // FillColor lists alpha first. An opaque vertex under alpha 128 gets 255 * 128 / 256 = 127.5,
    // cut to 127, so it blends.
    const FillColor half = {128, 255, 255, 255};
    // Alpha 8 leaves the colour alone, while 9 already blends. A tint channel of 255 still scales
    // by 255 / 256, so 200, 100, 50 become 199, 99, 49 (0xC7, 0x63, 0x31). At alpha 128 the RGB
    // blend weighs the old pixel by 127: red is (200 * 128 + 16 * 127) / 256 = 107, or 0x6B.
    const FillCase cases[] = {
        {"ARGB alpha 255 opaque", 4, 255u << 16, none, 0x12345678u, 0xFFC86432u},
        {"ARGB alpha 8 unchanged", 4, 8u << 16, none, 0x12345678u, 0x12345678u},
        {"ARGB alpha 9 blends with 9", 4, 9u << 16, none, 0x12345678u, pixelmodel::ArgbComposite(9, kR, kG, kB, 0x12345678u)},
        {"ARGB tint alpha 128 over 255 blends with 127", 6, 255u << 16, half, 0xFF102030u,
         pixelmodel::ArgbComposite(127, (kR >> 8) * 255, (kG >> 8) * 255, (kB >> 8) * 255, 0xFF102030u)},
        {"ARGB tint channel 0", 6, 255u << 16, {255, 0, 255, 255}, 0x12345678u, 0xFF006331u},
        {"RGB alpha 255 opaque", 36, 255u << 16, none, 0x12345678u, 0xFFC86432u},
        {"RGB blend stores alpha 0xFF", 36, 128u << 16, none, 0x00102030u, 0xFF6B4130u},
        {"RGB alpha 8 keeps the pixel's alpha", 36, 8u << 16, none, 0x00102030u, 0x00102030u},
        {"RGB tint alpha 128", 38, 255u << 16, half, 0x00102030u,
         pixelmodel::RgbBlend(127, 199, 99, 49, 0x00102030u)},
        {"RGB tint channel 0", 38, 255u << 16, {255, 255, 0, 255}, 0x12345678u, 0xFFC70031u},
    };
    for (const FillCase& c : cases) {
        InitFillTable();
        const FixedVertex proto = Vertex(0, 0, int32_t(c.a), int32_t(kR), int32_t(kG), int32_t(kB));
        // The second draw runs only when the comparison fails, to print the pixel it got.
        EXPECT_EQ(c.expected, OnePixel(FillTable[c.slot], c.dest, proto, nullptr, &c.tint))
            << c.name << std::hex << " got " << OnePixel(FillTable[c.slot], c.dest, proto, nullptr, &c.tint);
    }

    // 200, 100, 50 cut to 5, 6 and 5 bits are 25, 25, 6, packed as 0xCB26; cut to 5 bits each they
    // are 25, 12, 6, packed as 0x6586.
    const FillCase cases16[] = {
        {"565 alpha 255 opaque", 68, 255u << 16, none, 0x8410, 0xCB26},
        {"565 alpha 8 unchanged", 68, 8u << 16, none, 0x8410, 0x8410},
        {"565 alpha 9", 68, 9u << 16, none, 0x8410, pixelmodel::Blend565(9, 200, 100, 50, 0x8410)},
        {"565 tint channel 0", 70, 255u << 16, {255, 255, 255, 0}, 0x8410, pixelmodel::Pack565(199, 99, 0)},
        {"555 alpha 255 opaque", 100, 255u << 16, none, 0x4210, 0x6586},
        {"555 alpha 8 unchanged", 100, 8u << 16, none, 0x4210, 0x4210},
        {"555 alpha 128", 100, 128u << 16, none, 0x4210, 0x4DAA},
        {"555 tint alpha 128", 102, 255u << 16, half, 0x4210,
         pixelmodel::Blend555(127, 199, 99, 49, 0x4210)},
    };
    for (const FillCase& c : cases16) {
        InitFillTable();
        const FixedVertex proto = Vertex(0, 0, int32_t(c.a), int32_t(kR), int32_t(kG), int32_t(kB));
        EXPECT_EQ(c.expected, OnePixel16(FillTable[c.slot], uint16_t(c.dest), proto, &c.tint)) << c.name;
    }
}

TEST(VertexColorFill, TintIsAppliedOnceInEveryFanTriangle)
{
    InitFillTable();
    struct Case {
        int format;
        uint32_t expected;
    };
    // Vertex colour 200, 100, 50 alpha 255 under the tint (alpha 255, red 128, green 255, blue 64).
    // Each tinted channel keeps the whole part of c * t / 256.
    const uint32_t opaque = pixelmodel::Word(0xFF, 200 * 128 / 256, 100 * 255 / 256, 50 * 64 / 256);
    const Case cases[] = {{0, opaque}, {0x888, opaque}};
    for (const Case& c : cases) {
        Canvas32 canvas(32, 32, 0x12345678u);
        // The corners at x = 40 and y = 40 lie outside the 32 by 32 clip, which leaves a
        // five-cornered shape, three triangles as a fan. A tint applied twice in one of them would
        // show as red 50 instead of 100.
        const std::vector<PolyVertex> strip = {Poly(20, 25, 0, 0, 0xFFC86432u), Poly(40, 20, 0, 0, 0xFFC86432u),
                                               Poly(20, 40, 0, 0, 0xFFC86432u)};
        // Color takes alpha last, unlike FillColor.
        DrawTriangles(strip.data(), 3, nullptr, Color(128, 255, 64, 255), 0, ClipRect{0, 0, 32, 32}, canvas.bits(),
                      canvas.pitch(), c.format, false, true);
        int written = 0;
        for (uint32_t p : canvas.pixels)
            if (p != 0x12345678u) {
                EXPECT_EQ(c.expected, p) << c.format;
                ++written;
            }
        // A draw that wrote nothing would pass the loop above, hence a minimum; the clipped shape
        // has an area of 94 pixels.
        EXPECT_GT(written, 50);
    }
    Canvas16 canvas(32, 32, 0x1234);
    const std::vector<PolyVertex> strip = {Poly(20, 25, 0, 0, 0xFFC86432u), Poly(40, 20, 0, 0, 0xFFC86432u),
                                           Poly(20, 40, 0, 0, 0xFFC86432u)};
    DrawTriangles(strip.data(), 3, nullptr, Color(128, 255, 64, 255), 0, ClipRect{0, 0, 32, 32}, canvas.bits(),
                  canvas.pitch(), 0x565, false, true);
    int written = 0;
    for (uint16_t p : canvas.pixels)
        if (p != 0x1234) {
            EXPECT_EQ(pixelmodel::Pack565(200 * 128 / 256, 100 * 255 / 256, 50 * 64 / 256), p);
            ++written;
        }
    EXPECT_GT(written, 50);
}

TEST(VertexColorFill, GradientAcrossAQuad)
{
    // Red ramps from 0 at x = 0 to 255 at x = 16; every pixel gets floor(16 * x), written opaque.
    InitFillTable();
    Canvas32 canvas(17, 4, 0);
    const std::vector<PolyVertex> quad = {Poly(0, 0, 0, 0, 0xFF000000u), Poly(16, 0, 0, 0, 0xFFFF0000u),
                                          Poly(0, 3, 0, 0, 0xFF000000u), Poly(16, 3, 0, 0, 0xFFFF0000u)};
    DrawTriangles(quad.data(), 4, nullptr, Color::White, 0, ClipRect{0, 0, 17, 4}, canvas.bits(), canvas.pitch(), 0,
                  false, true);
    // Column 16 and row 3 lie on the quad's right and bottom edges and are not checked.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t red = (canvas.at(x, y) >> 16) & 0xFF;
            // The canvas starts at 0, so a pixel the draw missed fails here.
            EXPECT_EQ(0xFFu, canvas.at(x, y) >> 24);
            // The tolerance absorbs fixed-point stepping: at x = 8 the exact 127.5 admits 127 or
            // 128.
            EXPECT_NEAR(255.0 * x / 16, double(red), 1.0) << x << "," << y;
        }
}

} // namespace
