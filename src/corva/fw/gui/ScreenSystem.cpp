/*
 * Ties the stack of screens to the widget manager. A pushed screen's root control is added to the
 * widget tree, and a popped one's is taken out, together with its inactive-screen drawer. Events
 * come in through `dispatch`, which first collects the controls that want the event and then lets
 * them process it; it refuses events while stack commands are pending. Mouse movement arms a hover
 * request, and the hover looks up and places a tooltip in the widget manager's popup place. Each
 * frame runs the stack's own step and then the change-screen effect, which can also hold queued
 * commands back.
 */
#include "corva/fw/gui/ScreenSystem.h"

#include "corva/Log.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/ChangeScreenEffect.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/InactiveScreenDrawer.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/fw/gui/VisualHoldersManager.h"
#include "corva/fw/ConfigValues.h"

#include "platform/window/Window.h"

#include "framework/app/PaxAppBase.h"
#include "framework/widgets/WidgetManager.h"

#include <boost/weak_ptr.hpp>

#include <deque>
#include <memory>

namespace corva {
namespace fw {

class ScreenSystem_Impl_ {
public:
    // The raw pointer may be used only while the reference says the control is alive, since an
    // earlier receiver can destroy a later one.
    struct Receiver {
        VitalityInformer::Reference reference;
        Control* control;
    };

    ScreenSystem_Impl_(ScreenSystem* owner_, Pax::WidgetManager* wm, ResourceManager* rm)
        : widget_manager(wm), resource_manager(rm), owner(owner_)
    {
        processor.reset(new PaxInputProcessor(this));
    }

    ~ScreenSystem_Impl_()
    {
        info_channel.line() << "fw::~ScreenSystem_Impl_" << std::endl;
        change_screen_effect.reset();
        tooltip.reset();
        receivers.clear();
        // The widget manager may still hold the processor: it must not call back into us.
        processor.reset();
    }

    // Children come before their parent and the last child first: for a root with children A and
    // B, where B holds C, the order is C, B, A, root. A disabled or hidden control leaves out its
    // whole subtree.
    void collect(Control* c, const events::Event& e)
    {
        if (!c->is_enabled() || !c->is_visible())
            return;
        const std::list<Pax::Widget*>& children = c->widget()->GetChildren();
        // Copied: a filter may change the tree.
        std::vector<Pax::Widget*> copy(children.begin(), children.end());
        for (auto it = copy.rbegin(); it != copy.rend(); ++it)
            if (Control* child = Control::from_widget(*it))
                collect(child, e);
        if (c->test_event_with_filter(e).accepted())
            receivers.push_back(Receiver{VitalityInformer::Reference(c), c});
    }

    void dispatch(const events::Event& e)
    {
        // The stack is about to change, so the event is dropped rather than given to controls that
        // may be on their way out.
        if (!owner->no_pending_commands())
            return;
        // Not re-entrant: an event made while one is being dispatched is dropped.
        if (current_event)
            return;
        // Marks the dispatch as running; it must be cleared at the end, or later events would all
        // be dropped.
        current_event = &e;
        if (widget_manager) {
            const std::list<Pax::Widget*>& top = widget_manager->GetChildren();
            std::vector<Pax::Widget*> copy(top.begin(), top.end());
            for (auto it = copy.rbegin(); it != copy.rend(); ++it)
                if (Control* c = Control::from_widget(*it))
                    collect(c, e);
        }
        e.set_receiver(nullptr);
        // The loop does not stop when a control handles the event: the remaining receivers are
        // still called, and the first one that handled it stays recorded.
        while (!receivers.empty()) {
            Receiver r = receivers.front();
            receivers.pop_front();
            if (!r.reference.alive())
                continue;
            // A control that destroyed itself while handling the event is recorded through the
            // stand-in: the event stays taken and the freed control is never handed out.
            if (r.control->process_event_with_handler(e).handled() && !e.receiver())
                e.set_receiver(r.reference.alive() ? r.control : events::Event::gone_receiver());
        }
        current_event = nullptr;
    }

    // Tooltip hover tracking.
    boost::shared_ptr<Control> live_tooltip() const { return tooltip.lock(); }
    void arm_hover();
    void track_hover(int x, int y);
    void on_hover(int x, int y);
    void forget_tooltip(bool hide);
    void close_tooltip_outside(const math::Point2<int>& p);
    boost::shared_ptr<Control> find_tooltip(const math::Point2<int>& p) const;
    static boost::shared_ptr<Control> tooltip_at(Control* c, const math::Point2<int>& p);
    int application_width() const;

