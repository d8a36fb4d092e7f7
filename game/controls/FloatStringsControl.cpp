/*
 * Covers its parent and hands each draw to the strings' controller, which it keeps by plain
 * pointer and never deletes; the size is taken once, at construction.
 */
#include "game/controls/FloatStringsControl.h"

#include "game/effects/FloatStringForSubmitController.h"
#include "game/levels/GameIds.h"

namespace corva {
namespace lumbrel {

FloatStringsControl::FloatStringsControl(fw::Control* parent, FloatStringForSubmitController* strings)
    : fw::Control(parent, "", fw::lang_property_manager_id), strings_(strings) {
  set_position(math::Point2<int>(0, 0));
  if (parent) set_dimensions(parent->dimensions());
}

FloatStringsControl::~FloatStringsControl() = default;

void FloatStringsControl::on_draw(Pax::Graphics* g) {
  if (strings_) strings_->draw(g);
}

}  // namespace lumbrel
}  // namespace corva
