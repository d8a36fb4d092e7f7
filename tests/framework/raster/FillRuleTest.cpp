// The edge-and-span walk: which pixels a triangle covers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "RasterTestSupport.h"

using namespace rastertest;

namespace {

using PixelSet = std::set<std::pair<int, int>>; // (x, y)

constexpr int kSize = 64;

PixelSet Covered(const FixedVertex (&tri)[3])
{
    InitFillTable();
    Canvas32 canvas(kSize, kSize, 0);
    FillTable[kModeVertexColors](tri, canvas.bits(), canvas.pitch(), nullptr, nullptr);
    PixelSet set;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (canvas.at(x, y) != 0)
                set.insert({x, y});
    return set;
}

PixelSet Covered(double x0, double y0, double x1, double y1, double x2, double y2)
{
    const int32_t c = 255 << 16;
    const FixedVertex tri[3] = {Vertex(x0, y0, c, c, c, c), Vertex(x1, y1, c, c, c, c),
                                Vertex(x2, y2, c, c, c, c)};
    return Covered(tri);
}

PixelSet Block(int x0, int y0, int x1, int y1) // [x0, x1) x [y0, y1)
{
    PixelSet set;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            set.insert({x, y});
    return set;
}

PixelSet Union(const PixelSet& a, const PixelSet& b)
{
    PixelSet u = a;
    u.insert(b.begin(), b.end());
    return u;
}

struct RuleCase {
    const char* name;
    double v[6];
    PixelSet expected;
};

TEST(FillRule, TopLeftRuleAndCeilings)
{
    // Rectangles are drawn as two triangles sharing the diagonal.
    const PixelSet rect = Union(Covered(3, 2, 7, 2, 3, 5), Covered(7, 2, 7, 5, 3, 5));
    EXPECT_EQ(Block(3, 2, 7, 5), rect) << "left edge 3.0 and top 2.0 drawn, right 7.0 and bottom 5.0 not";

    const RuleCase cases[] = {
        {"three rows with one ceiling", {1, 3.2, 9, 3.5, 4, 3.9}, {}},
        {"flat top at 3.0 over 3.9 draws row 3 only", {1, 3.0, 9, 3.0, 4, 3.9}, Block(1, 3, 9, 4) },
        {"span from 3.25 to 3.75", {3.25, 2, 3.75, 2, 3.25, 6}, {}},
        {"collinear", {1, 1, 5, 5, 9, 9}, {}},
        {"all on one row", {1, 4, 5, 4, 9, 4}, {}},
    };
    for (const RuleCase& c : cases) {
        EXPECT_EQ(c.expected, Covered(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5])) << c.name;
    }

    // A flat bottom edge at 5.0 leaves row 5 to its neighbour below.
    const PixelSet flatBottom = Covered(4, 2.0, 1, 5.0, 9, 5.0);
    EXPECT_FALSE(flatBottom.empty());
    for (const auto& p : flatBottom)
        EXPECT_LT(p.second, 5);

    // A pointed top exactly on row 2 has a span of width 0 there.
    const PixelSet pointed = Covered(5, 2, 1, 8, 9, 8);
    EXPECT_FALSE(pointed.empty());
    for (const auto& p : pointed)
        EXPECT_GT(p.second, 2);
}

TEST(FillRule, EveryVertexOrderDrawsTheSamePixels)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(0.0, 20.0);
    int nonEmpty = 0;
    for (int trial = 0; trial < 300; ++trial) {
        double p[3][2];
        for (auto& q : p) {
            // Mix whole, half and arbitrary fractions to meet edges on sample points.
            const int kind = trial % 3;
            q[0] = kind == 0 ? std::floor(coord(rng)) : kind == 1 ? std::floor(coord(rng)) + 0.5 : coord(rng);
            q[1] = kind == 0 ? std::floor(coord(rng)) : coord(rng);
        }
        int order[3] = {0, 1, 2};
        const PixelSet reference = Covered(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]);
        nonEmpty += reference.empty() ? 0 : 1;
        do {
            EXPECT_EQ(reference, Covered(p[order[0]][0], p[order[0]][1], p[order[1]][0], p[order[1]][1],
                                         p[order[2]][0], p[order[2]][1]))
                << "trial " << trial;
        } while (std::next_permutation(order, order + 3));
    }
    EXPECT_GT(nonEmpty, 200);
}

// Signed distance-like edge test: positive inside a counter-clockwise polygon.
double EdgeSide(const double* a, const double* b, double x, double y)
{
    const double ex = b[0] - a[0], ey = b[1] - a[1];
    return (ex * (y - a[1]) - ey * (x - a[0])) / std::hypot(ex, ey);
}

