#pragma once
// The base of every screen of the game: a stack screen with a root control that holds the screen's
// controls in the widget tree, a skin section whose resource group is loaded while the screen
// exists, an optional group of the group resource manager made current while the screen is
// stacked, groups that a loading screen waits for before the screen becomes usable, and push and
// pop effects.

#include "corva/fw/gui/ScreenStack.h"
#include "corva/fw/properties/GuiTypes.h"

#include <boost/shared_ptr.hpp>

#include <set>
#include <string>

namespace Pax {
class Graphics;
}

namespace corva {
namespace fw {

class BasicScreen_Impl_;
class GrmLoadingScreen;
class ScreenControl;
class ScreenEffect;
class ScreenEffectControl;
class ScreenSystem;

class BasicScreen : public screens::Screen {
public:
    // A screen without a skin path (the loading and logo screens).
    BasicScreen();
    // A screen of a skin section; the system argument is accepted and not used.
    BasicScreen(ScreenSystem* system, const std::string& skin_path);
    // A screen of a skin section over a ready root control; the screen owns it from here on.
    BasicScreen(const std::string& skin_path, ScreenControl* control);
    ~BasicScreen() override;

    // The root control; throws std::logic_error "There is no control installed." when there is none.
    ScreenControl* control() const;
    math::Dimensions2<int> control_dimensions() const;
    const std::string& skin_path() const;
    const std::string& resource_group() const;
    // The screen's system as the GUI screen system; null when not queued or stacked.
    ScreenSystem* system() const;
    // The control that hosts a running effect.
    ScreenEffectControl* effect_control() const;

    // Pops the old group and pushes the new one while the screen is in a system.
    void set_resource_group(const std::string& name);
    void set_control_visible(bool visible);
    void hide_control();
    // True takes the mouse away from the control's widget subtree; false gives it back.
    void set_mouse_blocked(bool blocked);
    // Whether the effect control is in the system's widget manager.
    bool effect_attached() const;
    // Leaves with the pop effect when there is one; without one, pops at once only when asked to.
    void close(bool pop_without_effect);
    using screens::Screen::close;

    // Before the control's widget enters the widget tree.
    virtual void on_attach() {}
    // After it entered: starts the push effect.
    virtual void on_attached();
    // After the control's widget left the widget tree.
    virtual void on_detached() {}
    // A popup is centred in the design area, any other screen sits at the negated screen offset.
    virtual void place_control();
    // Activates the control.
    virtual void on_resources_loaded();
    // The screen that waits for the collected groups; empty for none.
    virtual boost::shared_ptr<GrmLoadingScreen> create_loading_screen();
    // Inserts the resource group name when it is not empty.
    virtual void collect_resource_groups(std::set<std::string>& groups);
    virtual void on_reserved_basic() {}
    // Called by the root control: Escape and Enter on the top screen, a left press no control
    // took, drawing over the background, mouse moves over the control.
    virtual void on_escape() {}
    virtual void on_enter() {}
    virtual void on_background_click() {}
    virtual void on_draw(Pax::Graphics*) {}
    virtual void on_mouse_move(int, int) {}
    virtual ScreenEffect* create_push_effect() { return nullptr; }
    virtual void on_push_effect_finished() {}
    virtual ScreenEffect* create_pop_effect() { return nullptr; }
    virtual void on_pop_effect_finished() {}

protected:
    void on_start() override;
    void on_stop() override;
    void on_push() override;
    void on_pop() override;
    void on_show() override;
    void on_hide() override;
    void on_activate() override;
    void on_deactivate() override {}
    void on_calculate() override;

private:
    // Hands the loading screen the groups and the callback and queues it; false when nothing was
    // queued (the screen then activates its control itself).
    bool queue_loading_screen(const boost::shared_ptr<GrmLoadingScreen>& loading,
                              const std::set<std::string>& groups);

    friend class BasicScreen_Impl_;
    BasicScreen_Impl_* impl_;
};

} // namespace fw
} // namespace corva
