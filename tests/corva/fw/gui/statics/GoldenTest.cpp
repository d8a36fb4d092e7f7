// Static texts in three alignments and an image drawn clipped, scaled, rotated, with an opacity
// and on a quadrilateral, into an 800x600 memory image with the test image font: checked
// piece by piece against what each draw must give, then against the checked-in picture.

#include "tests/framework/fonts/FontsTestSupport.h"

#include "corva/fw/gui/ImageDrawing.h"
#include "corva/fw/gui/StaticText.h"
#include "corva/fw/gui/TextSpot.h"

#include "framework/d3d/D3dImages.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Widget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace corva::fw;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

const int kW = 800, kH = 600;
const uint32_t kBackground = 0xFF202020u;

uint32_t pattern(int x, int y) { return 0xFF000080u | uint32_t(x * 6) << 16 | uint32_t(y * 8) << 8; }

struct Box {
    int left = kW, top = kH, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// The box of pixels that differ from the background within a region.
Box changed_box(const uint32_t* bits, int x0, int y0, int x1, int y1)
{
    Box b;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (bits[y * kW + x] != kBackground) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

// A static text drawn through its widget, with the context translated to the control's origin
// as the widget tree hands it over.
void draw_static(StaticText& t, Pax::Graphics& g)
{
    g.PushState();
    g.Translate(t.position().x, t.position().y);
    t.widget()->Draw(&g);
    g.PopState();
}

TEST(Golden, StaticTextsAndImageDrawsMatchThePicture)
{
    fontstest::TestHost host;
    Pax::RegisterSoftwareTriangles();
    boost::shared_ptr<Pax::Font> font(new Pax::ImageFont(&host, fontstest::test_font_path()));
    ASSERT_EQ(font->StringWidth(L"Align me"), 64);

    Pax::MemoryImage dest(nullptr);
    std::vector<uint32_t> bg(size_t(kW) * kH, kBackground);
    dest.SetBits(bg.data(), kW, kH, true);
    Pax::MemoryImage source(nullptr);
    std::vector<uint32_t> px(40 * 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            px[size_t(y * 40 + x)] = pattern(x, y);
    source.SetBits(px.data(), 40, 30, true);

    Pax::Graphics g(&dest);
    // Three texts of one line each in controls 300 wide: left, centre, right.
    std::unique_ptr<StaticText> texts[3];
    for (int i = 0; i < 3; ++i) {
        texts[i].reset(new StaticText);
        StaticText& t = *texts[i];
        t.set_position(Point2<int>(50, 40 + 40 * i));
        t.set_dimensions(Dimensions2<int>(300, 30));
        t.set_font(font);
        t.set_color(Pax::Color(255, 255, 255));
        t.set_text(L"Align me");
        t.text_spot().set_alignment(i);
        draw_static(t, g);
    }
    // A wrapped paragraph, centred as a block and vertically.
    StaticText para;
    para.set_position(Point2<int>(420, 30));
    para.set_dimensions(Dimensions2<int>(200, 120));
    para.set_font(font);
    para.set_color(Pax::Color(255, 220, 90));
    para.set_text(L"Spots draw where their owner says,\\nline by line.");
    para.text_spot().set_block_alignment(1);
    para.text_spot().set_vertical_alignment(1);
    draw_static(para, g);

    draw_image_clipped(&source, &g, -10, 520, Pax::Color::White, 0);
    draw_image_scaled(&source, &g, 100, 300, Pax::Color::White, 2.0f, 0);
    draw_image_rotated_centered(&source, &g, 300, 300, Pax::Color::White, 1.5707964f, 0);
    draw_image_alpha(&source, &g, 700, 100, 0.5f, 0);
    draw_image_quad(&source, &g, {500, 350}, {600, 360}, {590, 450}, {510, 440}, Pax::Color::White, 0);
    g.ClipRect(650, 500, 20, 10);
    draw_image_clipped(&source, &g, 640, 495, Pax::Color::White, 0);
    g.ResetClipRect();

    const uint32_t* bits = dest.GetBits();
    ASSERT_TRUE(fontstest::write_png("gui-statics.png", bits, kW, kH));

    // Alignment: the centred and right texts are the left one moved by (300 - 64) / 2 and 236.
    for (int i = 1; i < 3; ++i) {
        const int shift = i == 1 ? 118 : 236;
        int differing = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 50; x < 350 - shift; ++x)
                differing += bits[(40 + y) * kW + x] != bits[(40 + 40 * i + y) * kW + x + shift];
        EXPECT_EQ(differing, 0) << "text " << i;
    }
    const Box left_text = changed_box(bits, 50, 40, 350, 70);
    EXPECT_GE(left_text.left, 50);
    EXPECT_LE(left_text.right, 50 + 64);
    EXPECT_GT(left_text.width(), 40);

    // Clipped at (-10, 520): -9.5 truncates to -9, so the source from column 9 on, copied exactly.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 31; ++x)
            ASSERT_EQ(bits[(520 + y) * kW + x], pattern(x + 9, y)) << x << "," << y;
    EXPECT_EQ(bits[520 * kW + 31], kBackground);
    EXPECT_EQ(bits[550 * kW + 5], kBackground);
    // Clipped again inside the clip rectangle (650, 500, 20, 10) only.
    const Box clipped = changed_box(bits, 630, 480, 700, 540);
    EXPECT_EQ(clipped.left, 650);
    EXPECT_EQ(clipped.top, 500);
    EXPECT_EQ(clipped.width(), 20);
    EXPECT_EQ(clipped.height(), 10);
    EXPECT_EQ(bits[500 * kW + 650], pattern(10, 5));

    // Scaled by 2: 80 by 60 from (100, 300).
    const Box scaled = changed_box(bits, 90, 290, 200, 380);
    EXPECT_EQ(scaled.left, 100);
    EXPECT_EQ(scaled.top, 300);
    EXPECT_EQ(scaled.width(), 80);
    EXPECT_EQ(scaled.height(), 60);

    // Rotated a quarter turn about its centre: 30 wide, 40 high, around (320, 315). The
    // destination's rotated blit leaves out edge pixels whose centres lie on the border, up to
    // three across.
    const Box rotated = changed_box(bits, 260, 260, 380, 370);
    EXPECT_NEAR(rotated.width(), 30, 3);
    EXPECT_NEAR(rotated.height(), 40, 2);
    EXPECT_NEAR((rotated.left + rotated.right) / 2.0, 320, 1.5);
    EXPECT_NEAR((rotated.top + rotated.bottom) / 2.0, 315, 1.5);

    // Half opacity: every channel half way between the background and the source (the blend
    // truncates each share, so within 2).
    for (int y = 0; y < 30; y += 7)
        for (int x = 0; x < 40; x += 9) {
            const uint32_t got = bits[(100 + y) * kW + 700 + x], src = pattern(x, y);
            for (int shift : {0, 8, 16}) {
                const int s = int((src >> shift) & 0xFF), b = int((kBackground >> shift) & 0xFF);
                const double want = (s * 128 + b * 127) / 255.0;
                EXPECT_NEAR(int((got >> shift) & 0xFF), want, 2.0) << x << "," << y;
            }
        }

    // The quad: its middle is drawn, a point just outside its corners is not; near p0 lies the
    // image's top-left colour, near p2 its bottom-right one.
    const Box quad = changed_box(bits, 480, 330, 620, 470);
    EXPECT_NEAR(quad.left, 500, 1);
    EXPECT_NEAR(quad.top, 350, 1);
    EXPECT_NEAR(quad.right, 600, 1);
    EXPECT_NEAR(quad.bottom, 450, 1);
    EXPECT_NE(bits[400 * kW + 550], kBackground);
    EXPECT_EQ(bits[352 * kW + 590], kBackground);  // above the top edge's right part
    auto near_colour = [](uint32_t a, uint32_t b, int tol) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tol)
                return false;
        return true;
    };
    EXPECT_TRUE(near_colour(bits[352 * kW + 503], pattern(0, 0), 40));
    EXPECT_TRUE(near_colour(bits[446 * kW + 587], pattern(39, 29), 40));

    std::unique_ptr<ImageLib::Image> golden(
        ImageLib::ReadPNGFile(std::string(CORVA_TEST_DATA_DIR) + "/gui/statics-golden.png"));
    ASSERT_TRUE(golden) << "no checked-in picture; this run's is gui-statics.png in the run folder";
    ASSERT_EQ(golden->mWidth, kW);
    ASSERT_EQ(golden->mHeight, kH);
    int differing = 0;
    for (int i = 0; i < kW * kH; ++i)
        differing += bits[i] != golden->mBits[i];
    EXPECT_EQ(differing, 0) << "see gui-statics.png in the test's run folder";
}

} // namespace