// Draws the convex quad q as the triangles (q0, q1, q2) and (q0, q2, q3), which
// share the edge q0-q2, and checks that no pixel is drawn twice, every sample
// point well inside the quad is drawn and none well outside it.
void ExpectQuadCoveredOnce(double q[4][2], const std::string& what)
{
    // Counter-clockwise in the edge test's sense.
    double area = 0;
    for (int i = 0; i < 4; ++i)
        area += q[i][0] * q[(i + 1) % 4][1] - q[(i + 1) % 4][0] * q[i][1];
    if (area < 0) {
        std::swap(q[1], q[3]);
    }
    const PixelSet a = Covered(q[0][0], q[0][1], q[1][0], q[1][1], q[2][0], q[2][1]);
    const PixelSet b = Covered(q[0][0], q[0][1], q[2][0], q[2][1], q[3][0], q[3][1]);
    for (const auto& p : a)
        EXPECT_EQ(0u, b.count(p)) << what << ": pixel " << p.first << "," << p.second << " drawn twice";
    const PixelSet both = Union(a, b);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double inside = 1e9;
            for (int i = 0; i < 4; ++i)
                inside = std::min(inside, EdgeSide(q[i], q[(i + 1) % 4], x, y));
            if (inside > 0.01) {
                EXPECT_EQ(1u, both.count({x, y})) << what << ": hole at " << x << "," << y;
            } else if (inside < -0.01) {
                EXPECT_EQ(0u, both.count({x, y})) << what << ": outside at " << x << "," << y;
            }
        }
}

TEST(FillRule, QuadTrianglesShareNoPixelAndLeaveNoHole)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> angle(0.0, 2 * M_PI), radius(3.0, 10.0), frac(0.0, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        double angles[4];
        for (double& a : angles)
            a = angle(rng);
        std::sort(angles, angles + 4);
        // Points on one ellipse form a convex quad.
        double q[4][2];
        const double rx = radius(rng), ry = radius(rng), cx = 11 + frac(rng), cy = 11 + frac(rng);
        for (int i = 0; i < 4; ++i) {
            q[i][0] = cx + rx * std::cos(angles[i]);
            q[i][1] = cy + ry * std::sin(angles[i]);
            if (trial % 4 == 0) { // snap some quads to the pixel grid
                q[i][0] = std::round(q[i][0]);
                q[i][1] = std::round(q[i][1]);
            }
        }
        bool convex = true; // snapping can break convexity
        for (int i = 0; i < 4; ++i)
            convex = convex && EdgeSide(q[i], q[(i + 1) % 4], q[(i + 2) % 4][0], q[(i + 2) % 4][1]) > 0.5;
        if (!convex)
            continue;
        ExpectQuadCoveredOnce(q, "ellipse quad " + std::to_string(trial));
    }

    // A shared edge that is nearly vertical and ends a hair right of column 23:
    // the edge's x steps just below 23.0 and column 23 belongs to the right-hand
    // triangle, although none of its vertices reaches that column.
    const double e = 1.0 / 65536;
    double seam[4][2] = {{23 + e, 51}, {13, 40}, {23 + 2 * e, 12}, {52, 35}};
    ExpectQuadCoveredOnce(seam, "seam quad");

    // Kites whose shared edge runs from 0..3/65536 px right of a column at the
    // top to 0..3/65536 px right of it at the bottom.
    std::uniform_int_distribution<int> column(16, 48), hair(0, 3);
    std::uniform_real_distribution<double> topY(1.0, 12.0), bottomY(45.0, 62.0), reach(2.0, 15.0);
    for (int trial = 0; trial < 200; ++trial) {
        const int c = column(rng);
        const double yTop = trial % 2 ? std::floor(topY(rng)) : topY(rng);
        const double yBottom = trial % 3 ? bottomY(rng) : std::floor(bottomY(rng));
        std::uniform_real_distribution<double> side(yTop + 1.0, yBottom - 1.0);
        double kite[4][2] = {{c + hair(rng) * e, yTop},
                             {c + reach(rng), side(rng)},
                             {c + hair(rng) * e, yBottom},
                             {c - reach(rng), side(rng)}};
        ExpectQuadCoveredOnce(kite, "kite " + std::to_string(trial));
    }
}

TEST(FillRule, StripWithANearlyVerticalSharedEdgeLeavesNoSeam)
{
    // The two triangles of the strip share the edge from (23 + 2/65536, 12) to
    // (23 + 1/65536, 51); every pixel of column 23 between them lies inside the quad.
    InitFillTable();
    const float e = 1.0f / 65536;
    const std::vector<PolyVertex> strip = {Poly(52, 35, 0, 0, 0xFF102030u), Poly(23 + e, 51, 0, 0, 0xFF102030u),
                                           Poly(23 + 2 * e, 12, 0, 0, 0xFF102030u), Poly(13, 40, 0, 0, 0xFF102030u)};
    ASSERT_EQ(23.0f + e, strip[1].x) << "the offsets are representable";
    Canvas32 canvas(64, 64, 0);
    DrawTriangles(strip.data(), 4, nullptr, Pax::Color::White, 0, ClipRect{0, 0, 64, 64}, canvas.bits(),
                  canvas.pitch(), 0, false, true);
    for (int y = 14; y <= 50; ++y)
        EXPECT_EQ(0xFF102030u, canvas.at(23, y)) << "column 23, row " << y;
}

TEST(FillRule, FillNothingLeavesTheDestinationUntouched)
{
    InitFillTable();
    Canvas32 canvas(8, 8, 0x12345678u);
    const int32_t c = 255 << 16;
    const FixedVertex tri[3] = {Vertex(0, 0, c, c, c, c), Vertex(8, 0, c, c, c, c), Vertex(0, 8, c, c, c, c)};
    const FillColor colour = {255, 255, 255, 255};
    FillNothing(tri, canvas.bits(), canvas.pitch(), nullptr, &colour);
    for (uint32_t p : canvas.pixels)
        EXPECT_EQ(0x12345678u, p);
}

} // namespace
