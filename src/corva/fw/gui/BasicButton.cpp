/*
 * Turns cursor events into hover, press, click and double-click hooks, and keeps the flags from
 * which the button's look is computed. Position events drive the hovered flag and, when the button
 * manages the cursor itself, the cursor kind. A press sets the selected flag, and the release
 * clears it and counts as a click only if it lands on the button. The hooks for selection and
 * hovering all go through one notifier that plays a sound or calls a handler. Handlers may destroy
 * the button, so the code checks that it is alive before it touches its state again.
 */
#include "corva/fw/gui/BasicButton.h"

#include "corva/Lookups.h"
#include "corva/Substitutions.h"
#include "corva/fw/SoundPlay.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Skin.h"

#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

namespace corva {
namespace fw {

// Plain state held by pointer, which impl() also hands out to callers. The destructor deletes it,
// so a reference to it is valid only as long as the button lives.
class BasicButton_Impl_ {
public:
    boost::function<void()> pressed_handler;
    boost::function<void()> opened_handler;
    boost::function<void(bool)> activation_handler;
    bool selected = false;
    bool hovered = false;
    boost::shared_ptr<Pax::Image> button_mask;
    std::string sound_path;
    boost::function<void(const std::string&)> state_event_handler;
    // True when the button sets the application cursor from its own hit test; cursor_set then
    // records that it has switched the cursor and must put it back.
    bool own_hand_cursor = false;
    bool cursor_set = false;
    // Follows hovering and presses but can also be set from outside; state() does not look at it.
    bool highlighted = false;
};

namespace {

// Without an application the answer is 0, the same kind the button uses to put the cursor back.
int app_cursor_kind()
{
    Pax::PaxAppBase* app = Pax::GetApp();
    return app ? app->GetCursorKind() : 0;
}

} // namespace

BasicButton::BasicButton() : impl_(new BasicButton_Impl_)
{
    set_hand_cursor(true);
}

BasicButton::BasicButton(Control* parent, const std::string& skin_path,
                         const std::string& property_manager_id)
    : Control(parent, skin_path, property_manager_id), impl_(new BasicButton_Impl_)
{
    load_skin(skin_path);
    set_hand_cursor(true);
}

BasicButton::~BasicButton()
{
    // Done before the delete, because both flags live in the object being deleted.
    if (impl_->own_hand_cursor && impl_->cursor_set)
        set_cursor_kind(0);
    delete impl_;
}

void BasicButton::load_skin(const std::string& path)
{
    Skin* main = skin();
    if (!main || path.empty())
        return;
    // The mask is optional: a button without one is hit on its rectangle.
    Skin::ImagePtr found;
    {
        QuietLookups optional;
        found = main->find_image(path + "/input_mask");
    }
    // The mask is copied into a memory image so its pixels can be read.
    if (found) {
        boost::shared_ptr<Pax::MemoryImage> copy(new Pax::MemoryImage);
        copy->Create(found->GetWidth(), found->GetHeight());
        {
            // The inner block ends the drawing context before the copy is stored as the mask.
            Pax::Graphics g(copy.get());
            g.DrawImage(found.get(), 0, 0);
        }
        impl_->button_mask = copy;
    }
    // Without this value the sound path stays empty, and notify() then plays nothing.
    if (main->value_exist_at(path + "/sound", "path"))
        impl_->sound_path = main->path(path + "/sound");
}

void BasicButton::set_cursor_kind(int kind)
{
    if (Pax::PaxAppBase* app = Pax::GetApp())
        app->SetCursorKind(kind);
}

void BasicButton::set_pressed_handler(const boost::function<void()>& handler) { impl_->pressed_handler = handler; }
void BasicButton::set_opened_handler(const boost::function<void()>& handler) { impl_->opened_handler = handler; }
void BasicButton::set_activation_handler(const boost::function<void(bool)>& handler)
{
    impl_->activation_handler = handler;
}
void BasicButton::set_state_event_handler(const boost::function<void(const std::string&)>& handler)
{
    impl_->state_event_handler = handler;
}

void BasicButton::set_sound(const std::string& path) { impl_->sound_path = path; }

void BasicButton::set_button_mask(const boost::shared_ptr<Pax::Image>& mask)
{
    if (mask) {
        // The widget's hand cursor is switched off because the shape now comes from the mask:
        // process_event() sets the cursor from hit_test(), so transparent pixels do not show the
        // hand.
        hide_hand_cursor();
        impl_->own_hand_cursor = true;
    } else {
        set_hand_cursor(true);
    }
    impl_->button_mask = mask;
}

void BasicButton::use_own_hand_cursor()
{
    hide_hand_cursor();
    impl_->own_hand_cursor = true;
}

void BasicButton::use_widget_hand_cursor()
{
    set_hand_cursor(true);
    impl_->own_hand_cursor = false;
}

void BasicButton::set_selected(bool selected)
{
    // Repeating the current value runs no hook, so a second set_selected(true) does not press
    // again until the button has been deselected.
    if (impl_->selected == selected)
        return;
    impl_->selected = selected;
    if (selected) {
        // on_selected() may destroy the button, and on_pressed() is a virtual call that needs a
        // living object.
        VitalityInformer::Reference alive(this);
        on_selected();
        if (alive.alive())
            on_pressed();
    } else {
        on_deselected();
    }
}

void BasicButton::deselect()
{
    if (!impl_->selected)
        return;
    // Cleared before the hook, so state() called inside on_deselected() no longer answers
    // selected. The release branch of process_event() uses the opposite order.
    impl_->selected = false;
    on_deselected();
}

bool BasicButton::is_selected() const { return impl_->selected; }
bool BasicButton::is_hovered() const { return impl_->hovered; }
void BasicButton::set_highlighted(bool highlighted) { impl_->highlighted = highlighted; }
void BasicButton::clear_highlighted() { impl_->highlighted = false; }
bool BasicButton::is_highlighted() const { return impl_->highlighted; }

// The order of the tests is the priority: an enabled button that is both pressed and hovered gives
// state_selected (2), and the same button disabled gives state_disabled (3).
int BasicButton::state() const
{
    if (!is_enabled())
        return state_disabled;
    if (impl_->selected)
        return state_selected;
    if (impl_->hovered)
        return state_active;
    return state_normal;
}

std::string BasicButton::state_name(int state)
{
    switch (state) {
    case state_normal: return "normal";
    case state_active: return "active";
    case state_selected: return "selected";
    case state_disabled: return "disabled";
    default: return std::string();
    }
}

bool BasicButton::hit_test(const math::Point2<int>& p)
{
    const boost::shared_ptr<Pax::Image>& mask = impl_->button_mask;
    if (!mask)
        return Control::hit_test(p);
    // The rectangle test comes first, so the mask can only narrow the clickable area, never extend
    // it.
    if (!Control::hit_test(p))
        return false;
    const math::Point2<int> origin = absolute_position();
    // Compared unsigned, so a point left of or above the mask fails too.
    const unsigned dx = unsigned(p.x - origin.x);
    const unsigned dy = unsigned(p.y - origin.y);
    // With the origin at x 100 and a mask 40 wide, x 139 gives 39 and passes, x 140 gives 40 and
    // fails, and x 98 wraps to a huge number and fails as well.
    if (dx >= unsigned(mask->GetWidth()) || dy >= unsigned(mask->GetHeight()))
        return false;
    // Any alpha above 0 counts, so half-transparent edge pixels are clickable.
    return mask->GetPixel(int(dx), int(dy)).mAlpha != 0;
}

boost::shared_ptr<Tooltip> BasicButton::tooltip()
{
    return impl_->hovered ? Control::tooltip() : boost::shared_ptr<Tooltip>();
}

EventWanted BasicButton::test_event(const events::Event& e)
{
    return dynamic_cast<const events::CursorEvent*>(&e) != nullptr;
}

// Every hook may end in a handler that destroys the button (or the panel owning it): after each
// one the button goes on only while it is still alive.
EventHandled BasicButton::process_event(const events::Event& e)
{
    BasicButton_Impl_& d = *impl_;
    VitalityInformer::Reference alive(this);
    // An event that already has a receiver belongs to another control: it can end hovering or a
    // press here but cannot start one.
    const bool free_event = e.receiver() == nullptr;
    if (const PositionEvent* pe = dynamic_cast<const PositionEvent*>(&e)) {
        const bool inside = hit_test(pe->position());
        EventHandled result;
        if (inside && free_event) {
            if (!d.hovered) {
                // Both flags change before the hook, so a look chosen from state() inside
                // on_activated() is already the active one.
                d.highlighted = d.hovered = true;
                on_activated();
            }
            result = true;
        } else if (d.hovered) {
            d.highlighted = d.hovered = false;
            on_deactivated();
        }
        // The reference d points into the button, so reading the cursor flags after a destroying
        // hook would touch freed memory.
        if (!alive.alive())
            return result;
        if (d.own_hand_cursor) {
            if (inside && free_event) {
                // The application's kind is compared too, since other code may have changed the
                // cursor while cursor_set stayed true; the next move over the button then sets it
                // again.
                if (!d.cursor_set || app_cursor_kind() != 1) {
                    set_cursor_kind(1);
                    d.cursor_set = true;
                }
            } else if (d.cursor_set) {
                set_cursor_kind(0);
                d.cursor_set = false;
            }
        }
        return result;
    }
    if (const SelectPressEvent* pe = dynamic_cast<const SelectPressEvent*>(&e)) {
        if (!free_event || !hit_test(pe->position()))
            return EventHandled();
        d.highlighted = true;
        if (!d.selected) {
            d.selected = true;
            on_selected();
        } else {
            // The release of the previous press never reached this button.
            d.selected = false;
            on_deselected();
        }
        return true;
    }
    if (const SelectReleaseEvent* re = dynamic_cast<const SelectReleaseEvent*>(&e)) {
        // A release without a press on this button is ignored, so pressing elsewhere and letting
        // go here is no click.
        if (!d.selected)
            return EventHandled();
        EventHandled result;
        // Letting go outside cancels the click: on_pressed() is skipped, but the button is still
        // deselected below.
        if (free_event) {
            if (hit_test(re->position()))
                on_pressed();
            result = true;
        }
        if (!alive.alive())
            return result;
        // The hook still sees the button selected.
        on_deselected();
        if (alive.alive())
            d.selected = false;
        return result;
    }
    if (const OpenEventA* oe = dynamic_cast<const OpenEventA*>(&e)) {
        if (free_event && hit_test(oe->position())) {
            on_opened();
            return true;
        }
        return EventHandled();
    }
    return EventHandled();
}

void BasicButton::on_visibility_changed()
{
    Control::on_visibility_changed();
    if (is_visible())
        return;
    BasicButton_Impl_& d = *impl_;
    if (d.own_hand_cursor && d.cursor_set) {
        set_cursor_kind(0);
        d.cursor_set = false;
    }
    // The flags are dropped without calling on_deactivated() or on_deselected(), so hiding a
    // hovered button plays no sound and calls no handler.
    if (d.hovered)
        d.hovered = d.selected = d.cursor_set = d.highlighted = false;
}

void BasicButton::on_enabled_changed()
{
    Control::on_enabled_changed();
    if (is_enabled())
        return;
    BasicButton_Impl_& d = *impl_;
    if (d.hovered) {
        // Unlike hiding, disabling a hovered button does run the hook, which may destroy it; the
        // cursor flags below are read only if it survived.
        VitalityInformer::Reference alive(this);
        d.highlighted = d.hovered = false;
        on_deactivated();
        if (!alive.alive())
            return;
    }
    if (d.own_hand_cursor && d.cursor_set) {
        set_cursor_kind(0);
        d.cursor_set = false;
    }
}

void BasicButton::on_selected() { notify("selected"); }
void BasicButton::on_deselected() { notify("deselected"); }

// The handlers run from copies: one that destroys the button destroys the stored function too.
void BasicButton::on_activated()
{
    VitalityInformer::Reference alive(this);
    notify("activated");
    // notify() can run the state-event handler, so the button may be gone before impl_ is read
    // here.
    if (alive.alive() && impl_->activation_handler) {
        const boost::function<void(bool)> handler = impl_->activation_handler;
        handler(true);
    }
}

void BasicButton::on_deactivated()
{
    VitalityInformer::Reference alive(this);
    notify("deactivated");
    if (alive.alive() && impl_->activation_handler) {
        const boost::function<void(bool)> handler = impl_->activation_handler;
        handler(false);
    }
}

void BasicButton::on_pressed()
{
    if (impl_->pressed_handler) {
        const boost::function<void()> handler = impl_->pressed_handler;
        handler();
    }
}

void BasicButton::on_opened()
{
    if (impl_->opened_handler) {
        const boost::function<void()> handler = impl_->opened_handler;
        handler();
    }
}

void BasicButton::notify(const std::string& event_name)
{
    BasicButton_Impl_& d = *impl_;
    // Without a sound path the handler receives the bare event name, such as "activated"; with one
    // it receives the finished path instead.
    if (d.sound_path.empty()) {
        if (d.state_event_handler) {
            const boost::function<void(const std::string&)> handler = d.state_event_handler;
            handler(event_name);
        }
        return;
    }
    Substitutions substitutions;
    substitutions.set("%state%", event_name);
    // Works on a copy so the stored path keeps its placeholder for the next event: "click_%state%"
    // becomes "click_selected" now and can become "click_deselected" later.
    std::string path = d.sound_path;
    substitutions.apply(path);
    // A handler takes the place of the sound: the path is passed on and nothing is played here.
    if (d.state_event_handler) {
        const boost::function<void(const std::string&)> handler = d.state_event_handler;
        handler(path);
    } else
        play_sound(path, false, true);
}

} // namespace fw
} // namespace corva
