/*
 * Records one swing for each view whose cell has flags, marks that view busy, and steps the swings
 * until none is left. A record's end releases the view, puts it back and then tells the handler.
 * The controller wraps the effect and finishes with it; with no records that is on the first
 * update.
 */
#include "game/effects/BuzzAllController.h"

#include "game/board/CellView.h"
#include "game/effects/CellControllers.h"
#include "game/effects/EffectsBoard.h"

namespace corva {
namespace lumbrel {

BuzzAllEffect::BuzzAllEffect(EffectsBoard& board,
                             const boost::shared_ptr<BuzzCompleteHandler>& handler)
    : board_(&board), handler_(handler) {
  CellViewGrid& views = board.cell_views();
  for (int32_t y = 0; y < views.height(); ++y)
    for (int32_t x = 0; x < views.width(); ++x) {
      CellView& view = *views.view(x, y);
      if (view.cell().flags() == 0) continue;
      view.add_busy();
      Record r;
      r.view = &view;
      r.cell = CellIndex(x, y);
      // Row 4 starts after 0.2 s.
      r.delay = 0.05f * float(y);
      r.amplitude = 0.1f;
      // At full phase the first swing reaches 0.1 * 30 = 3 pixels along each axis.
      r.direction_x = r.direction_y = 30.0f;
      r.phase = 0.0f;
      r.phase_speed = 15.0f;
      r.bounce = 3.0f;
      r.decay = 0.05f;
      r.base = math::Point2<int>(view.position_x(), view.position_y());
      records_.push_back(r);
    }
}

bool BuzzAllEffect::update(float dt) {
  if (!records_.empty()) redraw(board_->board_control());
  for (auto it = records_.begin(); it != records_.end();) {
    if (it->delay > 0.0f) {
      it->delay -= dt;
      if (it->delay > 0.0f) {
        ++it;
        continue;
      }
    }
    if (step_buzz(*it, dt)) {
      ++it;
      continue;
    }
    it->view->release_busy();
    put_back(*it);
    // The handler is called before the erase because the cell is read from the record.
    if (handler_) handler_->on_buzz_complete(*board_, it->cell);
    it = records_.erase(it);
  }
  return !records_.empty();
}

BuzzAllController::BuzzAllController(EffectsBoard& board,
                                     const boost::shared_ptr<BuzzCompleteHandler>& handler)
    : effect_(board, handler) {}

void BuzzAllController::update(float dt) {
  if (!effect_.update(dt)) finish();
}

}  // namespace lumbrel
}  // namespace corva
