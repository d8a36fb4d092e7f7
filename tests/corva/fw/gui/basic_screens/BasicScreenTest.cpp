// The basic screen: its root control and effect control in the widget tree, the order of its hooks,
// push and pop effects, placing, resource groups and the failure without a control.

#include "ScreensSupport.h"

#include "corva/fw/gui/ScreenControl.h"
#include "framework/graphics/Graphics.h"
#include "framework/widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

using namespace corva::fw;
using corva::math::Dimensions2;
using corva::math::Point2;
using screens_test::CountingEffect;
using screens_test::ScreensFixture;
using screens_test::TraceScreen;
using screens_test::Trace;

namespace {

// These tests drive a screen through the system and check what it leaves behind: lines in a shared
// trace, widget masks, positions and the current resource group. Most install skins, start a
// system, push one or more screens and call frame() before checking, since the results of pushes
// and pops are read after a frame. Effects count how often they are asked whether they still run,
// so the tests can tie each hook to a particular frame. Screens hold references to traces and
// addresses of effects that live in the test body, which is why loops empty the stack before a
// pass ends.
typedef ScreensFixture BasicScreens;

bool has(const Trace& t, const std::string& line) { return std::find(t.begin(), t.end(), line) != t.end(); }

// Gives t.size() for a line that is absent, so an absent line on the smaller side of a less-than
// check fails against any line that is present.
size_t index_of(const Trace& t, const std::string& line)
{
    return std::find(t.begin(), t.end(), line) - t.begin();
}

// Searches from the back and turns the reverse distance into a forward index: with 5 lines and the
// match one step from the end, 5 - 1 - 1 = 3. An absent line gives t.size(), as in index_of.
size_t last_index_of(const Trace& t, const std::string& line)
{
    auto it = std::find(t.rbegin(), t.rend(), line);
    return it == t.rend() ? t.size() : t.size() - 1 - (it - t.rbegin());
}

// A screen whose root control was never made.
class Bare : public BasicScreen {
public:
    // The null control makes this a screen with nothing installed. The using declarations below
    // make the hooks public here, so the lambdas of the test can call them directly.
    Bare() : BasicScreen("", nullptr) {}
    using BasicScreen::on_activate;
    using BasicScreen::on_hide;
    using BasicScreen::on_show;
    using BasicScreen::on_start;
    using BasicScreen::on_stop;
};

} // namespace

TEST_F(BasicScreens, EveryUseOfAMissingControlFails)
{
    make_skins("<root/>", "<root/>");
    Bare screen;
    // Each entry pairs a name for the failure output with one call on the same screen. The calls
    // run in turn, so each must throw whatever was tried before it.
    struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"control", [&] { screen.control(); }},
        {"control_dimensions", [&] { screen.control_dimensions(); }},
        {"place_control", [&] { screen.place_control(); }},
        {"on_resources_loaded", [&] { screen.on_resources_loaded(); }},
        {"on_start", [&] { screen.on_start(); }},
        {"on_stop", [&] { screen.on_stop(); }},
        {"on_show", [&] { screen.on_show(); }},
        {"on_hide", [&] { screen.on_hide(); }},
        {"on_activate", [&] { screen.on_activate(); }},
        {"set_control_visible", [&] { screen.set_control_visible(true); }},
        {"set_mouse_blocked", [&] { screen.set_mouse_blocked(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The exception is caught by hand because its text is compared as well as its type.
        // ADD_FAILURE does not leave the loop, so one call that fails to throw does not keep the
        // later ones from being checked.
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ("There is no control installed.", e.what());
        }
    }
}