    Pax::WidgetManager* widget_manager;
    ResourceManager* resource_manager;
    std::shared_ptr<PaxInputProcessor> processor;
    std::deque<Receiver> receivers;
    const events::Event* current_event = nullptr;
    // The cursor kind in use when show_cursor(false) was called, put back by show_cursor(true).
    int32_t saved_cursor = 0;
    // Weak, so the system does not keep a tooltip alive; once its owner drops it, live_tooltip
    // returns null.
    boost::weak_ptr<Control> tooltip;
    boost::shared_ptr<ChangeScreenEffect> change_screen_effect;
    ScreenSystem* owner;
};

namespace {
Pax::PaxAppBase* application() { return Pax::GetApp(); }

// The drawer of a screen's covered look, once its root control has made one.
InactiveScreenDrawer* drawer_of(BasicScreen* screen)
{
    return dynamic_cast<InactiveScreenDrawer*>(screen->control()->inactive_screen_drawer().get());
}

// The tooltip's own placement offset; a control of another kind has none.
math::Vector2<int> tooltip_offset(Control* c)
{
    Tooltip* t = dynamic_cast<Tooltip*>(c);
    return t ? t->offset() : math::Vector2<int>();
}
} // namespace

// Asks the window layer for one hover message of the main window after the configured rest.
void ScreenSystem_Impl_::arm_hover()
{
    Pax::PaxAppBase* app = application();
    const platform::WindowId window = app ? app->mMainWindow.load() : 0;
    if (window)
        platform::window_system().track_hover(window, config_mouse_hover_time());
}

// A tooltip the mouse has left closes at once, without waiting for the next rest.
void ScreenSystem_Impl_::track_hover(int x, int y)
{
    close_tooltip_outside(math::Point2<int>(x, y));
    arm_hover();
}

void ScreenSystem_Impl_::forget_tooltip(bool hide)
{
    // The locked pointer keeps the tooltip alive through on_hide, which runs before the popup
    // place is emptied.
    boost::shared_ptr<Control> shown = live_tooltip();
    if (hide && shown)
        if (Tooltip* t = dynamic_cast<Tooltip*>(shown.get()))
            t->on_hide();
    tooltip.reset();
    if (widget_manager)
        widget_manager->RemovePopupWidget();
}

void ScreenSystem_Impl_::close_tooltip_outside(const math::Point2<int>& p)
{
    boost::shared_ptr<Control> shown = live_tooltip();
    if (shown && !shown->hit_test(p))
        forget_tooltip(true);
}

// Children are tried before the control itself, so a button without a tooltip falls back to that
// of the panel around it. A child is reached only where its parent is hit too.
boost::shared_ptr<Control> ScreenSystem_Impl_::tooltip_at(Control* c, const math::Point2<int>& p)
{
    if (!c->is_enabled() || !c->is_visible() || !c->hit_test(p))
        return boost::shared_ptr<Control>();
    const std::list<Pax::Widget*>& children = c->widget()->GetChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Control* child = Control::from_widget(*it))
            if (boost::shared_ptr<Control> found = tooltip_at(child, p))
                return found;
    return c->tooltip();
}

// The deepest control under the point that has a tooltip, topmost first; the search ends at the
// root control of the topmost screen.
boost::shared_ptr<Control> ScreenSystem_Impl_::find_tooltip(const math::Point2<int>& p) const
{
    if (!widget_manager)
        return boost::shared_ptr<Control>();
    const std::list<Pax::Widget*>& top = widget_manager->GetChildren();
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        Control* c = Control::from_widget(*it);
        if (!c)
            continue;
        if (boost::shared_ptr<Control> found = tooltip_at(c, p))
            return found;
        // Ends the search even when the point lies outside this root, so screens further down show
        // no tooltips. Widgets above it that are not screen roots do not end it.
        if (dynamic_cast<ScreenControl*>(c))
            break;
    }
    return boost::shared_ptr<Control>();
}

void ScreenSystem_Impl_::on_hover(int x, int y)
{
    if (FwVisualHoldersManager::is_enabled())
        return;
    const math::Point2<int> p(x, y);
    boost::shared_ptr<Control> shown = live_tooltip();
    // Something else took the popup place away: the tooltip is no longer shown.
    if (shown && widget_manager && !widget_manager->mPopupWidget) {
        tooltip.reset();
        shown.reset();
    }
    // The mouse rests on the tooltip itself: leave it where it is, rather than looking up what
    // lies beneath.
    if (shown && shown->hit_test(p))
        return;
    if (boost::shared_ptr<Control> found = find_tooltip(p)) {
        owner->show_tooltip(found, x, y);
        return;
    }
    // Nothing under the mouse has a tooltip, so the old one must not linger.
    forget_tooltip(true);
}

