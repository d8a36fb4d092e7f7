// Hostile geometry: whatever the vertices, nothing outside the clip rectangle
// changes, nothing divides by zero and no conversion is undefined.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "RasterTestSupport.h"

using namespace rastertest;
using Pax::Color;
using Pax::MemoryImage;

namespace {

// Guard width in pixels on each side. A stray write is seen as long as it lands within this
// distance of the destination.
constexpr int kGuard = 64;
constexpr uint32_t kSentinel = 0xA5A5A5A5u;

// A destination with guard bands on every side; the clip rectangle lies inside it.
template <class Pixel> struct Guarded {
    // stride is declared before buffer because the buffer's size is computed from it, and members
    // are initialised in declaration order.
    int width, height, stride;
    std::vector<Pixel> buffer;
    Guarded(int w, int h)
        : width(w), height(h), stride(w + 2 * kGuard), buffer(size_t(stride) * (h + 2 * kGuard), Pixel(kSentinel))
    {
    }
    // Points at pixel (0, 0) inside the guards, so a write at a small negative row or column still
    // lands in the buffer and can be counted.
    void* bits() { return &buffer[size_t(kGuard) * stride + kGuard]; }
    // In bytes, guards included: a 1024 pixel wide destination has a stride of 1152 pixels, or
    // 4608 bytes at 32 bits and 2304 at 16.
    int pitch() const { return stride * int(sizeof(Pixel)); }
    // Takes coordinates from -kGuard up to width or height plus kGuard, exclusive; there is no
    // check beyond that.
    Pixel at(int x, int y) const { return buffer[size_t(y + kGuard) * stride + (x + kGuard)]; }

    // Counts changed pixels outside the clip rectangle.
    int ChangedOutside(const ClipRect& clip) const
    {
        int changed = 0;
        for (int y = -kGuard; y < height + kGuard; ++y)
            for (int x = -kGuard; x < width + kGuard; ++x) {
                const bool inside = x >= clip.x && x < clip.x + clip.width && y >= clip.y && y < clip.y + clip.height;
                // The cast cuts the sentinel to the pixel size, 0xA5A5 for 16-bit pixels, exactly
                // as the constructor did when filling the buffer.
                if (!inside && at(x, y) != Pixel(kSentinel))
                    ++changed;
            }
        return changed;
    }
};

// Holds two 8 x 8 textures that differ in one texel, so that strips run through both the opaque
// and the blended texture paths.
struct Drawer {
    MemoryImage opaque, blended;
    Drawer()
    {
        std::vector<uint32_t> texels(8 * 8);
        // The largest product, 63 * 0x030507, stays below 2^24, so the alpha byte remains 0xFF
        // throughout.
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = 0xFF000000u | uint32_t(i * 0x030507u);
        opaque.SetBits(texels.data(), 8, 8, true);
        // A single texel with alpha below 255 is enough to make the second texture a blended one.
        texels[5] = 0x40102030u;
        blended.SetBits(texels.data(), 8, 8, true);
    }