TEST_F(BasicScreens, NewScreenKeepsItsControlOutOfUpdateDrawingAndInputUntilShown)
{
    make_skins("<root/>", "<root/>");
    start_system();
    Trace trace;
    auto screen = boost::make_shared<TraceScreen>("a", trace);
    Pax::Widget* w = screen->control()->widget();
    // Before the push the screen adds no flags and removes 63. Being shown swaps the two values
    // and being covered swaps them back, so both masks are checked at each stage.
    EXPECT_EQ(0, w->mWidgetFlagsMod.mAddFlags);
    EXPECT_EQ(63, w->mWidgetFlagsMod.mRemoveFlags);
    EXPECT_EQ(Dimensions2<int>(800, 600), screen->effect_control()->dimensions());

    system->push_screen(screen);
    frame();
    EXPECT_TRUE(in_tree(screen->control()));
    EXPECT_EQ(63, w->mWidgetFlagsMod.mAddFlags);
    EXPECT_EQ(0, w->mWidgetFlagsMod.mRemoveFlags);
    // Without groups the control is activated inside on_start, before the screen is shown.
    EXPECT_LT(index_of(trace, "a.on_resources_loaded"), index_of(trace, "a.on_show"));
    // Together with the check above this fixes the order on_start, on_resources_loaded, on_show,
    // all reached within the single frame after the push.
    EXPECT_LT(index_of(trace, "a.on_start"), index_of(trace, "a.on_resources_loaded"));
    EXPECT_TRUE(screen->control()->is_activated());
    EXPECT_TRUE(screen->control()->is_visible());

    // Covered by another full screen: hidden again and out of the update.
    auto b = boost::make_shared<TraceScreen>("b", trace);
    system->push_screen(b);
    frame();
    EXPECT_EQ(0, w->mWidgetFlagsMod.mAddFlags);
    EXPECT_EQ(63, w->mWidgetFlagsMod.mRemoveFlags);

    system->pop_screen(nullptr);
    frame();
    // The popped screen's control leaves the widget tree in the same frame in which the screen
    // below gets its masks back.
    EXPECT_FALSE(in_tree(b->control()));
    EXPECT_EQ(63, w->mWidgetFlagsMod.mAddFlags);
}

TEST_F(BasicScreens, PushEffectEndsAtTheFirstCalculateThatFindsItDone)
{
    make_skins("<root/>", "<root/>");
    // The number is how many frames the effect stays running. With 0 the inner loop is skipped and
    // the first frame already ends the effect; with 3 it runs for three frames and ends in the
    // fourth.
    for (int frames : {0, 1, 3}) {
        SCOPED_TRACE(frames);
        start_system();
        Trace trace;
        auto screen = boost::make_shared<TraceScreen>("a", trace);
        CountingEffect effect(screen.get(), trace, frames);
        screen->push_effect = &effect;
        system->push_screen(screen);
        for (int i = 0; i < frames; ++i) {
            frame();
            EXPECT_TRUE(effect.is_running());
            EXPECT_TRUE(screen->effect_attached());
            EXPECT_FALSE(screen->control()->is_visible());
            EXPECT_FALSE(has(trace, "effect.on_finish"));
        }
        frame();
        EXPECT_FALSE(effect.is_running());
        EXPECT_FALSE(screen->effect_attached());
        EXPECT_TRUE(screen->control()->is_visible());
        // The effect is asked once per frame, including the question that finds it done: 1 for no
        // running frames, 4 for three.
        EXPECT_EQ(frames + 1, effect.asked);
        // The effect started once, ended once, and the screen heard of it right after.
        EXPECT_EQ(1, std::count(trace.begin(), trace.end(), "effect.on_start"));
        EXPECT_EQ(1, std::count(trace.begin(), trace.end(), "effect.on_finish"));
        ASSERT_TRUE(has(trace, "a.on_push_effect_finished"));
        EXPECT_EQ(index_of(trace, "effect.on_finish") + 1, index_of(trace, "a.on_push_effect_finished"));
        // The finishing question came in the last frame's calculate.
        EXPECT_EQ("effect.in_progress", trace[index_of(trace, "effect.on_finish") - 1]);
        // One more frame must leave the count alone, which shows that a finished effect is no
        // longer driven.
        frame();
        EXPECT_EQ(frames + 1, effect.asked);
        // The effect and the trace are locals of this pass and the screen holds the effect's
        // address, so the stack is emptied while both still exist.
        system->pop_all_screens();
        frame();
    }
}

