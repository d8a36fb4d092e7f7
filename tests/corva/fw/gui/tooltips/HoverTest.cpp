// Showing and closing tooltips from the cursor's hover: which control's tooltip is found, where
// it is placed, when it closes, and how the window layer brings hover, leave and every other
// message to the program.

#include "tests/corva/fw/gui/screens/GuiTestSupport.h"

#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/fw/gui/VisualHoldersManager.h"

#include "framework/app/PaxAppBase.h"
#include "platform/window/Headless.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <memory>
#include <string>
#include <vector>

using namespace corva::fw;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Vector2;
using gui_test::SystemFixture;

namespace {

// Drives tooltips from simulated cursor events and checks what is shown, where, and how it goes
// away. Screen builds a small control tree; hover() and move() feed the message processor, and the
// tests then compare the system's shown tooltip with the widget in the manager's popup place. The
// count in hidden tells a close that calls on_hide from a replacement or removal that does not.
// The last tests use a headless window system, whose clock is set by hand, to check when a hover
// message is sent and which messages reach the hooks.
class CountingTooltip : public Tooltip {
public:
    // The expected positions in the tests below are worked out from this default size of 40 by 10.
    explicit CountingTooltip(int w = 40, int h = 10) : Tooltip("tip", common_property_manager_id)
    {
        set_dimensions(Dimensions2<int>(w, h));
    }
    void on_hide() override { ++hidden; }
    int hidden = 0;
};

// The position is relative to the parent, so the parent's origin must be added to get the window
// point that a hover needs.
Control* place(Control* c, int x, int y, int w, int h)
{
    c->set_position(Point2<int>(x, y));
    c->set_dimensions(Dimensions2<int>(w, h));
    return c;
}

// A screen root over the whole 800x600 area with a panel at (100, 100) and a button inside it at
// (110, 110) in window coordinates.
struct Screen : SystemFixture {
    Screen() : root(nullptr)
    {
        place(&root, 0, 0, 800, 600);
        place(&panel, 100, 100, 200, 100);
        place(&button, 10, 10, 50, 20);
        root.add_control(&panel);
        panel.add_control(&button);
        // Only the root is given to the manager; the panel and the button are reached through it.
        manager.AddWidget(root.widget());
    }
    ~Screen()
    {
        // This body runs before the members are destroyed, so the popup place and the manager let
        // go of the tooltip and the root while both still exist. RemovePopupWidget also covers a
        // popup that the system no longer tracks.
        system.close_tooltip();
        manager.RemovePopupWidget();
        manager.RemoveWidget(root.widget());
    }
    void hover(int x, int y) { processor().MouseHover(x, y); }
    void move(int x, int y) { processor().MouseMove(x, y); }
    // Reads the popup place itself, so that a test can check it apart from what the system
    // reports. Null when the place is empty.
    Control* popup() const { return manager.mPopupWidget ? Control::from_widget(manager.mPopupWidget) : nullptr; }

    ScreenControl root;
    Control panel, button;
    // Neither tooltip belongs to a control until a test calls set_tooltip, so each test chooses
    // which controls have one.
    boost::shared_ptr<CountingTooltip> button_tip = boost::make_shared<CountingTooltip>();
    boost::shared_ptr<CountingTooltip> panel_tip = boost::make_shared<CountingTooltip>();
};

} // namespace

