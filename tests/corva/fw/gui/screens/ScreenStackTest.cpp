// The screen stack: commands applied only inside calculate, and the order in which screens hear
// about it.

#include "GuiTestSupport.h"

#include "corva/Log.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <fstream>
#include <sstream>

namespace screen_stack_test_cases {

using corva::screens::ScreenSystem;
using gui_test::RecordingScreen;
using gui_test::Trace;

namespace {

// The trace comes first because the screens take a reference to it: it is built before them and
// destroyed after them. The pointers held here keep a popped screen alive, so a test can read its
// flags or push it again.
struct Stack {
    Trace trace;
    ScreenSystem system;
    boost::shared_ptr<RecordingScreen> A = boost::make_shared<RecordingScreen>("A", trace);
    boost::shared_ptr<RecordingScreen> B = boost::make_shared<RecordingScreen>("B", trace);
    // Built like A and B; what makes it a popup is push_popup, not the screen itself.
    boost::shared_ptr<RecordingScreen> P = boost::make_shared<RecordingScreen>("P", trace);
    boost::shared_ptr<RecordingScreen> Q = boost::make_shared<RecordingScreen>("Q", trace);
};

typedef std::function<void(Stack&)> Script;

struct TraceCase {
    const char* name;
    // nullptr means the script starts on an empty stack.
    Script before;  // run and calculated first; its trace is not checked
    Script script;  // then run, followed by one calculate
    Trace expected;
};

} // namespace

TEST(ScreenStack, TraceTable)
{
    // An expected list covers the script and the single calculate after it. Where calculating is
    // not cut short, it ends with on_calculate for the visible screens from the bottom up, so a
    // popup comes after the screen beneath it.
    const TraceCase cases[] = {
        {"push A on an empty stack", nullptr, [](Stack& s) { s.system.push_screen(s.A); },
         {"A.on_push", "A.on_start", "A.on_show", "A.on_activate", "A.on_calculate"}},
        {"push B over A", [](Stack& s) { s.system.push_screen(s.A); },
         [](Stack& s) { s.system.push_screen(s.B); },
         {"A.on_deactivate", "A.on_hide", "B.on_push", "B.on_start", "B.on_show", "B.on_activate",
          "B.on_calculate"}},
        {"popup P over A: A only deactivated and still calculated",
         [](Stack& s) { s.system.push_screen(s.A); }, [](Stack& s) { s.system.push_popup(s.P); },
         {"A.on_deactivate", "P.on_push", "P.on_start", "P.on_show", "P.on_activate",
          "A.on_calculate", "P.on_calculate"}},
        {"pop of the popup: A activated, not shown again",
         [](Stack& s) {
             // Both pushes are applied by one calculate. A lost its active state to P but was
             // never hidden, so the way back is on_activate without on_show.
             s.system.push_screen(s.A);
             s.system.push_popup(s.P);
         },
         [](Stack& s) { s.system.pop_current_screen(); },
         {"P.on_deactivate", "P.on_hide", "P.on_pop", "A.on_activate", "A.on_calculate"}},
        {"push B over a popup hides the popup and the screen below it",
         [](Stack& s) {
             // A and P are both visible here, so both get on_hide, the upper one first. Only P was
             // active, so only P gets on_deactivate.
             s.system.push_screen(s.A);
             s.system.push_popup(s.P);
         },
         [](Stack& s) { s.system.push_screen(s.B); },
         {"P.on_deactivate", "P.on_hide", "A.on_hide", "B.on_push", "B.on_start", "B.on_show",
          "B.on_activate", "B.on_calculate"}},
        {"a pop naming a screen that is not the top is ignored",
         [](Stack& s) {
             // A is on the stack but covered by B. Naming it is not enough: the pop takes effect
             // only when the named screen is the top.
             s.system.push_screen(s.A);
             s.system.push_screen(s.B);
         },
         [](Stack& s) { s.system.pop_screen(s.A.get()); }, {"B.on_calculate"}},
        {"a pop on an empty stack does nothing", nullptr,
         [](Stack& s) { s.system.pop_current_screen(); }, {}},
        {"a screen popped and pushed again is not started again",
         [](Stack& s) {
             s.system.push_screen(s.A);
             s.system.push_screen(s.B);
             // Applies the pushes so that B is really started before it is popped. The pop below
             // is applied by the calculate that follows this script, and the later push then gives
             // B.on_push and B.on_show without B.on_start.
             s.system.calculate();
             s.system.pop_current_screen();
         },
         [](Stack& s) { s.system.push_screen(s.B); },
         {"A.on_deactivate", "A.on_hide", "B.on_push", "B.on_show", "B.on_activate",
          "B.on_calculate"}},
        {"pushing a stacked screen moves it to the top without on_pop",
         [](Stack& s) {
             // A has been started and is then covered by B. Pushing it again gives on_push and
             // on_show, but no on_pop for leaving its old place and no second on_start.
             s.system.push_screen(s.A);
             s.system.calculate();
             s.system.push_screen(s.B);
         },
         [](Stack& s) { s.system.push_screen(s.A); },
         {"B.on_deactivate", "B.on_hide", "A.on_push", "A.on_show", "A.on_activate",
          "A.on_calculate"}},
        {"pop all pops from the top", [](Stack& s) {
             // A gets on_hide and on_pop but no on_deactivate, since it lost its active state when
             // P came, and it is not activated between the two pops.
             s.system.push_screen(s.A);
             s.system.push_popup(s.P);
         },
         [](Stack& s) { s.system.pop_all_screens(); },
         {"P.on_deactivate", "P.on_hide", "P.on_pop", "A.on_hide", "A.on_pop"}},
        {"a screen pushing from on_calculate: the new one calculated in the same call, the first once",
         [](Stack& s) { s.system.push_screen(s.A); },
         [](Stack& s) { s.A->calculate_action = [&s] { s.system.push_popup(s.P); }; },
         {"A.on_calculate", "A.on_deactivate", "P.on_push", "P.on_start", "P.on_show",
          "P.on_activate", "P.on_calculate"}},
        {"a push from on_calculate ends the walk and hides the caller",
         [](Stack& s) { s.system.push_screen(s.A); },
         [](Stack& s) { s.A->calculate_action = [&s] { s.system.push_screen(s.B); }; },
         {"A.on_calculate", "A.on_deactivate", "A.on_hide", "B.on_push", "B.on_start",
          "B.on_show", "B.on_activate", "B.on_calculate"}},
        {"a command queued from on_push is the next batch of the same call", nullptr,
         [](Stack& s) {
             // The action runs while A's push is being applied, so B's push lands in the next
             // batch. That batch comes before A is started, shown or activated, so on_push is the
             // only hook A ever gets here; the screen left on top receives the rest.
             s.A->push_action = [&s] { s.system.push_screen(s.B); };
             s.system.push_screen(s.A);
         },
         {"A.on_push", "B.on_push", "B.on_start", "B.on_show", "B.on_activate", "B.on_calculate"}},
        {"suspended: nothing is applied and nothing calculated",
         [](Stack& s) { s.system.push_screen(s.A); },
         [](Stack& s) {
             // The one expected line comes from suspending the active top. B stays in the queue,
             // so it gets no on_push, and A gets no on_calculate.
             s.system.suspend();
             s.system.push_screen(s.B);
         },
         {"A.on_deactivate"}},
        {"resume activates the top without applying the queue",
         [](Stack& s) {
             s.system.push_screen(s.A);
             // Puts A on the stack and makes it active before suspend. B is queued after that, and
             // the calculate following this script leaves it in the queue because the system is
             // suspended.
             s.system.calculate();
             s.system.suspend();
             s.system.push_screen(s.B);
         },
         [](Stack& s) {
             s.system.resume();
             EXPECT_FALSE(s.system.no_pending_commands());
             // Splits the trace: A.on_activate before the mark is the work of resume itself, all
             // after it belongs to the next calculate. A is thus activated and, as soon as B is
             // applied, deactivated again.
             s.trace.push_back("resumed");
         },
         {"A.on_activate", "resumed", "A.on_deactivate", "A.on_hide", "B.on_push", "B.on_start",
          "B.on_show", "B.on_activate", "B.on_calculate"}},
        {"a push while a screen that stays on top is the top waits",
         [](Stack& s) {
             s.Q->set_stays_on_top(true);
             s.system.push_screen(s.A);
             s.system.push_popup(s.Q);
         },
         [](Stack& s) {
             // A popup and a full screen are held back alike while Q is the top, so the calculate
             // only walks over A and Q.
             s.system.push_popup(s.P);
             s.system.push_screen(s.B);
         },
         {"A.on_calculate", "Q.on_calculate"}},
        {"its pop brings the waiting pushes in order, the screen beneath never activated between",
         [](Stack& s) {
             s.Q->set_stays_on_top(true);
             s.system.push_screen(s.A);
             s.system.push_popup(s.Q);
             // Q has to be the top before the next two pushes arrive, so that they wait behind it.
             s.system.calculate();
             s.system.push_popup(s.P);
             s.system.push_screen(s.B);
         },
         [](Stack& s) { s.system.pop_current_screen(); },
         {"Q.on_deactivate", "Q.on_hide", "Q.on_pop", "P.on_push", "A.on_hide", "B.on_push",
          "B.on_start", "B.on_show", "B.on_activate", "B.on_calculate"}},
        {"a waiting screen that stays on top comes alone and holds back the next",
         [](Stack& s) {
             s.Q->set_stays_on_top(true);
             // P stays on top as well, so once it is in, it holds B back just as Q held both. The
             // trace therefore ends with A and P calculated and has no line from B.
             s.P->set_stays_on_top(true);
             s.system.push_screen(s.A);
             s.system.push_popup(s.Q);
             s.system.calculate();
             s.system.push_popup(s.P);
             s.system.push_screen(s.B);
         },
         [](Stack& s) { s.system.pop_current_screen(); },
         {"Q.on_deactivate", "Q.on_hide", "Q.on_pop", "P.on_push", "P.on_start", "P.on_show",
          "P.on_activate", "A.on_calculate", "P.on_calculate"}},
        {"pop all drops what waits",
         [](Stack& s) {
             s.Q->set_stays_on_top(true);
             s.system.push_screen(s.A);
             s.system.push_popup(s.Q);
             s.system.calculate();
             // P is still waiting when the stack is emptied. It was never pushed, so it gets no
             // hook at all, not even on_pop.
             s.system.push_popup(s.P);
         },
         [](Stack& s) { s.system.pop_all_screens(); },
         {"Q.on_deactivate", "Q.on_hide", "Q.on_pop", "A.on_hide", "A.on_pop"}},
        {"clear tells no screen", [](Stack& s) {
             s.system.push_screen(s.A);
             s.system.push_popup(s.P);
         },
         [](Stack& s) {
             // Leaves one command in the queue with two screens on the stack, so clear has both to
             // empty. The calculate afterwards finds nothing to do, and the trace stays empty.
             s.system.push_screen(s.B);
             s.system.clear();
             EXPECT_TRUE(s.system.empty());
             EXPECT_TRUE(s.system.no_pending_commands());
         },
         {}},
    };
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New screens for each case: a flag such as stays on top is set on the screen and would
        // carry over into the next case.
        Stack s;
        // A Script made from nullptr is empty and tests false; calling it would throw
        // std::bad_function_call.
        if (c.before) {
            c.before(s);
            s.system.calculate();
        }
        s.trace.clear();
        c.script(s);
        s.system.calculate();
        EXPECT_EQ(c.expected, s.trace);
    }
}

