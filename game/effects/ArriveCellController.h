#pragma once
// A new cell growing into its place: the view starts at scale 0 and grows by
// five times the frame time until it reaches 1.2; it is left at the scale it
// reached for the completion to put back.

#include <boost/function.hpp>

#include "game/board/Cell.h"
#include "game/effects/CellControllers.h"

namespace corva {
namespace lumbrel {

class ArriveCellController : public Controller {
 public:
  typedef boost::function<void(const CellIndex&)> Completion;

  // Sets the view's scale to 0 and its arriving flag.
  ArriveCellController(const CellViewGrid& grid, const CellIndex& at, fw::Control* control,
                       const Completion& completion);
  void update(float dt) override;

 private:
  const CellViewGrid* grid_;
  CellIndex at_;
  fw::Control* control_;
  Completion completion_;
};

}  // namespace lumbrel
}  // namespace corva
