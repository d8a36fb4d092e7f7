// The GUI's image drawing functions: what each hands to the destination image, and the hue,
// saturation and intensity shift.

#include "corva/fw/gui/ImageDrawing.h"

#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace corva::fw;
using Pax::Color;
using Pax::Rect;

namespace {

// A destination that records each blit it is asked for.
struct Call {
    // The name of the method called, except that BltTexturedTriangles is recorded as "Triangles".
    // Each method fills in only the fields it has arguments for.
    std::string op;
    Pax::Image* source = nullptr;
    Rect dest, src, clip;
    float x = 0, y = 0;
    Color color;
    // Starts at a value no test here passes, so a mode that was not recorded cannot pass for mode
    // 0.
    int mode = -1;
    double angle = 0;
    float cx = 0, cy = 0;
    // Starts as true, so that a test finding false has seen the value that was really passed.
    bool fast = true;
    std::vector<Pax::TriVertex> vertices;
};

// Stands in for both the destination and the source. It draws nothing and only appends a record
// per call, so tests can compare the exact arguments and their order.
struct RecordingImage : Pax::Image {
    RecordingImage(int w, int h)
    {
        // There are no pixels behind the image; the drawing functions get its size from these
        // members.
        mWidth = w;
        mHeight = h;
    }
    std::vector<Call> calls;
    void Blt(Pax::Image* s, int x, int y, const Rect& src, const Color& c, int mode) override
    {
        Call k;
        k.op = "Blt";
        // A plain pointer for identity checks; the record does not own the image.
        k.source = s;
        // This blit has no destination size, as it never scales. The rectangle is completed with
        // the source's size so that it can be compared in the same way as a scaled one.
        k.dest = Rect(x, y, src.mWidth, src.mHeight);
        k.src = src;
        k.color = c;
        k.mode = mode;
        calls.push_back(k);
    }
    void BltAtFloat(Pax::Image* s, float x, float y, const Rect& src, const Rect& clip, const Color& c,
                    int mode) override
    {
        Call k;
        k.op = "BltAtFloat";
        k.source = s;
        // Kept as floats, so a test can see that positions are passed on without rounding.
        k.x = x;
        k.y = y;
        k.src = src;
        k.clip = clip;
        k.color = c;
        k.mode = mode;
        calls.push_back(k);
    }
    void BltWithRotation(Pax::Image* s, float x, float y, const Rect& src, const Rect& clip, const Color& c,
                         int mode, double angle, float cx, float cy) override
    {
        Call k;
        k.op = "BltWithRotation";
        k.source = s;
        k.x = x;
        k.y = y;
        k.src = src;
        k.clip = clip;
        k.color = c;
        k.mode = mode;
        k.angle = angle;
        k.cx = cx;
        k.cy = cy;
        calls.push_back(k);
    }
    void BltScaled(Pax::Image* s, const Rect& dest, const Rect& src, const Rect& clip, const Color& c, int mode,
                   bool fast) override
    {
        Call k;
        k.op = "BltScaled";
        k.source = s;
        k.dest = dest;
        k.src = src;
        k.clip = clip;
        k.color = c;
        k.mode = mode;
        k.fast = fast;
        calls.push_back(k);
    }
    void BltTexturedTriangles(Pax::Image* t, const Pax::TriVertex* v, int count, const Rect& clip, const Color& c,
                              int mode, float, float, bool) override
    {
        Call k;
        k.op = "Triangles";
        k.source = t;
        k.clip = clip;
        k.color = c;
        k.mode = mode;
        // count is in triangles, so three times as many vertices are read. They are copied because
        // the caller's array need not outlive the call.
        k.vertices.assign(v, v + 3 * count);
        calls.push_back(k);
    }
};

// Each test gets a fresh fixture, so translations, clip rectangles and recorded calls do not carry
// over from one test to another. The context holds the address of dest, so dest must stay declared
// before it.
struct Drawing : ::testing::Test {
    RecordingImage dest{100, 80};
    RecordingImage image{10, 10};
    Pax::Graphics g{&dest};
};

TEST_F(Drawing, ClippedBlitPlacesAndCutsTheImage)
{
    // The position plus the translation plus 0.5 is truncated toward zero, which differs from
    // rounding for negative values. For x = -5 that is -4.5, so -4; the four columns left of the
    // destination are then cut, leaving 6 that start at source column 4.
    struct Case {
        const char* name;
        float tx, ty;
        int x, y;
        // In destination coordinates and not moved by the translation. In the case that cuts, the
        // image covers 10 to 20 both ways and the clip starts at (12, 13) with width 5, so 5 by 7
        // pixels remain, taken from (2, 3) in the source.
        Rect clip;
        bool drawn;
        Rect dest, src;
    } cases[] = {
        {"inside", 0, 0, 3, 4, {0, 0, 100, 80}, true, {3, 4, 10, 10}, {0, 0, 10, 10}},
        {"-4.5 truncates to -4", 0, 0, -5, -5, {0, 0, 100, 80}, true, {0, 0, 6, 6}, {4, 4, 6, 6}},
        {"translated -0.7 becomes 0", -0.7f, 0, 0, 0, {0, 0, 100, 80}, true, {0, 0, 10, 10}, {0, 0, 10, 10}},
        {"right and bottom edges", 0, 0, 95, 75, {0, 0, 100, 80}, true, {95, 75, 5, 5}, {0, 0, 5, 5}},
        {"clip rectangle cuts", 10, 10, 0, 0, {12, 13, 5, 100}, true, {12, 13, 5, 7}, {2, 3, 5, 7}},
        {"wholly left of the destination", 0, 0, -20, 0, {0, 0, 100, 80}, false, {}, {}},
        {"wholly below the destination", 0, 0, 0, 80, {0, 0, 100, 80}, false, {}, {}},
        {"outside the clip rectangle", 0, 0, 50, 50, {0, 0, 40, 40}, false, {}, {}},
    };
    for (const Case& c : cases) {
        // The destination is shared by all cases; clearing it makes calls[0] the call of this
        // case.
        dest.calls.clear();
        // The fields are set directly, so each case fully replaces the context's state and nothing
        // is combined with the previous case.
        g.mTransX = c.tx;
        g.mTransY = c.ty;
        g.mClipRect = c.clip;
        draw_image_clipped(&image, &g, c.x, c.y, Color(1, 2, 3, 4), 2);
        // When nothing is visible no call is made at all, not even one with an empty rectangle.
        ASSERT_EQ(dest.calls.size(), c.drawn ? 1u : 0u) << c.name;
        if (!c.drawn)
            continue;
        const Call& k = dest.calls[0];
        EXPECT_EQ(k.op, "Blt") << c.name;
        EXPECT_EQ(k.source, &image) << c.name;
        EXPECT_EQ(k.dest, c.dest) << c.name;
        EXPECT_EQ(k.src, c.src) << c.name;
        EXPECT_EQ(k.color, Color(1, 2, 3, 4)) << c.name;
        EXPECT_EQ(k.mode, 2) << c.name;
    }
}

TEST_F(Drawing, AlphaAndScaleRules)
{
    struct Case {
        const char* name;
        float alpha, factor;
        const char* op;  // nullptr: nothing drawn
        // The alpha is scaled to 255 and rounded: 0.5 gives 127.5, so 128. Values above 1 are cut
        // to 1 first, and 0 or less draws nothing.
        int alpha_out, mode;
        Rect dest;
    } cases[] = {
        {"alpha 0", 0.0f, 1.0f, nullptr, 0, 0, {}},
        {"alpha negative", -1.0f, 1.0f, nullptr, 0, 0, {}},
        {"alpha 1.5 counts as 1", 1.5f, 1.0f, "Blt", 255, 0, {7, 8, 10, 10}},
        {"alpha 0.5", 0.5f, 1.0f, "Blt", 128, 0, {7, 8, 10, 10}},
        {"factor 0", 1.0f, 0.0f, nullptr, 0, 0, {}},
        {"factor negative", 1.0f, -2.0f, nullptr, 0, 0, {}},
        {"factor 2 doubles", 1.0f, 2.0f, "BltScaled", 255, 3, {7, 8, 20, 20}},
        {"factor 1.26 rounds", 0.5f, 1.26f, "BltScaled", 128, 3, {7, 8, 13, 13}},
    };
    for (const Case& c : cases) {
        dest.calls.clear();
        // Mode 3 is passed every time, so a recorded 0 shows that the mode was replaced. The size
        // is rounded too: 10 * 1.26 = 12.6 becomes 13, where truncation would give 12.
        draw_image_scaled_alpha(&image, &g, 7, 8, c.alpha, c.factor, 3);
        ASSERT_EQ(dest.calls.size(), c.op ? 1u : 0u) << c.name;
        if (!c.op)
            continue;
        const Call& k = dest.calls[0];
        EXPECT_EQ(k.op, c.op) << c.name;
        EXPECT_EQ(k.color, Color(255, 255, 255, c.alpha_out)) << c.name;
        // Factor 1 is the plain blit, always in draw mode 0.
        EXPECT_EQ(k.mode, c.mode) << c.name;
        EXPECT_EQ(k.dest, c.dest) << c.name;
        if (k.op == "BltScaled") {
            // The scaled blit always gets the whole source; only the destination rectangle grows.
            EXPECT_EQ(k.src, Rect(0, 0, 10, 10)) << c.name;
            EXPECT_FALSE(k.fast) << c.name;
        }
    }
    dest.calls.clear();
    // Called directly, the unscaled alpha draw does pass its mode on, unlike the scaled one with
    // factor 1.
    draw_image_alpha(&image, &g, 1, 1, 0.5f, 1);
    ASSERT_EQ(dest.calls.size(), 1u);
    EXPECT_EQ(dest.calls[0].color, Color(255, 255, 255, 128));
    EXPECT_EQ(dest.calls[0].mode, 1);
    dest.calls.clear();
    // The shortest form draws in opaque white with mode 0.
    draw_image(&image, &g, 1, 1);
    ASSERT_EQ(dest.calls.size(), 1u);
    EXPECT_EQ(dest.calls[0].color, Color(255, 255, 255, 255));
    EXPECT_EQ(dest.calls[0].mode, 0);
}

TEST_F(Drawing, NullImageOrContextDrawsNothing)
{
    draw_image_clipped(nullptr, &g, 0, 0, Color::White, 0);
    draw_image_clipped(&image, nullptr, 0, 0, Color::White, 0);
    draw_image_scaled(nullptr, &g, 0, 0, Color::White, 2.0f, 0);
    draw_image_rotated(&image, nullptr, 0, 0, Color::White, 1.0f, 0, 0, 0);
    draw_image_quad(nullptr, &g, {0, 0}, {1, 0}, {1, 1}, {0, 1}, Color::White, 0);
    // A stretch to zero width or zero height is dropped before it reaches the destination.
    draw_image_stretched(&image, &g, 0, 0, 0, 5);
    draw_image_stretched(&image, &g, 0, 0, 5, 0);
    // The overload for shared pointers has to accept an empty one as well.
    draw_image(boost::shared_ptr<Pax::Image>(), &g, 0, 0);
    EXPECT_TRUE(dest.calls.empty());
    // Without a source there is no image to return, so the result is empty and callers must check
    // it.
    EXPECT_FALSE(shift_image_hsi(nullptr, 0.1f, 0, 0));
}

TEST_F(Drawing, RotationIsNegatedAndCentred)
{
    // A translation other than zero shows which arguments it affects: it moves the position, but
    // not the rotation centre.
    g.mTransX = 2;
    g.mTransY = 3;
    draw_image_rotated(&image, &g, 10.5f, 20.0f, Color(9, 9, 9, 9), 0.25f, 1.0f, 2.0f, 1);
    // The centre is not an argument here but half the image's size, 10 / 2 = 5 each way. The angle
    // of -1 arrives as 1, since the sign is flipped for the destination.
    draw_image_rotated_centered_alpha(&image, &g, 0, 0, 0.5f, -1.0f, 0);
    draw_image_rotated_alpha(&image, &g, 0, 0, 0.0f, 1.0f, 0, 0, 0);  // nothing
    // The third draw has alpha 0 and leaves no record, so there are two calls and not three.
    ASSERT_EQ(dest.calls.size(), 2u);
    const Call& a = dest.calls[0];
    EXPECT_EQ(a.op, "BltWithRotation");
    EXPECT_FLOAT_EQ(a.x, 12.5f);
    EXPECT_FLOAT_EQ(a.y, 23.0f);
    EXPECT_DOUBLE_EQ(a.angle, -0.25);
    EXPECT_FLOAT_EQ(a.cx, 1.0f);
    EXPECT_FLOAT_EQ(a.cy, 2.0f);
    EXPECT_EQ(a.src, Rect(0, 0, 10, 10));
    EXPECT_EQ(a.color, Color(9, 9, 9, 9));
    const Call& b = dest.calls[1];
    EXPECT_DOUBLE_EQ(b.angle, 1.0);
    EXPECT_FLOAT_EQ(b.cx, 5.0f);
    EXPECT_FLOAT_EQ(b.cy, 5.0f);
    EXPECT_EQ(b.color, Color(255, 255, 255, 128));
}

TEST_F(Drawing, QuadMakesTwoTrianglesAndPacksTheColour)
{
    // Differs from the mode 1 passed to the draw, so the check below shows that the context's own
    // mode is 2 again afterwards.
    g.SetDrawMode(2);
    draw_image_quad_alpha(&image, &g, {1, 2}, {11, 2}, {11, 12}, {1, 12}, 2.0f, 1);
    EXPECT_EQ(g.GetDrawMode(), 2);
    ASSERT_EQ(dest.calls.size(), 1u);
    const Call& k = dest.calls[0];
    EXPECT_EQ(k.mode, 1);
    ASSERT_EQ(k.vertices.size(), 6u);
    // Each row is x, y, u, v. The corners p0 to p3 run round the quad and make the triangles p0 p1
    // p2 and p0 p3 p2, which share the diagonal from p0 to p2. The texture corners follow the same
    // way round, from (0, 0) at p0 to (1, 1) at p2.
    const float want[6][4] = {{1, 2, 0, 0}, {11, 2, 1, 0}, {11, 12, 1, 1}, {1, 2, 0, 0}, {1, 12, 0, 1}, {11, 12, 1, 1}};
    for (int i = 0; i < 6; ++i) {
        const Pax::TriVertex& v = k.vertices[size_t(i)];
        EXPECT_EQ(v.x, want[i][0]) << i;
        EXPECT_EQ(v.y, want[i][1]) << i;
        // Depth 0 and rhw 1 mark points already in screen space, so the texture is mapped without
        // perspective.
        EXPECT_EQ(v.z, 0.0f) << i;
        EXPECT_EQ(v.rhw, 1.0f) << i;
        EXPECT_EQ(v.u, want[i][2]) << i;
        EXPECT_EQ(v.v, want[i][3]) << i;
        // Alpha 2 gives 510; only its low byte, 254, is packed.
        EXPECT_EQ(v.color, 0xFEFFFFFFu) << i;
    }
}

TEST_F(Drawing, AtFloatAddsTheTranslation)
{
    // The sums reach the destination unrounded: 3.5 + 1.25 = 4.75 and 4 - 2 = 2.
    g.mTransX = 1.25f;
    g.mTransY = -2.0f;
    g.mClipRect = Rect(1, 2, 3, 4);
    draw_image_at_float(&image, &g, 3.5f, 4.0f, Color(1, 1, 1, 1), 2);
    ASSERT_EQ(dest.calls.size(), 1u);
    EXPECT_FLOAT_EQ(dest.calls[0].x, 4.75f);
    EXPECT_FLOAT_EQ(dest.calls[0].y, 2.0f);
    // The context's clip rectangle is handed over as it is; the cutting is left to the
    // destination.
    EXPECT_EQ(dest.calls[0].clip, Rect(1, 2, 3, 4));
    EXPECT_EQ(dest.calls[0].mode, 2);
}

// Real pixels for the scaled draw at float positions: the top-left corner lands at (x, y)
// and the image covers width * sx by height * sy; the context's state comes back.
TEST(DrawingPixels, ScaledAtFloatCoversTheScaledRectangle)
{
    Pax::RegisterSoftwareTriangles();
    Pax::MemoryImage dest(nullptr), red(nullptr);
    // The background is opaque black and the source a solid red, so every pixel that is no longer
    // black was painted by the draw.
    std::vector<uint32_t> black(40 * 40, 0xFF000000u), fill(4 * 4, 0xFFFF0000u);
    dest.SetBits(black.data(), 40, 40, true);
    red.SetBits(fill.data(), 4, 4, true);
    Pax::Graphics g(&dest);
    // Colour and mode are set to values the draw itself does not use, so the checks afterwards can
    // tell restored state from state left behind.
    g.SetColor(Color(1, 2, 3, 4));
    g.SetDrawMode(1);
    draw_image_scaled_at_float(&red, &g, 6.0f, 8.0f, 3.0f, 2.0f, Color::White, 0);
    EXPECT_EQ(g.GetColor(), Color(1, 2, 3, 4));
    EXPECT_EQ(g.GetDrawMode(), 1);
    EXPECT_FALSE(g.GetTintImages());
    const uint32_t* bits = dest.GetBits();
    // The box starts inside out, so the first painted pixel sets all four sides; if nothing were
    // painted, right and bottom would stay -1 and the checks would fail.
    int left = 40, top = 40, right = -1, bottom = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (bits[y * 40 + x] != 0xFF000000u) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    // The 4 by 4 source scaled by 3 and 2 covers columns 6 to 17 and rows 8 to 15, which is 12 by
    // 8.
    EXPECT_EQ(left, 6);
    EXPECT_EQ(top, 8);
    EXPECT_EQ(right - left + 1, 12);
    EXPECT_EQ(bottom - top + 1, 8);
}

// HSI of a channel triple, computed by the textbook formulas with a full-precision two pi.
struct Hsi {
    // Hue is a fraction of a full turn and saturation runs from 0 to 1, while intensity is the
    // mean of the three channels and so stays on their 0 to 255 scale.
    double h, s, i;
};

TEST(Hsi, ConversionMatchesTheTextbookFormulas)
{
    // Pure red has intensity 255 / 3 = 85 and yellow 510 / 3 = 170, with yellow's hue halfway
    // between red's 0 and green's 1/3. Grey has no hue of its own, so 0 is expected for it.
    struct Case {
        double r, g, b;
        Hsi want;
    } cases[] = {
        {255, 0, 0, {0.0, 1.0, 85.0}},
        {0, 255, 0, {1.0 / 3.0, 1.0, 85.0}},
        {0, 0, 255, {2.0 / 3.0, 1.0, 85.0}},
        {128, 128, 128, {0.0, 0.0, 128.0}},
        {0, 0, 0, {0.0, 0.0, 0.0}},  // black: no division, no NaN
        {255, 255, 0, {1.0 / 6.0, 1.0, 170.0}},
    };
    for (const Case& c : cases) {
        double h, s, i;
        rgb_to_hsi(c.r, c.g, c.b, h, s, i);
        EXPECT_NEAR(h, c.want.h, 1e-6) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(s, c.want.s, 1e-9) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(i, c.want.i, 1e-9) << c.r << "," << c.g << "," << c.b;
        double r, g, b;
        // Converts back from the computed values and not from the table's, so the pair is checked
        // as inverses of each other, black and grey included.
        hsi_to_rgb(h, s, i, r, g, b);
        EXPECT_NEAR(r, c.r, 1e-3);
        EXPECT_NEAR(g, c.g, 1e-3);
        EXPECT_NEAR(b, c.b, 1e-3);
    }
}

// Builds an image one pixel high with a column per entry, so entry i of the vector is also entry i
// of the image's bits. The caller owns the image.
std::unique_ptr<Pax::MemoryImage> image_of(const std::vector<uint32_t>& px)
{
    std::unique_ptr<Pax::MemoryImage> img(new Pax::MemoryImage(nullptr));
    img->SetBits(px.data(), int(px.size()), 1, true);
    return img;
}

// Pixels are packed as alpha, red, green, blue from the top byte down, so the shifts 16, 8 and 0
// select red, green and blue.
int channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

TEST(Hsi, ShiftTurnsRedGreenAndKeepsTransparentAndBlack)
{
    // Opaque red, a coloured pixel with alpha 0, opaque black, half-transparent black and
    // half-transparent red: the alpha and black rules are each tried separately and together.
    const std::vector<uint32_t> px = {0xFFFF0000u, 0x00123456u, 0xFF000000u, 0x80000000u, 0x80FF0000u};
    auto src = image_of(px);
    // A third of a turn takes red's hue of 0 to green's 1/3.
    auto out = shift_image_hsi(src.get(), 1.0f / 3.0f, 0.0f, 0.0f);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->GetWidth(), 5);
    const uint32_t* bits = out->GetBits();
    // One step of tolerance per channel, because the trip through hue and back need not land on
    // whole numbers.
    EXPECT_NEAR(channel(bits[0], 16), 0, 1);
    EXPECT_NEAR(channel(bits[0], 8), 255, 1);
    EXPECT_NEAR(channel(bits[0], 0), 0, 1);
    EXPECT_EQ(bits[0] >> 24, 0xFFu);
    EXPECT_EQ(bits[1], 0x00123456u);  // alpha 0: bit for bit
    EXPECT_EQ(bits[2], 0xFF000000u);  // black stays black
    EXPECT_EQ(bits[3], 0x80000000u);
    EXPECT_EQ(bits[4] >> 24, 0x80u);  // alpha of the source
    EXPECT_NEAR(channel(bits[4], 8), 255, 1);

