// The visual holders overlay, driven through the widget manager of a headless application:
// hover and wheel order, drags with undo and redo, nudges, alignment, right clicks, forgetting
// destroyed holders, the cursor state and what it draws.

#include "tests/corva/fw/properties/Scopes.h"

#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/gui/VisualHoldersManager.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/window/CursorState.h"
#include "platform/window/Headless.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace corva::fw;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

// Each test creates holders, shows the overlay and sends mouse and key events into the widget
// manager, so they take the same route as in a running application. Results are read back from the
// holders' positions, the overlay's undo and redo lists, and the calls noted by a fake selection
// and by listeners. The window system, the application and the overlay are set up in that order
// and taken down in reverse. Hiding the overlay empties its undo and redo lists, which lets the
// table-driven tests run many cases on one overlay. The constants are the Windows virtual key
// codes.
constexpr int kShift = 16, kCtrl = 17, kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

class OverlayApp : public Pax::PaxAppBase {
public:
    OverlayApp()
    {
        // The process id makes the name differ between test processes that run at the same time.
        mProductName = "OverlayTest" + std::to_string(getpid());
        // Lets several copies run side by side instead of giving way to the first.
        mOnlyOneInstance = false;
    }
};

// A plain rectangle holder whose visibility the test decides.
class TestHolder : public RectanglePropertyHolder {
public:
    TestHolder(const std::string& path, int x, int y, int w, int h)
        : RectanglePropertyHolder(path, Point2<int>(x, y), Dimensions2<int>(w, h), false)
    {
    }
    // Can be flipped while the overlay is shown; the overlay takes it into account on the next
    // mouse move.
    bool visible = true;
    bool is_visible() override { return visible; }
};

// A selection the test sets, recording what the overlay asks of it.
class FakeSelection : public HolderSelection {
public:
    // Plain pointers to the holders' property sets, owned by the holders. Tests that loop clear
    // the list before the holders of that round are destroyed.
    std::vector<corva::properties::Properties*> sets;
    std::vector<std::string> calls;
    bool get_selection(std::vector<corva::properties::Properties*>& out) override
    {
        // Appends to what the caller passed in and does not clear it. With nothing selected the
        // result is false.
        out.insert(out.end(), sets.begin(), sets.end());
        return !sets.empty();
    }
    // The calls are noted but sets stays as it was, so a right click never changes what counts as
    // selected here.
    void select(corva::properties::Properties* s) override { calls.push_back("select " + s->name()); }
    void add_to_selection(corva::properties::Properties* s) override
    {
        calls.push_back("add " + s->name());
    }
    void popup(corva::properties::Properties* s, int x, int y) override
    {
        calls.push_back("popup " + s->name() + " " + std::to_string(x) + "," + std::to_string(y));
    }
    void clear_selection() override { calls.push_back("clear"); }
};

class RecordingListener : public FwVisualHoldersEventListener {
public:
    explicit RecordingListener(std::vector<std::string>& log_) : log(log_) {}
    // A reference, so that two listeners can write to one log and the order of their events can be
    // compared.
    std::vector<std::string>& log;
    void on_key_down(RectanglePropertyHolderBase* h, int key) override
    {
        log.push_back("key_down " + h->name() + " " + std::to_string(key));
    }
    void on_key_char(RectanglePropertyHolderBase* h, uint16_t c) override
    {
        log.push_back("key_char " + h->name() + " " + std::to_string(c));
    }
    void on_selected(RectanglePropertyHolderBase* h) override { log.push_back("selected " + h->name()); }
    void on_deselected(RectanglePropertyHolderBase* h) override
    {
        log.push_back("deselected " + h->name());
    }
};

