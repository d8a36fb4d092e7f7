// Controls over widgets: hits, geometry hooks, the tree, the widget callbacks, activation and weak
// references.

#include "GuiTestSupport.h"

#include "tests/corva/fw/gui/SkinSupport.h"

#include "framework/graphics/MemoryImage.h"

#include <gtest/gtest.h>

namespace control_test_cases {

using namespace corva::fw;
using corva::math::Dimensions2;
using corva::math::Point2;
using gui_test::RecordingControl;
using gui_test::Trace;

// Checks hit_test first against the rectangles of the control and its parent, then against an
// optional mask whose alpha decides inside the control's rectangle.
TEST(Control, HitTests)
{
    // A parent at (10, 10) of 50x50; the child at (20, 20) in it, 60x20, reaches past the parent.
    Trace trace;
    RecordingControl parent("parent", trace), child("child", trace);
    parent.set_position(Point2<int>(10, 10));
    parent.set_dimensions(Dimensions2<int>(50, 50));
    parent.add_control(&child);
    child.set_position(Point2<int>(20, 20));
    child.set_dimensions(Dimensions2<int>(60, 20));
    // A 40x20 mask: the left half opaque, the right half transparent.
    boost::shared_ptr<Pax::MemoryImage> mask(new Pax::MemoryImage());
    mask->Create(40, 20);
    // Pixels lie row by row, 40 to a row, with alpha in the top byte. The opaque half is black and
    // the transparent half white, so a test that went by colour instead of alpha would get both
    // halves wrong.
    uint32_t* bits = mask->GetBits();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            bits[y * 40 + x] = x < 20 ? 0xff000000u : 0x00ffffffu;
    // Points are absolute. The child starts at 10 + 20 = 30 and is 60 wide, so it covers x from 30
    // to 89, while the parent ends at 59. Mask pixels are relative to the child: x = 31 reads
    // column 1, which is opaque, x = 55 reads column 25, which is transparent, and x = 72 would be
    // column 42 of a mask only 40 wide.
    struct Case {
        const char* name;
        bool masked;
        Point2<int> p;
        bool hit;
    } cases[] = {
        {"inside both", false, {35, 35}, true},
        {"outside the rectangle", false, {29, 35}, false},
        {"the last column is outside", false, {90, 35}, false},
        {"opaque but outside the parent", false, {65, 35}, false},
        {"opaque mask pixel", true, {31, 31}, true},
        {"transparent mask pixel", true, {55, 31}, false},
        {"past the mask's width", true, {72, 31}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The child is shared by all rows, so an unmasked row passes an empty pointer to drop a
        // mask set earlier.
        child.set_input_mask_image(c.masked ? mask : boost::shared_ptr<Pax::MemoryImage>());
        EXPECT_EQ(c.hit, child.hit_test(c.p));
    }
    // A mask drawn from an image keeps its alpha.
    Pax::MemoryImage source;
    source.Create(4, 4);
    std::fill(source.GetBits(), source.GetBits() + 16, 0u);
    // The last row left a mask that is opaque at column 1, row 1. The same point must now miss,
    // which shows that the new, fully transparent image has replaced it.
    child.set_input_mask(&source);
    EXPECT_FALSE(child.hit_test(Point2<int>(31, 31)));
    // Null removes the mask, and the plain rectangle counts again.
    child.set_input_mask(nullptr);
    EXPECT_TRUE(child.hit_test(Point2<int>(31, 31)));
}

// Hooks are expected only for real changes, compared after the value has been corrected, and in a
// fixed order.
TEST(Control, GeometryHooks)
{
    // A negative size is clamped to zero before it is compared: (-5, 10) becomes (0, 10), which
    // the control already has, so on_resized stays silent. For a move, correct_position runs
    // before on_moved. Repeated hiding or disabling reports once.
    struct Case {
        const char* name;
        std::function<void(Control&)> change;
        Trace expected;
    } cases[] = {
        {"size (-5, 10) on (0, 10) changes nothing",
         [](Control& c) { c.set_dimensions(Dimensions2<int>(-5, 10)); }, {}},
        {"a new size", [](Control& c) { c.set_dimensions(Dimensions2<int>(5, 10)); }, {"c.on_resized"}},
        {"the same position calls nothing", [](Control& c) { c.set_position(Point2<int>(3, 4)); }, {}},
        {"a new position", [](Control& c) { c.set_position(Point2<int>(4, 4)); },
         {"c.correct_position", "c.on_moved"}},
        {"showing a visible control", [](Control& c) { c.set_visible(true); }, {}},
        {"hiding it", [](Control& c) { c.set_visible(false); c.hide(); }, {"c.on_visibility_changed"}},
        {"disabling twice", [](Control& c) { c.disable(); c.set_enabled(false); c.disable(); },
         {"c.on_enabled_changed"}},
        {"enabling an enabled control", [](Control& c) { c.set_enabled(true); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trace trace;
        RecordingControl control("c", trace);
        control.set_position(Point2<int>(3, 4));
        control.set_dimensions(Dimensions2<int>(0, 10));
        // The set-up calls above run hooks of their own; clearing here leaves only what the row's
        // change causes.
        trace.clear();
        c.change(control);
        EXPECT_EQ(c.expected, trace);
    }
    Trace trace;
    RecordingControl control("c", trace);
    control.set_dimensions(Dimensions2<int>(-5, -7));
    EXPECT_EQ(Dimensions2<int>(0, 0), control.dimensions());
    // Centred in a parent, divisions truncating.
    RecordingControl parent("p", trace);
    parent.set_dimensions(Dimensions2<int>(101, 51));
    parent.add_control(&control);
    control.set_dimensions(Dimensions2<int>(10, 10));
    // The sizes leave an odd remainder on both axes: (101 - 10) / 2 = 45 and (51 - 10) / 2 = 20.
    control.center_in_parent();
    EXPECT_EQ(Point2<int>(45, 20), control.position());
    // Moving the parent leaves the child's own position alone, as that is relative. The absolute
    // one adds the two: 45 + 7 = 52 and 20 + 8 = 28.
    parent.set_position(Point2<int>(7, 8));
    EXPECT_EQ(Point2<int>(52, 28), control.absolute_position());
}

// Follows children through adding, moving to another parent and the death of the parent, by the
// hooks they record.
TEST(Control, TreeHooks)
{
    Trace trace;
    // Held by pointer so that the test can destroy it while its children, which are locals and not
    // owned by it, live on.
    auto parent = std::make_unique<RecordingControl>("P", trace);
    RecordingControl a(parent.get(), "a", trace);
    // Built with the parent: its own (empty) Control hooks ran during construction.
    EXPECT_EQ((Trace{"P.on_control_added"}), trace);
    RecordingControl b("b", trace), other("o", trace);
    parent->add_control(&b);
    trace.clear();
    // Moving a child to another parent: removed first, then added.
    other.add_control(&b);
    EXPECT_EQ((Trace{"b.on_removed", "o.on_control_added", "b.on_added"}), trace);
    // Brings b back behind a, so the parent dies with two children and reports them in the order
    // they were added.
    parent->add_control(&b);
    trace.clear();
    parent.reset();
    // Each child alive, parentless, with exactly one on_removed.
    EXPECT_EQ((Trace{"a.on_removed", "b.on_removed"}), trace);
    EXPECT_EQ(nullptr, a.parent());
    EXPECT_EQ(nullptr, b.parent());
    // The widget underneath has its own parent pointer, which must be cleared as well or it would
    // point at freed memory.
    EXPECT_EQ(nullptr, a.widget()->mParent);
    trace.clear();
    // Without a parent this does nothing; a second on_removed would break the promise of exactly
    // one.
    a.remove_from_parent();
    EXPECT_TRUE(trace.empty());
}

// The sign of the click count picks the hook family, select for positive and context for negative,
// and its size picks press (1) or open (2). A count of 3 calls nothing, and a release is reported
// only for 1 and -1. The coordinates arrive unchanged.
TEST(Control, WidgetMouseCallbacks)
{
    struct Case {
        int click;
        bool down;
        Trace expected;
    } cases[] = {
        {1, true, {"c.on_select_press 4,5"}},    {2, true, {"c.on_open 4,5"}},
        {-1, true, {"c.on_context_press 4,5"}},  {-2, true, {"c.on_context_open 4,5"}},
        {3, true, {}},                           {1, false, {"c.on_select_release 4,5"}},
        {-1, false, {"c.on_context_release 4,5"}}, {2, false, {}},
        {-2, false, {}},                         {3, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.click) + (c.down ? " down" : " up"));
        Trace trace;
        RecordingControl control("c", trace);
        if (c.down)
            control.widget()->MouseDown(4, 5, c.click);
        else
            control.widget()->MouseUp(4, 5, c.click);
        EXPECT_EQ(c.expected, trace);
    }
}

TEST(Control, ActivationSpreadsDownAndUpdatesRunHooks)
{
    widget_test::FakeHost host;
    Pax::WidgetManager manager(&host);
    Trace trace;
    RecordingControl root("r", trace), child("c", trace);
    root.add_control(&child);
    EXPECT_FALSE(child.is_activated());
    // Called by hand while no manager is involved, to show that the state passes from parent to
    // child in both directions.
    root.activate();
    EXPECT_TRUE(child.is_activated());
    root.deactivate();
    EXPECT_FALSE(child.is_activated());
    // Both controls are inactive again at this point, so the activation seen after the first
    // UpdateFrame can only come from that update.
    manager.AddWidget(root.widget());
    trace.clear();
    manager.UpdateFrame();
    // The first update activates; the frame time reaches on_calculate in seconds.
    EXPECT_TRUE(root.is_activated());
    EXPECT_TRUE(child.is_activated());
    EXPECT_EQ((Trace{"r.on_calculate 0.010000", "c.on_calculate 0.010000"}), trace);
    // A disabled child gets no on_calculate, while its parent is still updated.
    child.disable();
    trace.clear();
    manager.UpdateFrame();
    EXPECT_EQ((Trace{"r.on_calculate 0.010000"}), trace);
    // The controls are declared after the manager and so are destroyed before it; the root leaves
    // the tree while both still exist.
    manager.RemoveWidget(root.widget());
}

namespace {

// A controller driven by the test: it counts its updates, records the direction of each start, and
// reports itself finished only once finish_in_update is set. It lets the control draw but not
// update.
struct Controller : ControlVisibilityController {
    void draw(Pax::Graphics*) override {}
    void update(float) override
    {
        ++updates;
        finished = finish_in_update;
    }
    bool draws_control() override { return true; }
    bool updates_control() override { return false; }
    bool is_finished() override { return finished; }
    void start(bool show) override { starts.push_back(show); }
    void restart() override {}
    int updates = 0;
    bool finished = false;
    bool finish_in_update = false;
    std::vector<bool> starts;
};

} // namespace

// With a controller, hiding takes two stages: set_visible(false) starts the controller, and the
// widget is hidden only in the frame in which the controller reports that it is finished.
TEST(Control, VisibilityController)
{
    widget_test::FakeHost host;
    Pax::WidgetManager manager(&host);
    Trace trace;
    RecordingControl control("c", trace);
    auto controller = boost::make_shared<Controller>();
    control.set_visibility_controller(controller);
    // Installing the controller also gives it a pointer back to its control.
    EXPECT_EQ(&control, controller->control);
    manager.AddWidget(control.widget());
    control.set_visible(false);
    // The widget stays visible until the controller finishes; the hook runs at once.
    EXPECT_TRUE(control.widget()->mVisible);
    EXPECT_TRUE(control.visibility_controlled());
    trace.clear();
    manager.UpdateFrame();
    EXPECT_EQ(1, controller->updates);
    EXPECT_TRUE(trace.empty());  // the controller does not let the control update
    // Takes effect in the next frame: update() marks the controller finished, and the same
    // UpdateFrame then hides the widget.
    controller->finish_in_update = true;
    manager.UpdateFrame();
    EXPECT_FALSE(control.widget()->mVisible);
    EXPECT_FALSE(controller->hiding);
    // One entry, false for hiding: neither the two updates nor the finish started the controller
    // again.
    EXPECT_EQ((std::vector<bool>{false}), controller->starts);
    manager.RemoveWidget(control.widget());
}

TEST(Control, WeakReferences)
{
    using corva::VitalityInformer;
    // Declared outside the inner scope so that it outlives the control it refers to.
    VitalityInformer::Reference kept;
    {
        Control control;
        VitalityInformer::Reference first(&control);
        // The copy must stand by itself, since first is destroyed at the end of the scope, just
        // before the control.
        kept = first;
        EXPECT_TRUE(kept.alive());
        EXPECT_EQ(&control, kept.informer());
    }
    EXPECT_FALSE(kept.alive());
    // A dead reference yields null, not the old address, so a holder can test the pointer before
    // using it.
    EXPECT_EQ(nullptr, kept.informer());
    // Released last here: the block is freed without a leak report.
}

// Adds nothing to its base; it gives the skin tests here a suite name of their own.
struct ControlSkin : skin_test::SkinScopes {};

// The skin position is the anchor and the width of 101 is taken from it: centre gives 200 - 101 /
// 2 = 150 with the division truncating, right gives 200 - 101 = 99, and left stays at 200. The
// height plays no part, so y remains 30. An entry with align but no position leaves the control
// where it was, at (7, 7).
TEST_F(ControlSkin, AlignMovesFromTheSkinPosition)
{
    make_skin("<skin><a position=\"200,30\" align=\"center\"/>"
              "<r position=\"200,30\" align=\"right\"/><l position=\"200,30\" align=\"left\"/>"
              "<n align=\"center\"/></skin>");
    struct Case {
        const char* path;
        Point2<int> expected;
    } cases[] = {
        {"skin/a", {150, 30}}, {"skin/r", {99, 30}}, {"skin/l", {200, 30}}, {"skin/n", {7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Control control;
        control.set_position(Point2<int>(7, 7));
        control.set_dimensions(Dimensions2<int>(101, 5));
        control.apply_align(c.path);
        EXPECT_EQ(c.expected, control.position());
    }
}

}  // namespace control_test_cases
