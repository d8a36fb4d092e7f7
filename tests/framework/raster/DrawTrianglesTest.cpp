// The strip entry: strip splitting, conversion to fixed point, slot selection,
// the fan of a clipped polygon and the fill table.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "RasterTestSupport.h"

using namespace rastertest;
using Pax::Color;
using Pax::MemoryImage;

namespace {

// Holds copies of what a fill routine received, so that a test can examine them after
// DrawTriangles has returned.
struct Call {
    int slot;
    FixedVertex v[3];
    TextureInfo texture;
    FillColor colour;
};

// Fill routines are plain functions and cannot carry a pointer to the test, so the recorders share
// this list. SetUp empties it, and a test that draws several times clears it between draws.
std::vector<Call>& Calls()
{
    static std::vector<Call> calls;
    return calls;
}

// A fill is not told which table entry it was called through, so the slot is a template argument
// and each instance knows its own. Texture and colour are read without a null check: DrawTriangles
// has to pass both records even for an untextured draw.
template <int Slot>
void Record(const FixedVertex* tri, void*, int, const TextureInfo* texture, const FillColor* colour)
{
    Call call;
    call.slot = Slot;
    std::memcpy(call.v, tri, sizeof call.v);
    call.texture = *texture;
    call.colour = *colour;
    Calls().push_back(call);
}

// The fold over the comma operator stores Record<0> in slot 0, Record<1> in slot 1 and so on. The
// index must be a compile-time constant, which an ordinary loop could not supply.
template <size_t... I> void InstallRecorders(std::index_sequence<I...>)
{
    ((FillTable[I] = Record<int(I)>), ...);
}

// Replaces every slot with a recorder for the length of a test.
class StripEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        Calls().clear();
        // 128 slots are four format groups of 32 modes each.
        InstallRecorders(std::make_index_sequence<128>());
    }
    // FillTable is shared by the whole program. Without this step the later pixel tests would
    // record calls and draw nothing.
    void TearDown() override { InitFillTable(); }

    void Draw(const std::vector<PolyVertex>& strip, MemoryImage* texture = nullptr,
              const Color& colour = Color::White, int format = 0, bool filter = false,
              bool vertexColors = true, int drawMode = 0)
    {
        DrawTriangles(strip.data(), int(strip.size()), texture, colour, drawMode, ClipRect{0, 0, 32, 32},
                      canvas.bits(), canvas.pitch(), format, filter, vertexColors);
    }

    // Fixed point here has 16 fraction bits, so 9 becomes 0x90000. The cast drops what lies beyond
    // them.
    static void ExpectAt(const FixedVertex& v, float x, float y)
    {
        EXPECT_EQ(int32_t(x * 65536.0f), v.x);
        EXPECT_EQ(int32_t(y * 65536.0f), v.y);
    }

    Canvas32 canvas{32, 32};
};

class CountingImage : public MemoryImage {
public:
    uint32_t* GetBits() override
    {
        ++getBitsCalls;
        return MemoryImage::GetBits();
    }
    int getBitsCalls = 0;
};

// A strip of n vertices gives n - 2 triangles. Triangle i takes vertices i, i + 1 and i + 2, and
// the odd ones swap the last two so that all wind the same way. The order within each call is
// checked too, not just the set of corners.
TEST_F(StripEntry, StripIsSplitWithAlternatingWinding)
{
    const std::vector<PolyVertex> strip = {Poly(1, 1), Poly(9, 1), Poly(1, 9), Poly(9, 9), Poly(5, 14)};

    Draw({strip[0], strip[1], strip[2]});
    ASSERT_EQ(1u, Calls().size());

    Calls().clear();
    Draw({strip[0], strip[1], strip[2], strip[3]});
    ASSERT_EQ(2u, Calls().size());
    ExpectAt(Calls()[1].v[0], 9, 1); // (vertex 1, vertex 3, vertex 2)
    ExpectAt(Calls()[1].v[1], 9, 9);
    ExpectAt(Calls()[1].v[2], 1, 9);

    Calls().clear();
    Draw(strip);
    ASSERT_EQ(3u, Calls().size());
    ExpectAt(Calls()[0].v[0], 1, 1);
    ExpectAt(Calls()[0].v[1], 9, 1);
    ExpectAt(Calls()[0].v[2], 1, 9);
    ExpectAt(Calls()[2].v[0], 1, 9); // (vertex 2, vertex 3, vertex 4)
    ExpectAt(Calls()[2].v[1], 9, 9);
    ExpectAt(Calls()[2].v[2], 5, 14);
}

