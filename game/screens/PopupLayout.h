#pragma once
// What the game's popups share: their size rule, and the Escape and Enter
// keys handed to their own hooks.

#include "corva/fw/gui/Control.h"

namespace corva {
namespace fw {
class BasicScreen;
class FwPropertyHolder;
class ScreenControl;
}  // namespace fw
namespace lumbrel {

// The background image's size, or 800 by 600 without one, unless the
// screen's "dimensions" property says otherwise; an edit of the property
// resizes the screen at once.
void bind_popup_dimensions(fw::FwPropertyHolder& holder, fw::ScreenControl& control);

// The root control of a popup takes every event without calling the
// screen's Escape and Enter hooks. This control, under the popup's root,
// calls them for a key press no other control took while the popup is on
// top, and reports the key handled.
class PopupKeys : public fw::Control {
 public:
  explicit PopupKeys(fw::BasicScreen& screen);
  fw::EventWanted test_event(const fw::events::Event& e) override;
  fw::EventHandled process_event(const fw::events::Event& e) override;

 private:
  fw::BasicScreen& screen_;
};

}  // namespace lumbrel
}  // namespace corva