// Prefers the widget manager's host, then the application; 0 when there is neither.
int ScreenSystem_Impl_::application_width() const
{
    if (widget_manager && widget_manager->GetHost())
        return widget_manager->GetHost()->GetAppWidth();
    Pax::PaxAppBase* app = application();
    return app ? app->GetAppWidth() : 0;
}

ScreenSystem::ScreenSystem(Pax::WidgetManager* widget_manager, ResourceManager* resource_manager)
    : impl_(new ScreenSystem_Impl_(this, widget_manager, resource_manager))
{
    if (widget_manager)
        widget_manager->SetInputProcessor(impl_->processor);
}

ScreenSystem::~ScreenSystem()
{
    // Once the record is gone no raw input may reach it through the widget manager.
    if (impl_->widget_manager && impl_->widget_manager->mInputProcessor == impl_->processor)
        impl_->widget_manager->SetInputProcessor(nullptr);
    delete impl_;
    impl_ = nullptr;
}

Pax::WidgetManager* ScreenSystem::widget_manager() const { return impl_->widget_manager; }
ResourceManager* ScreenSystem::resource_manager() const { return impl_->resource_manager; }

Input& ScreenSystem::input() const
{
    // Callers get a usable reference even without a processor.
    return impl_->processor ? impl_->processor->input() : Input::fallback();
}

int ScreenSystem::cursor() const
{
    Pax::PaxAppBase* app = application();
    return app ? app->GetCursorKind() : 0;
}

void ScreenSystem::set_cursor(int kind)
{
    Pax::PaxAppBase* app = application();
    if (app && app->GetCursorKind() != kind)
        app->SetCursorKind(kind);
}

void ScreenSystem::show_cursor(bool show)
{
    if (show) {
        set_cursor(impl_->saved_cursor);
    } else {
        // Saved before the change, so a later show can restore it. A show with no hide before it
        // sets the initial 0.
        impl_->saved_cursor = cursor();
        set_cursor(11);
    }
}

void ScreenSystem::set_windowed(bool windowed, bool three_d)
{
    Pax::PaxAppBase* app = application();
    if (!app)
        return;
    if (app->mIsWindowed == windowed && is_3d() == three_d)
        return;
    app->SwitchScreenMode(windowed, three_d, false);
}

const boost::shared_ptr<ChangeScreenEffect>& ScreenSystem::change_screen_effect() const
{
    return impl_->change_screen_effect;
}

void ScreenSystem::set_change_screen_effect(const boost::shared_ptr<ChangeScreenEffect>& effect)
{
    impl_->change_screen_effect = effect;
}

void ScreenSystem::set_tooltip(const boost::weak_ptr<Control>& tooltip)
{
    impl_->tooltip = tooltip;
    if (!impl_->widget_manager)
        return;
    // The old popup is removed first; an empty or expired pointer therefore just leaves the place
    // free.
    impl_->widget_manager->RemovePopupWidget();
    if (boost::shared_ptr<Control> t = tooltip.lock())
        impl_->widget_manager->SetPopupWidget(t->widget());
}

void ScreenSystem::show_tooltip(const boost::weak_ptr<Control>& tooltip, int x, int y)
{
    set_tooltip(tooltip);
    boost::shared_ptr<Control> t = tooltip.lock();
    if (!t)
        return;
    const math::Dimensions2<int> d = t->dimensions();
    const int width = impl_->application_width();
    // Centred on the mouse, then pushed back inside the width. With width 800, a tooltip of 100 by
    // 30 and the mouse at (780, 200), left goes from 730 to 700 and top is 172, so the lower edge
    // lies 2 pixels below the mouse.
    int left = x - d.width / 2;
    if (left < 0)
        left = 0;
    if (left + d.width > width)
        left = width - d.width;
    int top = y - d.height + 2;
    if (top < 0)
        top = 0;
    const math::Vector2<int> offset = tooltip_offset(t.get());
    // The tooltip's own offset is taken off after the limits: with an offset of (5, 5), a place of
    // (700, 172) becomes (695, 167).
    t->set_position(math::Point2<int>(left - offset.x, top - offset.y));
}

void ScreenSystem::close_tooltip()
{
    if (impl_->live_tooltip())
        impl_->forget_tooltip(true);
}

boost::shared_ptr<Control> ScreenSystem::shown_tooltip() const { return impl_->live_tooltip(); }

void ScreenSystem::on_window_message(uint32_t message, uint64_t wparam, uint64_t lparam)
{
    if (!impl_)
        return;
    // The mouse is over the window's frame, so a tooltip it has left is closed here. The hook
    // below still gets the message with its raw values.
    if (message == static_cast<uint32_t>(platform::Msg::nc_mouse_move) && no_pending_commands()) {
        int x = platform::point_x(static_cast<int64_t>(lparam));
        int y = platform::point_y(static_cast<int64_t>(lparam));
        if (impl_->widget_manager)
            impl_->widget_manager->PhysicalToVirtual(x, y);
        impl_->close_tooltip_outside(math::Point2<int>(x, y));
    }
    on_window_message_hook(message, wparam, lparam);
}

