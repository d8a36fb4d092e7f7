/*
 * Turns each request for a cell motion into a new controller at the back of the list given at
 * construction. Nothing is kept here, so the list's shared pointer is the controller's owner, and
 * the done function travels with it. A request made while update_controllers walks the list is
 * reached in that same walk.
 */
#include "game/effects/ControllerBoardAnimator.h"

#include "game/effects/ArriveCellController.h"
#include "game/effects/FallCellController.h"
#include "game/effects/RemoveCellController.h"
#include "game/effects/SwapCellController.h"

namespace corva {
namespace lumbrel {

void ControllerBoardAnimator::start_rotation(const CellViewGrid& views,
                                             const std::vector<CellIndex>& cells,
                                             fw::Control* control, const RotationDone& done) {
  controllers_.push_back(
      boost::shared_ptr<Controller>(new SwapCellController(views, cells, control, done)));
}

void ControllerBoardAnimator::start_fall(const CellViewGrid& views, const CellIndex& from,
                                         const CellIndex& to, fw::Control* control,
                                         const FallDone& done) {
  controllers_.push_back(
      boost::shared_ptr<Controller>(new FallCellController(views, from, to, control, done)));
}

void ControllerBoardAnimator::start_removal(const CellViewGrid& views, const CellIndex& at,
                                            int kind, fw::Control* control,
                                            const PlaceDone& done) {
  controllers_.push_back(
      boost::shared_ptr<Controller>(new RemoveCellController(views, at, kind, control, done)));
}

// The view drops to scale 0 within this call, as the ArriveCellController constructor sets it; the
// growth waits until the list steps the controller.
void ControllerBoardAnimator::start_arrival(const CellViewGrid& views, const CellIndex& at,
                                            fw::Control* control, const PlaceDone& done) {
  controllers_.push_back(
      boost::shared_ptr<Controller>(new ArriveCellController(views, at, control, done)));
}

}  // namespace lumbrel
}  // namespace corva
