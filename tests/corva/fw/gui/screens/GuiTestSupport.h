/*
 * Lets a test check what happened, and in which order, against a plain list of strings. Recording
 * screens and controls append to one Trace owned by the test, so lines from several objects
 * interleave in call order. Optional callbacks let a test act from inside a hook, such as queuing
 * a stack command while the stack is being calculated. For input, a fixture stacks a screen system
 * on a widget manager with a fake host, so raw mouse and key calls reach a control as events,
 * which are turned into text before they are recorded.
 */
#pragma once
// Pieces shared by the screen and control tests: a trace every recording object writes to, screens
// and controls that record their hooks, and a screen system over a widget manager of a fake host.

#include "tests/framework/widgets/WidgetTestSupport.h"

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "corva/fw/gui/ScreenStack.h"
#include "corva/fw/gui/ScreenSystem.h"

#include <boost/make_shared.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gui_test {

typedef std::vector<std::string> Trace;

// A stack screen that writes "<name>.<hook>" for every hook; on_calculate may run an action.
class RecordingScreen : public corva::screens::Screen {
public:
    RecordingScreen(const std::string& name_, Trace& trace_) : name(name_), trace(trace_) {}
    std::string name;
    // Only a reference: the Trace must still exist whenever a hook runs.
    Trace& trace;
    // Runs in the next on_calculate and is then gone; set it again for another run.
    std::function<void()> calculate_action;
    // Stays set, so unlike calculate_action it runs at each on_push.
    std::function<void()> push_action;

protected:
    void on_start() override { trace.push_back(name + ".on_start"); }
    void on_push() override
    {
        // Recorded before the action runs, so whatever the action causes comes later in the trace.
        trace.push_back(name + ".on_push");
        if (push_action)
            push_action();
    }
    void on_pop() override { trace.push_back(name + ".on_pop"); }
    void on_show() override { trace.push_back(name + ".on_show"); }
    void on_hide() override { trace.push_back(name + ".on_hide"); }
    void on_activate() override { trace.push_back(name + ".on_activate"); }
    void on_deactivate() override { trace.push_back(name + ".on_deactivate"); }
    void on_calculate() override
    {
        trace.push_back(name + ".on_calculate");
        if (calculate_action) {
            // The action is moved out before it is called. It therefore runs once, and it may set
            // a new calculate_action for a later call without replacing the function that is still
            // running.
            std::function<void()> once;
            once.swap(calculate_action);
            once();
        }
    }
};

// The kind of an event as text, with the values it carries.
inline std::string describe(const corva::fw::events::Event& e)
{
    using namespace corva::fw;
    // The first cast that matches wins, so a type deriving from another one in this list has to be
    // tested before it. move() is the shift, not the position: a cursor going from 30,40 to 25,50
    // gives "PositionEvent -5,10".
    if (auto p = dynamic_cast<const PositionEvent*>(&e))
        return "PositionEvent " + std::to_string(p->move().x) + "," + std::to_string(p->move().y);
    if (auto w = dynamic_cast<const WheelEvent*>(&e))
        return "WheelEvent " + std::to_string(w->delta());
    if (auto k = dynamic_cast<const KeyPressEvent*>(&e))
        return "KeyPressEvent " + std::to_string(k->key());
    if (auto k = dynamic_cast<const KeyReleaseEvent*>(&e))
        return "KeyReleaseEvent " + std::to_string(k->key());
    if (auto c = dynamic_cast<const CharEvent*>(&e))
        return std::string("CharEvent ") + c->character();
    if (dynamic_cast<const SelectPressEvent*>(&e)) return "SelectPressEvent";
    if (dynamic_cast<const SelectReleaseEvent*>(&e)) return "SelectReleaseEvent";
    if (dynamic_cast<const MiddlePressEvent*>(&e)) return "MiddlePressEvent";
    if (dynamic_cast<const MiddleReleaseEvent*>(&e)) return "MiddleReleaseEvent";
    if (dynamic_cast<const ContextPressEvent*>(&e)) return "ContextPressEvent";
    if (dynamic_cast<const ContextReleaseEvent*>(&e)) return "ContextReleaseEvent";
    if (dynamic_cast<const OpenEventA*>(&e)) return "OpenEventA";
    if (dynamic_cast<const ContextOpenEvent*>(&e)) return "ContextOpenEvent";
    // An event of a type not named above still leaves a line, so an unexpected one fails a trace
    // comparison instead of going unseen.
    return "?";
}

