#pragma once
// The selected cells lean towards a point, a few small swings each; a view
// that another animation takes over is put back and left alone. It lives as
// long as the selection.

#include <map>

#include "corva/fw/properties/GuiTypes.h"
#include "game/effects/Buzz.h"
#include "game/effects/Controller.h"

namespace corva {
namespace lumbrel {

class CellView;
class EffectsBoard;

class BuzzToSelController : public Controller {
 public:
  explicit BuzzToSelController(EffectsBoard& board);
  // Starts the view afresh from where it stands, leaning towards the target.
  void add(CellView& view, const math::Point2<int>& target);
  void update(float dt) override;
  const std::map<CellView*, BuzzRecord>& records() const { return records_; }

 private:
  EffectsBoard* board_;
  std::map<CellView*, BuzzRecord> records_;
};

}  // namespace lumbrel
}  // namespace corva
