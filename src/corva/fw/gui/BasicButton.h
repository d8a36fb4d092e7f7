#pragma once
// The control behind every clickable button: turns the cursor events of the dispatch into a
// state with four looks (normal, active, selected, disabled), calls hooks that the concrete
// buttons override to change their look, reports clicks, double clicks and hovering through
// callbacks, plays a state sound, can limit its clickable area to the opaque pixels of a mask and
// shows the hand cursor over itself. It draws nothing.

#include "corva/fw/gui/Control.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

namespace Pax {
class Image;
}

namespace corva {
namespace fw {

class BasicButton_Impl_;

class BasicButton : public Control {
public:
    // Looks by index; the state is computed, never stored.
    enum State { state_normal = 0, state_active = 1, state_selected = 2, state_disabled = 3 };

    BasicButton();
    BasicButton(Control* parent, const std::string& skin_path, const std::string& property_manager_id);
    ~BasicButton() override;

    // Callbacks; each call replaces the previous function, an empty one removes it.
    void set_pressed_handler(const boost::function<void()>& handler);
    void set_opened_handler(const boost::function<void()>& handler);
    void set_activation_handler(const boost::function<void(bool)>& handler);
    void set_state_event_handler(const boost::function<void(const std::string&)>& handler);

    // The state sound; "%state%" in it is replaced by the event's name.
    void set_sound(const std::string& path);
    // A mask whose pixel alpha decides which points are clickable; a mask makes the button
    // switch the cursor itself.
    void set_button_mask(const boost::shared_ptr<Pax::Image>& mask);
    void use_own_hand_cursor();
    void use_widget_hand_cursor();

    // The programmatic click: true selects and presses, false deselects.
    void set_selected(bool selected);
    void deselect();
    bool is_selected() const;
    bool is_hovered() const;
    void set_highlighted(bool highlighted);
    void clear_highlighted();
    bool is_highlighted() const;

    int state() const;
    // "normal", "active", "selected", "disabled"; empty for any other index.
    static std::string state_name(int state);

    BasicButton_Impl_* impl() const { return impl_; }

    bool hit_test(const math::Point2<int>& window_point) override;
    boost::shared_ptr<Tooltip> tooltip() override;
    EventWanted test_event(const events::Event& e) override;
    EventHandled process_event(const events::Event& e) override;

protected:
    void on_visibility_changed() override;
    void on_enabled_changed() override;

    virtual void on_selected();
    virtual void on_deselected();
    virtual void on_activated();
    virtual void on_deactivated();
    virtual void on_pressed();
    virtual void on_opened();

    // Plays the state sound for the event, or hands it to the state-event handler.
    void notify(const std::string& event_name);

private:
    void load_skin(const std::string& path);
    void set_cursor_kind(int kind);

    BasicButton_Impl_* impl_;
};

} // namespace fw
} // namespace corva