TEST_F(BasicScreens, RunningEffectIsDrivenAndTakesEveryEvent)
{
    make_skins("<root/>", "<root/>");
    start_system();
    Trace trace;
    auto screen = boost::make_shared<TraceScreen>("a", trace);
    // With -1 the effect does not finish by itself in the frames run here, so it is still in place
    // when the event is sent.
    CountingEffect effect(screen.get(), trace, -1);
    screen->push_effect = &effect;
    // The button fills the 800x600 area and is set to handle events. The press reaching the effect
    // control instead shows that a running effect comes before the screen's own controls.
    gui_test::RecordingControl button("button", trace);
    button.set_dimensions(Dimensions2<int>(800, 600));
    button.handles = true;
    screen->control()->add_control(&button);
    screen->control()->set_dimensions(Dimensions2<int>(800, 600));
    system->push_screen(screen);
    frame();
    frame();
    EXPECT_EQ(2, effect.steps);
    EXPECT_EQ(screen.get(), effect.screen());
    EXPECT_EQ(screen->effect_control(), effect.control());

    corva::fw::Input& input = system->input();
    SelectPressEvent press(&input);
    system->dispatch_event(press);
    EXPECT_EQ(screen->effect_control(), press.receiver());

    // An idle effect control forwards nothing.
    ScreenEffectControl idle;
    idle.on_calculate(0.01f);
    idle.on_draw(nullptr);
    EXPECT_EQ(2, effect.steps);
    // The button is declared after the screen and so is destroyed first. It has to leave its
    // parent before that, as the parent was given its address.
    button.remove_from_parent();
}

TEST_F(BasicScreens, HidingDuringPushEffectEndsItWithoutTheFinishedHook)
{
    make_skins("<root/>", "<root/>");
    start_system();
    Trace trace;
    auto a = boost::make_shared<TraceScreen>("a", trace);
    CountingEffect effect(a.get(), trace, -1);
    a->push_effect = &effect;
    system->push_screen(a);
    frame();
    ASSERT_TRUE(effect.is_running());
    EXPECT_FALSE(a->control()->is_visible());

    system->push_screen(boost::make_shared<TraceScreen>("b", trace));
    frame();
    EXPECT_FALSE(effect.is_running());
    EXPECT_FALSE(a->effect_attached());
    // The effect had made the control invisible. Ending it gives the visibility back even though
    // the screen is now covered.
    EXPECT_TRUE(a->control()->is_visible());
    EXPECT_EQ(1, std::count(trace.begin(), trace.end(), "effect.on_finish"));
    // The effect is ended after on_hide has been traced, and ending it this way does not report a
    // finished push to the screen.
    EXPECT_LT(index_of(trace, "a.on_hide"), index_of(trace, "effect.on_finish"));
    EXPECT_FALSE(has(trace, "a.on_push_effect_finished"));

    // Uncovered again: no effect is left to end.
    system->pop_screen(nullptr);
    frame();
    frame();
    EXPECT_EQ(1, std::count(trace.begin(), trace.end(), "effect.on_finish"));
    EXPECT_FALSE(has(trace, "a.on_push_effect_finished"));
}

