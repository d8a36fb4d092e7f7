#pragma once
// Where a scripted click presses a control: the middle of the first visible
// control under a widget (the widget itself included, then its children in
// order, depth first) whose skin path ends with a name, in the game's
// coordinates.

#include <string>

#include "corva/fw/gui/Control.h"
#include "framework/widgets/Widget.h"

namespace corva_test {

inline bool find_control_in(Pax::Widget* widget, const std::string& name, int& x, int& y) {
  if (!widget) return false;
  corva::fw::Control* control = corva::fw::Control::from_widget(widget);
  if (control && !control->is_visible()) return false;
  const std::string path = control ? control->name() : std::string();
  if (control && path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0) {
    const corva::math::Point2<int> at = control->absolute_position();
    const corva::math::Dimensions2<int> size = control->dimensions();
    x = at.x + size.width / 2;
    y = at.y + size.height / 2;
    return true;
  }
  for (Pax::Widget* child : widget->GetChildren())
    if (find_control_in(child, name, x, y)) return true;
  return false;
}

}  // namespace corva_test