TEST_F(StripEntry, TooFewVerticesStillUpdateTheAlphaFlags)
{
    MemoryImage texture;
    SetPixels(texture, 2, 1, {0x00000000u, 0x80FFFFFFu});
    texture.OnBitsChanged(); // a scan is pending
    // Two vertices make no triangle, but the pending scan must still run: alpha 0x00 sets
    // mHasTrans and 0x80 sets mHasAlpha.
    Draw({Poly(1, 1), Poly(9, 1)}, &texture);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(0, texture.mAlphaScanPending);
    EXPECT_EQ(1, texture.mHasTrans);
    EXPECT_EQ(1, texture.mHasAlpha);
}

TEST_F(StripEntry, NonZeroDrawModeDrawsNothingAndLeavesTheTexture)
{
    MemoryImage texture;
    SetPixels(texture, 1, 1, {0x00000000u});
    texture.OnBitsChanged();
    // Cleared by hand so that a scan would show: the only pixel has alpha 0 and would turn the
    // flag back to 1.
    texture.mHasTrans = 0;
    Draw({Poly(1, 1), Poly(9, 1), Poly(1, 9)}, &texture, Color::White, 0, false, true, 1);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(1, texture.mAlphaScanPending);
    EXPECT_EQ(0, texture.mHasTrans);
}

// The slot is a sum: 1 for filter, 2 for tint, 4 for vertex colours, 8 for blend, 16 for a
// texture, plus 0, 32, 64 or 96 for the format group. Filter, tint and an opaque texture give 16 +
// 8 + 2 + 1 = 27, because filtering a texture brings in blend. Untextured, filter adds just its
// own 1, as in 4 + 1 = 5. Format 0x555 with vertex colours gives 96 + 4 = 100.
TEST_F(StripEntry, SlotFollowsModeBitsAndFormatGroup)
{
    MemoryImage opaque, transparent;
    SetPixels(opaque, 2, 2, {0xFF000000u, 0xFF102030u, 0xFFFFFFFFu, 0xFF000001u});
    SetPixels(transparent, 2, 2, {0xFF000000u, 0x00102030u, 0xFFFFFFFFu, 0xFF000001u});
    // One step away from white, in alpha alone, is enough to count as a tint.
    const Color tint(255, 255, 255, 254);
    struct Case {
        const char* name;
        MemoryImage* texture;
        Color colour;
        int format;
        bool filter, vertexColors;
        int slot;
    };
    const Case cases[] = {
        {"untextured, no vertex colours", nullptr, Color::White, 0, false, false, 0},
        {"untextured, tint only", nullptr, tint, 0, false, false, 2},
        {"untextured, filter is kept", nullptr, Color::White, 0, true, true, 5},
        {"vertex colours", nullptr, Color::White, 0, false, true, 4},
        {"vertex colours tinted", nullptr, tint, 0, false, true, 6},
        {"opaque texture", &opaque, Color::White, 0, false, false, 16},
        {"opaque texture tinted", &opaque, tint, 0, false, false, 18},
        {"opaque texture, vertex colours", &opaque, Color::White, 0, false, true, 20},
        {"opaque texture, tint and vertex colours", &opaque, tint, 0, false, true, 22},
        {"filter brings blend", &opaque, Color::White, 0, true, false, 25},
        {"filter, tint", &opaque, tint, 0, true, false, 27},
        {"filter, vertex colours", &opaque, Color::White, 0, true, true, 29},
        {"filter, tint, vertex colours", &opaque, tint, 0, true, true, 31},
        {"transparent texture", &transparent, Color::White, 0, false, false, 24},
        {"format 0x888", &opaque, Color::White, 0x888, false, false, 48},
        {"format 0x565", &opaque, Color::White, 0x565, false, false, 80},
        {"format 0x555", &opaque, Color::White, 0x555, false, false, 112},
        {"format 0x8888 is ARGB", &opaque, Color::White, 0x8888, false, false, 16},
        {"format 0x555, vertex colours", nullptr, Color::White, 0x555, false, true, 100},
    };
    for (const Case& c : cases) {
        Calls().clear();
        Draw({Poly(1, 1, 0, 0), Poly(9, 1, 1, 0), Poly(1, 9, 0, 1)}, c.texture, c.colour, c.format, c.filter,
             c.vertexColors);
        ASSERT_EQ(1u, Calls().size()) << c.name;
        EXPECT_EQ(c.slot, Calls()[0].slot) << c.name;
    }
}

