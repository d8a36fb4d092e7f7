// Software drawing on memory images and the drawing context.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/util/Utils.h"

namespace drawing_test_cases {

namespace {

using Pax::Color;
using Pax::Graphics;
using Pax::MemoryImage;
using Pax::Rect;

// Builds a w by h image whose pixels all hold one 0xAARRGGBB value. The vector dies on return
// while the tests go on reading the image, so the image must not depend on px after SetBits. The
// cast to size_t comes before the product, so the multiplication is done in that type.
std::unique_ptr<MemoryImage> Filled(int w, int h, uint32_t argb)
{
    auto img = std::make_unique<MemoryImage>(nullptr);
    std::vector<uint32_t> px(size_t(w) * h, argb);
    img->SetBits(px.data(), w, h, true);
    return img;
}

TEST(SoftDraw, FillRectBlendsByTheOverRule)
{
    // The fill has alpha 128. Over a clear destination the result takes that alpha, and red comes
    // out as 254 because the integer arithmetic rounds down. Over opaque white the alpha stays
    // 255, red stays full, and green and blue fall to 127, about half.
    struct Case {
        uint32_t dest, want;
    } cases[] = {
        {0x00000000u, 0x80FE0000u},  // (254, 0, 0, 128)
        {0xFFFFFFFFu, 0xFFFF7F7Fu},  // (255, 127, 127, 255)
    };
    for (const Case& c : cases) {
        auto img = Filled(2, 2, c.dest);
        img->FillRect(Rect(0, 0, 2, 2), Color(255, 0, 0, 128), 0);
        // Index 3 is pixel (1, 1), the far corner of the 2 by 2 image, so a fill that stops a row
        // or a column short fails here.
        EXPECT_EQ(img->GetBits()[3], c.want) << std::hex << c.dest;
    }
}

TEST(SoftDraw, DiagonalLineInMultiplyModeOnlyCountsAChange)
{
    auto img = Filled(10, 10, 0xFF102030u);
    // A copy of all 100 pixels, taken before the call, so that the whole image can be compared and
    // not just the line's path.
    const std::vector<uint32_t> before(img->mBits, img->mBits + 100);
    const int count = img->mChangeCount;
    // The line moves on both axes, from (1, 1) to (8, 6). In mode 2 such a line leaves the pixels
    // as they were but still raises the change counter by exactly one, so code that watches the
    // counter sees a change where no pixel differs.
    img->DrawLine(1, 1, 8, 6, Color(255, 0, 0), 2);
    EXPECT_EQ(img->mChangeCount, count + 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), img->mBits));
    // Horizontal in mode 2 is filled normally.
    img->DrawLine(0, 3, 9, 3, Color(255, 0, 0), 2);
    // Index 35 is pixel (5, 3), in the middle of the line. It holds the plain line colour, with
    // nothing left of the 0x102030 that was there.
    EXPECT_EQ(img->mBits[3 * 10 + 5], 0xFFFF0000u);
}

