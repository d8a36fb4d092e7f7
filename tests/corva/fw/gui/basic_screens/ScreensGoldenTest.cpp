// A screen with a background image under a modal popup, the covered screen's grey picture fully
// faded in and the fader's veil over it, drawn through the widget tree into an 800x600 memory
// image: checked pixel by pixel against grey-then-veil worked out here, then against the
// checked-in picture.

#include "tests/corva/fw/gui/basic_screens/ScreensSupport.h"
#include "tests/framework/fonts/FontsTestSupport.h"

#include "corva/fw/gui/InactiveScreenDrawer.h"
#include "corva/fw/gui/ScreenControl.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace corva::fw;
using corva::math::Dimensions2;
using screens_test::TraceScreen;

namespace {

const int kW = 800, kH = 600, kPopupW = 300, kPopupH = 200;

uint32_t below_pattern(int x, int y)
{
    return 0xFF000000u | uint32_t((x * 255) / (kW - 1)) << 16 | uint32_t((y * 255) / (kH - 1)) << 8 |
           uint32_t(((x / 40 + y / 40) & 1) ? 200 : 40);
}

uint32_t popup_pattern(int x, int y)
{
    return (x < 4 || y < 4 || x >= kPopupW - 4 || y >= kPopupH - 4)
               ? 0xFFFFD040u
               : 0xFF000000u | uint32_t(x * 255 / kPopupW) << 16 | 0x5000u | uint32_t(y * 255 / kPopupH);
}

boost::shared_ptr<Pax::MemoryImage> image_of(int w, int h, uint32_t (*pattern)(int, int))
{
    std::vector<uint32_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y) * w + x] = pattern(x, y);
    boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
    image->SetBits(px.data(), w, h, true);
    return image;
}

// The grey of one pixel: 0.6 g + 0.3 r + 0.1 b, truncated.
uint32_t grey(uint32_t p)
{
    const int y = int(0.6 * ((p >> 8) & 0xFF) + 0.3 * ((p >> 16) & 0xFF) + 0.1 * (p & 0xFF));
    return 0xFF000000u | uint32_t(y) * 0x010101u;
}

// Black at alpha a laid over an opaque pixel.
uint32_t veil(uint32_t p, int a)
{
    auto mix = [&](int d) { return uint32_t((d * (255 - a) + 127) / 255); };
    return 0xFF000000u | mix((p >> 16) & 0xFF) << 16 | mix((p >> 8) & 0xFF) << 8 | mix(p & 0xFF);
}

// Within 2 per channel: the tinted picture and the veil each blend with the 8-bit factors of the
// drawing layer, which round a little below the exact terms.
bool near(uint32_t a, uint32_t b)
{
    for (int shift : {0, 8, 16, 24})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2)
            return false;
    return true;
}

struct Golden : screens_test::ScreensFixture {};

TEST_F(Golden, CoveredScreenUnderAModalPopup)
{
    make_skins("<root><a/><b/></root>",
               "<root><a><InactiveScreenDrawer><BlackAndWhite enabled=\"true\" alpha_inc_time=\"0.2\"/>"
               "</InactiveScreenDrawer></a><b/></root>");
    start_system();
    gui_test::Trace trace;
    auto a = boost::make_shared<TraceScreen>("a", trace, "root/a");
    a->control()->set_dimensions(Dimensions2<int>(kW, kH));
    a->control()->set_background_image(image_of(kW, kH, below_pattern));
    auto b = boost::make_shared<TraceScreen>("b", trace, "root/b");
    b->control()->set_dimensions(Dimensions2<int>(kPopupW, kPopupH));
    b->control()->set_background_image(image_of(kPopupW, kPopupH, popup_pattern));

    system->push_screen(a);
    frame();
    system->push_popup(b);
    // 0.2 s of fading at the application's 10 ms frames; a few more for good measure.
    for (int i = 0; i < 30; ++i)
        frame();
    auto* drawer = dynamic_cast<InactiveScreenDrawer_BlackAndWhite*>(a->control()->inactive_screen_drawer().get());
    ASSERT_NE(drawer, nullptr);
    ASSERT_TRUE(drawer->picture());
    ASSERT_EQ(drawer->alpha(), 255.0f);
    EXPECT_EQ(b->control()->inactive_screen_drawer().get(), nullptr) << "the popup's skin asks for none";

    // The popup's control installs the fader when it draws, so the frame drawn before is the one
    // that first shows it.
    Pax::MemoryImage shot;
    for (int pass = 0; pass < 2; ++pass) {
        shot.Create(kW, kH);
        Pax::Graphics g(&shot);
        manager->DrawWidgetsTo(&g);
    }
    const uint32_t* bits = shot.GetBits();
    ASSERT_TRUE(fontstest::write_png("screens-covered.png", bits, kW, kH));

    // The popup is centred in the design area and drawn as it is; everything else is the covered
    // screen turned grey, under the fader's black at alpha 128.
    const int px = kW / 2 - kPopupW / 2, py = kH / 2 - kPopupH / 2;
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool in_popup = x >= px && x < px + kPopupW && y >= py && y < py + kPopupH;
            const uint32_t want =
                in_popup ? popup_pattern(x - px, y - py) : veil(grey(below_pattern(x, y)), 128);
            if (!near(bits[y * kW + x], want) && ++wrong <= 5)
                ADD_FAILURE() << x << "," << y << ": " << std::hex << bits[y * kW + x] << " not " << want;
        }
    EXPECT_EQ(wrong, 0);

    std::unique_ptr<ImageLib::Image> golden(
        ImageLib::ReadPNGFile(std::string(CORVA_TEST_DATA_DIR) + "/gui/screens-covered-golden.png"));
    ASSERT_TRUE(golden) << "no checked-in picture; this run's is screens-covered.png in the run folder";
    ASSERT_EQ(golden->mWidth, kW);
    ASSERT_EQ(golden->mHeight, kH);
    int differing = 0;
    for (int i = 0; i < kW * kH; ++i)
        differing += bits[i] != golden->mBits[i];
    EXPECT_EQ(differing, 0) << "see screens-covered.png in the test's run folder";
}

} // namespace
