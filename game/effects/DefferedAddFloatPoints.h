#pragma once
// Points earned per cell during a frame, floated as one number per cell on
// the next step.

#include <boost/shared_ptr.hpp>

#include <map>

#include "corva/fw/properties/GuiTypes.h"
#include "game/board/Cell.h"
#include "game/effects/Controller.h"

namespace Pax {
class Font;
}  // namespace Pax

namespace corva {
namespace lumbrel {

class FloatStringForSubmitController;

class DefferedAddFloatPoints : public Controller {
 public:
  struct Entry {
    int points = 0;
    int x = 0, y = 0;  // screen point
  };
  // Column first: by x, then y.
  struct ColumnFirst {
    bool operator()(const CellIndex& a, const CellIndex& b) const {
      return a.x != b.x ? a.x < b.x : a.y < b.y;
    }
  };
  typedef std::map<CellIndex, Entry, ColumnFirst> Entries;

  DefferedAddFloatPoints(FloatStringForSubmitController& runner,
                         const boost::shared_ptr<Pax::Font>& font);

  // Points for a cell whose centre is at the screen point; a cell's points
  // of one frame add up.
  void add(int points, const math::Point2<int>& at, const CellIndex& cell);
  // Floats each cell's number 50 pixels up, then finishes.
  void update(float dt) override;

  const Entries& entries() const { return entries_; }

 private:
  FloatStringForSubmitController* runner_;
  boost::shared_ptr<Pax::Font> font_;
  Entries entries_;
};

}  // namespace lumbrel
}  // namespace corva
