#pragma once
// What the game's popups share: their size rule.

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

}  // namespace lumbrel
}  // namespace corva
