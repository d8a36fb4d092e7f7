// Rectangle property holders bound to spots and controls, and their registration with the
// visual holders overlay.

#include "tests/corva/fw/properties/Scopes.h"

#include "corva/fw/gui/BasicSpot.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/gui/VisualHoldersManager.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"

#include <gtest/gtest.h>

#include <vector>

using namespace corva::fw;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Rect2;

namespace {

// A spot that logs its hooks.
class LoggingSpot : public BasicSpot {
public:
    // Hooks are added in the order they run, so a test can check their order as well as their
    // number.
    std::vector<std::string> log;

protected:
    void on_moved() override { log.push_back("moved"); }
    void on_resized() override { log.push_back("resized"); }
};

class LoggingControl : public Control {
public:
    using Control::Control;
    std::vector<std::string> log;
    bool editable = true;
    bool is_property_editable() const override { return editable; }

protected:
    void on_moved() override { log.push_back("moved"); }
    void on_resized() override { log.push_back("resized"); }
};

struct Holders : props_test::Scopes {
    corva::properties::PropertyManager* lang() { return lang_property_manager(); }
};

TEST(SpotGeometry, MovesAndResizesAsTheHooksSay)
{
    LoggingSpot spot;
    EXPECT_EQ(Rect2<int>(0, 0, 0, 0), spot.rect());
    EXPECT_TRUE(spot.is_visible());
    // A spot runs its move hook even when the position stays the same, while an equal size runs no
    // hook. Controls differ: they skip an equal position too.
    spot.set_position(Point2<int>(0, 0));
    EXPECT_EQ(std::vector<std::string>{"moved"}, spot.log);
    spot.set_dimensions(Dimensions2<int>(0, 0));
    EXPECT_EQ(1u, spot.log.size());

    spot.set_rect(Rect2<int>(0, 0, 30, 40));
    // The log is emptied after the set-up, so just the two setters below are counted.
    spot.log.clear();
    spot.set_position(Point2<int>(10, 20));
    EXPECT_EQ(Rect2<int>(10, 20, 40, 60), spot.rect());
    // A spot keeps a negative size as given: the bottom becomes 20 - 3 = 17, above the top. A
    // control would make it 0.
    spot.set_dimensions(Dimensions2<int>(5, -3));
    EXPECT_EQ(Rect2<int>(10, 20, 15, 17), spot.rect());
    EXPECT_EQ(Dimensions2<int>(5, -3), spot.dimensions());
    EXPECT_EQ((std::vector<std::string>{"moved", "resized"}), spot.log);

    // The rows build on each other, since each starts from the rectangle the row before left. The
    // second moves the corner by one and keeps the size of 5 by -3, the third changes the size
    // alone, and the last changes both, with the move hook first.
    struct Case {
        Rect2<int> to;
        std::vector<std::string> hooks;
    } cases[] = {
        {Rect2<int>(10, 20, 15, 17), {}},
        {Rect2<int>(11, 21, 16, 18), {"moved"}},
        {Rect2<int>(11, 21, 20, 30), {"resized"}},
        {Rect2<int>(0, 0, 1, 1), {"moved", "resized"}},
    };
    for (const Case& c : cases) {
        spot.log.clear();
        // Hidden beforehand, to show that set_rect leaves the visibility alone even when hooks
        // run.
        spot.hide();
        spot.set_rect(c.to);
        EXPECT_EQ(c.hooks, spot.log);
        EXPECT_EQ(c.to, spot.rect());
        EXPECT_FALSE(spot.is_visible());
        spot.set_visible(true);
    }
}

TEST(ControlGeometry, SettersSkipEqualValuesAndClampSizes)
{
    LoggingControl parent, child;
    parent.add_control(&child);
    parent.set_position(Point2<int>(100, 200));
    child.set_position(Point2<int>(5, 6));
    // Positions are relative to the parent: 100 + 5 and 200 + 6.
    EXPECT_EQ(Point2<int>(105, 206), child.absolute_position());
    child.log.clear();
    child.set_position(Point2<int>(5, 6));
    // The size is clamped before it is compared: -5 becomes 0, which equals the present width, so
    // no hook runs.
    child.set_dimensions(Dimensions2<int>(-5, 0));
    EXPECT_TRUE(child.log.empty());
    child.set_dimensions(Dimensions2<int>(-5, 10));
    EXPECT_EQ(Dimensions2<int>(0, 10), child.dimensions());
    EXPECT_EQ(std::vector<std::string>{"resized"}, child.log);
    EXPECT_FALSE(child.is_on_top_screen());
}

TEST_F(Holders, SpotHolderOnAFreshPathMovesAndSizesTheSpot)
{
    LoggingSpot spot, kept;
    spot.set_rect(Rect2<int>(7, 8, 17, 28));
    kept.set_rect(Rect2<int>(7, 8, 17, 28));
    Control control;
    PropertySpotHolder holder(&spot, &control, "root/spot");
    // A path without stored values gives the defaults, position 0, 0 and size 50 by 50, and the
    // spot's own rectangle is lost.
    EXPECT_EQ(Rect2<int>(0, 0, 50, 50), spot.rect());
    // With the last argument true the spot keeps its size of 10 by 20, but its position still goes
    // to 0, 0.
    PropertySpotHolder without(&kept, &control, "root/kept", true);
    EXPECT_EQ(Rect2<int>(0, 0, 10, 20), kept.rect());

    // Stored values win over the spot's own.
    add(lang(), "root/stored", "position", "3; 4");
    add(lang(), "root/stored", "dimensions", "30; 40");
    LoggingSpot stored;
    // The values must be stored before the holder is made, as binding applies them to the spot: 3
    // + 30 = 33 and 4 + 40 = 44.
    PropertySpotHolder bound(&stored, &control, "root/stored");
    EXPECT_EQ(Rect2<int>(3, 4, 33, 44), stored.rect());
    // Changing the property moves the spot.
    bound.set_position(Point2<int>(9, 9));
    // A move keeps the size, so the far corner is 9 + 30 and 9 + 40. The setter also writes the
    // stored text, which the next line checks.
    EXPECT_EQ(Rect2<int>(9, 9, 39, 49), stored.rect());
    EXPECT_EQ("9; 9", lang()->properties("root/stored")->property("position")->value());
}

TEST_F(Holders, ScreenPositionAndUnchangedSetters)
{
    Control parent, control;
    parent.add_control(&control);
    parent.set_position(Point2<int>(60, 150));
    control.set_position(Point2<int>(40, 50));
    add(lang(), "root/s", "position", "5; 6");
    LoggingSpot spot;
    PropertySpotHolder holder(&spot, &control, "root/s");
    // The parent's, the control's and the spot's positions add up: 60 + 40 + 5 and 150 + 50 + 6.
    EXPECT_EQ(Point2<int>(105, 206), holder.screen_position());
    EXPECT_FALSE(holder.is_visible());

    spot.log.clear();
    // The holder drops an equal position before it reaches the spot. The spot itself would have
    // run its hook.
    holder.set_position(Point2<int>(5, 6));
    EXPECT_TRUE(spot.log.empty());
    holder.set_position(Point2<int>(6, 6));
    EXPECT_EQ(std::vector<std::string>{"moved"}, spot.log);
}

TEST_F(Holders, ControlHoldersKeepOrTakeTheGeometry)
{
    LoggingControl control;
    control.set_position(Point2<int>(12, 13));
    // A width of 0 with a height of 30 shows that each side gets the default of 50 separately: the
    // result is 50 by 30, both in the property and in the control.
    control.set_dimensions(Dimensions2<int>(0, 30));
    PropertyControlHolder holder(&control, "root/c");
    auto* set = lang()->properties("root/c");
    ASSERT_NE(nullptr, set);
    EXPECT_EQ("12; 13", set->property("position")->value());
    EXPECT_EQ("50; 30", set->property("dimensions")->value());
    EXPECT_EQ(Dimensions2<int>(50, 30), control.dimensions());
    EXPECT_EQ(Point2<int>(12, 13), holder.screen_position());
    EXPECT_FALSE(holder.is_visible());

    // A control of a skin path binds through its own holder; its size is the control's.
    LoggingControl skinned("root/sk", lang_property_manager_id);
    ASSERT_NE(nullptr, skinned.property_holder());
    EXPECT_EQ(Dimensions2<int>(50, 50), skinned.dimensions());
    // Size changes pass both ways: a new property value shows in the holder, and a size set on the
    // control below shows there too.
    lang()->properties("root/sk")->property("dimensions")->set_value("70; 80");
    EXPECT_EQ(Dimensions2<int>(70, 80), skinned.property_holder()->dimensions());
    skinned.set_dimensions(Dimensions2<int>(1, 2));
    EXPECT_EQ(Dimensions2<int>(1, 2), skinned.property_holder()->dimensions());
    EXPECT_FALSE(skinned.property_holder()->is_visible());

    RectanglePropertyHolder plain("root/plain", false);
    EXPECT_TRUE(plain.is_visible());
    EXPECT_EQ(Dimensions2<int>(50, 50), plain.dimensions());
    // Both 0 and -4 fall back to 50, while the position is taken as given.
    RectanglePropertyHolder sized("root/sized", Point2<int>(1, 2), Dimensions2<int>(0, -4), false);
    EXPECT_EQ(Dimensions2<int>(50, 50), sized.dimensions());
    EXPECT_EQ(Point2<int>(1, 2), sized.position());
}

TEST_F(Holders, OnlyHoldersMadeWhileAnOverlayIsPublishedRegister)
{
    // Made before an overlay is published, so it is never in the list, not even after one appears.
    RectanglePropertyHolder early("root/early", false);
    boost::shared_ptr<FwVisualHoldersManager> overlay = FwVisualHoldersManager::create();
    EXPECT_FALSE(overlay->is_on());
    FwVisualHoldersManager::set_instance(overlay.get());
    // Publishing an overlay does not switch it on; holders register all the same.
    EXPECT_FALSE(FwVisualHoldersManager::is_enabled());
    {
        RectanglePropertyHolder a("root/a", false);
        RectanglePropertyHolder b("root/b", false);
        EXPECT_EQ((std::list<RectanglePropertyHolderBase*>{&a, &b}), overlay->holders());
        // Registering a holder again moves it to the end of the list and does not add it twice.
        overlay->register_holder(&a);
        EXPECT_EQ((std::list<RectanglePropertyHolderBase*>{&b, &a}), overlay->holders());
        // Removing a holder that was never registered changes nothing.
        overlay->unregister_holder(&early);
        EXPECT_EQ(2u, overlay->holders().size());
    }
    // Both holders took themselves off the list when their scope ended.
    EXPECT_TRUE(overlay->holders().empty());
    // The instance is a bare pointer to an object that the local share owns, so it must be reset
    // before the share goes. The early holder is destroyed after the overlay, as it was declared
    // first, and must not find a dangling instance.
    FwVisualHoldersManager::set_instance(nullptr);
}

} // namespace
