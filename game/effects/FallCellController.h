#pragma once
// A cell falling into an empty place: the view of the place it leaves slides
// to where the target place's view stands, in a quarter of a second.

#include <boost/function.hpp>

#include "corva/fw/properties/GuiTypes.h"
#include "game/board/Cell.h"
#include "game/effects/CellControllers.h"

namespace corva {
namespace lumbrel {

class FallCellController : public Controller {
 public:
  typedef boost::function<void(const CellIndex& from, const CellIndex& to)> Completion;

  FallCellController(const CellViewGrid& grid, const CellIndex& from, const CellIndex& to,
                     fw::Control* control, const Completion& completion);
  void update(float dt) override;

  float progress() const { return progress_; }

 private:
  const CellViewGrid* grid_;
  CellIndex from_;
  CellIndex to_;
  fw::Control* control_;
  Completion completion_;
  math::Vector2<float> delta_;
  float progress_ = 0.0f;
  math::Vector2<float> start_;
};

}  // namespace lumbrel
}  // namespace corva