TEST(ScreenStack, FlagsAndSystemLinks)
{
    Stack s;
    EXPECT_FALSE(s.A->in_system());
    s.system.push_screen(s.A);
    // Set when queued, before it is applied.
    EXPECT_EQ(&s.system, s.A->system());
    EXPECT_TRUE(s.system.empty());
    s.system.calculate();
    EXPECT_TRUE(s.A->is_top());
    EXPECT_TRUE(s.A->is_visible());
    EXPECT_TRUE(s.A->is_active());
    s.system.push_popup(s.P);
    s.system.calculate();
    EXPECT_TRUE(s.P->is_popup());
    EXPECT_TRUE(s.A->is_visible());
    EXPECT_FALSE(s.A->is_active());
    s.P->close();
    s.system.calculate();
    // The fixture still holds P, so its flags can be read after it has left the system.
    EXPECT_FALSE(s.P->in_system());
    EXPECT_TRUE(s.P->is_popup());  // never cleared
    EXPECT_TRUE(s.A->is_active());
}

TEST(ScreenStack, PendingStackAndScreenChanges)
{
    struct Case {
        const char* name;
        Script queue;
        // Whether the queued commands would bring in or take away a full screen; popups do not
        // count.
        bool changes;
        // The stack as it would be once the queue is applied, from the bottom up.
        std::vector<std::string> pending;
    } cases[] = {
        {"popup", [](Stack& s) { s.system.push_popup(s.P); }, false, {"A", "P"}},
        {"popup, then its pop",
         [](Stack& s) {
             // Two commands are queued, yet they cancel out, and the forecast is the same as with
             // nothing queued.
             s.system.push_popup(s.P);
             s.system.pop_current_screen();
         },
         false, {"A"}},
        {"push", [](Stack& s) { s.system.push_screen(s.B); }, true, {"A", "B"}},
        {"pop of the full screen", [](Stack& s) { s.system.pop_current_screen(); }, true, {}},
        {"pop all over a screen", [](Stack& s) { s.system.pop_all_screens(); }, true, {}},
        {"nothing queued", [](Stack&) {}, false, {"A"}},
        {"a push over a screen that stays on top waits",
         [](Stack& s) {
             // B is queued but would be held back by Q, so the forecast leaves it out and reports
             // no change of screen.
             s.Q->set_stays_on_top(true);
             s.system.push_popup(s.Q);
             s.system.push_screen(s.B);
         },
         false, {"A", "Q"}},
        {"its pop lets the waiting push come",
         [](Stack& s) {
             s.Q->set_stays_on_top(true);
             s.system.push_popup(s.Q);
             s.system.push_screen(s.B);
             // Puts Q on the stack and leaves B waiting. The pop queued next would set B free, so
             // the forecast has to count a push from before this calculate as well.
             s.system.calculate();
             s.system.pop_current_screen();
         },
         true, {"A", "B"}},
        {"pop all drops what waits",
         [](Stack& s) {
             s.Q->set_stays_on_top(true);
             s.system.push_popup(s.Q);
             s.system.push_screen(s.B);
             // B is waiting when everything is popped. It must not turn up in the forecast as if
             // the pops had released it.
             s.system.calculate();
             s.system.pop_all_screens();
         },
         true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stack s;
        s.system.push_screen(s.A);
        s.system.calculate();
        // No calculate follows: the questions below are about commands that are still queued.
        c.queue(s);
        EXPECT_EQ(c.changes, s.system.pending_changes_screen());
        std::vector<std::string> names;
        for (const auto& p : s.system.pending_stack())
            names.push_back(static_cast<RecordingScreen*>(p.get())->name);
        EXPECT_EQ(c.pending, names);
    }
    // Popups stacked over the screen and popped with pop all change no full screen.
    Stack s;
    s.system.push_screen(s.A);
    s.system.push_popup(s.P);
    s.system.calculate();
    // Takes P only, so no full screen changes. The second pop is judged after the first: it would
    // find A on top, and the answer turns to true.
    s.system.pop_current_screen();
    EXPECT_FALSE(s.system.pending_changes_screen());
    s.system.pop_current_screen();
    EXPECT_TRUE(s.system.pending_changes_screen());
}

TEST(ScreenStack, PoppedScreenHeldByNobodyIsDestroyed)
{
    Stack s;
    // Watches the screen without keeping it alive.
    boost::weak_ptr<RecordingScreen> weak = s.B;
    s.system.push_screen(s.B);
    // Drops the fixture's own pointer, so from here on only the system keeps the screen.
    s.B.reset();
    s.system.calculate();
    EXPECT_FALSE(weak.expired());
    s.system.pop_current_screen();
    // The pop has to be applied before the system lets go. A pointer left behind in the command
    // queue or elsewhere would make the next check fail.
    s.system.calculate();
    EXPECT_TRUE(weak.expired());
}

TEST(ScreenStack, DestroyingTheSystemLogsItsRecord)
{
    const std::string file = corva::log_file_name();
    // Opening at the end makes tellg the file's size; a file that cannot be opened counts as 0.
    auto size_of = [&file] {
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        return in ? static_cast<std::size_t>(in.tellg()) : std::size_t(0);
    };
    // Writes a line before the size is taken, and std::endl flushes it, so the mark is not counted
    // as part of what comes after.
    corva::info_channel.line() << "mark" << std::endl;
    const std::size_t before = size_of();
    { ScreenSystem system; }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Only the text past the old size is compared, so building and destroying a system must write
    // exactly this one line.
    EXPECT_EQ("[ScreenSystem] screens::~ScreenSystem_Impl_\n", text.str().substr(before));
}

}  // namespace screen_stack_test_cases
