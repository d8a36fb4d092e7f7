#pragma once
// A cell leaving its place: faded out (type 0), after a fixed 0.2 s wait
// (type 1) or at once (type 2).

#include <boost/function.hpp>

#include "game/board/Cell.h"
#include "game/effects/CellControllers.h"

namespace corva {
namespace lumbrel {

enum RemoveType : int {
  remove_fade = 0,
  remove_delay = 1,
  remove_at_once = 2,
};

class RemoveCellController : public Controller {
 public:
  typedef boost::function<void(const CellIndex&)> Completion;

  // Sets the view's removing flag. Any other type than the three above throws
  // "Unknown remove type" from the first update.
  RemoveCellController(const CellViewGrid& grid, const CellIndex& at, int remove_type,
                       fw::Control* control, const Completion& completion);
  void update(float dt) override;

 private:
  const CellViewGrid* grid_;
  CellIndex at_;
  fw::Control* control_;
  Completion completion_;
  int remove_type_;
  float delay_ = 1.0f;
};

}  // namespace lumbrel
}  // namespace corva