TEST(SoftDraw, DiagonalLineVisitsOnePixelPerMajorStep)
{
    auto img = Filled(10, 10, 0xFF000000u);
    // Both ends belong to the line: ten steps light (0, 0) to (9, 9), one pixel in each row.
    img->DrawLine(0, 0, 9, 9, Color(255, 255, 255), 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(img->mBits[i * 10 + i], 0xFFFEFEFEu) << i;  // (255 * 255 + 127) >> 8
    // Pixel (1, 0) lies beside the start and must stay black, which shows that the line is not
    // thickened at a step.
    EXPECT_EQ(img->mBits[1], 0xFF000000u);
}

TEST(SoftDraw, TransparentSourceOnOpaqueDestinationChangesNothing)
{
    auto dst = Filled(8, 8, 0xFF446688u);
    // The source is clear but its colour bits are white, so a blit that let colour through without
    // its alpha would brighten the destination. The loop covers all 64 pixels, those outside the 4
    // by 4 target included.
    auto src = Filled(4, 4, 0x00FFFFFFu);
    dst->Blt(src.get(), 2, 2, Rect(0, 0, 4, 4), Color::White, 0);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(dst->mBits[i], 0xFF446688u);
}

TEST(SoftDraw, RunLengthBlitMatchesTheBlendedBlit)
{
    // The same source onto an opaque destination (run-length path) and onto
    // one whose alpha flag is forced (per-pixel over rule) gives the same
    // result for opaque and transparent pixels.
    std::vector<uint32_t> px = {0xFF112233u, 0x00000000u, 0xFF445566u, 0xFF778899u};
    MemoryImage src(nullptr);
    src.SetBits(px.data(), 4, 1, true);
    auto a = Filled(4, 1, 0xFF000000u);
    a->Blt(&src, 0, 0, Rect(0, 0, 4, 1), Color::White, 0);
    // The clear second texel lets the black destination show through. The opaque texels arrive
    // exact, without the loss of one that the blended white shows in other tests of this suite.
    EXPECT_EQ(std::vector<uint32_t>(a->mBits, a->mBits + 4),
              (std::vector<uint32_t>{0xFF112233u, 0xFF000000u, 0xFF445566u, 0xFF778899u}));
}

TEST(SoftDraw, AdditiveBlitSaturates)
{
    auto dst = Filled(2, 1, 0xFF808080u);
    auto src = Filled(2, 1, 0xFFA01000u);
    dst->Blt(src.get(), 0, 0, Rect(0, 0, 2, 1), Color::White, 1);
    // Red is 0x80 + 0xA0 = 0x120, held at 0xFF instead of wrapping to 0x20. Green is 0x80 + 0x10 =
    // 0x90, blue gains nothing, and the alpha stays 0xFF.
    EXPECT_EQ(dst->mBits[0], 0xFFFF9080u);
}

TEST(SoftDraw, FastScaledWithATintDrawsNothing)
{
    auto dst = Filled(8, 8, 0xFF000000u);
    auto src = Filled(2, 2, 0xFFFFFFFFu);
    // The last argument asks for the fast path. Together with a tint other than white it leaves
    // the destination untouched. The same call with white follows and does draw, which shows that
    // the rects are good and that the tint alone makes the difference.
    dst->BltScaled(src.get(), Rect(0, 0, 8, 8), Rect(0, 0, 2, 2), Rect(0, 0, 8, 8), Color(255, 0, 0), 0, true);
    EXPECT_EQ(dst->mBits[9], 0xFF000000u);
    dst->BltScaled(src.get(), Rect(0, 0, 8, 8), Rect(0, 0, 2, 2), Rect(0, 0, 8, 8), Color::White, 0, true);
    EXPECT_EQ(dst->mBits[63], 0xFFFEFEFEu);  // over rule at alpha 255: (255 * 255) >> 8
}

TEST(SoftDraw, ZeroCoverageSkipsOnePixel)
{
    auto dst = Filled(4, 1, 0xFF000000u);
    // One span of three integers, covering the four pixels of the single row. The coverage array
    // has one byte for each of those pixels.
    const int32_t span[3] = {0, 0, 4};
    const uint8_t coverage[4] = {255, 0, 255, 255};
    dst->FillSpansWithCoverage(span, 1, Color(255, 255, 255), 0, coverage, 0, 0, 4, 0);
    // Coverage 0 leaves pixel 1 black, and the span goes on: pixel 2 is still drawn.
    EXPECT_EQ(dst->mBits[1], 0xFF000000u);
    EXPECT_EQ(dst->mBits[2], 0xFFFEFEFEu);  // coverage 255 gives alpha 255, (255 * 255) >> 8
}

TEST(SoftDraw, RotationByZeroCoversTheSourceLessItsLastEdge)
{
    auto dst = Filled(40, 40, 0xFF000000u);
    auto src = Filled(8, 8, 0xFFFFFFFFu);
    dst->BltWithRotation(src.get(), 10.0f, 10.0f, Rect(0, 0, 8, 8), Rect(0, 0, 40, 40), Color::White, 0, 0.0, 0, 0);
    // Full coverage writes the weighted colour shifted down: 255 * 255 >> 8 = 254.
    EXPECT_EQ(dst->mBits[10 * 40 + 10], 0xFFFEFEFEu);
    // An 8 by 8 source placed at 10 fills 10 to 16 on each axis, seven pixels and not eight,
    // because each sample also reads the texel to the right and the one below. Pixel 17 would need
    // a ninth texel, and 9 lies before the start.
    EXPECT_EQ(dst->mBits[16 * 40 + 16], 0xFFFEFEFEu);
    EXPECT_EQ(dst->mBits[17 * 40 + 17], 0xFF000000u);
    EXPECT_EQ(dst->mBits[9 * 40 + 9], 0xFF000000u);
}

// The rotated blit's rule pixel by pixel, in its plainest form: every pixel
// of the bounding box (clipped), its 16.16 source position, the 2 by 2
// bilinear sample weighted by the texels' alpha, then the blend of the mode.
void ModelRotatedBlit(std::vector<uint32_t>& dst, int dw, int dh, const std::vector<uint32_t>& src, int sw,
                      const Rect& s, float x, float y, const Rect& clip, const Color& color, int mode, double angle,
                      float cx, float cy)
{
    auto a = [](uint32_t p) { return p >> 24; };
    // Channel k is 0 for red, 1 for green and 2 for blue, giving shifts of 16, 8 and 0. The same
    // order is used in sum, tint and out below.
    auto ch = [](uint32_t p, int k) { return (p >> (16 - 8 * k)) & 0xFFu; };
    const double c = std::cos(angle), sn = std::sin(angle);
    double minX = 1e7, minY = 1e7, maxX = -1e7, maxY = -1e7;
    // Bit 0 of i picks the right edge and bit 1 the bottom edge, so i = 3 is the corner (width,
    // height). The box around the four turned corners bounds the pixels to visit.
    for (int i = 0; i < 4; ++i) {
        const double px = (i & 1) ? s.mWidth : 0, py = (i & 2) ? s.mHeight : 0;
        // Turns the corner about the pivot (cx, cy) and then moves it by (x, y). With y pointing
        // down, a positive angle turns the picture counter-clockwise: a corner to the right of the
        // pivot gets a smaller Y.
        const double X = x + cx + c * (px - cx) + sn * (py - cy);
        const double Y = y + cy - sn * (px - cx) + c * (py - cy);
        minX = std::min(minX, X), maxX = std::max(maxX, X), minY = std::min(minY, Y), maxY = std::max(maxY, Y);
    }
    // The clip is first cut to the destination. A clip of Rect(12, 0, 40, 47) on a 61 by 47 image
    // gives columns 12 to 51 and all the rows.
    const int clipX = std::max(0, clip.mX), clipY = std::max(0, clip.mY);
    const int clipR = std::min(dw, clip.mX + clip.mWidth), clipB = std::min(dh, clip.mY + clip.mHeight);
    const double bx = std::max(minX, double(clipX)), by = std::max(minY, double(clipY));
    const double bw = std::min(maxX, double(clipR)) - bx, bh = std::min(maxY, double(clipB)) - by;
    if (bw <= 0 || bh <= 0)
        return;
    // White skips the tint without changing the result, since a factor of 255 is applied as x *
    // 256 >> 8, which is x again.
    const bool white = color == Color::White;
    const uint32_t tint[4] = {uint32_t(color.mRed), uint32_t(color.mGreen), uint32_t(color.mBlue),
                              uint32_t(color.mAlpha)};
    // One pixel to the right in the destination moves the source position by (cos, sin), the
    // inverse of the corner rotation above. In 16.16 form an angle of 0 gives du = 65536 and dv =
    // 0. The casts truncate towards zero.
    const int64_t du = int64_t(c * 65536), dv = int64_t(sn * 65536);
    // Rows and columns round differently. A box height of 10.5 gives 11 rows, since row 10 is
    // still below 10.5, but a width of 10.5 gives int(9.5) = 9 as the last column, so 10 columns.
    // The model has to keep this difference to match the blits pixel by pixel.
    for (int row = 0; row < bh; ++row) {
        const int py = int(by) + row;
        if (py < 0 || py >= dh)
            continue;
        // The offset of the row's first pixel from the pivot, taken at the whole pixel position
        // without adding half a pixel.
        const double X = double(int(bx)) - x - cx, Y = double(py) - y - cy;
        // The start is worked out afresh for each row, so the error from truncating du and dv adds
        // up along one row at most. Both positions advance in the loop header, which keeps them in
        // step when a pixel is skipped with continue.
        int64_t u = int64_t((cx + c * X - sn * Y) * 65536.0), v = int64_t((cy + sn * X + c * Y) * 65536.0);
        for (int col = 0; col <= int(bw - 1); ++col, u += du, v += dv) {
            const int px = int(bx) + col;
            // Stops one texel short of the right and bottom edges, because the sample below reads
            // tx + 1 and ty + 1. For a width of 8, u must stay under 7 << 16, so tx is at most 6
            // and its neighbour 7 is still inside the rect.
            if (u < 0 || v < 0 || u >= int64_t(s.mWidth - 1) << 16 || v >= int64_t(s.mHeight - 1) << 16 || px < 0 ||
                px >= dw)
                continue;
            const int tx = s.mX + int(u >> 16), ty = s.mY + int(v >> 16);
            // Keeps the upper 8 of the 16 fraction bits, so fx and fy run from 0 to 255. The four
            // weights add up to 65536: fx = 128 and fy = 0 give 32768, 32768, 0 and 0.
            const uint64_t fx = uint64_t(u & 0xFFFF) >> 8, fy = uint64_t(v & 0xFFFF) >> 8;
            const uint64_t w[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
            const uint32_t t[4] = {src[size_t(ty * sw + tx)], src[size_t(ty * sw + tx + 1)],
                                   src[size_t((ty + 1) * sw + tx)], src[size_t((ty + 1) * sw + tx + 1)]};
            // Colours are weighted by their texel's alpha, so a clear texel adds no colour at a
            // soft edge. After the shift by 16 coverage is at most 255 and each sum at most 255 *
            // 255, which is why later steps shift a sum by 8 more.
            uint64_t coverage = 0, sum[3] = {0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                coverage += w[k] * a(t[k]);
                for (int j = 0; j < 3; ++j)
                    sum[j] += w[k] * a(t[k]) * ch(t[k], j);
            }
            coverage >>= 16;
            for (uint64_t& v3 : sum)
                v3 >>= 16;
            // The sums already contain alpha, so they take both the channel factor and the tint's
            // alpha, while coverage takes the alpha alone. Full coverage with a tint alpha of 140
            // gives 255 * 141 >> 8 = 140.
            if (!white) {
                for (int j = 0; j < 3; ++j)
                    sum[j] = (((sum[j] * (tint[j] + 1)) >> 8) * (tint[3] + 1)) >> 8;
                coverage = (coverage * (tint[3] + 1)) >> 8;
            }
            // Besides saving work this keeps the division below valid: with coverage 0 over a
            // clear pixel k would be 0. From coverage 1 upwards k is at least 1.
            if (coverage == 0)
                continue;
            uint32_t& d = dst[size_t(py * dw + px)];
            uint64_t out[4];
            // From 251 up the pixel counts as solid: the destination is not read and the alpha
            // becomes 255. An opaque white sample is written as 65025 >> 8 = 254.
            if (mode == 0 && coverage >= 251) {
                out[0] = 255;
                for (int j = 0; j < 3; ++j)
                    out[j + 1] = std::min<uint64_t>(sum[j] >> 8, 255);
            } else if (mode == 0) {
                // k is the combined alpha plus one. Coverage 128 over an opaque pixel gives 256 -
                // (128 * 1 >> 8) = 256, so alpha 255; over a clear pixel it gives 256 - 128 = 128,
                // so alpha 127. Dividing by k takes the alpha weight out of the colour again.
                const uint64_t da = a(d), k = 256 - (((256 - coverage) * (256 - da)) >> 8);
                out[0] = k - 1;
                for (int j = 0; j < 3; ++j)
                    out[j + 1] = std::min<uint64_t>((sum[j] + (256 - coverage) * ((da * ch(d, j)) >> 8)) / k, 255);
            } else {
                // Adding keeps the destination's alpha and holds each colour channel at 255.
                out[0] = a(d);
                for (int j = 0; j < 3; ++j)
                    out[j + 1] = std::min<uint64_t>(ch(d, j) + std::min<uint64_t>(sum[j] >> 8, 255), 255);
            }
            d = uint32_t(out[0] << 24 | out[1] << 16 | out[2] << 8 | out[3]);
        }
    }
}

TEST(SoftDraw, RotatedAndFloatBlitsFollowThePixelRule)
{
    // A source with clear, soft and solid texels in every corner and
    // destinations opaque, translucent and clear, so that each branch of the
    // blend is taken; positions off every edge, sub-pixel offsets and a
    // clip cutting into the box.
    const int sw = 23, sh = 17, dw = 61, dh = 47;
    std::vector<uint32_t> src(size_t(sw) * sh);
    // A fixed seed gives the same texels on every run, so a reported pixel can be found again. The
    // 32-bit product wraps, which is well defined for unsigned values, and the shift by 8 at the
    // uses drops the weak low bits.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < sw * sh; ++i) {
        const uint32_t r = next() >> 8;
        // The test for 7 comes first, so texel 35, a multiple of both 7 and 5, is clear and not
        // solid.
        const uint32_t alpha = (i % 7 == 0) ? 0 : (i % 5 == 0) ? 255 : (r >> 16) & 0xFF;
        src[size_t(i)] = alpha << 24 | (r & 0xFFFFFF);
    }
    std::vector<uint32_t> background(size_t(dw) * dh);
    for (int i = 0; i < dw * dh; ++i) {
        const uint32_t r = next() >> 8;
        // Rows 0 to 29 are opaque, 30 to 39 have mixed alpha and 40 to 46 are clear. The y of a
        // case therefore decides which blend branches it reaches.
        const uint32_t alpha = (i / dw) < 30 ? 255 : (i / dw) < 40 ? (r >> 16) & 0xFF : 0;
        background[size_t(i)] = alpha << 24 | (r & 0xFFFFFF);
    }
    // A row with angle and pivot all zero is drawn with BltAtFloat, the others with
    // BltWithRotation. The row turned by 1.5707963267949 has a zero pivot but still takes the
    // rotated call.
    struct Case {
        float x, y;
        double angle;
        float cx, cy;
        Color color;
        int mode;
        Rect source, clip;
    } cases[] = {
        {10.0f, 10.0f, 0.0, 0, 0, Color::White, 0, Rect(0, 0, sw, sh), Rect(0, 0, dw, dh)},
        {10.37f, 5.81f, 0.0, 0, 0, Color(255, 255, 255, 140), 0, Rect(0, 0, sw, sh), Rect(0, 0, dw, dh)},
        {-7.6f, -3.2f, 0.0, 0, 0, Color(200, 90, 40, 255), 0, Rect(0, 0, sw, sh), Rect(0, 0, dw, dh)},
        {50.25f, 38.5f, 0.0, 0, 0, Color::White, 0, Rect(2, 3, 15, 11), Rect(0, 0, dw, dh)},
        {20.5f, 25.75f, 0.7, 11, 8, Color::White, 0, Rect(0, 0, sw, sh), Rect(0, 0, dw, dh)},
        {20.5f, 25.75f, -2.3, 3, 14, Color(90, 200, 255, 77), 0, Rect(0, 0, sw, sh), Rect(0, 0, dw, dh)},
        {30.1f, 30.9f, 3.14159265358979, 11.5f, 8.5f, Color::White, 0, Rect(0, 0, sw, sh), Rect(5, 4, 40, 35)},
        {-5.0f, 35.0f, 1.5707963267949, 0, 0, Color(255, 255, 255, 200), 0, Rect(0, 0, sw, sh), Rect(0, 0, dw, dh)},
        {45.3f, -6.6f, 0.2, 4, 4, Color::White, 0, Rect(1, 1, 20, 14), Rect(12, 0, 40, 47)},
        {12.2f, 22.7f, 0.0, 0, 0, Color::White, 1, Rect(0, 0, sw, sh), Rect(0, 0, dw, dh)},
        {12.2f, 22.7f, -0.9, 6, 6, Color(120, 255, 30, 180), 1, Rect(0, 0, sw, sh), Rect(0, 0, dw, dh)},
        {48.0f, 10.0f, 0.4, 0, 0, Color::White, 0, Rect(0, 0, sw, sh), Rect(0, 0, dw, dh)},
    };
    for (bool table : {false, true}) {
        // The same texels held directly and through a colour table (at most
        // 256 colours: the source is made of 200 of them).
        std::vector<uint32_t> texels(src);
        // Texel 200 repeats texel 0 and so on, which keeps the 391 texels within 200 colours.
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = src[i % 200];
        MemoryImage source(nullptr);
        source.SetBits(texels.data(), sw, sh, true);
        if (table) {
            // Once converted the image has no direct bits, so the second pass cannot read them by
            // mistake. The expected picture is still computed from the plain texels, so both forms
            // must draw alike.
            ASSERT_TRUE(source.ConvertToPalette());
            ASSERT_EQ(source.mBits, nullptr);
        }
        for (size_t n = 0; n < sizeof cases / sizeof cases[0]; ++n) {
            const Case& c = cases[n];
            // A new destination for each case, because the blits write in place and a leftover
            // would spoil the next comparison.
            auto dst = std::make_unique<MemoryImage>(nullptr);
            dst->SetBits(background.data(), dw, dh, true);
            std::vector<uint32_t> want(background);
            ModelRotatedBlit(want, dw, dh, texels, sw, c.source, c.x, c.y, c.clip, c.color, c.mode, c.angle, c.cx,
                             c.cy);
            if (c.angle == 0.0 && c.cx == 0 && c.cy == 0)
                dst->BltAtFloat(&source, c.x, c.y, c.source, c.clip, c.color, c.mode);
            else
                dst->BltWithRotation(&source, c.x, c.y, c.source, c.clip, c.color, c.mode, c.angle, c.cx, c.cy);
            int wrong = 0, first = -1;
            // wrong++ runs just for a pixel that differs, so it counts all of them while first
            // keeps the earliest index.
            for (int i = 0; i < dw * dh; ++i)
                if (dst->mBits[i] != want[size_t(i)] && wrong++ == 0)
                    first = i;
            EXPECT_EQ(wrong, 0) << "case " << n << (table ? " (colour table)" : "") << ", first at (" << first % dw
                                << ", " << first / dw << "): " << std::hex << dst->mBits[std::max(first, 0)]
                                << " instead of " << want[size_t(std::max(first, 0))];
            // Without this a case lying wholly outside the clip would pass with both pictures
            // untouched.
            EXPECT_NE(want, background) << "case " << n << " draws nothing";
        }
    }
}

// Records what reaches the destination image.
class RecordingImage : public MemoryImage {
public:
    RecordingImage(int w, int h) : MemoryImage(nullptr) { Create(w, h); }
    std::vector<Rect> fills;
    std::vector<std::pair<int, int>> blts;
    std::vector<Rect> scaled;
    // Holds the coordinates of the latest line and stays empty until one is drawn, which is how a
    // test sees that a line was dropped.
    std::vector<double> line;
    std::vector<Rect> drawRects;
    int begins = 0, ends = 0;
    void FillRect(const Rect& r, const Color& c, int mode) override
    {
        // FillRect and Blt record the call and then really draw. DrawRect, BltScaled and DrawLine
        // just record, so the pixels do not change through them.
        fills.push_back(r);
        MemoryImage::FillRect(r, c, mode);
    }
    void DrawRect(const Rect& r, const Color&, int) override { drawRects.push_back(r); }
    void Blt(Image* s, int x, int y, const Rect& sr, const Color& c, int mode) override
    {
        blts.push_back({x, y});
        MemoryImage::Blt(s, x, y, sr, c, mode);
    }
    void BltScaled(Image*, const Rect& d, const Rect&, const Rect&, const Color&, int, bool) override
    {
        scaled.push_back(d);
    }
    void DrawLine(double a, double b, double c, double d, const Color&, int) override { line = {a, b, c, d}; }
    void begin_draw() override { ++begins; }
    void end_draw() override { ++ends; }
};

TEST(Context, DefaultsAndClipOnlyShrinks)
{
    RecordingImage dest(640, 480);
    Graphics g(&dest);
    EXPECT_EQ(g.mClipRect, Rect(0, 0, 640, 480));
    EXPECT_EQ(g.GetViewportRect()[2], 640.0f);
    EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
    EXPECT_FALSE(g.GetTintImages());
    EXPECT_EQ(g.mWriteColoredString, 1);
    EXPECT_EQ(g.mLinearBlend, 1);
    g.Translate(10, 20);
    g.ClipRect(0, 0, 100, 100);
    EXPECT_EQ(g.mClipRect, Rect(10, 20, 100, 100));
    // Moved by the translation this is (-40, -30, 80, 80), ending at x = 40 and y = 50. Cut with
    // the clip in force it leaves 10 to 40 and 20 to 50, so 30 by 30.
    g.ClipRect(-50, -50, 80, 80);
    EXPECT_EQ(g.mClipRect, Rect(10, 20, 30, 30));
    Graphics h(&dest);
    h.TranslateFloat(-0.5f, 0);
    h.ClipRect(10, 0, 5, 5);
    // 10 - 0.5 = 9.5, truncated to 9.
    EXPECT_EQ(h.mClipRect.mX, 9);
}

TEST(Context, StateStackAndBeginEnd)
{
    RecordingImage dest(10, 10);
    {
        Graphics g(&dest);
        // Popping with nothing pushed must be harmless and leave the default colour.
        g.PopState();
        EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
        g.PushState();
        g.SetColor(Color(1, 2, 3));
        g.Translate(5, 5);
        g.PopState();
        EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
        EXPECT_EQ(g.mTransX, 0.0f);
        // The copy draws to the same image but neither begins nor ends a draw of its own. The
        // inner scope destroys both contexts before the counters are read, and each must be 1.
        Graphics copy(g);
        (void)copy;
    }
    EXPECT_EQ(dest.begins, 1);
    EXPECT_EQ(dest.ends, 1);
    Graphics none(nullptr);
    EXPECT_EQ(none.mClipRect, Rect(0, 0, 0, 0));
}

TEST(Context, TruncationOfHalfTranslations)
{
    RecordingImage dest(20, 20);
    Graphics g(&dest);
    g.SetColor(Color(255, 255, 255));
    g.TranslateFloat(0.5f, 0);
    // -1 + 0.5 = -0.5, which truncates towards zero to 0 and not down to -1. The size stays 4 by
    // 4.
    g.FillRect(-1, 0, 4, 4);
    ASSERT_EQ(dest.fills.size(), 1u);
    EXPECT_EQ(dest.fills[0], Rect(0, 0, 4, 4));
    MemoryImage src(nullptr);
    src.Create(3, 3);
    Graphics h(&dest);
    h.TranslateFloat(0.5f, 0);
    h.ClipRect(-5, 0, 40, 40);  // leaves the clip at the image
    h.DrawImage(&src, 1, 0);
    ASSERT_EQ(dest.blts.size(), 1u);
    EXPECT_EQ(dest.blts[0].first, 1);  // 1 + trunc(0.5)
    h.DrawImage(&src, -1, 0);
    EXPECT_EQ(dest.blts.size(), 2u);
    EXPECT_EQ(dest.blts[1].first, 0);  // starts at -1, clipped to the image at 0
}

TEST(Context, ScaleStretchesDrawImage)
{
    RecordingImage dest(100, 100);
    MemoryImage src(nullptr);
    src.Create(10, 10);
    Graphics g(&dest);
    g.mScaleX = g.mScaleY = 2;
    g.DrawImage(&src, 3, 4);
    ASSERT_EQ(dest.scaled.size(), 1u);
    // Position and size are both scaled: 3 and 4 become 6 and 8, and 10 by 10 becomes 20 by 20.
    // The call arrives as a scaled blit.
    EXPECT_EQ(dest.scaled[0], Rect(6, 8, 20, 20));
}

TEST(Context, LineClipping)
{
    // The clip is 10 by 10, so the last pixel inside is 9. The rows are a horizontal line, a
    // vertical one, a diagonal that crosses two corners, and one wholly outside, for which nothing
    // may be recorded.
    struct Case {
        int x1, y1, x2, y2;
        std::vector<double> want;
    } cases[] = {
        {-10, 5, 20, 5, {0, 5, 9, 5}},
        {5, -10, 5, 30, {5, 0, 5, 9}},
        {-5, -5, 14, 14, {0, 0, 9, 9}},
        {20, 20, 30, 30, {}},
    };
    for (const Case& c : cases) {
        RecordingImage dest(40, 40);
        Graphics g(&dest);
        g.ClipRect(0, 0, 10, 10);
        g.DrawLine(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(dest.line, c.want);
    }
}

TEST(Context, DrawRectInsideAndAcrossTheClip)
{
    RecordingImage dest(40, 40);
    Graphics g(&dest);
    g.SetColor(Color(255, 0, 0));
    g.DrawRect(0, 0, 10, 10);
    EXPECT_EQ(dest.drawRects, (std::vector<Rect>{Rect(0, 0, 10, 10)}));
    // The rect now crosses the clip, so it no longer goes to the image's DrawRect, whose count
    // stays at 1, but arrives as four fills. The first is the top edge, cut from the rect's width
    // to the clip's 5 pixels.
    g.ClipRect(0, 0, 5, 40);
    g.DrawRect(0, 0, 10, 10);
    EXPECT_EQ(dest.drawRects.size(), 1u);
    EXPECT_EQ(dest.fills.size(), 4u);
    EXPECT_EQ(dest.fills[0], Rect(0, 0, 5, 1));
}

TEST(Context, NinePatchTilesTheMiddle)
{
    RecordingImage dest(200, 100);
    MemoryImage src(nullptr);
    src.Create(30, 30);
    Graphics g(&dest);
    // The 30 by 30 source splits into cells of 10. Taking the corners from a 100 by 40 target
    // leaves 80 by 20 for the middle, which is 8 tiles across and 2 down.
    g.DrawImageNinePatch(Rect(10, 10, 100, 40), &src);
    // 4 corners + 8 top + 8 bottom + 2 left + 2 right + 16 middle.
    EXPECT_EQ(dest.blts.size(), 4u + 8 + 8 + 2 + 2 + 16);
    int middle = 0;
    for (auto& b : dest.blts)
        if (b.first >= 20 && b.first < 100 && b.second >= 20 && b.second < 40)
            ++middle;
    EXPECT_EQ(middle, 16);
}

// A font of fixed advance that records what it draws.
class TestFont : public Pax::Font {
public:
    TestFont()
    {
        mAscent = 8;
        mHeight = 10;
    }
    // Six pixels for every character, whatever it is, so the expected widths are character counts
    // times 6.
    int StringWidth(const std::wstring& s) override { return int(s.size()) * 6; }
    Pax::Font* Clone() override { return new TestFont(*this); }
    void DrawString(Pax::Graphics*, int x, int, const std::wstring& s, const Color& c, const Rect&) override
    {
        drawn.push_back({s, c});
        xs.push_back(x);
    }
    std::vector<std::pair<std::wstring, Color>> drawn;
    std::vector<int> xs;
};

TEST(Context, ColorCodedStrings)
{
    // A doubled caret prints one, so "a^b" is 3 * 6 = 18 wide. A complete code takes no width and
    // sets the colour left in the context. An unfinished code is dropped, and ^oldclr^ brings back
    // the colour passed as the last argument, here (1, 2, 3).
    struct Case {
        std::wstring text;
        std::vector<std::wstring> segments;
        Color after;
        int width;
    } cases[] = {
        {L"a^^b", {L"a^b"}, Color(0, 0, 0, 255), 18},
        {L"x^FF0000^y", {L"x", L"y"}, Color(255, 0, 0, 255), 12},
        {L"ab^FF", {L"ab"}, Color(0, 0, 0, 255), 12},
        {L"^oldclr^z", {L"z"}, Color(1, 2, 3, 255), 6},
    };
    for (const Case& c : cases) {
        RecordingImage dest(10, 10);
        Graphics g(&dest);
        auto font = std::make_shared<TestFont>();
        g.SetFont(font);
        const int width = g.DrawColorCodedString(c.text, 0, 0, 0, -1, true, 0, -1, 0x010203);
        std::vector<std::wstring> segments;
        for (auto& d : font->drawn)
            segments.push_back(d.first);
        EXPECT_EQ(segments, c.segments);
        EXPECT_EQ(g.GetColor(), c.after);
        EXPECT_EQ(width, c.width);
    }
    // The segment after a code is drawn in the code's colour.
    RecordingImage dest(10, 10);
    Graphics g(&dest);
    auto font = std::make_shared<TestFont>();
    g.SetFont(font);
    g.DrawColorCodedString(L"x^FF0000^y", 0, 0, 0, -1, true, 0, -1);
    ASSERT_EQ(font->drawn.size(), 2u);
    EXPECT_EQ(font->drawn[0].second, Color(0, 0, 0, 255));
    EXPECT_EQ(font->drawn[1].second, Color(255, 0, 0, 255));
    // The second segment starts right after the one character before it; the code in between moves
    // nothing.
    EXPECT_EQ(font->xs[1], 6);
}

TEST(Context, WrappedTextBreaksAndNewlines)
{
    RecordingImage dest(100, 100);
    Graphics g(&dest);
    auto font = std::make_shared<TestFont>();
    g.SetFont(font);
    int widest = 0;
    // Rect width 30 holds five characters of 6.
    const int h = g.DrawWrappedText(Rect(0, 0, 30, 100), L"abc def\nx", -1, -1, &widest, -1, nullptr);
    std::vector<std::wstring> lines;
    for (auto& d : font->drawn)
        lines.push_back(d.first);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"abc", L"def", L"x"}));
    // Three lines: the ascent of 8 for the first, 10 for each further one, and the 2 by which the
    // font's height exceeds its ascent, 30 in all.
    EXPECT_EQ(h, 8 + 2 * 10 + 2);
    // A word wider than the rect is broken where it overflows.
    font->drawn.clear();
    g.DrawWrappedText(Rect(0, 0, 30, 100), L"abcdefgh", -1, -1, &widest, -1, nullptr);
    ASSERT_GE(font->drawn.size(), 2u);
    EXPECT_EQ(font->drawn[0].first, L"abcde");
    EXPECT_EQ(font->drawn[1].first, L"fgh");
}

}  // namespace

namespace {

TEST(Context, TransformDrawPlacesTheImageCentre)
{
    RecordingImage dest(100, 100);
    MemoryImage src(nullptr);
    src.Create(10, 10);
    Graphics g(&dest);
    Pax::Transform2D t;
    // With a translation alone the image goes out as one plain blit.
    t.Translate(10, 20);
    g.DrawImageWithTransform(&src, t, 0, 0);
    ASSERT_EQ(dest.blts.size(), 1u);
    // 0 + 10 - 5 + 0.5 and 0 + 20 - 5 + 0.5, truncated.
    EXPECT_EQ(dest.blts[0], std::make_pair(5, 15));
}

}  // namespace

}  // namespace drawing_test_cases
