/*
 * Keeps at most one swing for each view and steps them, never finishing by itself.
 */
#include "game/effects/BuzzToSelController.h"

#include "game/board/CellView.h"
#include "game/effects/CellControllers.h"
#include "game/effects/EffectsBoard.h"

namespace corva {
namespace lumbrel {

BuzzToSelController::BuzzToSelController(EffectsBoard& board) : board_(&board) {}

void BuzzToSelController::add(CellView& view, const math::Point2<int>& target) {
  auto it = records_.find(&view);
  if (it != records_.end()) {
    // Putting the old swing back first makes the new base the resting place, not a point in
    // mid-swing.
    put_back(it->second);
    records_.erase(it);
  }
  BuzzRecord r;
  r.view = &view;
  r.base = math::Point2<int>(view.position_x(), view.position_y());
  // The lean is a fraction of the distance: a target 200 pixels away gives a first swing of 2
  // pixels.
  r.amplitude = 0.01f;
  r.direction_x = float(target.x - r.base.x);
  r.direction_y = float(target.y - r.base.y);
  r.phase = 0.0f;
  r.phase_speed = 15.0f;
  r.bounce = 4.0f;
  r.decay = 0.005f;
  records_[&view] = r;
}

void BuzzToSelController::update(float dt) {
  if (!records_.empty()) redraw(board_->board_control());
  for (auto it = records_.begin(); it != records_.end();) {
    if (it->first->is_busy() || !step_buzz(it->second, dt)) {
      put_back(it->second);
      it = records_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace lumbrel
}  // namespace corva
