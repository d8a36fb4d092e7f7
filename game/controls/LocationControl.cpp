/*
 * Makes a map location react to the cursor: hovering shows its picture and a press runs the click
 * callback. The constructor takes picture and size from the skin, so the skin must be loaded
 * before a location is made. process_event keeps the hover state and asks for a redraw only when
 * it changes, and on_draw paints nothing unless the location is highlighted.
 */
#include "game/controls/LocationControl.h"

#include <stdexcept>

#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/Tooltip.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"

namespace corva {
namespace lumbrel {

namespace {

namespace location_control_cpp {
fw::Skin& main_skin() {
  fw::Skin* skin = fw::skin();
  if (!skin) throw std::runtime_error("The location controls need the skin");
  return *skin;
}
}  // namespace location_control_cpp

}  // namespace

boost::shared_ptr<fw::Tooltip> make_location_tooltip(const std::string& map_name) {
  return fw::make_text_tooltip("root/tooltips/tooltip",
                               location_control_cpp::main_skin().text("root/locations/tooltips/@" + map_name));
}

LocationControl::LocationControl(fw::Control* parent, const std::string& name,
                                 const std::string& skin_path,
                                 const boost::function<void()>& click)
    : fw::Control(parent, skin_path, fw::names::lang_property_manager_id),
      click_(click),
      image_(location_control_cpp::main_skin().image(skin_path)),
      name_(name) {
  set_dimensions(math::Dimensions2<int>(image_->GetWidth(), image_->GetHeight()));
  set_hand_cursor(true);
}

LocationControl::~LocationControl() = default;

void LocationControl::set_highlighted(bool highlighted) {
  highlighted_ = highlighted;
  mark_dirty();
}

boost::shared_ptr<fw::Tooltip> LocationControl::tooltip() { return make_location_tooltip(name_); }

fw::EventWanted LocationControl::test_event(const fw::events::Event& e) {
  return dynamic_cast<const fw::events::CursorEvent*>(&e) != nullptr;
}

fw::EventHandled LocationControl::process_event(const fw::events::Event& e) {
  // An event that already has a receiver is left alone, and the hover state stays as it was.
  if (e.receiver()) return false;
  if (const fw::PositionEvent* move = dynamic_cast<const fw::PositionEvent*>(&e)) {
    if (hit_test(move->position())) {
      if (!hovered_) {
        hovered_ = true;
        highlighted_ = true;
        mark_dirty();
      }
      return true;
    }
    // Leaving also ends a highlight that was set through set_highlighted, since both share one
    // flag.
    if (hovered_) {
      hovered_ = false;
      highlighted_ = false;
      mark_dirty();
    }
    return false;
  }
  if (const fw::SelectPressEvent* press = dynamic_cast<const fw::SelectPressEvent*>(&e)) {
    if (hit_test(press->position())) {
      // The callback must not be empty, as calling an empty boost::function throws.
      click_();
      return true;
    }
  }
  return false;
}

void LocationControl::on_draw(Pax::Graphics* g) {
  if (highlighted_) g->DrawImage(image_.get(), 0, 0);
}

}  // namespace lumbrel
}  // namespace corva
