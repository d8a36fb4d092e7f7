/*
 * Ends a rain of flowers by stopping new arrivals, then lowers the alpha of those still falling on
 * each update until none is visible.
 */
#include "game/controls/ShootFlowersFader.h"

#include "corva/fw/gui/Control.h"
#include "game/board/CellView.h"
#include "game/effects/ArriveCellForShootController.h"
#include "game/effects/FallCellForShootController.h"

namespace corva {
namespace lumbrel {

ShootFlowersFader::ShootFlowersFader(fw::Control* control,
                                     const boost::shared_ptr<ArriveCellForShootController>& rain)
    : rain_(rain), control_(control) {
  if (rain_) rain_->stop_arrivals();
}

bool ShootFlowersFader::update(float dt) {
  bool visible = false;
  if (rain_) {
    for (ArriveCellForShootController::FallingFlower& flower : rain_->flowers()) {
      // Flowers that have finished falling are skipped and do not keep the fade running.
      if (!flower.controller || flower.controller->is_done() || !flower.view) continue;
      float alpha = flower.view->alpha() - speed_ * dt;
      // Written as a negated test so that a NaN alpha also becomes 0.
      if (!(alpha > 0.0f)) alpha = 0.0f;
      flower.view->set_alpha(alpha);
      if (alpha > 0.0f) visible = true;
    }
  }
  if (control_) control_->mark_dirty();
  return visible;
}

}  // namespace lumbrel
}  // namespace corva
