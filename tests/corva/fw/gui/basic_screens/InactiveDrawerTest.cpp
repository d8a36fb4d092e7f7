// The grey picture of a covered screen: the grey weights pixel by pixel, the picture taken once per
// cover and faded in by 255 per fade time, dropped when the screen is on top again, the skin switch
// that decides whether a screen has a drawer at all, and the screen picture itself.

#include "tests/corva/fw/gui/basic_screens/ScreensSupport.h"

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/InactiveScreenDrawer.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenImage.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Widget.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <list>
#include <stdexcept>
#include <vector>

using namespace corva::fw;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// A control that fills itself with one colour.
class FillControl : public Control {
public:
    FillControl(Control* parent, uint32_t colour_) : Control(parent, "", lang_property_manager_id), colour(colour_)
    {}
    void on_draw(Pax::Graphics* g) override
    {
        g->SetColor(Pax::Color(colour));
        g->FillRect(0, 0, dimensions().width, dimensions().height);
    }
    uint32_t colour;
};

TEST(InactiveDrawer, GreyWeightsPerPixel)
{
    // Expected grey values from IEEE double arithmetic in the order 0.6 g + 0.3 r + 0.1 b,
    // truncated (computed apart from this code); alpha is kept.
    struct Case {
        uint32_t in;
        uint32_t out;
    } cases[] = {
        {argb(200, 10, 20, 30), argb(200, 18, 18, 18)},
        {argb(255, 255, 255, 255), argb(255, 255, 255, 255)},
        {argb(255, 1, 1, 1), argb(255, 0, 0, 0)}, // 0.9999999999999999 truncates to 0
        {argb(9, 7, 7, 7), argb(9, 7, 7, 7)},
        {argb(128, 0, 0, 255), argb(128, 25, 25, 25)},
        {argb(7, 255, 0, 0), argb(7, 76, 76, 76)},
        {argb(1, 0, 255, 0), argb(1, 153, 153, 153)},
        {argb(0, 250, 128, 6), argb(0, 152, 152, 152)},
        {argb(255, 100, 200, 50), argb(255, 155, 155, 155)},
    };
    const int n = int(sizeof(cases) / sizeof(cases[0]));
    std::vector<uint32_t> px;
    for (const Case& c : cases)
        px.push_back(c.in);
    Pax::MemoryImage image;
    image.SetBits(px.data(), n, 1, true);
    const int32_t changes = image.mChangeCount;
    convert_to_grey(image);
    EXPECT_GT(image.mChangeCount, changes) << "the image is told that its bits changed";
    const uint32_t* bits = image.GetBits();
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(bits[i], cases[i].out) << std::hex << "pixel " << cases[i].in;
}

// A screen A (one red child control) with a popup B pushed over it.
struct Covered : gui_test::SystemFixture, ::testing::Test {
    Covered()
    {
        a->control()->set_dimensions(Dimensions2<int>(40, 30));
        fill.set_position(Point2<int>(10, 5));
        fill.set_dimensions(Dimensions2<int>(20, 10));
        system.push_screen(a);
        system.calculate();
    }
    void cover()
    {
        system.push_popup(b);
        system.calculate();
    }
    void uncover()
    {
        system.pop_screen(b.get());
        system.calculate();
    }
    boost::shared_ptr<BasicScreen> a = boost::make_shared<BasicScreen>();
    boost::shared_ptr<BasicScreen> b = boost::make_shared<BasicScreen>();
    FillControl fill{a->control(), argb(255, 200, 0, 0)};
};

