#pragma once
// What the game's popups share: their size rule and their labelled buttons.

#include <boost/shared_ptr.hpp>

#include <string>

#include "corva/fw/gui/Control.h"

namespace corva {
namespace fw {
class BasicScreen;
class FwPropertyHolder;
class ScreenControl;
class StringButton;
}  // namespace fw
namespace lumbrel {

// The background image's size, or 800 by 600 without one, unless the
// screen's "dimensions" property says otherwise; an edit of the property
// resizes the screen at once.
void bind_popup_dimensions(fw::FwPropertyHolder& holder, fw::ScreenControl& control);

// A button of the normal style at the skin path, labelled with the text at
// the label key (no label while there is no skin).
boost::shared_ptr<fw::StringButton> make_popup_button(fw::Control* parent, const std::string& path,
                                                      const char* label_key);

}  // namespace lumbrel
}  // namespace corva
