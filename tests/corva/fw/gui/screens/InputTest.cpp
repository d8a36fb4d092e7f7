// The input processor: raw widget-manager calls turned into events, and the key table.

#include "GuiTestSupport.h"

#include "corva/fw/gui/VisualHoldersManager.h"

#include <gtest/gtest.h>

namespace input_test_cases {

using namespace corva::fw;
using gui_test::RecordingControl;
using gui_test::SystemFixture;
using gui_test::Trace;

namespace {

struct InputFixture : SystemFixture {
    InputFixture() : control("c", trace)
    {
        control.set_dimensions(corva::math::Dimensions2<int>(800, 600));
        manager.AddWidget(control.widget());
        // Sizing and adding the control can run its recording hooks; dropping those lines lets a
        // test compare with event lines alone.
        trace.clear();
    }
    // This body runs before the members and the base are destroyed, so the control leaves the
    // manager while both still exist.
    ~InputFixture() { manager.RemoveWidget(control.widget()); }
    // Declared before the control, which keeps a reference to it: built first, destroyed last.
    Trace trace;
    RecordingControl control;
};

} // namespace

// The third argument of MouseDown picks the button and the click count: 1 and 2 are left single
// and double, -1 and -2 right single and double, 3 middle. MouseUp makes events for 1, -1 and 3,
// and none for 2 or -2. The two double clicks differ: the left one gives an open without a press,
// the right one gives both. The second move gives 25 - 30 and 50 - 40, hence "-5,10".
TEST(InputProcessor, RawCallsMakeEvents)
{
    typedef std::function<void(PaxInputProcessor&)> Raw;
    struct Case {
        const char* name;
        Raw raw;
        Trace expected;
    } cases[] = {
        {"first move from the cleared cursor", [](PaxInputProcessor& p) { p.MouseMove(30, 40); },
         {"c PositionEvent 30,40"}},
        {"two moves", [](PaxInputProcessor& p) { p.MouseMove(30, 40); p.MouseMove(25, 50); },
         {"c PositionEvent 30,40", "c PositionEvent -5,10"}},
        {"left press and release", [](PaxInputProcessor& p) { p.MouseDown(1, 2, 1); p.MouseUp(1, 2, 1); },
         {"c SelectPressEvent", "c SelectReleaseEvent"}},
        {"left double click is an open alone, its release a select release",
         [](PaxInputProcessor& p) { p.MouseDown(0, 0, 2); p.MouseUp(0, 0, 1); },
         {"c OpenEventA", "c SelectReleaseEvent"}},
        {"right double click is a context press, then a context open",
         [](PaxInputProcessor& p) { p.MouseDown(0, 0, -2); },
         {"c ContextPressEvent", "c ContextOpenEvent"}},
        {"right press and release", [](PaxInputProcessor& p) { p.MouseDown(0, 0, -1); p.MouseUp(0, 0, -1); },
         {"c ContextPressEvent", "c ContextReleaseEvent"}},
        {"middle press and release", [](PaxInputProcessor& p) { p.MouseDown(0, 0, 3); p.MouseUp(0, 0, 3); },
         {"c MiddlePressEvent", "c MiddleReleaseEvent"}},
        {"unknown click codes make nothing",
         [](PaxInputProcessor& p) { p.MouseDown(0, 0, 7); p.MouseUp(0, 0, 2); p.MouseUp(0, 0, -2); }, {}},
        {"wheel amount times 120", [](PaxInputProcessor& p) { p.MouseWheel(-2); }, {"c WheelEvent -240"}},
        {"keys", [](PaxInputProcessor& p) { p.KeyDown(13); p.KeyUp(13); },
         {"c KeyPressEvent 13", "c KeyReleaseEvent 13"}},
        {"a one-byte character makes a char event, a wider one none",
         [](PaxInputProcessor& p) { p.KeyChar(L'x'); p.KeyChar(L'\u00e9'); p.KeyChar(L'\u0416'); },
         {"c CharEvent x"}},
        {"hover and leave make no event", [](PaxInputProcessor& p) { p.MouseHover(3, 4); p.MouseLeave(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case puts the cursor back at 0,0; a kept one would make the first
        // move of a later case relative to the last position.
        InputFixture f;
        c.raw(f.processor());
        EXPECT_EQ(c.expected, f.trace);
    }
}

// The press is given 500,500, yet its event reports 30,40: the position is read from the input
// state that moves write, not from the arguments of the press.
TEST(InputProcessor, PressesReadTheCursorOfTheLastMove)
{
    InputFixture f;
    std::vector<corva::math::Point2<int>> seen;
    f.control.on_event = [&seen](const events::Event& e) {
        if (auto c = dynamic_cast<const CursorEvent*>(&e))
            seen.push_back(c->position());
    };
    f.processor().MouseMove(30, 40);
    f.processor().MouseDown(500, 500, 1);
    // One position comes from the move and one from the press, so seen[1] is the press.
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(corva::math::Point2<int>(30, 40), seen[1]);
    // Processor and screen system share one Input object, which is why the tests can read the
    // effect of raw calls through the system.
    EXPECT_EQ(&f.processor().input(), &f.system.input());
}

// A handler asking about the key of its own event sees the state from before it: up during the
// press, still down during the release, hence {false, true}. The table has the new state once the
// raw call returns.
TEST(InputProcessor, KeyTableChangesAfterTheDispatch)
{
    InputFixture f;
    std::vector<bool> inside;
    f.control.on_event = [&inside](const events::Event& e) {
        if (auto k = dynamic_cast<const KeyEvent*>(&e))
            inside.push_back(k->is_key_down(65));
    };
    f.processor().KeyDown(65);
    EXPECT_TRUE(f.system.input().is_key_down(65));
    f.processor().KeyUp(65);
    EXPECT_FALSE(f.system.input().is_key_down(65));
    EXPECT_EQ((std::vector<bool>{false, true}), inside);
}

TEST(InputProcessor, KeyTableStillChangesWhenTheEventIsDropped)
{
    InputFixture f;
    // A trace apart from the fixture's own, so lines of the screen cannot be taken for events that
    // reached the control.
    gui_test::Trace trace;
    auto screen = boost::make_shared<gui_test::RecordingScreen>("S", trace);
    f.system.push_screen(screen);  // a pending command drops every event
    f.processor().KeyDown(70);
    EXPECT_TRUE(f.trace.empty());
    EXPECT_TRUE(f.system.input().is_key_down(70));
}

TEST(Input, KeyCodesAndModifiers)
{
    Input input;
    // Codes 0 to 255 can be held down; 256 and -1, the nearest ones outside, read as up even after
    // being set.
    struct Case {
        int key;
        bool stored;
    } cases[] = {{0, true}, {65, true}, {255, true}, {256, false}, {-1, false}, {1 << 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        input.set_key(c.key, true);
        EXPECT_EQ(c.stored, input.is_key_down(c.key));
        input.set_key(c.key, false);
        EXPECT_FALSE(input.is_key_down(c.key));
    }
    // Only a byte of exactly 1 reads as down.
    const_cast<Input::State*>(input.data())->keys[40] = 2;
    EXPECT_FALSE(input.is_key_down(40));

    // A mask matches when at least one of its modifiers is down: full() is satisfied by key 17
    // alone, and empty() matches nothing even while 18 is down. Keys 91 and 92 both count for the
    // fourth flag.
    struct Mod {
        int key;
        KeyModifiers mask;
        bool expected;
    } mods[] = {
        {91, KeyModifiers(false, false, false, true), true},
        {92, KeyModifiers(false, false, false, true), true},
        {16, KeyModifiers(true, false, false, false), true},
        {16, KeyModifiers(false, true, true, true), false},
        {17, KeyModifiers::full(), true},
        {18, KeyModifiers::empty(), false},
    };
    for (const Mod& m : mods) {
        SCOPED_TRACE(m.key);
        // A new Input, so the one key set below is the only key down.
        Input in;
        KeyPressEvent e(&in, 1);
        EXPECT_FALSE(e.any_modifier_down());
        in.set_key(m.key, true);
        EXPECT_EQ(m.expected, e.modifiers_down(m.mask));
        EXPECT_TRUE(e.any_modifier_down());
        // The event was built by hand and went through no control, so it has no receiver.
        EXPECT_EQ(nullptr, e.receiver());
    }
}

// A shown overlay stops input earlier than a pending stack command does: not only is the event
// missing, the key table and the cursor stay unchanged too.
TEST(InputProcessor, DeveloperOverlayTakesTheInput)
{
    InputFixture f;
    auto overlay = FwVisualHoldersManager::create();
    FwVisualHoldersManager::set_instance(overlay.get());
    overlay->show();
    f.processor().KeyDown(65);
    f.processor().MouseMove(5, 5);
    f.processor().MouseDown(5, 5, 1);
    EXPECT_TRUE(f.trace.empty());
    EXPECT_FALSE(f.system.input().is_key_down(65));
    EXPECT_EQ(0, f.system.input().data()->x);
    overlay->hide();
    // The instance is a raw pointer and the overlay still belongs to this test, so it is unset
    // before the overlay goes out of scope.
    FwVisualHoldersManager::set_instance(nullptr);
    // The same key now gets through, which shows that the overlay was what held it back.
    f.processor().KeyDown(65);
    EXPECT_TRUE(f.system.input().is_key_down(65));
}

}  // namespace input_test_cases