    // Black stays black whatever the shifts.
    auto bright = shift_image_hsi(src.get(), 0.5f, 3.0f, 100.0f);
    // Even an intensity shift of 100, which would lighten any other opaque colour, leaves black as
    // it is.
    EXPECT_EQ(bright->GetBits()[2], 0xFF000000u);
}

TEST(Hsi, SaturationShiftsClampToOne)
{
    // A muted red; saturation pushed far past 1 must give what saturation 1 gives, a pure red
    // of the same intensity, not a colour overflowed through a [0, 255] clamp.
    const std::vector<uint32_t> px = {0xFFC04040u};
    auto src = image_of(px);
    auto far = shift_image_hsi(src.get(), 0.0f, 200.0f, 0.0f);
    // The pixel's channels are 192, 64 and 64, so its saturation is 1 - 64 / 106.67 = 0.4. Adding
    // 1 already goes past the limit, and both shifts end at saturation 1.
    auto one = shift_image_hsi(src.get(), 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(far->GetBits()[0], one->GetBits()[0]);
    // Intensity (192 + 64 + 64) / 3 = 106.67, all in red: 3 * I = 320, clamped to 255.
    EXPECT_EQ(far->GetBits()[0], 0xFFFF0000u);
    // 0.4 - 5 is cut to 0, not left negative. All channels then equal the intensity, and 106.67 is
    // truncated to 106, which is 0x6A.
    auto grey = shift_image_hsi(src.get(), 0.0f, -5.0f, 0.0f);
    EXPECT_EQ(grey->GetBits()[0], 0xFF6A6A6Au);  // saturation 0: every channel 106
}

} // namespace
