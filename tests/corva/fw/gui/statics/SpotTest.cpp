// The base spot: its rectangle, visibility and the hooks each change calls.

#include "corva/fw/gui/BasicSpot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using corva::fw::BasicSpot;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Rect2;

namespace {

// Pins down which hooks a BasicSpot calls for a change of rectangle or visibility, and in what
// order. LogSpot overrides the hooks to append their names to log, so a test changes a spot
// through its setters and then compares the whole log, which catches missing, extra and swapped
// calls alike. The value of answer is what on_calculate returns, so a test can follow it out
// through calculate().
struct LogSpot : BasicSpot {
    std::vector<std::string> log;
    bool answer = false;
    void on_draw(Pax::Graphics*) override { log.push_back("draw"); }
    bool on_calculate(float) override
    {
        log.push_back("calculate");
        return answer;
    }
    void on_moved() override { log.push_back("moved"); }
    void on_resized() override { log.push_back("resized"); }
};

typedef std::vector<std::string> Log;

TEST(BasicSpot, NewSpotIsEmptyAndVisible)
{
    LogSpot s;
    EXPECT_EQ(s.rect(), Rect2<int>(0, 0, 0, 0));
    EXPECT_EQ(s.dimensions(), Dimensions2<int>(0, 0));
    EXPECT_TRUE(s.is_visible());
}

TEST(BasicSpot, GeometryChangesAndTheirHooks)
{
    // Selects the setter under test. Rectangles hold left, top, right and bottom, so the size (5,
    // -3) at origin (10, 20) gives right 15 and bottom 17.
    enum Op { Position, Size, Whole };
    struct Case {
        const char* name;
        Rect2<int> start;
        Op op;
        Rect2<int> arg;  // a point or a size uses the first two fields
        Rect2<int> want;
        Log hooks;
    } cases[] = {
        {"move keeps size", {0, 0, 30, 40}, Position, {10, 20, 0, 0}, {10, 20, 40, 60}, {"moved"}},
        {"move to same place still notifies", {10, 20, 40, 60}, Position, {10, 20, 0, 0}, {10, 20, 40, 60}, {"moved"}},
        {"negative size is stored", {10, 20, 40, 60}, Size, {5, -3, 0, 0}, {10, 20, 15, 17}, {"resized"}},
        {"same size calls nothing", {10, 20, 40, 60}, Size, {30, 40, 0, 0}, {10, 20, 40, 60}, {}},
        {"same rect calls nothing", {1, 2, 3, 4}, Whole, {1, 2, 3, 4}, {1, 2, 3, 4}, {}},
        {"new origin, same size", {1, 2, 3, 4}, Whole, {11, 12, 13, 14}, {11, 12, 13, 14}, {"moved"}},
        {"same origin, new size", {1, 2, 3, 4}, Whole, {1, 2, 30, 40}, {1, 2, 30, 40}, {"resized"}},
        {"both change, move first", {1, 2, 3, 4}, Whole, {5, 6, 50, 60}, {5, 6, 50, 60}, {"moved", "resized"}},
    };
    for (const Case& c : cases) {
        LogSpot s;
        s.set_rect(c.start);
        // A new spot is visible, so only a hidden one can show that a geometry call turned the
        // flag on.
        s.hide();
        // Setting the start rectangle can call hooks itself, so the log is emptied before the call
        // under test.
        s.log.clear();
        if (c.op == Position)
            s.set_position(Point2<int>(c.arg.left, c.arg.top));
        else if (c.op == Size)
            s.set_dimensions(Dimensions2<int>(c.arg.left, c.arg.top));
        else
            s.set_rect(c.arg);
        EXPECT_EQ(s.rect(), c.want) << c.name;
        EXPECT_EQ(s.log, c.hooks) << c.name;
        EXPECT_FALSE(s.is_visible()) << c.name;  // geometry leaves the flag alone
    }
    LogSpot s;
    s.set_rect(Rect2<int>(10, 20, 40, 60));
    s.set_dimensions(Dimensions2<int>(5, -3));
    EXPECT_EQ(s.dimensions(), Dimensions2<int>(5, -3));
}

TEST(BasicSpot, HiddenSpotIsNotDrawnButStillCalculated)
{
    LogSpot s;
    s.answer = true;
    // A null Graphics will do because LogSpot's on_draw ignores its argument.
    s.draw(nullptr);
    EXPECT_TRUE(s.calculate(0.1f));
    s.set_visible(false);
    s.draw(nullptr);
    EXPECT_TRUE(s.calculate(0.1f));
    s.answer = false;
    EXPECT_FALSE(s.calculate(0.1f));
    // One entry for two draw calls: the second came while the spot was hidden.
    EXPECT_EQ(s.log, (Log{"draw", "calculate", "calculate", "calculate"}));
}

TEST(BasicSpot, VisibilityCallsNoGeometryHook)
{
    LogSpot s;
    s.hide();
    s.set_visible(true);
    s.set_visible(true);
    EXPECT_TRUE(s.is_visible());
    EXPECT_TRUE(s.log.empty());
}

} // namespace