struct Overlay : props_test::Scopes {
    void SetUp() override
    {
        props_test::Scopes::SetUp();
        // Installed before the application is created, so that no real window is needed.
        platform::set_window_system(&ws);
        Pax::PaxAppBase::SetCommandLineText("overlay_test");
        app.reset(new OverlayApp);
        overlay = FwVisualHoldersManager::create();
        FwVisualHoldersManager::set_instance(overlay.get());
        // Stands in for the property window, which would otherwise be asked for the selection.
        overlay->set_selection(&selection);
    }
    void TearDown() override
    {
        // Runs also after tests that have already hidden the overlay, so hide() must do no harm
        // when it is off.
        overlay->hide();
        // The instance pointer is cleared before the overlay is let go, so it never points at a
        // destroyed one. The application outlives the overlay, as the overlay's widget lives in
        // its widget manager.
        FwVisualHoldersManager::set_instance(nullptr);
        overlay.reset();
        app.reset();
        platform::set_window_system(nullptr);
        props_test::Scopes::TearDown();
    }
    Pax::WidgetManager& wm() { return *app->mWidgetManager; }
    void move(int x, int y) { wm().HandleMouseMove(x, y); }
    // The last argument tells the buttons apart: 1 is the left one, and right_click sends -1.
    void press(int x, int y) { wm().HandleMouseDown(x, y, 1); }
    void release(int x, int y) { wm().HandleMouseUp(x, y, 1); }
    void right_click(int x, int y)
    {
        wm().HandleMouseDown(x, y, -1);
        wm().HandleMouseUp(x, y, -1);
    }
    void key_down(int key) { wm().HandleKeyDown(key); }
    void key_up(int key) { wm().HandleKeyUp(key); }
    void chr(int c) { wm().HandleKeyChar(uint16_t(c)); }
    std::string stored_position(RectanglePropertyHolderBase& h)
    {
        // Reads the property rather than the holder, so a test can see that a move was also
        // stored. The fallback text cannot be mistaken for a position.
        corva::properties::Property* p = h.properties()->property("position");
        return p ? p->value() : "(none)";
    }

    platform::HeadlessWindowSystem ws;
    std::unique_ptr<OverlayApp> app;
    boost::shared_ptr<FwVisualHoldersManager> overlay;
    FakeSelection selection;
};

// Gives a missing holder a printable name, so that a failure shows names instead of addresses.
std::string name_of(RectanglePropertyHolderBase* h) { return h ? h->name() : "none"; }