TEST_F(StripEntry, ConvertsToFixedPointByTruncation)
{
    MemoryImage texture;
    SetPixels(texture, 3, 2, std::vector<uint32_t>(6, 0xFF000000u));
    const std::vector<PolyVertex> strip = {Poly(-0.00001f, 1, 0.5f, 0.25f, 0x80402010u), Poly(9, 1),
                                           Poly(1, 9.75f)};
    // Called directly because Draw's clip starts at 0 and would cut off the slightly negative x.
    // That x is about -0.66 in fixed point and truncates to 0, where rounding down would give -1.
    DrawTriangles(strip.data(), 3, &texture, Color::White, 0, ClipRect{-4, -4, 40, 40}, canvas.bits(),
                  canvas.pitch(), 0, false, true);
    ASSERT_EQ(1u, Calls().size());
    const Call& c = Calls()[0];
    EXPECT_EQ(0, c.v[0].x);
    // Texture coordinates are scaled by the image size: 0.5 of 3 texels is 1.5, and 0.25 of 2 is
    // 0.5, or 0x8000.
    EXPECT_EQ(0x18000, c.v[0].u); // 1.5 texels
    EXPECT_EQ(0x8000, c.v[0].v);
    EXPECT_EQ(0x800000, c.v[0].a);
    EXPECT_EQ(0x400000, c.v[0].r);
    EXPECT_EQ(0x200000, c.v[0].g);
    EXPECT_EQ(0x100000, c.v[0].b);
    EXPECT_EQ(0x9C000, c.v[2].y);
    EXPECT_EQ(3, c.texture.width);
    EXPECT_EQ(6, c.texture.count);
    EXPECT_EQ(texture.mBits, c.texture.bits);
}

TEST_F(StripEntry, ClippedPolygonIsDrawnAsAFanWithOneTint)
{
    // A corner sticks out across the clip rectangle's bottom-right corner.
    const Color tint(10, 20, 30, 40);
    Draw({Poly(20, 25, 0, 0, 0xFF0000FFu), Poly(40, 20, 0, 0, 0x80FF00FFu), Poly(20, 40, 0, 0, 0x40FFFF00u)},
         nullptr, tint);
    // The first vertex is inside and the other two are outside, one to the right and one below.
    // Each edge from the inside vertex is cut once and the edge between the other two is cut
    // twice, which leaves 5 vertices and so 5 - 2 = 3 fan triangles.
    ASSERT_EQ(3u, Calls().size());
    const FixedVertex& hub = Calls()[0].v[0];
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(0, std::memcmp(&hub, &Calls()[i].v[0], sizeof hub)) << "fan around F0";
        EXPECT_EQ(40, Calls()[i].colour.alpha);
        EXPECT_EQ(10, Calls()[i].colour.red);
        EXPECT_EQ(30, Calls()[i].colour.blue);
    }
    EXPECT_EQ(0, std::memcmp(&Calls()[0].v[2], &Calls()[1].v[1], sizeof hub)) << "F2 shared";
    EXPECT_EQ(0, std::memcmp(&Calls()[1].v[2], &Calls()[2].v[1], sizeof hub)) << "F3 shared";
}

TEST_F(StripEntry, GetBitsOncePerTriangleThatSurvivesClipping)
{
    CountingImage texture;
    SetPixels(texture, 2, 2, std::vector<uint32_t>(4, 0xFFFFFFFFu));
    // Counting starts here, whatever SetPixels has called.
    texture.getBitsCalls = 0;
    // Triangle 0 reaches into the clip (cut to a smaller triangle); triangles 1
    // and 2 lie wholly right of it.
    Draw({Poly(1, 1), Poly(40, 1), Poly(40, 9), Poly(50, 5), Poly(60, 20)}, &texture);
    EXPECT_EQ(1, texture.getBitsCalls);
    EXPECT_EQ(1u, Calls().size());
}

TEST_F(StripEntry, TintChannelsAreClampedInTheFillsCopy)
{
    Draw({Poly(1, 1), Poly(9, 1), Poly(1, 9)}, nullptr, Color(300, -5, 128, 256));
    ASSERT_EQ(1u, Calls().size());
    // Slot 6 is vertex colours plus tint. The arguments are red, green, blue and alpha, so 300 and
    // 256 come down to 255 and -5 comes up to 0.
    EXPECT_EQ(6, Calls()[0].slot);
    EXPECT_EQ(255, Calls()[0].colour.alpha);
    EXPECT_EQ(255, Calls()[0].colour.red);
    EXPECT_EQ(0, Calls()[0].colour.green);
    EXPECT_EQ(128, Calls()[0].colour.blue);
}

