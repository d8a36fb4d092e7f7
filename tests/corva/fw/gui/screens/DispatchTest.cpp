// The event dispatch of the GUI screen system and the binding of basic screens into the widget tree.

#include "GuiTestSupport.h"

#include "corva/fw/gui/BasicButton.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

namespace dispatch_test_cases {

using namespace corva::fw;
using corva::math::Dimensions2;
using corva::math::Point2;
using gui_test::RecordingBasicScreen;
using gui_test::RecordingControl;
using gui_test::SystemFixture;
using gui_test::Trace;

namespace {

// A parent with two overlapping children, the parent put straight into the widget manager.
struct Tree : SystemFixture {
    // The three controls have the same size and are never moved apart, so one press lies in all of
    // them. Adding the children records hooks, which are cleared here to leave a test with events
    // only.
    Tree() : parent("parent", trace), lower("lower", trace), top("top", trace)
    {
        for (RecordingControl* c : {&parent, &lower, &top})
            c->set_dimensions(Dimensions2<int>(100, 100));
        // Order matters: the child added last is asked first, so top has to follow lower.
        parent.add_control(&lower);
        parent.add_control(&top);
        manager.AddWidget(parent.widget());
        trace.clear();
    }
    // Runs before the members and the base are destroyed, so both the widget and the manager still
    // exist.
    ~Tree() { manager.RemoveWidget(parent.widget()); }
    void press()
    {
        // Enters through the event processor and not through a widget, so the whole dispatch runs.
        // A click count of 1 makes it a SelectPressEvent.
        processor().MouseDown(10, 10, 1);
    }
    // Declared before the controls because members are initialised in this order, and the controls
    // are handed the trace when they are built.
    Trace trace;
    RecordingControl parent, lower, top;
};

} // namespace

// Handling an event does not stop it: the children and then the parent are still asked. The first
// control that handles it becomes the receiver and a later one does not take its place, which the
// trace shows as "after top" even where the parent handles the event too.
TEST(Dispatch, OrderAndReceiver)
{
    struct Case {
        const char* name;
        bool top_handles, lower_handles, parent_handles;
        Trace expected;
    } cases[] = {
        {"nobody handles", false, false, false,
         {"top SelectPressEvent", "lower SelectPressEvent", "parent SelectPressEvent"}},
        {"the top child handles", true, false, true,
         {"top SelectPressEvent", "lower SelectPressEvent after top", "parent SelectPressEvent after top"}},
        {"the lower child is the first that handles", false, true, true,
         {"top SelectPressEvent", "lower SelectPressEvent", "parent SelectPressEvent after lower"}},
        {"only the parent handles", false, false, true,
         {"top SelectPressEvent", "lower SelectPressEvent", "parent SelectPressEvent"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        t.top.handles = c.top_handles;
        t.lower.handles = c.lower_handles;
        t.parent.handles = c.parent_handles;
        Control* receiver = nullptr;
        // The parent is asked last, so what it sees is the receiver the children settled on.
        t.parent.on_event = [&receiver](const events::Event& e) { receiver = e.receiver(); };
        t.press();
        EXPECT_EQ(c.expected, t.trace);
        // The parent is left out on purpose: while it is being asked its own answer is not known
        // yet, so the receiver is still null if neither child handled the event.
        Control* first = c.top_handles ? &t.top : c.lower_handles ? &t.lower : nullptr;
        EXPECT_EQ(first, receiver);
    }
}

// A row changes one thing in a fresh tree and lists exactly who is then asked. A hidden or
// disabled parent takes its whole subtree out, while a hidden child drops out alone.
TEST(Dispatch, WhoIsAsked)
{
    struct Case {
        const char* name;
        std::function<void(Tree&)> change;
        Trace expected;
    } cases[] = {
        {"a hidden control and its children are skipped", [](Tree& t) { t.parent.hide(); }, {}},
        {"a disabled control and its children are skipped", [](Tree& t) { t.parent.disable(); }, {}},
        {"a hidden child alone is skipped", [](Tree& t) { t.top.hide(); },
         {"lower SelectPressEvent", "parent SelectPressEvent"}},
        {"a control that does not want the event is not given it",
         [](Tree& t) { t.lower.accepts = false; }, {"top SelectPressEvent", "parent SelectPressEvent"}},
        {"an installed filter replaces test_event",
         [](Tree& t) {
             // The filter refuses, and top, which would otherwise accept, gets nothing.
             t.top.set_event_filter([](const events::Event&, Control*) { return EventWanted(false); });
         },
         {"lower SelectPressEvent", "parent SelectPressEvent"}},
        {"an installed handler replaces process_event",
         [](Tree& t) {
             // The handler's return value counts like that of process_event: true makes lower the
             // receiver, so the parent reports "after lower". The usual entry of lower is missing
             // because its own processing was replaced.
             t.lower.set_event_handler([&t](const events::Event&, Control* c) {
                 t.trace.push_back("handler " + static_cast<RecordingControl*>(c)->name);
                 return EventHandled(true);
             });
         },
         {"top SelectPressEvent", "handler lower", "parent SelectPressEvent after lower"}},
        {"an event while a push is queued reaches nobody",
         [](Tree& t) {
             // Static because the queued screen stays in the system after this lambda has
             // returned.
             static Trace unused;
             // No calculate() follows, so the push is still waiting when the press arrives.
             t.system.push_screen(boost::make_shared<gui_test::RecordingScreen>("S", unused));
         },
         {}},
        {"a control destroyed by an earlier receiver is skipped",
         [](Tree& t) {
             // The outer shared_ptr makes the lambda below copyable, which a captured unique_ptr
             // would prevent, and lets its const call operator still empty the inner pointer.
             auto doomed = std::make_shared<std::unique_ptr<RecordingControl>>(
                 new RecordingControl(&t.parent, "doomed", t.trace));
             (*doomed)->set_dimensions(Dimensions2<int>(10, 10));
             t.trace.clear();
             // The top child is added last; it is asked first and destroys the other child.
             t.parent.add_control(&t.top);
             t.top.on_event = [doomed](const events::Event&) { doomed->reset(); };
         },
         {"top SelectPressEvent", "lower SelectPressEvent", "parent SelectPressEvent"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        c.change(t);
        // Changes such as hide() record hooks; only the entries of the press are to be compared.
        t.trace.clear();
        t.press();
        EXPECT_EQ(c.expected, t.trace);
    }
}

// A control that took an event and was destroyed before the event reached the parent: the parent
// still sees the event taken, by the stand-in, and never the freed control (the recording control
// looks at the receiver's dynamic type, which reads freed memory under the address sanitizer).
TEST(Dispatch, AReceiverDestroyedDuringTheDispatchIsNeverHandedOut)
{
    struct Case {
        const char* name;
        std::function<void(Tree&)> arrange;
        Trace expected;
    } cases[] = {
        {"a pressed handler deletes its button",
         [](Tree& t) {
             // On the heap and without an owner, since the handler deletes it. It is not a
             // recording control and so leaves no line in the trace.
             BasicButton* button = new BasicButton();
             t.parent.add_control(button);
             button->set_dimensions(Dimensions2<int>(50, 50));
             button->set_pressed_handler([button] { delete button; });
         },
         {"top SelectReleaseEvent", "lower SelectReleaseEvent", "parent SelectReleaseEvent"}},
        {"a later control's handler deletes the receiver",
         [](Tree& t) {
             // Built with the parent after top was added, so it is asked first and becomes the
             // receiver that top then deletes.
             RecordingControl* taker = new RecordingControl(&t.parent, "taker", t.trace);
             taker->set_dimensions(Dimensions2<int>(50, 50));
             taker->handles = true;
             t.top.on_event = [taker](const events::Event& e) {
                 // The press before it reaches this callback too. The check on the type keeps
                 // taker alive until the release, where its death falls between two receivers of
                 // the same event.
                 if (dynamic_cast<const SelectReleaseEvent*>(&e))
                     delete taker;
             };
         },
         {"taker SelectReleaseEvent", "top SelectReleaseEvent after taker", "lower SelectReleaseEvent",
          "parent SelectReleaseEvent"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        c.arrange(t);
        Control* receiver = nullptr;
        bool visible = false;
        t.parent.on_event = [&](const events::Event& e) {
            receiver = e.receiver();
            visible = receiver && receiver->is_visible();
        };
        // The button needs a press before a release can fire its handler. The entries of the press
        // are dropped, so the expected traces cover the release alone.
        t.press();
        t.trace.clear();
        t.processor().MouseUp(10, 10, 1);
        EXPECT_EQ(c.expected, t.trace);
        EXPECT_EQ(events::Event::gone_receiver(), receiver);
        EXPECT_TRUE(visible);
    }
}

// Follows two basic screens through attaching, dispatch and popping, with a control inside each to
// show which screen an event reaches and in what order.
TEST(Dispatch, BasicScreensAreBoundAndPopupsComeFirst)
{
    SystemFixture f;
    Trace trace;
    auto a = boost::make_shared<RecordingBasicScreen>("A", trace);
    auto p = boost::make_shared<RecordingBasicScreen>("P", trace);
    RecordingControl in_a(a->control(), "inA", trace), in_p(p->control(), "inP", trace);
    // All four get the same full size, so the press at (0, 0) lies in both screens and only the
    // stacking decides the order.
    for (Control* c : {static_cast<Control*>(a->control()), static_cast<Control*>(p->control()),
                       static_cast<Control*>(&in_a), static_cast<Control*>(&in_p)})
        c->set_dimensions(Dimensions2<int>(800, 600));
    trace.clear();
    f.system.push_screen(a);
    // push_screen and pop_current_screen only queue the change; calculate() carries it out, so a
    // check made before it would see the old state.
    f.system.calculate();
    EXPECT_EQ((Trace{"A.on_attach", "A.on_attached"}), trace);
    EXPECT_TRUE(f.manager.HasWidget(a->control()->widget()));
    f.system.push_popup(p);
    f.system.calculate();
    trace.clear();
    f.processor().MouseDown(0, 0, 1);
    // The popup does not shut out the screen below: neither control handles the event, and it goes
    // on to the lower one.
    EXPECT_EQ((Trace{"inP SelectPressEvent", "inA SelectPressEvent"}), trace);
    trace.clear();
    // The popup is the current screen, so it alone is detached and its widget leaves the manager.
    // The screen below stays attached and is on top again.
    f.system.pop_current_screen();
    f.system.calculate();
    EXPECT_EQ((Trace{"P.on_detached"}), trace);
    EXPECT_FALSE(f.manager.HasWidget(p->control()->widget()));
    EXPECT_TRUE(in_p.is_on_top_screen() == false);
    EXPECT_TRUE(in_a.is_on_top_screen());
    f.system.clear();
    // No calculate() follows the clear(), so the widget is taken out by hand while the manager and
    // the control both exist.
    f.manager.RemoveWidget(a->control()->widget());
}

// Only basic screens have a control to bind. A screen of another class must go through push and
// pop with the manager's list of children empty after both.
TEST(Dispatch, ScreensOfOtherClassesStayOutOfTheWidgetTree)
{
    SystemFixture f;
    Trace trace;
    auto s = boost::make_shared<gui_test::RecordingScreen>("S", trace);
    f.system.push_screen(s);
    f.system.calculate();
    EXPECT_TRUE(f.manager.GetChildren().empty());
    f.system.pop_current_screen();
    f.system.calculate();
    EXPECT_TRUE(f.manager.GetChildren().empty());
    EXPECT_TRUE(f.system.empty());
}

TEST(Dispatch, SystemWithoutApplicationAndRepeatBit)
{
    SystemFixture f;
    EXPECT_TRUE(is_repeat_key(uint64_t(1) << 30));
    // Sets the bits on either side of bit 30, so a mask that is shifted by one or too wide would
    // fail.
    EXPECT_FALSE(is_repeat_key((uint64_t(1) << 31) | (uint64_t(1) << 29)));
    // Without an application there is no resource manager and the answer is null, while the widget
    // manager is still the fixture's own.
    EXPECT_EQ(nullptr, f.system.resource_manager());
    EXPECT_EQ(&f.manager, f.system.widget_manager());
    EXPECT_TRUE(is_3d());
}

}  // namespace dispatch_test_cases
