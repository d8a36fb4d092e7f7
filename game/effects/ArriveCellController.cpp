/*
 * Grows one cell's view frame by frame, then reports the cell and ends.
 */
#include "game/effects/ArriveCellController.h"

#include "game/board/CellView.h"

namespace corva {
namespace lumbrel {

ArriveCellController::ArriveCellController(const CellViewGrid& grid, const CellIndex& at,
                                           fw::Control* control, const Completion& completion)
    : grid_(&grid), at_(at), control_(control), completion_(completion) {
  CellView& view = *grid_->view(at_);
  view.set_scale(0.0f);
  view.set_arriving(true);
}

void ArriveCellController::update(float dt) {
  CellView& view = *grid_->view(at_);
  // The test precedes the growth, so completion comes one update after the limit is passed: with
  // dt 0.05 the sixth update finds 1.25.
  if (view.scale() >= 1.2f) {
    completion_(at_);
    view.set_arriving(false);
    finish();
  } else {
    view.set_scale(view.scale() + dt * 5);
  }
  redraw(control_);
}

}  // namespace lumbrel
}  // namespace corva