TEST(FillTable, HoldsTheRoutineOfEverySlot)
{
    InitFillTable();
    for (int g : {kGroupArgb, kGroupRgb, kGroup565, kGroup555}) {
        // With neither a texture nor vertex colours there is no colour source, so tint, filter and
        // blend make no difference.
        for (int mode : {0, 1, 2, 3, 8, 9, 10, 11})
            EXPECT_EQ(&FillNothing, FillTable[g + mode]) << g + mode;
        // Without a texture the filter and blend bits do not matter; only the tint bit, checked in
        // the next loop, selects another routine.
        for (int mode : {4, 5, 12, 13})
            EXPECT_EQ(FillTable[g + 4], FillTable[g + mode]) << g + mode;
        for (int mode : {6, 7, 14, 15})
            EXPECT_EQ(FillTable[g + 6], FillTable[g + mode]) << g + mode;
        EXPECT_NE(FillTable[g + 4], FillTable[g + 6]);
        EXPECT_NE(&FillNothing, FillTable[g + 4]);
    }
    // The extra parentheses keep the macro from splitting its argument at the comma in the
    // template list. The slots are group plus mode: 38 = 32 + 6, 68 = 64 + 4, 102 = 96 + 6.
    EXPECT_EQ((&FillVertexColors<kGroupArgb, false>), FillTable[4]);
    EXPECT_EQ((&FillVertexColors<kGroupRgb, true>), FillTable[38]);
    EXPECT_EQ((&FillVertexColors<kGroup565, false>), FillTable[68]);
    EXPECT_EQ((&FillVertexColors<kGroup555, true>), FillTable[102]);
    for (int mode = 16; mode < 32; ++mode)
        for (int other = 16; other < mode; ++other)
            EXPECT_NE(FillTable[mode], FillTable[other]) << "every textured mode has its own routine";
    // The two 32-bit groups share their routines for plain opaque textures, with and without
    // filter.
    EXPECT_EQ(FillTable[16], FillTable[48]);
    EXPECT_EQ(FillTable[17], FillTable[49]);

    FillFunc before[128];
    std::memcpy(before, FillTable, sizeof before);
    InitFillTable();
    EXPECT_EQ(0, std::memcmp(before, FillTable, sizeof before)) << "running it again stores the same values";
}

TEST(FillTable, VertexRecordsAreUnchangedAfterEverySlot)
{
    InitFillTable();
    const std::vector<uint32_t> texels(16 * 16, 0x80FF8040u);
    const TextureInfo info = Info(texels, 16);
    const FillColor colour = {128, 200, 100, 50};
    for (int slot = 0; slot < 128; ++slot) {
        const int32_t c = 200 << 16;
        FixedVertex tri[3] = {Vertex(1.5, 1.25, c, c, c, c, 0, 0), Vertex(14.5, 3.75, c, c, c, c, 16 << 16, 4 << 16),
                              Vertex(4.25, 13.5, c, c, c, c, 3 << 16, 16 << 16)};
        FixedVertex copy[3];
        std::memcpy(copy, tri, sizeof copy);
        // The groups from kGroup565 on write 16-bit pixels, so they need the canvas and pitch of
        // that depth.
        const bool wide = slot >= kGroup565;
        Canvas32 canvas32(16, 16, 0x40404040u);
        Canvas16 canvas16(16, 16, 0x4040u);
        FillTable[slot](tri, wide ? canvas16.bits() : canvas32.bits(), wide ? canvas16.pitch() : canvas32.pitch(),
                        &info, &colour);
        EXPECT_EQ(0, std::memcmp(copy, tri, sizeof copy)) << "slot " << slot;
    }

    // And DrawTriangles leaves the caller's vertices as given.
    MemoryImage texture;
    SetPixels(texture, 16, 16, texels);
    // The corners reach past the left, right and bottom of the clip, so the clipping path, which
    // makes new vertices, is covered as well.
    const std::vector<PolyVertex> strip = {Poly(-4, 2, 0, 0, 0x80FF0000u), Poly(40, 3, 1, 0, 0xFF00FF00u),
                                           Poly(3, 40, 0, 1, 0x400000FFu), Poly(30, 30, 1, 1, 0xFFFFFFFFu)};
    const std::vector<PolyVertex> before = strip;
    Canvas32 canvas(32, 32);
    DrawTriangles(strip.data(), 4, &texture, Color(1, 2, 3, 4), 0, ClipRect{0, 0, 32, 32}, canvas.bits(),
                  canvas.pitch(), 0, true, true);
    EXPECT_EQ(0, std::memcmp(before.data(), strip.data(), sizeof(PolyVertex) * 4));
}

