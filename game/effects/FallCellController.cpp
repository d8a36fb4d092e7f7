/*
 * Moves the view of one cell in a straight line to where another cell's view stood, then reports
 * both cells to the completion.
 */
#include "game/effects/FallCellController.h"

#include "game/board/CellView.h"

namespace corva {
namespace lumbrel {

FallCellController::FallCellController(const CellViewGrid& grid, const CellIndex& from,
                                       const CellIndex& to, fw::Control* control,
                                       const Completion& completion)
    : grid_(&grid), from_(from), to_(to), control_(control), completion_(completion) {
  // Both places are read only once, so moving the target view later does not bend the fall.
  start_ = grid_->view(from_)->position_f();
  const math::Vector2<float> target = grid_->view(to_)->position_f();
  delta_ = math::Vector2<float>(target.x - start_.x, target.y - start_.y);
}

void FallCellController::update(float dt) {
  progress_ += dt * 4;
  // The clamp makes the last step land exactly on the target instead of past it.
  if (progress_ > 1.0f) progress_ = 1.0f;
  grid_->view(from_)->set_position_f(start_.x + progress_ * delta_.x,
                                     start_.y + progress_ * delta_.y);
  redraw(control_);
  if (progress_ >= 1.0f) {
    // Called without a check, so the completion must not be empty.
    completion_(from_, to_);
    finish();
  }
}

}  // namespace lumbrel
}  // namespace corva