// A control that records its hooks and the events offered to it.
class RecordingControl : public corva::fw::Control {
public:
    RecordingControl(const std::string& name_, Trace& trace_) : name(name_), trace(trace_) {}
    // The base part is built before name and trace exist, and virtual calls made during it reach
    // the base versions, so nothing is recorded from that step.
    RecordingControl(corva::fw::Control* parent, const std::string& name_, Trace& trace_)
        : Control(parent, "", corva::fw::lang_property_manager_id), name(name_), trace(trace_)
    {}

    std::string name;
    Trace& trace;
    // The answer of test_event, whatever the event is.
    bool accepts = true;
    // The answer of process_event; an event answered with false has still been recorded and passed
    // to on_event.
    bool handles = false;
    // Silences the event lines only: hooks are still recorded and on_event still runs.
    bool trace_events = true;
    std::function<void(const corva::fw::events::Event&)> on_event;

    corva::fw::EventWanted test_event(const corva::fw::events::Event&) override { return accepts; }
    corva::fw::EventHandled process_event(const corva::fw::events::Event& e) override
    {
        if (trace_events) {
            // A null receiver and one of another control type both make the cast null, and then
            // the line has no " after <name>" part.
            const RecordingControl* r = dynamic_cast<const RecordingControl*>(e.receiver());
            trace.push_back(name + " " + describe(e) + (r ? " after " + r->name : ""));
        }
        if (on_event)
            on_event(e);
        return handles;
    }
    // std::to_string writes six decimals, so a dt of 0.5 is recorded as "c.on_calculate 0.500000".
    void on_calculate(float dt) override { trace.push_back(name + ".on_calculate " + std::to_string(dt)); }

protected:
    void on_control_added() override { trace.push_back(name + ".on_control_added"); }
    void on_added() override { trace.push_back(name + ".on_added"); }
    void on_removed() override { trace.push_back(name + ".on_removed"); }
    void on_moved() override { trace.push_back(name + ".on_moved"); }
    // The point is left as it came, so this control never alters a requested position.
    void correct_position(corva::math::Point2<int>&) override { trace.push_back(name + ".correct_position"); }
    void on_resized() override { trace.push_back(name + ".on_resized"); }
    void on_visibility_changed() override { trace.push_back(name + ".on_visibility_changed"); }
    void on_enabled_changed() override { trace.push_back(name + ".on_enabled_changed"); }
    void on_select_press(int x, int y) override { hook("on_select_press", x, y); }
    void on_select_release(int x, int y) override { hook("on_select_release", x, y); }
    void on_open(int x, int y) override { hook("on_open", x, y); }
    void on_context_press(int x, int y) override { hook("on_context_press", x, y); }
    void on_context_release(int x, int y) override { hook("on_context_release", x, y); }
    void on_context_open(int x, int y) override { hook("on_context_open", x, y); }
    void on_mouse_move(int x, int y) override { hook("on_mouse_move", x, y); }

private:
    // Gives "<name>.<hook> <x>,<y>", for example "c.on_open 3,4".
    void hook(const char* what, int x, int y)
    {
        trace.push_back(name + "." + what + " " + std::to_string(x) + "," + std::to_string(y));
    }
};

// A basic screen whose binding hooks are recorded.
class RecordingBasicScreen : public corva::fw::BasicScreen {
public:
    RecordingBasicScreen(const std::string& name_, Trace& trace_) : name(name_), trace(trace_) {}
    void on_attach() override { trace.push_back(name + ".on_attach"); }
    void on_attached() override { trace.push_back(name + ".on_attached"); }
    void on_detached() override { trace.push_back(name + ".on_detached"); }
    std::string name;
    Trace& trace;
};

// A widget manager of a fake host with the GUI screen system over it.
struct SystemFixture {
    // Members are built in the order they are declared, not in the order written here: the host,
    // the manager on it, then the system on the manager. They are destroyed in reverse, so keep
    // that order when adding a member.
    SystemFixture() : manager(&host), system(&manager, nullptr) {}
    corva::fw::PaxInputProcessor& processor()
    {
        // The cast is unchecked, so mInputProcessor must really hold a PaxInputProcessor whenever
        // this is called.
        return *static_cast<corva::fw::PaxInputProcessor*>(manager.mInputProcessor.get());
    }
    widget_test::FakeHost host;
    Pax::WidgetManager manager;
    corva::fw::ScreenSystem system;
};

} // namespace gui_test
