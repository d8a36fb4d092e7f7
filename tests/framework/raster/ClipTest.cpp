// Clipping one triangle against the clip bounds.

#include <gtest/gtest.h>

#include "RasterTestSupport.h"

using namespace rastertest;

namespace {

constexpr float kLeft = 0, kRight = 15, kTop = 0, kBottom = 15;

int Clip(const PolyVertex& a, const PolyVertex& b, const PolyVertex& c, const PolyVertex** out)
{
    return ClipPolygon(a, b, c, out, kLeft, kRight, kTop, kBottom);
}

void ExpectVertex(const PolyVertex& expected, const PolyVertex& got, const char* what)
{
    EXPECT_FLOAT_EQ(expected.x, got.x) << what;
    EXPECT_FLOAT_EQ(expected.y, got.y) << what;
    EXPECT_FLOAT_EQ(expected.u, got.u) << what;
    EXPECT_FLOAT_EQ(expected.v, got.v) << what;
    EXPECT_EQ(expected.colour, got.colour) << what;
}

TEST(Clip, TriangleWhollyInsidePassesTheCallersVertices)
{
    const PolyVertex p = Poly(1, 1), q = Poly(14, 2), r = Poly(5, 15);
    const PolyVertex* out[64];
    ASSERT_EQ(3, Clip(p, q, r, out));
    EXPECT_EQ(&p, out[0]);
    EXPECT_EQ(&q, out[1]);
    EXPECT_EQ(&r, out[2]);
    EXPECT_EQ(nullptr, out[3]);
}

TEST(Clip, OutputsFollowTheInputOrder)
{
    // P outside the left edge, Q and R inside.
    const PolyVertex p = Poly(-4, 4, 0, 0, 0x00000000u), q = Poly(4, 4, 1, 1, 0xFFFFFFFFu),
                     r = Poly(4, 12, 1, 0, 0xFF0A0B00u);
    const PolyVertex* out[64];
    ASSERT_EQ(4, Clip(p, q, r, out));
    ExpectVertex(Poly(0, 4, 0.5f, 0.5f, 0x7F7F7F7Fu), *out[0], "crossing on P-Q first");
    EXPECT_EQ(&q, out[1]);
    EXPECT_EQ(&r, out[2]);
    // Crossing on R-P, made from P toward R: t = 0.5.
    ExpectVertex(Poly(0, 8, 0.5f, 0, 0x7F050500u), *out[3], "crossing on R-P");
    EXPECT_EQ(nullptr, out[4]);
}

TEST(Clip, OneVertexBeyondTheRightEdgeGivesFourVertices)
{
    const PolyVertex p = Poly(5, 2), q = Poly(25, 6), r = Poly(5, 10);
    const PolyVertex* out[64];
    ASSERT_EQ(4, Clip(p, q, r, out));
    EXPECT_EQ(&p, out[0]);
    ExpectVertex(Poly(15, 4, 0, 0, 0xFFFFFFFFu), *out[1], "crossing on P-Q");
    ExpectVertex(Poly(15, 8, 0, 0, 0xFFFFFFFFu), *out[2], "crossing on Q-R");
    EXPECT_EQ(&r, out[3]);
}

TEST(Clip, VertexOnTheBoundIsInside)
{
    // One vertex exactly on the left bound, the other two outside it: both
    // crossings are made with t = 1 and equal that vertex.
    const PolyVertex p = Poly(0, 5, 0.25f, 0.75f, 0x80402010u), q = Poly(-3, 1), r = Poly(-3, 9);
    const PolyVertex* out[64];
    ASSERT_EQ(3, Clip(p, q, r, out));
    for (int i = 0; i < 3; ++i)
        ExpectVertex(p, *out[i], "every vertex equals P");

    // And it draws nothing.
    InitFillTable();
    Canvas32 canvas(16, 16, 0);
    const PolyVertex strip[3] = {p, q, r};
    DrawTriangles(strip, 3, nullptr, Pax::Color::White, 0, ClipRect{0, 0, 16, 16}, canvas.bits(),
                  canvas.pitch(), 0, false, true);
    for (uint32_t px : canvas.pixels)
        EXPECT_EQ(0u, px);
}

TEST(Clip, ColourBytesInterpolateWithTruncation)
{
    struct Case {
        uint32_t outside, inside, expected;
    };
    const Case cases[] = {
        {0x00000000u, 0xFF000000u, 0x7F000000u}, // alpha 0 toward 255
        {0xFF000000u, 0x00000000u, 0x7F000000u}, // alpha 255 toward 0
        {0x000A0000u, 0x000B0000u, 0x000A0000u}, // red 10 toward 11
        {0x000B0000u, 0x000A0000u, 0x000A0000u}, // red 11 toward 10
    };
    for (const Case& c : cases) {
        const PolyVertex o = Poly(-2, 2, 0, 0, c.outside), i = Poly(2, 2, 0, 0, c.inside), k = Poly(2, 6, 0, 0, c.inside);
        const PolyVertex* out[64];
        ASSERT_EQ(4, Clip(o, i, k, out));
        EXPECT_EQ(c.expected, out[0]->colour) << std::hex << c.outside << " -> " << c.inside;
    }
}

TEST(Clip, SharedEdgeGetsTheSameCrossingInEitherDirection)
{
    const PolyVertex p = Poly(-3.3f, 2.7f, 0.1f, 0.9f, 0x11223344u), q = Poly(7.1f, 9.9f, 0.7f, 0.3f, 0xFFEEDDCCu);
    const PolyVertex r = Poly(6.0f, 1.0f), s = Poly(1.0f, 13.0f);
    const PolyVertex* out[64];
    ASSERT_GT(Clip(p, q, r, out), 0);
    const PolyVertex first = *out[0]; // crossing on P-Q, walked from P to Q
    ASSERT_GT(Clip(q, p, s, out), 0); // the neighbour walks the edge from Q to P
    const PolyVertex* crossing = nullptr;
    for (int i = 0; out[i]; ++i)
        if (out[i]->x == first.x && out[i]->y == first.y)
            crossing = out[i];
    ASSERT_NE(nullptr, crossing);
    ExpectVertex(first, *crossing, "same crossing");
}

TEST(Clip, WhollyOutsideAnyEdgeGivesZero)
{
    const float boxes[4][6] = {
        {-5, 1, -1, 3, -2, 9},   // left
        {16, 1, 20, 3, 17, 9},   // right
        {1, -5, 9, -1, 3, -2},   // top
        {1, 16, 9, 20, 3, 17},   // bottom
    };
    for (const auto& b : boxes) {
        const PolyVertex* out[64];
        EXPECT_EQ(0, Clip(Poly(b[0], b[1]), Poly(b[2], b[3]), Poly(b[4], b[5]), out));
    }
}

TEST(Clip, TriangleAcrossEveryEdgeStaysWithinTheBounds)
{
    // Corners beyond the left, top and right edges: each is cut off by two crossings.
    const PolyVertex p = Poly(-6, 9), q = Poly(7.5f, -6), r = Poly(21, 9);
    const PolyVertex* out[64];
    const int n = Clip(p, q, r, out);
    ASSERT_EQ(6, n);
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(out[i]->x, kLeft - 1e-4f);
        EXPECT_LE(out[i]->x, kRight + 1e-4f);
        EXPECT_GE(out[i]->y, kTop - 1e-4f);
        EXPECT_LE(out[i]->y, kBottom + 1e-4f);
    }
}

} // namespace
