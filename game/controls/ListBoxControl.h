#pragma once
// The game's list box: the framework's skinned list whose scroll bar is the
// game's own.

#include <string>

#include "corva/fw/gui/ListBox.h"

namespace corva {
namespace lumbrel {

class ListBoxControl : public fw::ListBox {
 public:
  ListBoxControl(Pax::WidgetContainer* parent, const std::string& skin_path);
  ~ListBoxControl() override;

  // A ScrollBarControl of the list's skin path followed by "/scrollbar".
  fw::ScrollBar* create_scroll_bar() override;
};

}  // namespace lumbrel
}  // namespace corva