TEST_F(BasicScreens, CloseWithAndWithoutPopEffect)
{
    make_skins("<root/>", "<root/>");
    // A pop effect leads to a pop whatever the flag says. Without an effect the flag alone
    // decides, so only the first row leaves the screen on the stack.
    struct Case {
        const char* name;
        bool with_effect;
        bool pop_without_effect;
        bool popped;
    } cases[] = {
        {"no effect, not asked to pop", false, false, false},
        {"no effect, asked to pop", false, true, true},
        {"an effect, not asked to pop", true, false, true},
        {"an effect, asked to pop", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_system();
        Trace trace;
        auto below = boost::make_shared<TraceScreen>("below", trace);
        auto screen = boost::make_shared<TraceScreen>("a", trace);
        CountingEffect effect(screen.get(), trace, 2);
        if (c.with_effect)
            screen->pop_effect = &effect;
        system->push_screen(below);
        system->push_screen(screen);
        frame();
        screen->close(c.pop_without_effect);
        if (c.with_effect) {
            // Checked with no frame in between: close() starts the effect and hides the control
            // within the call.
            EXPECT_TRUE(effect.is_running());
            EXPECT_TRUE(screen->effect_attached());
            EXPECT_FALSE(screen->control()->is_visible());
            // Still on the stack while the effect runs.
            frame();
            frame();
            EXPECT_EQ(screen, system->top_screen());
            EXPECT_FALSE(has(trace, "a.on_pop_effect_finished"));
        }
        frame();
        frame();
        EXPECT_EQ(c.popped, system->top_screen() == below);
        if (c.with_effect) {
            EXPECT_FALSE(effect.is_running());
            EXPECT_FALSE(screen->effect_attached());
            EXPECT_EQ(index_of(trace, "effect.on_finish") + 1, index_of(trace, "a.on_pop_effect_finished"));
            // The last activation is taken so that one traced before the close cannot stand in for
            // the one that follows the pop.
            EXPECT_LT(index_of(trace, "a.on_pop_effect_finished"), last_index_of(trace, "below.on_activate"));
        }
        system->pop_all_screens();
        frame();
    }
}

TEST_F(BasicScreens, PopupIsCentredAndFullScreenSitsAtTheNegatedOffset)
{
    make_skins("<root/>", "<root/>");
    struct Case {
        // For the second row the popup lands at 400 - 100 - 80 = 220 and 300 - 25 - 0 = 275, as
        // 201 / 2 and 51 / 2 truncate. The last row is larger than the area, so its position is
        // negative: 400 - 450 = -50. It is not clamped.
        int ox, oy, w, h;
        Point2<int> popup, full;
    } cases[] = {
        // (W / 2 - w / 2 - ox, H / 2 - h / 2 - oy) with truncating divisions; (-ox, -oy).
        {0, 0, 200, 100, Point2<int>(300, 250), Point2<int>(0, 0)},
        {80, 0, 201, 51, Point2<int>(220, 275), Point2<int>(-80, 0)},
        {-10, 20, 799, 1, Point2<int>(11, 280), Point2<int>(10, -20)},
        {0, 0, 900, 700, Point2<int>(-50, -50), Point2<int>(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ox) + "," + std::to_string(c.oy) + " " + std::to_string(c.w));
        // The offsets are set before the screens are made, because a new control takes its
        // starting position from them.
        app->mAreaOffsetX = c.ox;
        app->mAreaOffsetY = c.oy;
        start_system();
        Trace trace;
        auto full = boost::make_shared<TraceScreen>("full", trace);
        auto popup = boost::make_shared<TraceScreen>("popup", trace);
        for (auto s : {full, popup})
            s->control()->set_dimensions(Dimensions2<int>(c.w, c.h));
        // A new screen's control starts at the negated offset.
        EXPECT_EQ(c.full, full->control()->position());
        system->push_screen(full);
        system->push_popup(popup);
        frame();
        // Activation centres the popup.
        EXPECT_EQ(c.popup, popup->control()->position());
        // Both controls are moved to a point that no row expects, so the checks below pass only if
        // place_screens() works the positions out again. It does so at once, without a frame.
        popup->control()->set_position(Point2<int>(1, 1));
        full->control()->set_position(Point2<int>(1, 1));
        system->place_screens();
        EXPECT_EQ(c.popup, popup->control()->position());
        EXPECT_EQ(c.full, full->control()->position());
        system->pop_all_screens();
        frame();
    }
}

TEST_F(BasicScreens, ResourceGroupFollowsTheStack)
{
    make_skins("<root/>", "<root/>");
    start_system();
    Trace trace;
    auto a = boost::make_shared<TraceScreen>("a", trace);
    // Not in a system: only stored.
    a->set_resource_group("menu");
    EXPECT_EQ("menu", a->resource_group());
    EXPECT_EQ("(none)", current_group());

    system->push_screen(a);
    frame();
    EXPECT_EQ("menu", current_group());

    struct Case {
        const char* name;
        const char* expected_current;
    } cases[] = {{"map", "map"}, {"", "(none)"}, {"level", "level"}, {"level2", "level2"}};
    // The rows run on one screen that stays on the stack, so each starts from the group the row
    // before it left. The current group follows within the call, with no frame needed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a->set_resource_group(c.name);
        EXPECT_EQ(c.name, a->resource_group());
        EXPECT_EQ(c.expected_current, current_group());
    }
    system->pop_screen(nullptr);
    frame();
    EXPECT_EQ("(none)", current_group());

    // Popped: only stored again.
    a->set_resource_group("other");
    EXPECT_EQ("(none)", current_group());
}

