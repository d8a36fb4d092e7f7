#pragma once
// The base of every screen of the game: a stack screen with a root control that holds the screen's
// controls in the widget tree. This is the part the screen system binds and places; resource
// groups, loading screens and effects come with the screens themselves.

#include "corva/fw/gui/ScreenStack.h"

#include <memory>
#include <string>

namespace corva {
namespace fw {

class ScreenControl;
class ScreenSystem;

class BasicScreen : public screens::Screen {
public:
    // A screen without a skin path: its root control has no name.
    BasicScreen();
    // A screen over a ready root control; the screen owns it from here on.
    explicit BasicScreen(ScreenControl* control);
    ~BasicScreen() override;

    // The root control; throws std::logic_error "There is no control installed." when there is none.
    ScreenControl* control() const;
    const std::string& skin_path() const { return skin_path_; }
    // The screen's system as the GUI screen system; null when not queued or stacked.
    ScreenSystem* system() const;

    // Before the control's widget enters the widget tree.
    virtual void on_attach() {}
    virtual void on_attached() {}
    // After the control's widget left the widget tree.
    virtual void on_detached() {}
    // A popup is centred in the design area, any other screen sits at (0, 0).
    virtual void place_control();

private:
    std::string skin_path_;
    std::unique_ptr<ScreenControl> control_;
};

} // namespace fw
} // namespace corva