TEST_F(Covered, PictureFadesInOncePerCover)
{
    InactiveScreenDrawer_BlackAndWhite drawer(a.get(), 1.0f);
    // In front of the screen's root widget, beside it.
    EXPECT_EQ(drawer.widget()->mParent, a->control()->widget()->mParent);

    drawer.on_calculate(0.02f);
    EXPECT_FALSE(drawer.picture()) << "no picture while the screen is on top";

    cover();
    ASSERT_TRUE(a->is_visible());
    ASSERT_FALSE(a->is_top());
    drawer.on_calculate(0.02f);
    ASSERT_TRUE(drawer.picture());
    EXPECT_FLOAT_EQ(drawer.alpha(), 5.1f);
    const Pax::MemoryImage* first = drawer.picture().get();
    EXPECT_EQ(first->GetWidth(), 40);
    EXPECT_EQ(first->GetHeight(), 30);
    // 0.3 * 200 = 60: the red child, grey; the rest of the screen is empty (all bits 0).
    const uint32_t* bits = drawer.picture()->GetBits();
    EXPECT_EQ(bits[7 * 40 + 15], argb(255, 60, 60, 60));
    EXPECT_EQ(bits[0], 0u);

    // Changes of the covered screen do not show: the picture is taken once.
    fill.colour = argb(255, 0, 0, 200);
    for (int i = 2; i <= 49; ++i)
        drawer.on_calculate(0.02f);
    EXPECT_LT(drawer.alpha(), 255.0f);
    drawer.on_calculate(0.02f);
    EXPECT_EQ(drawer.alpha(), 255.0f) << "after 50 steps of 20 ms";
    drawer.on_calculate(0.02f);
    EXPECT_EQ(drawer.alpha(), 255.0f) << "never above 255";
    EXPECT_EQ(drawer.picture().get(), first);
    EXPECT_EQ(drawer.picture()->GetBits()[7 * 40 + 15], argb(255, 60, 60, 60));

    uncover();
    drawer.on_calculate(0.02f);
    EXPECT_FALSE(drawer.picture()) << "dropped once the screen is on top again";

    // A later cover takes a new picture (now of the blue child) and fades in from 0 again.
    cover();
    drawer.on_calculate(0.02f);
    ASSERT_TRUE(drawer.picture());
    EXPECT_FLOAT_EQ(drawer.alpha(), 5.1f);
    EXPECT_EQ(drawer.picture()->GetBits()[7 * 40 + 15], argb(255, 20, 20, 20));
}

// A skin's fade time of 0 or below shows the picture at once instead of dividing by it.
TEST_F(Covered, NoFadeTimeShowsThePictureAtOnce)
{
    cover();
    for (float fade : {0.0f, -1.0f}) {
        InactiveScreenDrawer_BlackAndWhite drawer(a.get(), fade);
        drawer.on_calculate(0.02f);
        ASSERT_TRUE(drawer.picture()) << fade;
        EXPECT_EQ(drawer.alpha(), 255.0f) << fade;
    }
}

TEST_F(Covered, NoPictureUnderAFullScreen)
{
    InactiveScreenDrawer_BlackAndWhite drawer(a.get(), 1.0f);
    system.push_screen(b);
    system.calculate();
    ASSERT_FALSE(a->is_visible());
    drawer.on_calculate(0.02f);
    EXPECT_FALSE(drawer.picture());
}

TEST_F(Covered, DrawsThePictureWithItsAlpha)
{
    InactiveScreenDrawer_BlackAndWhite drawer(a.get(), 1.0f);
    cover();
    for (int i = 0; i < 25; ++i)
        drawer.on_calculate(0.02f);
    // 25 steps of 5.1: alpha 127.5, drawn as 127.
    ASSERT_NEAR(drawer.alpha(), 127.5f, 1e-3f);
    Pax::MemoryImage target;
    std::vector<uint32_t> white(40 * 30, argb(255, 255, 255, 255));
    target.SetBits(white.data(), 40, 30, true);
    Pax::Graphics g(&target);
    g.SetColor(Pax::Color(1, 2, 3, 4));
    g.SetTintImages(false);
    drawer.on_draw(&g);
    // The drawing context's colour and tint flag come back.
    EXPECT_EQ(g.GetColor().mRed, 1);
    EXPECT_EQ(g.GetColor().mAlpha, 4);
    EXPECT_FALSE(g.GetTintImages());
    // Grey 60 over white at alpha 127 of 255.
    const uint32_t p = target.GetBits()[7 * 40 + 15];
    const int expected = (60 * 127 + 255 * (255 - 127)) / 255;
    EXPECT_NEAR(int(p & 0xFF), expected, 1);
    EXPECT_NEAR(int(p >> 16 & 0xFF), expected, 1);
}

TEST_F(Covered, ScreenImageOfAHiddenControl)
{
    a->control()->set_visible(false);
    boost::shared_ptr<Pax::MemoryImage> image = create_screen_image(a.get());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetWidth(), 40);
    EXPECT_EQ(image->GetBits()[7 * 40 + 15], argb(255, 200, 0, 0));
    EXPECT_EQ(image->GetBits()[0], 0u);
    EXPECT_FALSE(a->control()->is_visible()) << "the control's visibility is given back";
}

TEST(ScreenImage, ScreenWithoutControlThrows)
{
    BasicScreen bare("", static_cast<ScreenControl*>(nullptr));
    try {
        create_screen_image(&bare);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "There is no control installed.");
    }
}

struct SkinDrawer : screens_test::ScreensFixture {};