TEST(Hover, TheDeepestControlWithATooltipWins)
{
    struct Case {
        const char* name;
        bool button_has, panel_has;
        Point2<int> at;
        const char* shown; // "button", "panel" or "" for none
    } cases[] = {
        {"the button's own", true, true, {120, 115}, "button"},
        {"a button without one passes to its panel", false, true, {120, 115}, "panel"},
        {"the button's inside a panel without one", true, false, {120, 115}, "button"},
        {"beside the button: the panel's", true, true, {250, 150}, "panel"},
        {"outside the panel: none", true, true, {50, 50}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        if (c.button_has)
            s.button.set_tooltip(s.button_tip);
        if (c.panel_has)
            s.panel.set_tooltip(s.panel_tip);
        // The button covers (110, 110) to (160, 130) and the panel (100, 100) to (300, 200), so
        // (120, 115) is over both and (250, 150) over the panel alone.
        s.hover(c.at.x, c.at.y);
        // Turns the pointer into a name so that a failure is readable; "other" would mean a
        // tooltip that belongs to neither control.
        const std::string shown = s.system.shown_tooltip() == s.button_tip   ? "button"
                                  : s.system.shown_tooltip() == s.panel_tip ? "panel"
                                  : s.system.shown_tooltip()                ? "other"
                                                                            : "";
        EXPECT_EQ(c.shown, shown);
        // The system's record and the popup place must agree, also when both are empty.
        EXPECT_EQ(s.system.shown_tooltip().get(), s.popup());
    }
}

TEST(Hover, HiddenOrDisabledControlsGiveNoTooltip)
{
    struct Case {
        const char* name;
        void (*change)(Screen&);
    } cases[] = {
        {"hidden button", [](Screen& s) { s.button.hide(); }},
        {"disabled panel", [](Screen& s) { s.panel.disable(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        // Only the button has a tooltip, so the second case shows that disabling the parent is
        // enough to silence its child.
        s.button.set_tooltip(s.button_tip);
        c.change(s);
        s.hover(120, 115);
        EXPECT_FALSE(s.system.shown_tooltip());
        EXPECT_EQ(nullptr, s.popup());
    }
}

TEST(Hover, PlacedCentredAboveTheCursorInsideTheApplication)
{
    // The tooltip is 40x10; the application 800 wide.
    struct Case {
        // Left is x - 40 / 2 and top is y + 2 - 10, so (400, 300) gives (380, 292). The result is
        // then kept inside the window: x 795 would give 775 and is held to 800 - 40 = 760, and y 3
        // would give -5 and is held to 0. An offset of (3, -4) turns (380, 292) into (377, 296).
        const char* name;
        Point2<int> at;
        Vector2<int> offset;
        Point2<int> placed;
    } cases[] = {
        {"centred, bottom 2 below the cursor", {400, 300}, {0, 0}, {380, 292}},
        {"odd width halves toward zero", {401, 300}, {0, 0}, {381, 292}},
        {"near the right edge", {795, 300}, {0, 0}, {760, 292}},
        {"near the left edge", {5, 300}, {0, 0}, {0, 292}},
        {"near the top", {400, 3}, {0, 0}, {380, 0}},
        {"the tooltip's offset is subtracted", {400, 300}, {3, -4}, {377, 296}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        // The panel is spread over the whole area so that the points near the edges still find its
        // tooltip.
        place(&s.panel, 0, 0, 800, 600);
        s.panel.set_tooltip(s.panel_tip);
        // Set before the hover, because that is when the tooltip is placed.
        s.panel_tip->set_offset(c.offset);
        s.hover(c.at.x, c.at.y);
        ASSERT_EQ(s.panel_tip, s.system.shown_tooltip());
        EXPECT_EQ(c.placed, s.panel_tip->position());
    }
}

TEST(Hover, MovingOutOfTheTooltipClosesItAtOnce)
{
    Screen s;
    s.button.set_tooltip(s.button_tip);
    s.hover(120, 115); // the tooltip covers (100, 107) to (140, 117)
    ASSERT_EQ(s.button_tip, s.system.shown_tooltip());
    ASSERT_TRUE(s.button_tip->is_shown());
    s.move(130, 110);
    EXPECT_EQ(s.button_tip, s.system.shown_tooltip());
    EXPECT_EQ(0, s.button_tip->hidden);
    // This point is still over the button, which reaches down to 130, but below the tooltip's
    // bottom at 117: the tooltip's own rectangle decides.
    s.move(130, 125);
    EXPECT_FALSE(s.system.shown_tooltip());
    EXPECT_FALSE(s.button_tip->is_shown());
    EXPECT_EQ(1, s.button_tip->hidden);
    EXPECT_EQ(nullptr, s.popup());
}

TEST(Hover, AHoverOverTheShownTooltipKeepsItAndAnotherTooltipReplacesItSilently)
{
    Screen s;
    s.button.set_tooltip(s.button_tip);
    s.panel.set_tooltip(s.panel_tip);
    s.hover(120, 115);
    s.hover(135, 112); // inside the shown tooltip, which lies over the panel
    EXPECT_EQ(s.button_tip, s.system.shown_tooltip());
    // The hover did not place it again: at (135, 112) it would have moved to (115, 104).
    EXPECT_EQ(Point2<int>(100, 107), s.button_tip->position());
    s.hover(250, 150);
    EXPECT_EQ(s.panel_tip, s.system.shown_tooltip());
    // A replaced tooltip is no longer shown, yet its on_hide is not called.
    EXPECT_EQ(0, s.button_tip->hidden);
    EXPECT_FALSE(s.button_tip->is_shown());
    // A hover where nothing has a tooltip hides it.
    s.hover(50, 50);
    EXPECT_FALSE(s.system.shown_tooltip());
    EXPECT_EQ(1, s.panel_tip->hidden);
}

TEST(Hover, ATooltipGoneFromThePopupPlaceOrDroppedByItsOwnerIsForgotten)
{
    {
        Screen s;
        s.button.set_tooltip(s.button_tip);
        s.hover(120, 115);
        // Empties the popup place without telling the system. The next hover has to drop the stale
        // record, and on_hide stays uncalled.
        s.manager.RemovePopupWidget();
        s.hover(50, 50);
        EXPECT_FALSE(s.system.shown_tooltip());
        EXPECT_EQ(0, s.button_tip->hidden);
    }
    {
        Screen s;
        // A tooltip of its own is used because the fixture holds a further reference to
        // button_tip, which would keep that one alive.
        boost::shared_ptr<CountingTooltip> tip = boost::make_shared<CountingTooltip>();
        s.button.set_tooltip(tip);
        s.hover(120, 115);
        s.button.set_tooltip(boost::shared_ptr<Tooltip>());
        tip.reset();
        // With both owners gone the tooltip is destroyed, so the system must not have kept it
        // alive, and the popup place must be empty too.
        EXPECT_FALSE(s.system.shown_tooltip());
        EXPECT_EQ(nullptr, s.popup());
        // A move and a hover after the tooltip's end must both cope with its absence.
        s.move(10, 10);
        s.hover(50, 50);
        EXPECT_FALSE(s.system.shown_tooltip());
    }
}

// The search ends at the root control of the topmost screen: controls of screens below it are
// never asked, unless the topmost top-level widget is no screen root.
TEST(Hover, TheSearchStopsAtTheTopmostScreenRoot)
{
    struct Case {
        const char* name;
        bool top_is_screen_root;
        Point2<int> at;
        bool found;
    } cases[] = {
        {"outside the popup's controls", true, {120, 115}, false},
        {"a plain control on top", false, {120, 115}, true},
        {"over a popup control without tooltip", true, {410, 310}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        s.button.set_tooltip(s.button_tip);
        // Both kinds of top control cover (400, 300) to (500, 400), away from the button. At (120,
        // 115) a screen root still ends the search, while a plain control lets it go on to the
        // screen below.
        std::unique_ptr<Control> top(c.top_is_screen_root ? static_cast<Control*>(new ScreenControl(nullptr))
                                                          : new Control);
        place(top.get(), 400, 300, 100, 100);
        Control inner;
        place(&inner, 0, 0, 50, 50);
        top->add_control(&inner);
        s.manager.AddWidget(top->widget());
        s.hover(c.at.x, c.at.y);
        EXPECT_EQ(c.found, s.system.shown_tooltip() == s.button_tip);
        s.system.close_tooltip();
        // The top widget leaves the manager before its unique_ptr deletes it.
        s.manager.RemoveWidget(top->widget());
        // inner is declared after top and so destroyed first; it is detached here so that top is
        // not left with a dead child.
        inner.remove_from_parent();
    }
}

TEST(Hover, TheDeveloperOverlayStopsHovering)
{
    Screen s;
    s.button.set_tooltip(s.button_tip);
    s.panel.set_tooltip(s.panel_tip);
    s.hover(120, 115);
    boost::shared_ptr<FwVisualHoldersManager> overlay = FwVisualHoldersManager::create();
    // The instance is set from a raw pointer, so overlay has to outlive its use and the instance
    // is reset to null before the test ends.
    FwVisualHoldersManager::set_instance(overlay.get());
    overlay->show();
    // Without the overlay this hover would bring up the panel's tooltip, and the one at (50, 50)
    // would close what is shown.
    s.hover(250, 150);
    EXPECT_EQ(s.button_tip, s.system.shown_tooltip());
    s.hover(50, 50);
    EXPECT_EQ(s.button_tip, s.system.shown_tooltip());
    EXPECT_EQ(0, s.button_tip->hidden);
    FwVisualHoldersManager::set_instance(nullptr);
    // The same point closes the tooltip now, which shows that the overlay was what held it back.
    s.hover(50, 50);
    EXPECT_FALSE(s.system.shown_tooltip());
}

TEST(Hover, AMoveOverTheWindowFrameClosesALeftTooltipUnlessScreenCommandsWait)
{
    struct Case {
        const char* name;
        // The hover at (120, 115) puts the tooltip over (100, 107) to (140, 117), so of these
        // points only (110, 110) is inside.
        Point2<int> at;
        bool pending;
        bool closed;
    } cases[] = {
        {"outside the tooltip", {300, 50}, false, true},
        {"inside the tooltip", {110, 110}, false, false},
        {"outside, commands pending", {300, 50}, true, false},
        {"far outside, negative halves", {-5, -3}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        s.button.set_tooltip(s.button_tip);
        s.hover(120, 115);
        gui_test::Trace trace;
        // The pushed screen stays waiting because nothing here runs the system's commands before
        // the message arrives.
        if (c.pending)
            s.system.push_screen(boost::make_shared<gui_test::RecordingScreen>("next", trace));
        s.system.on_window_message(static_cast<uint32_t>(platform::Msg::nc_mouse_move), 0,
                                   static_cast<uint64_t>(platform::pack_point(c.at.x, c.at.y)));
        EXPECT_EQ(c.closed, !s.system.shown_tooltip());
        EXPECT_EQ(c.closed ? 1 : 0, s.button_tip->hidden);
        // Other messages leave the tooltip alone.
        s.system.on_window_message(static_cast<uint32_t>(platform::Msg::mouse_move), 0,
                                   static_cast<uint64_t>(platform::pack_point(300, 50)));
        EXPECT_EQ(c.closed ? 1 : 0, s.button_tip->hidden);
        // Clears the system while trace still exists: trace is destroyed before s, and the waiting
        // screen was built with it.
        s.system.clear();
    }
}

TEST(Hover, ShowAndCloseFromTheProgram)
{
    Screen s;
    boost::shared_ptr<CountingTooltip> tip = boost::make_shared<CountingTooltip>();
    s.system.show_tooltip(tip, 400, 300);
    EXPECT_TRUE(tip->is_shown());
    EXPECT_EQ(Point2<int>(380, 292), tip->position());
    // A tooltip closes itself without its hook.
    tip->close();
    EXPECT_FALSE(tip->is_shown());
    EXPECT_EQ(0, tip->hidden);
    // The same tooltip can be shown again after it has closed itself.
    s.system.set_tooltip(tip);
    EXPECT_TRUE(tip->is_shown());
    s.system.close_tooltip();
    EXPECT_EQ(1, tip->hidden);
    EXPECT_FALSE(tip->is_shown());
    // With nothing shown, a second close must not call the hook again.
    s.system.close_tooltip();
    EXPECT_EQ(1, tip->hidden);
}

namespace {

// An application whose main window lives in the headless window system.
struct WindowApp : SystemFixture {
    WindowApp()
    {
        // The window system is installed before the application is created and taken away only
        // after the application is gone, so the application never outlives it.
        platform::set_window_system(&ws);
        app.reset(new Pax::PaxAppBase);
        platform::WindowDesc desc;
        desc.width = 800;
        desc.height = 600;
        window = ws.create_window(desc);
        // The main window is assigned by hand; the hover message is later expected to carry this
        // id.
        app->mMainWindow = window;
    }
    ~WindowApp()
    {
        app.reset();
        platform::set_window_system(nullptr);
    }
    platform::HeadlessWindowSystem ws;
    std::unique_ptr<Pax::PaxAppBase> app;
    platform::WindowId window = 0;
};

} // namespace

TEST(HoverTracking, EveryMoveAndLeavingTheWindowAskForAHoverOfTheMainWindow)
{
    WindowApp a;
    EXPECT_FALSE(a.ws.hover_armed());
    a.processor().MouseMove(10, 10);
    EXPECT_TRUE(a.ws.hover_armed());
    // The configured hover time -1 stands for 400 ms.
    platform::Message m;
    // Empties the queue so that the next message taken can only be the hover.
    while (a.ws.peek_message(m)) {
    }
    // One millisecond short of the limit nothing may arrive; the next step reaches exactly 400.
    a.ws.set_time(a.ws.time_ms() + 399);
    EXPECT_FALSE(a.ws.peek_message(m));
    a.ws.set_time(a.ws.time_ms() + 1);
    ASSERT_TRUE(a.ws.peek_message(m));
    EXPECT_EQ(platform::Msg::mouse_hover, m.msg);
    EXPECT_EQ(a.window, m.window);
    // A hover request is used up by its message, so leaving the window has to arm a new one.
    EXPECT_FALSE(a.ws.hover_armed());
    a.processor().MouseLeave();
    EXPECT_TRUE(a.ws.hover_armed());
}

TEST(WindowMessages, TheMessageHookSeesEveryMessageTheEventHookLetsThrough)
{
    platform::HeadlessWindowSystem ws;
    const platform::WindowId w = ws.create_window(platform::WindowDesc());
    std::vector<platform::Msg> seen;
    ws.set_message_hook([&seen](const platform::Message& m) { seen.push_back(m.msg); });
    // Returning false for close holds that message back: it is neither handed out by peek_message
    // nor passed to the message hook.
    ws.set_event_hook([](const platform::WindowEvent& e) { return e.kind != platform::WindowEvent::Kind::close; });
    const platform::Msg sent[] = {platform::Msg::mouse_move, platform::Msg::mouse_leave, platform::Msg::close,
                                  platform::Msg::key_down, platform::Msg::mouse_hover, platform::Msg::timer};
    for (platform::Msg msg : sent)
        ws.post_message(platform::Message{w, msg, 0, 0});
    std::vector<platform::Msg> taken;
    platform::Message m;
    while (ws.peek_message(m))
        taken.push_back(m.msg);
    const std::vector<platform::Msg> expected = {platform::Msg::mouse_move, platform::Msg::mouse_leave,
                                                 platform::Msg::key_down, platform::Msg::mouse_hover,
                                                 platform::Msg::timer};
    // Five of the six posted messages remain, in the order they were posted, and both lists must
    // match.
    EXPECT_EQ(expected, taken);
    EXPECT_EQ(expected, seen);
}