    // Draws the strip in a spread of modes and formats.
    template <class Pixel>
    void DrawAll(Guarded<Pixel>& dest, const std::vector<PolyVertex>& strip, const ClipRect& clip, int format)
    {
        const Color tint(200, 180, 90, 128);
        MemoryImage* textures[] = {nullptr, &opaque, &blended};
        // Three texture choices times eight flag patterns make 24 draws into one destination. They
        // pile up, so later blends work on what earlier draws left, and a stray write from any of
        // them shows in the final count.
        for (MemoryImage* texture : textures)
            for (int bits = 0; bits < 8; ++bits)
                DrawTriangles(strip.data(), int(strip.size()), texture, (bits & 2) ? tint : Color::White, 0, clip,
                              dest.bits(), dest.pitch(), format, (bits & 1) != 0, (bits & 4) != 0);
    }
};

void ExpectContained(const std::vector<PolyVertex>& strip, const ClipRect& clip, const char* what)
{
    InitFillTable();
    Drawer drawer;
    // Each format starts from a fresh destination, so a failure names the format that caused it.
    // The pixel type must match the format: 32 bits for 0 and 0x888, 16 bits for 0x565 and 0x555.
    for (int format : {0, 0x888}) {
        Guarded<uint32_t> dest(1024, 768);
        drawer.DrawAll(dest, strip, clip, format);
        EXPECT_EQ(0, dest.ChangedOutside(clip)) << what << " (format 0x" << std::hex << format << ")";
    }
    for (int format : {0x565, 0x555}) {
        Guarded<uint16_t> dest(1024, 768);
        drawer.DrawAll(dest, strip, clip, format);
        EXPECT_EQ(0, dest.ChangedOutside(clip)) << what << " (format 0x" << std::hex << format << ")";
    }
}

// Covers the whole destination, so any change counted outside it lies in the guard bands.
const ClipRect kFull = {0, 0, 1024, 768};
// Columns 300 to 699 and rows 5 to 304, leaving room inside the destination itself where a write
// past the clip is caught too.
const ClipRect kNarrow = {300, 5, 400, 300};

TEST(Robustness, AxisAlignedQuadsNeverDivideByZero)
{
    // Includes a box of zero width (3 to 3), one of zero height (200 to 200), one half a pixel
    // tall and one reaching past all four sides; the flat ones are where an edge or gradient
    // divisor becomes zero.
    const float boxes[][4] = {
        {0, 0, 1024, 768}, {10, 10, 11, 11}, {5.5f, 7.25f, 300.75f, 7.75f}, {-50, -50, 2000, 2000}, {3, 3, 3, 90},
        {100, 200, 900, 200}, {0.5f, 0.5f, 1.5f, 1.5f}, {1023, 0, 1024, 768},
    };
    for (const auto& b : boxes) {
        const std::vector<PolyVertex> quad = {Poly(b[0], b[1], 0, 0), Poly(b[2], b[1], 1, 0), Poly(b[0], b[3], 0, 1),
                                              Poly(b[2], b[3], 1, 1)};
        ExpectContained(quad, kFull, "axis-aligned quad");
        ExpectContained(quad, kNarrow, "axis-aligned quad, narrow clip");
    }
}

TEST(Robustness, NearHorizontalSliversStayInsideTheirColumns)
{
    // The long edge crosses 800 columns while y moves 1/32 of a pixel, a slope of 25600 columns
    // per row, so a tiny error in y throws x far out. The second sliver mirrors the first, x
    // becoming 1023 - x, to stress the other direction.
    const std::vector<std::vector<PolyVertex>> slivers = {
        {Poly(0, 9.984375f), Poly(800, 10.015625f), Poly(10, 9.9921875f)},
        {Poly(1023, 9.984375f), Poly(223, 10.015625f), Poly(1013, 9.9921875f)},
    };
    for (const auto& s : slivers) {
        ExpectContained(s, kFull, "sliver");
        ExpectContained(s, kNarrow, "sliver, narrow clip");
        ExpectContained(s, ClipRect{0, 0, 1000, 768}, "sliver, clip one pixel short of the far end");
    }

    // Drawn alone, the first sliver touches no column beyond its own range.
    InitFillTable();
    Guarded<uint32_t> dest(1024, 768);
    DrawTriangles(slivers[0].data(), 3, nullptr, Color::White, 0, kFull, dest.bits(), dest.pitch(), 0, false, true);
    for (int y = -kGuard; y < 768 + kGuard; ++y)
        for (int x = -kGuard; x < 1024 + kGuard; ++x)
            if (dest.at(x, y) != kSentinel) {
                // The sliver's y runs from 9.984375 to 10.015625, and 10 is the one whole row
                // coordinate in that span.
                EXPECT_EQ(10, y);
                EXPECT_GE(x, 0);
                EXPECT_LT(x, 800);
            }

    // Random slivers straddling a row by a tiny fraction of a pixel.
    std::mt19937 rng(3);
    // The heights stay within 0.04 of a whole row, so these triangles are at most 0.08 pixels tall
    // while their x values may differ by up to 1400.
    std::uniform_real_distribution<float> xs(-200.0f, 1200.0f), tiny(-0.04f, 0.04f);
    for (int i = 0; i < 60; ++i) {
        const float row = float(1 + i * 12);
        ExpectContained({Poly(xs(rng), row + tiny(rng)), Poly(xs(rng), row + tiny(rng)), Poly(xs(rng), row + tiny(rng))},
                        i % 2 ? kFull : kNarrow, "random sliver");
    }
}

TEST(Robustness, NonFiniteAndHugeVertices)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 40000 is an ordinary float but exceeds signed 16.16, which ends just below 32768; the larger
    // values, infinities and NaN go beyond what a plain cast to int32_t may be given.
    const float values[] = {nan, inf, -inf, 1e7f, -1e7f, 1e9f, -1e9f, 1e30f, -1e30f, FLT_MAX, -FLT_MAX, 40000.0f};
    for (float bad : values) {
        ExpectContained({Poly(bad, 10), Poly(500, 20), Poly(30, 700)}, kFull, "bad x");
        ExpectContained({Poly(10, 10), Poly(bad, 20), Poly(30, bad)}, kNarrow, "bad x and y");
        // The positions are sound here and just the texture coordinates are bad, which puts the
        // strain on gradients and texel lookup rather than on clipping.
        ExpectContained({Poly(10, 10, bad, bad), Poly(900, 20, 1, bad), Poly(30, 700, bad, 0)}, kFull, "bad u and v");
        // For positive values the quad surrounds the destination, for negative ones it is
        // mirrored, and infinite corners make coordinate differences infinite or NaN.
        ExpectContained({Poly(-bad, -bad), Poly(bad, -bad), Poly(-bad, bad), Poly(bad, bad)}, kNarrow, "bad quad");
    }
}