TEST_F(SkinDrawer, MadeOnlyWhenTheCommonSkinEnablesIt)
{
    const std::string on = "<InactiveScreenDrawer><BlackAndWhite enabled=\"true\"/></InactiveScreenDrawer>";
    struct Case {
        const char* name;
        std::string main_section, common_section;
        bool made;
        float fade;
    } cases[] = {
        {"no attribute", "", "", false, 0},
        {"switched off", "", "<InactiveScreenDrawer><BlackAndWhite enabled=\"false\"/></InactiveScreenDrawer>",
         false, 0},
        {"only the main skin switches it on", on, "", false, 0},
        {"switched on, default fade", "", on, true, 1.0f},
        {"switched on with a fade time", "",
         "<InactiveScreenDrawer><BlackAndWhite enabled=\"true\" alpha_inc_time=\"0.5\"/></InactiveScreenDrawer>",
         true, 0.5f},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A section of its own per case: a value read once is kept as a property of its path.
        const std::string s = "s" + std::to_string(index++);
        corva::fw::Skin::destroy();
        corva::fw::Skin::destroy_common();
        make_skins("<root><" + s + ">" + c.main_section + "</" + s + "></root>",
                   "<root><" + s + ">" + c.common_section + "</" + s + "></root>");
        gui_test::Trace trace;
        screens_test::TraceScreen screen("s", trace, "root/" + s);
        screen.control()->set_position(Point2<int>(-7, 3));
        screen.control()->set_dimensions(Dimensions2<int>(320, 240));
        boost::shared_ptr<InactiveScreenDrawer> drawer = create_inactive_screen_drawer(&screen);
        ASSERT_EQ(bool(drawer), c.made);
        if (!drawer)
            continue;
        EXPECT_EQ(drawer->position().x, -7);
        EXPECT_EQ(drawer->position().y, 3);
        EXPECT_EQ(drawer->dimensions().width, 320);
        EXPECT_EQ(drawer->dimensions().height, 240);
        auto* bw = dynamic_cast<InactiveScreenDrawer_BlackAndWhite*>(drawer.get());
        ASSERT_NE(bw, nullptr);
        EXPECT_EQ(bw->alpha_inc_time(), c.fade);
    }
}

// The drawer lies directly above its screen's root widget for as long as the screen is in the
// widget tree, leaves with it, and comes back above it when the screen is pushed again, so a popup
// over the screen still greys it.
TEST_F(SkinDrawer, FollowsItsScreenOutOfTheTreeAndBack)
{
    make_skins("<root><s/></root>",
               "<root><s><InactiveScreenDrawer><BlackAndWhite enabled=\"true\"/></InactiveScreenDrawer></s></root>");
    start_system();
    gui_test::Trace trace;
    auto a = boost::make_shared<screens_test::TraceScreen>("a", trace, "root/s");
    auto other = boost::make_shared<screens_test::TraceScreen>("other", trace);
    auto popup = boost::make_shared<screens_test::TraceScreen>("popup", trace);
    auto order = [this] {
        const std::list<Pax::Widget*>& kids = manager->GetChildren();
        return std::vector<Pax::Widget*>(kids.begin(), kids.end());
    };
    Pax::Widget* root = a->control()->widget();
    system->push_screen(other);
    frame();
    system->push_screen(a);
    frame();
    frame();
    const boost::shared_ptr<Control> drawer = a->control()->inactive_screen_drawer();
    ASSERT_TRUE(drawer);
    Pax::Widget* grey = drawer->widget();
    EXPECT_EQ(order(), (std::vector<Pax::Widget*>{other->control()->widget(), root, grey}));

    system->pop_screen(a.get());
    frame();
    EXPECT_FALSE(in_tree(a->control()));
    EXPECT_FALSE(in_tree(drawer.get())) << "the drawer leaves with its screen";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        system->push_screen(a);
        frame();
        EXPECT_EQ(drawer, a->control()->inactive_screen_drawer()) << "made once";
        EXPECT_EQ(order(), (std::vector<Pax::Widget*>{other->control()->widget(), root, grey}));
        system->push_popup(popup);
        frame();
        EXPECT_EQ(order(), (std::vector<Pax::Widget*>{other->control()->widget(), root, grey,
                                                      popup->control()->widget()}));
        ASSERT_TRUE(a->is_visible());
        ASSERT_FALSE(a->is_top());
        system->pop_screen(popup.get());
        frame();
        system->pop_screen(a.get());
        frame();
        EXPECT_EQ(order(), (std::vector<Pax::Widget*>{other->control()->widget()}));
    }
}

} // namespace
