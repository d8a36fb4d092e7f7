#pragma once
// The screen stack bound to the framework's widget manager: stacked basic screens have their root
// control's widget in the widget tree, and every event made by the input processor is offered to
// the controls of the stacked screens through `dispatch_event`.

#include "corva/fw/gui/ScreenStack.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>

namespace Pax {
class WidgetManager;
}

namespace corva {
namespace fw {

class ChangeScreenEffect;
class Control;
class Input;
class ResourceManager;
class ScreenSystem_Impl_;

namespace events {
class Event;
}

class ScreenSystem : public screens::ScreenSystem {
public:
    ScreenSystem(Pax::WidgetManager* widget_manager, ResourceManager* resource_manager);
    ~ScreenSystem() override;

    Pax::WidgetManager* widget_manager() const;
    ResourceManager* resource_manager() const;
    Input& input() const;

    int cursor() const;
    void set_cursor(int kind);
    // False saves the cursor kind and hides the cursor (kind 11); true sets the saved kind.
    void show_cursor(bool show);
    void set_windowed(bool windowed, bool three_d);

    const boost::shared_ptr<ChangeScreenEffect>& change_screen_effect() const;
    void set_change_screen_effect(const boost::shared_ptr<ChangeScreenEffect>& effect);

    // The stack's step, then one step of the change-screen effect: every frame, also while the
    // effect keeps the stack suspended.
    void calculate() override;

    // Remembers the tooltip and makes its widget the widget manager's popup widget.
    void set_tooltip(const boost::weak_ptr<Control>& tooltip);
    // The same, then places the tooltip centred above (x, y), inside the application's area.
    void show_tooltip(const boost::weak_ptr<Control>& tooltip, int x, int y);
    // Calls the shown tooltip's `on_hide`, forgets it and removes the popup widget.
    void close_tooltip();
    // The tooltip shown now (empty when none or when its owner dropped it).
    boost::shared_ptr<Control> shown_tooltip() const;

    // The window's messages: a move outside the client area closes a tooltip it left.
    void on_window_message(uint32_t message, uint64_t wparam, uint64_t lparam);
    // Lays the stacked basic screens out again, bottom up (after the window is made or resized).
    virtual void place_screens();

    // Offers the event to the controls that want it; dropped while screen commands are queued.
    void dispatch_event(const events::Event& e);
    // The input processor's way in, through the system's private record.
    static void dispatch_through(ScreenSystem_Impl_* system, const events::Event& e);
    // The input processor's hover calls: after a move, on a hover, and when the cursor left.
    static void track_hover_through(ScreenSystem_Impl_* system, int x, int y);
    static void hover_through(ScreenSystem_Impl_* system, int x, int y);
    static void arm_hover_through(ScreenSystem_Impl_* system);

protected:
    void on_commands_processed() override;
    void on_screen_pushed(const screens::ScreenPtr& screen) override;
    void on_popup_pushed(const screens::ScreenPtr& screen) override;
    void on_screen_popped() override;
    bool can_apply_commands() override;
    virtual void on_window_message_hook(uint32_t, uint64_t, uint64_t) {}

private:
    void bind(const screens::ScreenPtr& screen);
    ScreenSystem_Impl_* impl_;
};

// The application's current update step in seconds.
float step_seconds();
// Bit 30 of a keyboard message's lParam: the key was already down.
bool is_repeat_key(uint64_t lparam);
bool is_windowed();
void set_custom_cursors(bool on);
bool custom_cursors();
bool is_3d();

} // namespace fw
} // namespace corva