TEST(Robustness, RandomGeometryAcrossTheBounds)
{
    std::mt19937 rng(17);
    // The near range straddles the borders: x from -2 to 1030, and y, scaled by 0.75, from -1.5 to
    // 772.5 around the bottom at 768. Texture coordinates run outside 0 to 1 as well.
    std::uniform_real_distribution<float> wide(-3000.0f, 4000.0f), near(-2.0f, 1030.0f), unit(-1.5f, 2.5f);
    std::uniform_int_distribution<uint32_t> colour;
    for (int i = 0; i < 40; ++i) {
        std::vector<PolyVertex> strip;
        for (int k = 0; k < 6; ++k) {
            // About one vertex in three is thrown far out, so a strip of six vertices usually
            // mixes clipped and unclipped triangles.
            const bool far = (rng() % 3) == 0;
            strip.push_back(Poly(far ? wide(rng) : near(rng), far ? wide(rng) : near(rng) * 0.75f, unit(rng), unit(rng),
                                 colour(rng)));
        }
        ExpectContained(strip, i % 2 ? kFull : kNarrow, "random strip");
    }
}

TEST(Robustness, ClipRectangleBeyondTheFixedPointRange)
{
    // Clip bounds are narrowed to what 16.16 positions can hold; a clip wholly
    // beyond that range draws nothing.
    InitFillTable();
    // With a pitch of 16 bytes this is a 4 x 4 pixel destination without guards; the clip lies far
    // past its memory, so nothing at all may be written.
    std::vector<uint32_t> dest(16, kSentinel);
    const std::vector<PolyVertex> strip = {Poly(-1e6f, -1e6f), Poly(1e6f, -1e6f), Poly(-1e6f, 1e6f)};
    DrawTriangles(strip.data(), 3, nullptr, Color::White, 0, ClipRect{40000, 40000, 100, 100}, dest.data(), 16, 0,
                  false, true);
    for (uint32_t p : dest)
        EXPECT_EQ(kSentinel, p);
}

// Two threads draw different strips into destinations of one format; each
// draws exactly what it draws alone, and nothing outside the clip.
template <class Pixel> void TwoThreadsDrawAtOnce(int format)
{
    // The table is set up before either thread starts, and the work itself never calls the setup
    // again.
    InitFillTable();
    // The seed alone decides the strips, so a repeated run must give an identical buffer. The
    // Drawer is local, which keeps textures unshared between threads, and the destination goes by
    // pointer because std::thread copies its arguments.
    auto work = [format](Guarded<Pixel>* dest, unsigned seed) {
        Drawer drawer;
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> coord(-300.0f, 1300.0f);
        std::uniform_int_distribution<uint32_t> colour;
        for (int i = 0; i < 150; ++i) {
            const std::vector<PolyVertex> strip = {Poly(coord(rng), coord(rng), 0.1f, 0.2f, colour(rng)),
                                                   Poly(coord(rng), coord(rng), 0.9f, 0.1f, colour(rng)),
                                                   Poly(coord(rng), coord(rng), 0.5f, 0.9f, colour(rng)),
                                                   Poly(coord(rng), coord(rng), 0.7f, 0.7f, colour(rng))};
            DrawTriangles(strip.data(), 4, (i % 3) ? &drawer.blended : nullptr, Color(255, 200, 100, 220), 0, kNarrow,
                          dest->bits(), dest->pitch(), format, (i % 2) != 0, true);
        }
    };
    // The references are drawn one after the other on this thread, before any concurrent drawing
    // takes place.
    Guarded<Pixel> reference1(1024, 768), reference2(1024, 768);
    work(&reference1, 1);
    work(&reference2, 2);

    // Repeating with fresh destinations gives the two threads several chances to interleave
    // differently.
    for (int round = 0; round < 5; ++round) {
        Guarded<Pixel> a(1024, 768), b(1024, 768);
        std::thread t1(work, &a, 1u), t2(work, &b, 2u);
        // Both threads must have finished before their buffers are read below.
        t1.join();
        t2.join();
        EXPECT_EQ(0, a.ChangedOutside(kNarrow)) << "format 0x" << std::hex << format;
        EXPECT_EQ(0, b.ChangedOutside(kNarrow)) << "format 0x" << std::hex << format;
        // Compares the whole buffer, guard bands included, so any difference inside the clip
        // counts as well.
        EXPECT_TRUE(a.buffer == reference1.buffer) << "thread 1 drew what it draws alone, format 0x" << std::hex << format;
        EXPECT_TRUE(b.buffer == reference2.buffer) << "thread 2 drew what it draws alone, format 0x" << std::hex << format;
    }
}

TEST(Robustness, TwoThreadsDrawAtOnce)
{
    // The template argument has to match the pixel size of the format passed, since it sets both
    // the buffer and the pitch.
    TwoThreadsDrawAtOnce<uint32_t>(0);
    TwoThreadsDrawAtOnce<uint32_t>(0x888);
    TwoThreadsDrawAtOnce<uint16_t>(0x565);
    TwoThreadsDrawAtOnce<uint16_t>(0x555);
}

} // namespace
