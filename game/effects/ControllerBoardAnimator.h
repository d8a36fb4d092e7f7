/*
 * A start call only builds and appends a controller; the motion itself runs as update_controllers
 * steps the list.
 */
#pragma once
// Plays the board manager's cell animations as controllers appended to a
// level's controller list.

#include "game/board/BoardLevel.h"
#include "game/effects/Controller.h"

namespace corva {
namespace lumbrel {

class ControllerBoardAnimator : public BoardAnimator {
 public:
  explicit ControllerBoardAnimator(ControllerList& controllers) : controllers_(controllers) {}

  void start_rotation(const CellViewGrid& views, const std::vector<CellIndex>& cells,
                      fw::Control* control, const RotationDone& done) override;
  void start_fall(const CellViewGrid& views, const CellIndex& from, const CellIndex& to,
                  fw::Control* control, const FallDone& done) override;
  void start_removal(const CellViewGrid& views, const CellIndex& at, int kind,
                     fw::Control* control, const PlaceDone& done) override;
  void start_arrival(const CellViewGrid& views, const CellIndex& at, fw::Control* control,
                     const PlaceDone& done) override;

 private:
  // Held by reference and not owned, so the list has to outlive the animator; unless its owner
  // steps it, the queued motions stand still.
  ControllerList& controllers_;
};

}  // namespace lumbrel
}  // namespace corva
