// Image spots: where the image lands scaled, cut, centred and mirrored, the tint and its
// restoring, the stored source rectangle; the static image's sizing.

#include "tests/corva/fw/gui/spots/SpotSupport.h"

#include "corva/fw/gui/ImageSpot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corva::fw;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Rect2;
using spots_test::Box;
using spots_test::Picture;

namespace {

// Draws a 100 by 50 pattern through image spots into a memory picture, then reads back either the
// box of pixels that left the background colour or single pixels to compare with pattern(). The
// box is exact for opaque draws because the pattern's blue is 0x80 and the background's 0x20. Red
// grows by 2 per column and green by 4 per row, so one pixel tells its source position. googletest
// builds a new fixture for each test, so no state passes between them.
struct ImageSpotTest : ::testing::Test {
    ImageSpotTest() : image(new Pax::MemoryImage(nullptr)) { spots_test::fill_pattern(*image, px, 100, 50); }
    uint32_t pattern(int x, int y) const { return px[size_t(y * 100 + x)]; }
    std::vector<uint32_t> px;
    boost::shared_ptr<Pax::MemoryImage> image;
};

// The spot at (0, 0) with the image's size in a context translated by (300, 200): the scaled
// rectangle's terms are truncated toward zero before the translation.
TEST_F(ImageSpotTest, ScaledImageKeepsItsCentre)
{
    // The expected offsets agree with half the size difference plus 0.5, cut toward zero: at scale
    // 2, (100 - 200) / 2 + 0.5 = -49.5 gives -49; at 0.5, (50 - 25) / 2 + 0.5 gives 13.
    struct Case {
        float scale;
        int x, y, w, h;  // before the translation
    } cases[] = {
        {0.5f, 25, 13, 50, 25},
        {2.0f, -49, -24, 200, 100},
        {1.5f, -24, -12, 150, 75},
        {1.0f, 0, 0, 100, 50},
    };
    for (const Case& c : cases) {
        ImageSpot s;
        s.set_image(image);
        s.set_dimensions(Dimensions2<int>(100, 50));
        s.set_scale(c.scale);
        Picture p;
        Pax::Graphics g(&p.image);
        // The shift keeps negative offsets inside the picture and exposes the order of rounding:
        // cutting 300 - 49.5 = 250.5 after the translation would give 250, not the expected 251.
        g.Translate(300, 200);
        s.draw(&g);
        const Box b = spots_test::changed_box(p);
        EXPECT_EQ(b.left, 300 + c.x) << c.scale;
        EXPECT_EQ(b.top, 200 + c.y) << c.scale;
        EXPECT_EQ(b.width(), c.w) << c.scale;
        EXPECT_EQ(b.height(), c.h) << c.scale;
    }
}

TEST_F(ImageSpotTest, UnscaledImageIsCutToTheSpotFromItsTopLeft)
{
    struct Case {
        bool centered;
        int left, top, width, height;
    } cases[] = {
        {false, 300, 200, 60, 50},
        {true, 280, 205, 60, 50},  // x = L + (60 - 100) / 2, y = T + (60 - 50) / 2
    };
    for (const Case& c : cases) {
        ImageSpot s;
        s.set_image(image);
        // This 60 by 60 spot is narrower than the image but taller, so the width is cut to 60
        // while the height stays 50.
        s.set_rect(Rect2<int>(300, 200, 360, 260));
        s.set_centered(c.centered);
        Picture p;
        Pax::Graphics g(&p.image);
        s.draw(&g);
        const Box b = spots_test::changed_box(p);
        EXPECT_EQ(b.left, c.left) << c.centered;
        EXPECT_EQ(b.top, c.top) << c.centered;
        EXPECT_EQ(b.width(), c.width) << c.centered;
        EXPECT_EQ(b.height(), c.height) << c.centered;
        EXPECT_EQ(p.at(c.left, c.top), pattern(0, 0));
        // With the corner check above, this shows that centring moves the cut piece, here 20 left
        // of the spot, and still takes source columns 0 to 59 rather than the image's middle.
        EXPECT_EQ(p.at(c.left + 59, c.top + 49), pattern(59, 49));
    }
    // A small image in a large spot is drawn whole.
    ImageSpot big;
    big.set_image(image);
    big.set_rect(Rect2<int>(10, 10, 400, 400));
    Picture p;
    Pax::Graphics g(&p.image);
    big.draw(&g);
    const Box b = spots_test::changed_box(p);
    EXPECT_EQ(b.width(), 100);
    EXPECT_EQ(b.height(), 50);
}

TEST_F(ImageSpotTest, MirroredImageIsFlippedLeftToRight)
{
    ImageSpot s;
    s.set_image(image);
    s.set_rect(Rect2<int>(300, 200, 400, 250));
    s.set_mirrored(true);
    EXPECT_TRUE(s.is_mirrored());
    Picture p;
    Pax::Graphics g(&p.image);
    s.draw(&g);
    // Column 0 reads source column 99 and 37 reads 62; neighbouring columns differ in red, so a
    // shift by one pixel fails.
    for (int x : {0, 1, 37, 99})
        EXPECT_EQ(p.at(300 + x, 210), pattern(99 - x, 10)) << x;
}

TEST_F(ImageSpotTest, TintIsSetForTheDrawAndRestored)
{
    for (const Pax::Color& tint : {Pax::Color(255, 255, 255, 255), Pax::Color(255, 255, 255, 128)}) {
        ImageSpot s;
        s.set_image(image);
        s.set_rect(Rect2<int>(300, 200, 400, 250));
        s.set_color(tint);
        Picture p;
        Pax::Graphics g(&p.image);
        // Distinctive values set beforehand, so a draw that left its own colour or tint flag
        // behind would fail the two checks after it.
        g.SetColor(Pax::Color(1, 2, 3, 4));
        g.SetTintImages(false);
        s.draw(&g);
        EXPECT_EQ(g.GetColor(), Pax::Color(1, 2, 3, 4));
        EXPECT_FALSE(g.GetTintImages());
        const uint32_t got = p.at(310, 220), src = pattern(10, 20);
        for (int shift : {0, 8, 16}) {
            const int sv = int((src >> shift) & 0xFF), bv = int((spots_test::kBackground >> shift) & 0xFF);
            // White leaves the colours alone, so only alpha mixes: red 20 over background 32 at
            // alpha 128 is (20 * 128 + 32 * 127) / 255, about 26.
            const double want = tint.mAlpha == 255 ? sv : (sv * 128 + bv * 127) / 255.0;
            EXPECT_NEAR(int((got >> shift) & 0xFF), want, 2.0) << tint.mAlpha << " " << shift;
        }
    }
}

TEST_F(ImageSpotTest, NothingIsDrawnWithoutAnImage)
{
    ImageSpot s;
    s.set_rect(Rect2<int>(0, 0, 100, 100));
    EXPECT_EQ(s.image_dimensions(), Dimensions2<int>(0, 0));
    Picture p;
    Pax::Graphics g(&p.image);
    s.draw(&g);
    // With no pixel changed, right stays -1 and left 800, which is what empty() detects.
    EXPECT_TRUE(spots_test::changed_box(p).empty());
}

TEST_F(ImageSpotTest, SourceRectangleIsOnlyReadBack)
{
    ImageSpot s;
    EXPECT_EQ(s.source_rect(), Pax::Rect(0, 0, 0, 0));
    s.set_image(image);
    EXPECT_EQ(s.source_rect(), Pax::Rect(0, 0, 100, 50));
    s.set_source_rect(10, 5, 20, 15);
    EXPECT_EQ(s.source_rect(), Pax::Rect(10, 5, 20, 15));
    // Drawing still uses the image from its top-left.
    s.set_rect(Rect2<int>(300, 200, 400, 250));
    Picture p;
    Pax::Graphics g(&p.image);
    s.draw(&g);
    // If drawing used the stored rectangle, pattern(10, 5) would appear here.
    EXPECT_EQ(p.at(300, 200), pattern(0, 0));
    s.clear_source_rect();
    EXPECT_EQ(s.source_rect(), Pax::Rect(0, 0, 100, 50));
}

TEST_F(ImageSpotTest, StaticImageTakesTheImageSize)
{
    StaticImage c;
    // A size unlike the image's makes both keeping and replacing it visible.
    c.set_dimensions(Dimensions2<int>(30, 40));
    c.set_image(boost::shared_ptr<Pax::Image>());
    EXPECT_EQ(c.dimensions(), Dimensions2<int>(30, 40)) << "an empty image leaves the size";
    EXPECT_EQ(c.image_spot().dimensions(), Dimensions2<int>(30, 40));
    c.set_image(image);
    EXPECT_EQ(c.dimensions(), Dimensions2<int>(100, 50));
    EXPECT_EQ(c.image_spot().dimensions(), Dimensions2<int>(100, 50));
    EXPECT_EQ(c.image_dimensions(), Dimensions2<int>(100, 50));
    EXPECT_TRUE(c.is_property_editable());
    // An empty path reloads nothing: the image stays.
    c.set_image_path("");
    EXPECT_EQ(c.image(), image);
}

} // namespace
