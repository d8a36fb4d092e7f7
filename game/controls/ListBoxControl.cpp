/*
 * Plugs the game's scroll bar into the framework's list by overriding the method that creates it;
 * a list skinned "a" gets a bar skinned "a/scrollbar".
 */
#include "game/controls/ListBoxControl.h"

#include "game/controls/ScrollBarControl.h"

namespace corva {
namespace lumbrel {

ListBoxControl::ListBoxControl(Pax::WidgetContainer* parent, const std::string& skin_path)
    : fw::ListBox(parent, skin_path) {}

ListBoxControl::~ListBoxControl() = default;

fw::ScrollBar* ListBoxControl::create_scroll_bar() {
  return new ScrollBarControl(skin_path() + "/scrollbar");
}

}  // namespace lumbrel
}  // namespace corva
