/*
 * Slides views round a ring of places, all at the same pace, and hands the ring to the completion.
 * The constructor works out all the slides before update moves a view, so every target is a place
 * as it stood at the start.
 */
#include "game/effects/SwapCellController.h"

#include "game/board/CellView.h"

namespace corva {
namespace lumbrel {

SwapCellController::SwapCellController(const CellViewGrid& grid,
                                       const std::vector<CellIndex>& ring, fw::Control* control,
                                       const Completion& completion)
    : ring_(ring), grid_(&grid), control_(control), completion_(completion) {
  if (ring_.size() < 2) return;
  for (size_t i = 0; i + 1 < ring_.size(); ++i) add_move(ring_[i], ring_[i + 1]);
  add_move(ring_.back(), ring_.front());
}

void SwapCellController::add_move(const CellIndex& from, const CellIndex& to) {
  CellView* view = grid_->view(from).get();
  const math::Vector2<float> start = view->position_f();
  const math::Vector2<float> target = grid_->view(to)->position_f();
  // The view pointer shares no ownership: the view must live until its slide is over.
  moves_.push_back(Move{target.x - start.x, target.y - start.y, start.x, start.y, 0.0f, view});
}

void SwapCellController::update(float dt) {
  for (std::list<Move>::iterator it = moves_.begin(); it != moves_.end();) {
    Move& move = *it;
    // The exact comparison works because progress is cut to 1 below. A slide takes about 0.14 s
    // and is dropped one update after it ends.
    if (move.progress == 1.0f) {
      it = moves_.erase(it);
      continue;
    }
    move.progress += dt * 7;
    if (move.progress > 1.0f) move.progress = 1.0f;
    move.view->set_position_f(move.start_x + move.progress * move.delta_x,
                              move.start_y + move.progress * move.delta_y);
    ++it;
  }
  redraw(control_);
  if (moves_.empty()) {
    completion_(ring_);
    finish();
  }
}

}  // namespace lumbrel
}  // namespace corva