TEST(DrawTrianglesPixels, QuadOverTheWholeClipLeavesTheLastColumnAndRow)
{
    InitFillTable();
    Canvas32 canvas(20, 20, 0);
    const std::vector<PolyVertex> quad = {Poly(-3, -3, 0, 0, 0xFF112233u), Poly(30, -3, 0, 0, 0xFF112233u),
                                          Poly(-3, 30, 0, 0, 0xFF112233u), Poly(30, 30, 0, 0, 0xFF112233u)};
    DrawTriangles(quad.data(), 4, nullptr, Color::White, 0, ClipRect{2, 3, 10, 12}, canvas.bits(), canvas.pitch(),
                  0, false, true);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // ClipRect is x, y, width and height, so {2, 3, 10, 12} spans columns 2 to 11 and rows
            // 3 to 14. Column 11 and row 14 must stay untouched.
            const bool drawn = x >= 2 && x < 11 && y >= 3 && y < 14;
            EXPECT_EQ(drawn ? 0xFF112233u : 0u, canvas.at(x, y)) << x << "," << y;
        }
}

TEST(DrawTrianglesPixels, WithoutTextureOrVertexColoursNothingIsDrawn)
{
    InitFillTable();
    Canvas32 canvas(16, 16, 0x55555555u);
    const std::vector<PolyVertex> quad = {Poly(0, 0), Poly(16, 0), Poly(0, 16), Poly(16, 16)};
    // White selects mode 0 and the other colour mode 2. Both slots hold FillNothing, so the canvas
    // keeps its starting value.
    for (const Color& colour : {Color::White, Color(1, 2, 3, 4)})
        DrawTriangles(quad.data(), 4, nullptr, colour, 0, ClipRect{0, 0, 16, 16}, canvas.bits(), canvas.pitch(), 0,
                      false, false);
    for (uint32_t p : canvas.pixels)
        EXPECT_EQ(0x55555555u, p);
}

TEST(MemoryImageAlphaFlags, ScanFollowsChangesUnlessSetExplicitly)
{
    MemoryImage image;
    EXPECT_EQ(0, image.mHasTrans);
    EXPECT_EQ(0, image.mHasAlpha);
    EXPECT_EQ(0, image.mAlphaScanPending);
    image.UpdateAlphaFlags(); // nothing pending: nothing changes
    EXPECT_EQ(0, image.mHasTrans);

    struct Case {
        std::vector<uint32_t> pixels;
        uint8_t trans, alpha;
    };
    // Alpha 0 sets the first flag, 1 to 254 the second, and 255 neither. One image runs through
    // all the rows, so the third also shows that a scan resets a flag which the second had set.
    const Case cases[] = {
        {{0xFF000000u, 0xFFFFFFFFu}, 0, 0},
        {{0xFF000000u, 0x00FFFFFFu}, 1, 0},
        {{0x01000000u, 0xFFFFFFFFu}, 0, 1},
        {{0xFE000000u, 0x00000000u, 0xFF000000u}, 1, 1},
    };
    for (const Case& c : cases) {
        image.SetBits(c.pixels.data(), int(c.pixels.size()), 1, false);
        EXPECT_EQ(1, image.mAlphaScanPending);
        image.UpdateAlphaFlags();
        EXPECT_EQ(c.trans, image.mHasTrans);
        EXPECT_EQ(c.alpha, image.mHasAlpha);
        EXPECT_EQ(0, image.mAlphaScanPending);
    }

    MemoryImage empty;
    empty.OnBitsChanged();
    empty.UpdateAlphaFlags();
    EXPECT_EQ(1, empty.mHasTrans) << "neither bits nor colour table";
    EXPECT_EQ(0, empty.mHasAlpha);

    MemoryImage palette;
    palette.mColorTable = new uint32_t[256];
    for (int i = 0; i < 256; ++i)
        palette.mColorTable[i] = 0xFF000000u;
    // One entry far into the table is enough to set the flag, and no pixels are needed when a
    // colour table is present.
    palette.mColorTable[200] = 0x7F000000u;
    palette.OnBitsChanged();
    palette.UpdateAlphaFlags();
    EXPECT_EQ(0, palette.mHasTrans);
    EXPECT_EQ(1, palette.mHasAlpha);

    MemoryImage forced;
    forced.SetAlphaFlags(false, false);
    const uint32_t transparent = 0;
    // The single pixel is fully transparent, yet the flag given explicitly before must hold.
    forced.SetBits(&transparent, 1, 1, true);
    EXPECT_EQ(0, forced.mHasTrans);

    MemoryImage fresh;
    fresh.mWidth = 2;
    fresh.mHeight = 3;
    // Only the size was set, so GetBits has to supply the 2 x 3 pixels itself, all zero.
    const uint32_t* bits = fresh.GetBits();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(0u, bits[i]);
}

} // namespace
