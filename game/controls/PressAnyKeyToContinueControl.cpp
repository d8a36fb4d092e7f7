/*
 * Shows one skinned text whose colour swings between two bound colours, and remembers whether a
 * key or select press has come. The owner calls update for the pulse and asks is_pressed; nothing
 * here clears that flag again. Font, colours and speed come through the property holder, whose
 * updaters write into this object.
 */
#include "game/controls/PressAnyKeyToContinueControl.h"

#include <stdexcept>

#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/GuiValues.h"

namespace corva {
namespace lumbrel {

using math::Dimensions2;
using math::Point2;

namespace {

const Dimensions2<int> layout_size(800, 600);

// start + ((end - start) x phase + 0.5), truncated toward zero.
int blend(int start, int end, float phase) {
  // From 0 to 255 at phase 0.5 this gives int(127.5 + 0.5) = 128.
  return start + int(float(end - start) * phase + 0.5f);
}

}  // namespace

PressAnyKeyToContinueControl::PressAnyKeyToContinueControl(fw::Control* parent)
    : fw::Control(parent, std::string(), fw::names::lang_property_manager_id) {
  set_position(Point2<int>(0, 0));
  if (parent) set_dimensions(parent->dimensions());
  fw::Skin* skin = &fw::required_skin("The press-any-key text");
  text_.set_dimensions(layout_size);
  text_.set_alignment(1);
  text_.set_text(skin->text("root/level_fin/@press_any_key"));
  holder_.reset(new fw::PropertySpotHolder(&text_, this, "root/game/press_any_key_to_continue",
                                           Point2<int>(0, 0), layout_size,
                                           fw::names::lang_property_manager_id));
  // Bound only after holder_ is set, because set_font uses holder_ to pass on the fitted size.
  holder_->property("text_font", "",
                    properties::make_property_value_updater<std::string>(
                        [this](const std::string& id) { set_font(id); }));
  holder_->get_color("start_color", start_color_, properties::make_value_updater(start_color_));
  holder_->get_color("end_color", end_color_, properties::make_value_updater(end_color_));
  holder_->get_float("dp", dp_, properties::make_value_updater(dp_));
}

// The holder points at text_ and its updaters at this object, so it goes before the other members.
PressAnyKeyToContinueControl::~PressAnyKeyToContinueControl() { holder_.reset(); }

void PressAnyKeyToContinueControl::update(float dt) {
  phase_ += dt * dp_;
  // Setting the phase to the exact end before turning matters: left at 1.2, a step back of 0.1
  // would still be past 1 and turn it round again.
  if (phase_ >= 1.0f) {
    phase_ = 1.0f;
    dp_ = -dp_;
  } else if (phase_ <= 0.0f) {
    phase_ = 0.0f;
    dp_ = -dp_;
  }
  const Pax::Color& s = start_color_;
  const Pax::Color& e = end_color_;
  text_.set_color(Pax::Color(blend(s.mRed, e.mRed, phase_), blend(s.mGreen, e.mGreen, phase_),
                             blend(s.mBlue, e.mBlue, phase_), blend(s.mAlpha, e.mAlpha, phase_)));
  mark_dirty();
}

void PressAnyKeyToContinueControl::set_font(const std::string& font_id) {
  fw::Skin* skin = fw::skin();
  if (!skin) return;
  const fw::Skin::FontPtr font = skin->find_font(font_id);
  if (!font) return;
  // fit_to_text has shrunk the box to the former font's text, so the full layout size is restored
  // before the new font is laid out. The holder then gets the fitted size.
  text_.set_dimensions(layout_size);
  text_.set_font(font);
  text_.fit_to_text();
  holder_->set_dimensions(text_.dimensions());
}

// Takes just the two kinds process_event counts. The press position is not tested, so a press
// anywhere will do.
fw::EventWanted PressAnyKeyToContinueControl::test_event(const fw::events::Event& e) {
  return dynamic_cast<const fw::SelectPressEvent*>(&e) != nullptr ||
         dynamic_cast<const fw::KeyPressEvent*>(&e) != nullptr;
}

fw::EventHandled PressAnyKeyToContinueControl::process_event(const fw::events::Event& e) {
  // Whatever handled the event before, it counts; it is never reported handled.
  if (dynamic_cast<const fw::SelectPressEvent*>(&e) || dynamic_cast<const fw::KeyPressEvent*>(&e))
    pressed_ = true;
  return false;
}

void PressAnyKeyToContinueControl::on_draw(Pax::Graphics* g) { text_.draw(g); }

}  // namespace lumbrel
}  // namespace corva
