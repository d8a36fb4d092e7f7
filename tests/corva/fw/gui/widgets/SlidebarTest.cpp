// The skinned slider: the percent round trip, the change handler fed by drags and releases, the
// skin's images and rectangle, and ids of its registry.

#include "tests/corva/fw/gui/widgets/WidgetsSupport.h"

#include "corva/fw/gui/Slidebar.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using corva::fw::Slidebar;

namespace {

struct SlidebarSkin : widgets_test::SkinnedWidgets {
    void SetUp() override
    {
        widgets_test::SkinnedWidgets::SetUp();
        make_skin("<root><volume position=\"30,40\" dimensions=\"220,20\"/></root>");
        loaders->images["root/volume/thumb"] = {20, 20};
        loaders->images["root/volume/track"] = {30, 10};
    }
};

} // namespace

TEST_F(SlidebarSkin, PercentRoundTrip)
{
    Slidebar slider(&screen.wm, "root/volume");
    // The value is the nearest double to percent / 100, read back truncated.
    struct Case {
        int set, read;
    } cases[] = {{50, 50}, {150, 100}, {-10, 0}, {29, 28}, {57, 56}, {58, 57}, {0, 0}, {100, 100}, {1, 1}};
    for (const Case& c : cases) {
        slider.set_value_percent(c.set);
        EXPECT_EQ(c.read, slider.value_percent()) << c.set;
    }
    slider.set_value(0.25f);
    EXPECT_EQ(25, slider.value_percent());
    slider.set_value(7.0f);
    EXPECT_EQ(100, slider.value_percent());
}

TEST_F(SlidebarSkin, TheSkinGivesImagesAndRectangle)
{
    Slidebar slider(&screen.wm, "root/volume");
    EXPECT_TRUE(screen.wm.HasWidget(&slider));
    EXPECT_EQ(30, slider.mX);
    EXPECT_EQ(40, slider.mY);
    EXPECT_EQ(220, slider.mWidth);
    EXPECT_EQ(20, slider.mHeight);
    ASSERT_NE(nullptr, slider.mThumbImage);
    EXPECT_EQ(20, slider.mThumbImage->mWidth);
    ASSERT_NE(nullptr, slider.mTrackImage);
    EXPECT_EQ(30, slider.mTrackImage->mWidth);
}

TEST_F(SlidebarSkin, AMissingTrackIsAllowedAMissingThumbThrowsBeforeAnythingIsBuilt)
{
    loaders->images.erase("root/volume/track");
    std::unique_ptr<Slidebar> first(new Slidebar(&screen.wm, "root/volume"));
    EXPECT_EQ(nullptr, first->mTrackImage);
    loaders->images.erase("root/volume/thumb");
    EXPECT_THROW(Slidebar(&screen.wm, "root/volume"), std::runtime_error);
    EXPECT_EQ(1u, screen.wm.GetChildren().size());
    loaders->images["root/volume/thumb"] = {20, 20};
    Slidebar next(&screen.wm, "root/volume");
    // The failed one took no id.
    EXPECT_EQ(first->mId + 1, next.mId);
    first.reset();
    EXPECT_EQ(1u, screen.wm.GetChildren().size());
}

TEST_F(SlidebarSkin, TheHandlerGetsDragsAndTheReleaseButNotValuesFromCode)
{
    Slidebar slider(&screen.wm, "root/volume");
    std::vector<int> reported;
    slider.set_change_handler([&](int percent) { reported.push_back(percent); });
    slider.set_value_percent(40);
    slider.set_value(0.5f);
    EXPECT_TRUE(reported.empty());
    // Thumb 20 wide on a 220 slider: at 0.5 it spans x 100 to 120; the room is 200.
    slider.MouseDown(105, 10, 1);
    slider.MouseDrag(125, 10);  // (125 - 5) / 200 = 0.6
    slider.MouseDrag(125, 10);  // no change: no report
    slider.MouseDrag(5, 10);    // 0
    slider.MouseUp(5, 10);
    EXPECT_EQ((std::vector<int>{60, 0, 0}), reported);
    // A click on the track away from the thumb reports only on the release.
    reported.clear();
    slider.MouseDown(200, 10, 1);
    EXPECT_TRUE(reported.empty());
    slider.MouseUp(200, 10);
    EXPECT_EQ(std::vector<int>{90}, reported);  // 200 / 220
}

TEST_F(SlidebarSkin, ReportsAreTruncatedPercentsForLiveSlidersOnly)
{
    std::vector<int> reported;
    int id = 0;
    {
        Slidebar slider(&screen.wm, "root/volume");
        slider.set_change_handler([&](int percent) { reported.push_back(percent); });
        id = slider.mId;
        auto* listener = corva::fw::impl::SlidebarRegistry::instance().listener();
        listener->SliderValueChanged(id, 0.999);
        listener->SliderValueChanged(id, 0.0);
        listener->SliderValueChanged(id, 1.0);
        slider.set_change_handler(boost::function<void(int)>());
        listener->SliderValueChanged(id, 0.5);
    }
    corva::fw::impl::SlidebarRegistry::instance().listener()->SliderValueChanged(id, 0.7);
    EXPECT_EQ((std::vector<int>{99, 0, 100}), reported);
    EXPECT_TRUE(screen.wm.GetChildren().empty());
}

TEST_F(SlidebarSkin, TheConstructorWithImagesUsesThem)
{
    boost::shared_ptr<Pax::Image> track(new Pax::Image), thumb(new Pax::Image);
    Slidebar slider(&screen.wm, track, thumb);
    EXPECT_TRUE(screen.wm.HasWidget(&slider));
    EXPECT_EQ(track.get(), slider.mTrackImage.get());
    EXPECT_EQ(thumb.get(), slider.mThumbImage.get());
}

// The change handler may destroy the slider (an options panel closed from it), while it is dragged
// or at the release: the slider is not touched afterwards.
TEST_F(SlidebarSkin, TheHandlerMayDestroyTheSlider)
{
    struct Case {
        const char* name;
        int press_x, move_x;  // window x; the slider starts at 30 with its thumb over 30 to 50
        std::vector<int> reported;
    } cases[] = {
        {"dragged", 35, 65, {15}},  // (65 - 5 - 30) / 200
        {"released", 229, 229, {90}}, // 199 / 220 on the release
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Slidebar> slider(new Slidebar(&screen.wm, "root/volume"));
        std::vector<int> reported;
        slider->set_change_handler([&](int percent) {
            slider.reset();
            reported.push_back(percent);
        });
        screen.wm.HandleMouseMove(c.press_x, 50);
        screen.wm.HandleMouseDown(c.press_x, 50, 1);
        screen.wm.HandleMouseMove(c.move_x, 50);
        screen.wm.HandleMouseUp(c.move_x, 50, 1);
        EXPECT_FALSE(slider);
        EXPECT_EQ(c.reported, reported);
        EXPECT_TRUE(screen.wm.GetChildren().empty());
    }
}