// These static entries serve callers that hold only the record, as the input processor does, and
// cannot see its class, which is defined in this file.
void ScreenSystem::track_hover_through(ScreenSystem_Impl_* system, int x, int y) { system->track_hover(x, y); }
void ScreenSystem::hover_through(ScreenSystem_Impl_* system, int x, int y) { system->on_hover(x, y); }
void ScreenSystem::arm_hover_through(ScreenSystem_Impl_* system) { system->arm_hover(); }

void ScreenSystem::dispatch_event(const events::Event& e) { impl_->dispatch(e); }

void ScreenSystem::dispatch_through(ScreenSystem_Impl_* system, const events::Event& e)
{
    system->dispatch(e);
}

void ScreenSystem::on_commands_processed()
{
    if (impl_->change_screen_effect)
        impl_->change_screen_effect->on_commands_processed();
}

// A screen that is not a BasicScreen stays in the stack without any widget. The control is read
// after on_attach, and on_attached runs once it is in the widget tree; without a widget manager
// both hooks still run.
void ScreenSystem::bind(const screens::ScreenPtr& screen)
{
    BasicScreen* basic = dynamic_cast<BasicScreen*>(screen.get());
    if (!basic)
        return;
    basic->on_attach();
    if (impl_->widget_manager) {
        impl_->widget_manager->AddWidget(basic->control()->widget());
        // A screen pushed again takes its drawer back, just above its root.
        if (InactiveScreenDrawer* drawer = drawer_of(basic))
            drawer->place_over_screen();
    }
    basic->on_attached();
}

void ScreenSystem::on_screen_pushed(const screens::ScreenPtr& screen) { bind(screen); }
void ScreenSystem::on_popup_pushed(const screens::ScreenPtr& screen) { bind(screen); }

void ScreenSystem::on_screen_popped()
{
    // The base class calls this before it removes the entry, so the top is still the screen that
    // is leaving.
    screens::ScreenPtr top = top_screen();
    BasicScreen* basic = dynamic_cast<BasicScreen*>(top.get());
    if (!basic)
        return;
    // Told first, while the leaving screen's control is still in the widget tree.
    if (impl_->change_screen_effect)
        impl_->change_screen_effect->on_screen_popped(basic);
    if (impl_->widget_manager) {
        impl_->widget_manager->RemoveWidget(basic->control()->widget());
        // The drawer leaves with its screen.
        if (InactiveScreenDrawer* drawer = drawer_of(basic))
            drawer->remove_from_parent();
    }
    basic->on_detached();
}

void ScreenSystem::calculate()
{
    // Returns at once while the system is suspended; the effect below is updated all the same.
    screens::ScreenSystem::calculate();
    // Held by a local pointer: the step may replace the installed effect.
    if (boost::shared_ptr<ChangeScreenEffect> effect = impl_->change_screen_effect)
        effect->update(step_seconds());
}

// While the effect refuses, commands stay queued, and as long as any are pending `dispatch` drops
// events too. The base class asks again before each batch.
bool ScreenSystem::can_apply_commands()
{
    return !impl_->change_screen_effect || impl_->change_screen_effect->can_apply_commands();
}

void ScreenSystem::place_screens()
{
    // Covers hidden screens as well, but not those whose push is still queued or waiting.
    for (const screens::ScreenPtr& s : stack())
        if (BasicScreen* basic = dynamic_cast<BasicScreen*>(s.get()))
            basic->place_control();
}

float step_seconds()
{
    Pax::PaxAppBase* app = application();
    // Frame time is in milliseconds: 10 gives 0.01. Without an application no time passes.
    return app ? static_cast<float>(app->GetFrameTime() / 1000.0) : 0.0f;
}

// Bit 30 of a key-down message's lparam tells that the key was already down: 0x40000001 is a
// repeat, 0x00000001 a first press.
bool is_repeat_key(uint64_t lparam) { return (lparam >> 30) & 1; }

bool is_windowed()
{
    Pax::PaxAppBase* app = application();
    // Without an application the answer is windowed.
    return app ? app->mIsWindowed : true;
}

void set_custom_cursors(bool on)
{
    if (Pax::PaxAppBase* app = application())
        app->EnableCustomCursors(on);
}

bool custom_cursors()
{
    Pax::PaxAppBase* app = application();
    return app && app->mCustomCursorsEnabled;
}

// A constant, so set_windowed called with three_d true depends on the window mode alone.
bool is_3d() { return true; }

} // namespace fw
} // namespace corva
