/*
 * Marks a cell view as being removed, then runs the chosen kind of removal until it ends and
 * reports the cell's index. The view is looked up in the grid on each update, so the grid must
 * outlive the controller.
 */
#include "game/effects/RemoveCellController.h"

#include <stdexcept>

#include "game/board/CellView.h"

namespace corva {
namespace lumbrel {

RemoveCellController::RemoveCellController(const CellViewGrid& grid, const CellIndex& at,
                                           int remove_type, fw::Control* control,
                                           const Completion& completion)
    : grid_(&grid), at_(at), control_(control), completion_(completion), remove_type_(remove_type) {
  grid_->view(at_)->set_removing(true);
}

void RemoveCellController::update(float dt) {
  redraw(control_);
  CellView& view = *grid_->view(at_);
  bool ended = false;
  switch (remove_type_) {
    case remove_fade:
      view.set_alpha(static_cast<float>(view.alpha() - dt * 2.5));
      // Full opacity takes 0.4 s to fade. Only exactly zero ends it, so this relies on set_alpha
      // not going below.
      ended = view.alpha() == 0.0f;
      break;
    case remove_delay:
      delay_ -= dt * 5;
      ended = delay_ <= 0.0f;
      break;
    case remove_at_once:
      ended = true;
      break;
    default:
      throw std::runtime_error("Unknown remove type");
  }
  if (!ended) return;
  // Cleared before the completion, which thus sees the view no longer marked.
  view.set_removing(false);
  completion_(at_);
  finish();
}

}  // namespace lumbrel
}  // namespace corva