TEST_F(BasicScreens, ScreenWithGroupsButNoLoadingScreenActivatesAtOnce)
{
    make_skins("<root/>", "<root/>");
    start_system();
    Trace trace;
    auto a = boost::make_shared<TraceScreen>("a", trace);
    a->set_resource_group("menu");
    // These names come on top of the screen's own group, and the loop at the end looks for all
    // three.
    a->extra_groups = {"fonts", "sounds"};
    system->push_screen(a);
    frame();
    EXPECT_TRUE(has(trace, "a.on_resources_loaded"));
    EXPECT_TRUE(a->control()->is_activated());
    EXPECT_EQ(a, system->top_screen());
    // Shown: the collected groups' timers run.
    for (const char* name : {"menu", "fonts", "sounds"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(groups->find_group(name));
    }
}

TEST_F(BasicScreens, SkinSectionIsLoadedForTheScreensLifetime)
{
    make_skins("<root><menu/></root>", "<root/>");
    // Cleared after the skins are made, so that the comparisons see only what the screen itself
    // requests.
    loaders->requests.clear();
    {
        Trace trace;
        TraceScreen screen("a", trace, "root/menu");
        EXPECT_EQ("root/menu", screen.skin_path());
        EXPECT_EQ("root/menu", screen.control()->skin_path());
        EXPECT_EQ(Trace{"group root/menu"}, loaders->requests);
    }
    // Leaving the inner block destroys the screen, and that adds the ungroup request after the
    // group request from its construction.
    EXPECT_EQ((Trace{"group root/menu", "ungroup root/menu"}), loaders->requests);
    loaders->requests.clear();
    {
        Trace trace;
        TraceScreen screen("a", trace);
    }
    // A screen made without a skin section requests nothing, neither when it is made nor when it
    // is destroyed.
    EXPECT_TRUE(loaders->requests.empty());
}

TEST_F(BasicScreens, MouseBlockingSetsTheControlsMasks)
{
    make_skins("<root/>", "<root/>");
    Trace trace;
    TraceScreen screen("a", trace);
    Pax::Widget* w = screen.control()->widget();
    screen.set_mouse_blocked(true);
    EXPECT_EQ(0, w->mWidgetFlagsMod.mAddFlags);
    // The masks are replaced, not merged: a new screen removes 63, yet only 16 is left here.
    // Unblocking moves the 16 to the add mask and clears the other.
    EXPECT_EQ(16, w->mWidgetFlagsMod.mRemoveFlags);
    screen.set_mouse_blocked(false);
    EXPECT_EQ(16, w->mWidgetFlagsMod.mAddFlags);
    EXPECT_EQ(0, w->mWidgetFlagsMod.mRemoveFlags);
}