TEST_F(Overlay, TheLaterOfOverlappingHoldersIsHoveredAndTheWheelCyclesThem)
{
    // Steps take the fixture as an argument, which lets the tables be written without capturing
    // anything.
    typedef std::function<void(Overlay&)> Step;
    struct Case {
        const char* what;
        std::vector<Step> steps;
        const char* hovered;
    } cases[] = {
        {"over both: the later one", {[](Overlay& f) { f.move(60, 60); }}, "b"},
        {"over the earlier alone", {[](Overlay& f) { f.move(20, 20); }}, "a"},
        {"the last pixel inside", {[](Overlay& f) { f.move(109, 109); }}, "b"},
        {"right and bottom edges are outside", {[](Overlay& f) { f.move(110, 110); }}, "none"},
        {"one wheel step forward: the earlier",
         {[](Overlay& f) { f.move(60, 60); }, [](Overlay& f) { f.wm().HandleMouseWheel(1); }},
         "a"},
        {"forward then back: the later again",
         {[](Overlay& f) { f.move(60, 60); }, [](Overlay& f) { f.wm().HandleMouseWheel(1); },
          [](Overlay& f) { f.wm().HandleMouseWheel(-1); }},
         "b"},
        {"two steps forward come round",
         {[](Overlay& f) { f.move(60, 60); }, [](Overlay& f) { f.wm().HandleMouseWheel(1); },
          [](Overlay& f) { f.wm().HandleMouseWheel(1); }},
         "b"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round on paths of its own: the stored positions of earlier rounds stay behind.
        const std::string p = "root/" + std::to_string(++round);
        // This one covers 10 to 109 both ways and the next one 50 to 109, so (60, 60) is over both
        // and (20, 20) over this one alone. They share their far edges: (109, 109) is the last
        // pixel of both and (110, 110) is in neither. The second is created later and so is
        // hovered first; with two holders a second wheel step comes back to it.
        TestHolder a(p + "/a", 10, 10, 100, 100);
        TestHolder b(p + "/b", 50, 50, 60, 60);
        overlay->show();
        for (const Step& s : c.steps)
            s(*this);
        const std::string expected = c.hovered;
        // Table names are short, so the path of the round is put in front, except for "none".
        EXPECT_EQ(expected == "none" ? expected : p + "/" + expected, name_of(overlay->hovered()));
        overlay->hide();
    }
}

TEST_F(Overlay, HiddenHoldersAreNeitherHoveredNorGrabbed)
{
    TestHolder a("root/a", 10, 10, 100, 100);
    TestHolder b("root/b", 50, 50, 60, 60);
    // Hidden before the overlay is shown: the later holder would win at this point, so the earlier
    // one is found only if hidden holders are skipped.
    b.visible = false;
    overlay->show();
    move(60, 60);
    EXPECT_EQ("root/a", name_of(overlay->hovered()));
    a.visible = false;
    // The cursor moves by a pixel because the hovered holder is worked out again on a mouse move.
    move(61, 61);
    EXPECT_EQ("none", name_of(overlay->hovered()));
    press(61, 61);
    // With nothing hovered the press has nothing to take hold of.
    EXPECT_EQ(nullptr, overlay->grabbed());
    release(61, 61);
}

TEST_F(Overlay, DragsAreUndoneAndRedone)
{
    typedef std::function<void(Overlay&)> Step;
    // Two moves of (5, 2) and (5, 3) between press and release must add up to one step of (10, 5),
    // not two steps.
    const Step drag = [](Overlay& f) {
        f.move(110, 110);
        f.press(110, 110);
        f.move(115, 112);
        f.move(120, 115);
        f.release(120, 115);
    };
    // Character 26 is what Ctrl+Z produces.
    const Step undo = [](Overlay& f) { f.chr(26); };
    // Redo is the same character with Shift held, so the Shift key has to be down before it and up
    // again after it for the next step to be read as an undo.
    const Step redo = [](Overlay& f) {
        f.key_down(kShift);
        f.chr(26);
        f.key_up(kShift);
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Point2<int> at;
        std::size_t undo_steps, redo_steps;
    } cases[] = {
        {"drag by (10, 5)", {drag}, Point2<int>(110, 105), 1, 0},
        {"undo moves it back", {drag, undo}, Point2<int>(100, 100), 0, 1},
        {"redo forward again", {drag, undo, redo}, Point2<int>(110, 105), 1, 0},
        {"undo with nothing to undo", {undo}, Point2<int>(100, 100), 0, 0},
        {"two drags, two undos", {drag, drag, undo, undo}, Point2<int>(100, 100), 0, 2},
        {"a new drag clears the redo steps", {drag, undo, drag}, Point2<int>(110, 105), 1, 0},
        {"press and release without motion records nothing",
         {[](Overlay& f) { f.press(110, 110); f.release(110, 110); }}, Point2<int>(100, 100), 0, 0},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored positions outlast their holders, so each round has a path of its own; otherwise
        // the box could start where an earlier round left it.
        TestHolder h("root/box/" + std::to_string(++round), 100, 100, 50, 40);
        overlay->show();
        for (const Step& s : c.steps)
            s(*this);
        EXPECT_EQ(c.at, h.position());
        EXPECT_EQ(c.at, h.screen_position());
        // The stored text is "x; y", for example "110; 105" after one drag.
        EXPECT_EQ(std::to_string(c.at.x) + "; " + std::to_string(c.at.y), stored_position(h));
        EXPECT_EQ(c.undo_steps, overlay->undo_list().size());
        EXPECT_EQ(c.redo_steps, overlay->redo_list().size());
        if (!overlay->undo_list().empty()) {
            // The newest step is at the back. In the cases that leave a step it is a single drag,
            // so it is always (10, 5).
            EXPECT_EQ(10, overlay->undo_list().back().dx);
            EXPECT_EQ(5, overlay->undo_list().back().dy);
        }
        EXPECT_EQ(nullptr, overlay->grabbed());
        overlay->hide();
        EXPECT_TRUE(overlay->undo_list().empty());
        EXPECT_TRUE(overlay->redo_list().empty());
    }
}

TEST_F(Overlay, HidingInTheMiddleOfADragLeavesNothingBehind)
{
    TestHolder h("root/h", 100, 100, 50, 40);
    overlay->show();
    move(110, 110);
    press(110, 110);
    move(115, 110);
    overlay->hide();
    // The button comes up while the overlay is hidden, so the overlay never sees this release and
    // must have dropped the drag by itself.
    wm().HandleMouseUp(115, 110, 1);
    overlay->show();
    // Showing the overlay again must not resume the old drag, neither the grabbed holder nor the
    // step being recorded.
    EXPECT_EQ(nullptr, overlay->grabbed());
    EXPECT_EQ(nullptr, overlay->current_move());
    // The next drag works as usual.
    move(115, 110);
    press(115, 110);
    move(125, 115);
    release(125, 115);
    // The broken-off drag had already moved the holder by 5 to (105, 100), and that part stays.
    // The new drag adds (10, 5).
    EXPECT_EQ(Point2<int>(115, 105), h.position());
    // One step, that of the second drag: the one cut short left none.
    ASSERT_EQ(1u, overlay->undo_list().size());
    EXPECT_EQ(10, overlay->undo_list().back().dx);
}

TEST_F(Overlay, ShiftArrowsNudgeTheSelectionAsOneUndoStep)
{
    struct Case {
        int key;
        int dx, dy;
    } cases[] = {{kRight, 3, 0}, {kLeft, -3, 0}, {kUp, 0, -3}, {kDown, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string p = "root/" + std::to_string(c.key);
        TestHolder a(p + "/a", 100, 100, 50, 40);
        TestHolder b(p + "/b", 200, 150, 20, 20);
        TestHolder other(p + "/other", 10, 10, 20, 20);
        // The third holder is left out on purpose, to show that the arrows move the selection
        // alone.
        selection.sets = {a.properties(), b.properties()};
        overlay->show();
        key_down(kShift);
        // Each key-down moves the selection by one pixel, so three repeats make 3.
        for (int i = 0; i < 3; ++i)
            key_down(c.key);  // the key repeats while held
        // The step is recorded when the arrow is released, which is what joins the repeats into
        // one.
        EXPECT_TRUE(overlay->undo_list().empty());
        key_up(c.key);
        key_up(kShift);
        EXPECT_EQ(Point2<int>(100 + c.dx, 100 + c.dy), a.position());
        EXPECT_EQ(Point2<int>(200 + c.dx, 150 + c.dy), b.position());
        EXPECT_EQ(Point2<int>(10, 10), other.position());
        ASSERT_EQ(1u, overlay->undo_list().size());
        const MoveRecord& step = overlay->undo_list().front();
        EXPECT_EQ(c.dx, step.dx);
        EXPECT_EQ(c.dy, step.dy);
        // The step lists its holders in the order of the selection.
        EXPECT_EQ((std::vector<RectanglePropertyHolderBase*>{&a, &b}), step.holders);
        // A single undo has to bring both holders back.
        chr(26);
        EXPECT_EQ(Point2<int>(100, 100), a.position());
        EXPECT_EQ(Point2<int>(200, 150), b.position());
        // Hidden, and the selection emptied, while this round's holders still exist.
        overlay->hide();
        selection.sets.clear();
    }
}

TEST_F(Overlay, WithoutASelectionArrowsMoveNothing)
{
    TestHolder a("root/a", 100, 100, 50, 40);
    overlay->show();
    key_down(kShift);
    key_down(kRight);
    key_up(kRight);
    key_up(kShift);
    key_down(kCtrl);
    // Ctrl with an arrow aligns to the first selected holder; with none selected there is nothing
    // to align to, and nothing may be moved or recorded.
    key_down(kLeft);
    key_up(kLeft);
    key_up(kCtrl);
    EXPECT_EQ(Point2<int>(100, 100), a.position());
    EXPECT_TRUE(overlay->undo_list().empty());
    EXPECT_TRUE(overlay->selected_holders().empty());
}

TEST_F(Overlay, WithoutThePropertyWindowLibraryOnlyHoverDragAndUndoWork)
{
    overlay->set_selection(nullptr);  // the property window itself, with no library loaded
    TestHolder a("root/a", 100, 100, 50, 40);
    overlay->show();
    // A right click selects through the property window, so without its library the selection
    // stays empty.
    right_click(110, 110);
    EXPECT_TRUE(overlay->selected_holders().empty());
    key_down(kShift);
    key_down(kRight);
    key_up(kRight);
    key_up(kShift);
    EXPECT_EQ(Point2<int>(100, 100), a.position());
    move(110, 110);
    EXPECT_EQ(&a, overlay->hovered());
    press(110, 110);
    // Moves by (3, 4), which needs the hovered holder but no selection.
    move(113, 114);
    release(113, 114);
    EXPECT_EQ(Point2<int>(103, 104), a.position());
    chr(26);
    EXPECT_EQ(Point2<int>(100, 100), a.position());
}

TEST_F(Overlay, CtrlArrowsAlignTheSelectionWithItsFirstHolder)
{
    struct Case {
        int key;
        Point2<int> second, third;
    } cases[] = {
        // First at (100, 100) size (50, 40); second size (20, 10) at (300, 200); third (30, 60) at (10, 20).
        {kLeft, Point2<int>(100, 200), Point2<int>(100, 20)},
        {kRight, Point2<int>(130, 200), Point2<int>(120, 20)},
        {kUp, Point2<int>(300, 100), Point2<int>(10, 100)},
        {kDown, Point2<int>(300, 130), Point2<int>(10, 80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string p = "root/" + std::to_string(c.key);
        TestHolder first(p + "/first", 100, 100, 50, 40);
        TestHolder second(p + "/second", 300, 200, 20, 10);
        TestHolder third(p + "/third", 10, 20, 30, 60);
        selection.sets = {first.properties(), second.properties(), third.properties()};
        overlay->show();
        key_down(kCtrl);
        key_down(c.key);
        key_up(c.key);
        key_up(kCtrl);
        EXPECT_EQ(Point2<int>(100, 100), first.position());
        EXPECT_EQ(c.second, second.position());
        EXPECT_EQ(c.third, third.position());
        // Aligning is not recorded as a move, so it cannot be undone.
        EXPECT_TRUE(overlay->undo_list().empty());
        overlay->hide();
        selection.sets.clear();
    }
}

TEST_F(Overlay, ShiftDragMovesTheSelectionAsOneStep)
{
    TestHolder a("root/a", 100, 100, 50, 40);
    TestHolder b("root/b", 300, 300, 20, 20);
    // The selected holder is not the one under the cursor, so the test can tell which of the two a
    // Shift drag moves.
    selection.sets = {b.properties()};
    overlay->show();
    key_down(kShift);
    move(110, 110);
    press(110, 110);
    // With Shift held the press starts a move of the selection and grabs nothing, although the
    // cursor is over the other holder.
    EXPECT_EQ(nullptr, overlay->grabbed());
    move(114, 113);
    move(117, 115);
    release(117, 115);
    key_up(kShift);
    EXPECT_EQ(Point2<int>(100, 100), a.position());
    EXPECT_EQ(Point2<int>(307, 305), b.position());
    ASSERT_EQ(1u, overlay->undo_list().size());
    // The moves (4, 3) and (3, 2) add up to (7, 5) in a single step.
    EXPECT_EQ(7, overlay->undo_list().front().dx);
    EXPECT_EQ(5, overlay->undo_list().front().dy);
}

TEST_F(Overlay, AliasesInTheSelectionStandForTheirTargets)
{
    TestHolder a("root/a", 100, 100, 50, 40);
    corva::properties::PropertyManager* m = a.manager();
    // An alias is a property set of its own that refers to another; the selection may hand over
    // either.
    corva::properties::Properties* alias = m->create_properties("root/alias_of_a", a.properties());
    // An alias whose target went away.
    std::unique_ptr<corva::properties::Properties> gone(
        new corva::properties::Properties("root/gone", nullptr));
    corva::properties::Properties dangling("root/dangling", gone.get());
    // Deleting the target leaves the alias with a null target, which is asserted below before the
    // overlay meets it.
    gone.reset();
    ASSERT_TRUE(alias && alias->is_alias());
    ASSERT_TRUE(dangling.is_alias());
    ASSERT_EQ(nullptr, dangling.target());
    selection.sets = {alias, &dangling};
    // The alias is resolved to its target's holder and the one without a target is skipped. The
    // overlay need not be shown to be asked.
    EXPECT_EQ((std::vector<RectanglePropertyHolderBase*>{&a}), overlay->selected_holders());
}

TEST_F(Overlay, RightClicksSelectThroughThePropertyWindow)
{
    struct Case {
        const char* what;
        bool ctrl;
        int x, y;
        std::vector<std::string> calls;
    } cases[] = {
        {"on a holder", false, 60, 70, {"select root/a", "popup root/a 60,70"}},
        {"with Ctrl", true, 60, 70, {"add root/a"}},
        {"on nothing", false, 400, 400, {"clear"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHolder a("root/a", 50, 50, 50, 50);
        overlay->show();
        // Cleared after showing, so that the list holds just what the click caused.
        selection.calls.clear();
        if (c.ctrl)
            key_down(kCtrl);
        right_click(c.x, c.y);
        if (c.ctrl)
            key_up(kCtrl);
        EXPECT_EQ(c.calls, selection.calls);
        // A right click selects but must not drag.
        EXPECT_EQ(Point2<int>(50, 50), a.position());
        overlay->hide();
    }
}

TEST_F(Overlay, ListenersHearAboutTheSelectedHolders)
{
    std::vector<std::string> log;
    // Both write to the same log, so an event sent to the wrong listener would show up there under
    // the other holder's name.
    RecordingListener la(log), lb(log);
    TestHolder a("root/a", 100, 100, 50, 40);
    TestHolder b("root/b", 200, 100, 50, 40);
    overlay->add_listener(&a, &la);
    overlay->add_listener(&b, &lb);
    selection.sets = {a.properties()};
    overlay->show();
    key_down(kCtrl);
    EXPECT_TRUE(la.is_ctrl_down());
    // The second holder is not selected, yet its listener knows that Ctrl is down: the modifier
    // state reaches both listeners, the key events just that of the selected holder.
    EXPECT_TRUE(lb.is_ctrl_down());
    key_up(kCtrl);
    EXPECT_FALSE(la.is_ctrl_down());
    key_down(kShift);
    key_down(kRight);
    EXPECT_TRUE(lb.is_shift_down());
    key_up(kRight);
    key_up(kShift);
    chr('q');
    // Clicked on the second holder. The fake selection notes the request but keeps the first one
    // selected, so the overlay reports it deselected and then selected again.
    right_click(220, 120);  // the window keeps its own selection: still a
    overlay->hide();
    EXPECT_EQ((std::vector<std::string>{"selected root/a", "key_down root/a 17", "key_down root/a 16",
                                        "key_down root/a 39", "key_char root/a 113",
                                        "deselected root/a", "selected root/a", "deselected root/a"}),
              log);
}

TEST_F(Overlay, ADestroyedHolderLeavesEveryRecord)
{
    TestHolder kept("root/kept", 300, 300, 40, 40);
    std::unique_ptr<TestHolder> doomed(new TestHolder("root/doomed", 100, 100, 50, 40));
    overlay->show();
    // An undo step of the doomed holder alone, and one it shares with the kept one.
    move(110, 110);
    press(110, 110);
    move(120, 115);
    release(120, 115);
    // Set after the drag, so that the nudge below is the step both holders share. It takes the
    // kept holder to (300, 301).
    selection.sets = {doomed->properties(), kept.properties()};
    key_down(kShift);
    key_down(kDown);
    key_up(kDown);
    key_up(kShift);
    ASSERT_EQ(2u, overlay->undo_list().size());
    // A third step, undone, so it sits in the redo list.
    move(120, 120);
    press(120, 120);
    move(121, 121);
    release(121, 121);
    // Moves the third step to the redo list, leaving two steps to undo.
    chr(26);
    ASSERT_EQ(1u, overlay->redo_list().size());
    // Grabbed and hovered while it goes away.
    move(115, 120);
    press(115, 120);
    ASSERT_EQ(doomed.get(), overlay->grabbed());
    ASSERT_EQ(doomed.get(), overlay->hovered());
    // Destroyed with the button still down, so the overlay must drop each pointer to it at once;
    // the checks below go through the places that held one.
    doomed.reset();
    EXPECT_EQ(nullptr, overlay->grabbed());
    EXPECT_EQ(nullptr, overlay->hovered());
    EXPECT_EQ(std::list<RectanglePropertyHolderBase*>{&kept}, overlay->holders());
    // The undone step had no other holder, so the whole step goes instead of staying behind empty.
    EXPECT_TRUE(overlay->redo_list().empty());
    // Of the two undo steps the drag is gone with its only holder; the shared nudge remains, with
    // the kept holder alone.
    ASSERT_EQ(1u, overlay->undo_list().size());
    EXPECT_EQ(std::vector<RectanglePropertyHolderBase*>{&kept}, overlay->undo_list().front().holders);
    move(130, 130);
    // Ends the drag whose holder is gone: it must neither touch that holder nor record a step.
    release(130, 130);
    EXPECT_EQ(1u, overlay->undo_list().size());
    // What is left of the shared step still works: the kept holder goes from (300, 301) back to
    // (300, 300).
    chr(26);
    EXPECT_EQ(Point2<int>(300, 300), kept.position());
}

TEST_F(Overlay, ShowingTakesTheCursorAndHidingGivesItBack)
{
    // These three settings are the opposite of what the shown overlay uses, so both taking them
    // over and giving them back can be seen.
    app->SetCursorKind(2);
    app->EnableCustomCursors(true);
    ws.show_cursor(false);
    overlay->show();
    EXPECT_TRUE(overlay->is_on());
    EXPECT_TRUE(FwVisualHoldersManager::is_enabled());
    EXPECT_EQ(0, app->GetCursorKind());
    EXPECT_FALSE(app->mCustomCursorsEnabled);
    EXPECT_TRUE(platform::cursor_shown());
    EXPECT_EQ(overlay->widget(), wm().mFocusWidget);
    // Were the state saved again here, the overlay's own cursor settings would replace the
    // application's, and hiding would give back the wrong ones.
    overlay->show();  // nothing when on
    overlay->hide();
    EXPECT_FALSE(overlay->is_on());
    EXPECT_EQ(2, app->GetCursorKind());
    EXPECT_TRUE(app->mCustomCursorsEnabled);
    EXPECT_FALSE(platform::cursor_shown());
    EXPECT_FALSE(wm().HasWidget(overlay->widget()));
    ws.show_cursor(true);
}

TEST_F(Overlay, AWidgetManagerThatDeletesItsWidgetsMayDeleteTheShownOverlay)
{
    std::unique_ptr<TestHolder> a(new TestHolder("root/a", 100, 100, 50, 40));
    overlay->show();
    move(110, 110);
    ASSERT_EQ(a.get(), overlay->hovered());
    // What the application does with its widgets at shut-down.
    wm().RemoveAllWidgets(true, true);
    EXPECT_FALSE(overlay->is_on());
    EXPECT_EQ(nullptr, overlay->hovered());
    a.reset();  // a holder going away later finds nothing to forget
    overlay->release_if_disabled();
    // The one holder was destroyed above, and releasing after the widget has gone must cope with
    // an empty overlay.
    EXPECT_TRUE(overlay->holders().empty());
}

TEST_F(Overlay, ReleasingKeepsAShownOverlay)
{
    TestHolder a("root/a", 100, 100, 50, 40);
    overlay->show();
    // Has no effect while the overlay is shown: it stays on and keeps its holder.
    overlay->release_if_disabled();
    EXPECT_TRUE(overlay->is_on());
    EXPECT_EQ(1u, overlay->holders().size());
    overlay->hide();
    overlay->release_if_disabled();
    EXPECT_FALSE(overlay->is_on());
    // Once hidden, releasing empties the list of holders even though the holder itself still
    // exists.
    EXPECT_TRUE(overlay->holders().empty());
}

// The frame image is white; pixels are 0xAARRGGBB.
struct Drawn {
    explicit Drawn(Pax::Widget* w)
    {
        image.Create(320, 240);
        uint32_t* bits = image.GetBits();
        // An opaque white ground makes a translucent fill measurable: the drop in a channel shows
        // the colour and the alpha.
        std::fill(bits, bits + 320 * 240, 0xFFFFFFFFu);
        Pax::Graphics g(&image);
        // Draws the overlay's widget by itself, so whatever is not white comes from the overlay.
        w->Draw(&g);
    }
    // The row length is the fixed width of 320, so x must stay below 320 and y below 240.
    uint32_t at(int x, int y) { return image.GetBits()[y * 320 + x]; }
    int red(int x, int y) { return (at(x, y) >> 16) & 0xFF; }
    int green(int x, int y) { return (at(x, y) >> 8) & 0xFF; }
    int blue(int x, int y) { return at(x, y) & 0xFF; }
    Pax::MemoryImage image;
};

TEST_F(Overlay, HoveredSelectedAndGrabbedHoldersAreFramed)
{
    TestHolder hovered("root/hovered", 40, 100, 30, 20);
    TestHolder chosen("root/chosen", 200, 100, 30, 20);
    selection.sets = {chosen.properties()};
    overlay->show();
    move(50, 110);
    Drawn d(overlay->widget());
    // Red outline on the holder's own rectangle, nothing outside.
    for (Pax::Point p : {Pax::Point{40, 100}, Pax::Point{69, 100}, Pax::Point{40, 119},
                         Pax::Point{69, 119}, Pax::Point{55, 119}})
        EXPECT_EQ(0xFFFF0000u, d.at(p.mX, p.mY)) << p.mX << "," << p.mY;
    // The holder covers columns 40 to 69, since 40 + 30 - 1 = 69; these are the first columns
    // outside it on either side.
    EXPECT_EQ(0xFFFFFFFFu, d.at(39, 110));
    EXPECT_EQ(0xFFFFFFFFu, d.at(70, 110));
    // The white fill at alpha 25 leaves white white.
    EXPECT_NEAR(255, d.red(50, 110), 1);
    EXPECT_NEAR(255, d.blue(50, 110), 1);
    // The selected holder: blue outline and a light blue fill (alpha 25 of (155, 155, 255)).
    EXPECT_EQ(0xFF0000FFu, d.at(200, 100));
    EXPECT_EQ(0xFF0000FFu, d.at(229, 119));
    // Alpha 25 of 155 over 255 lowers the channel by 100 * 25 / 255, which is 9 in whole numbers,
    // so 246 is expected. The tolerance of 1 allows for rounding in the blend.
    EXPECT_NEAR(255 - 100 * 25 / 255, d.red(210, 110), 1);
    EXPECT_NEAR(255, d.blue(210, 110), 1);

    press(50, 110);  // grabbed: yellowish fill (alpha 25 of (255, 255, 155))
    // Drawn into a new image, as a second pass over the first would blend the fills twice.
    Drawn g(overlay->widget());
    // A grabbed holder keeps the red outline; the fill alone changes.
    EXPECT_EQ(0xFFFF0000u, g.at(40, 100));
    EXPECT_NEAR(255 - 100 * 25 / 255, g.blue(50, 110), 1);
    EXPECT_NEAR(255, g.red(50, 110), 1);
    release(50, 110);
}

TEST_F(Overlay, ThePositionLabelMovesBelowTheTopEdge)
{
    // The label box is black at alpha 180 over white: 255 * 75 / 255 = 75 per channel.
    struct Case {
        int sy;
        // The first point must lie in the label box and the second just outside it. For sy = 3
        // there is no room above, so the box starts inside the holder at (41, 4) and row 2 stays
        // white. For sy = 100 the box ends on row 99, and row 100 is the holder's own outline.
        Pax::Point dark, light;
    } cases[] = {
        {3, Pax::Point{41, 4}, Pax::Point{40, 2}},      // below: box from (sx + 1, sy + 1)
        {100, Pax::Point{40, 99}, Pax::Point{40, 100}},  // above: box ends on the row over sy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sy);
        TestHolder h("root/label" + std::to_string(c.sy), 40, c.sy, 120, 60);
        overlay->show();
        // Ten rows below the top edge is inside the holder in both cases, and the label belongs to
        // the hovered holder.
        move(50, c.sy + 10);
        ASSERT_EQ(&h, overlay->hovered());
        Drawn d(overlay->widget());
        EXPECT_NEAR(75, d.green(c.dark.mX, c.dark.mY), 1);
        // Green works for both cases: it is 255 on the white ground and 0 on the red outline, so
        // neither can pass for the 75 of the box.
        EXPECT_NE(75, d.green(c.light.mX, c.light.mY));
        overlay->hide();
    }
}

} // namespace
