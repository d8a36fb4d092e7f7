#pragma once
// The size rule the game's popups share: the background image's size, or
// 800 by 600 without one, unless the screen's "dimensions" property says
// otherwise; an edit of the property resizes the screen at once.

namespace corva {
namespace fw {
class FwPropertyHolder;
class ScreenControl;
}  // namespace fw
namespace lumbrel {

void bind_popup_dimensions(fw::FwPropertyHolder& holder, fw::ScreenControl& control);

}  // namespace lumbrel
}  // namespace corva
