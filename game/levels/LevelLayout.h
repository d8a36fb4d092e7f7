#pragma once
// Small helpers the level kinds share: where the record puts the board, the
// window size the tutorial shades cover, and the finishing burst of a won level.

#include <boost/shared_ptr.hpp>

#include "corva/fw/properties/GuiTypes.h"
#include "game/levels/LevelRecord.h"

namespace corva {
namespace fw {
class Control;
}  // namespace fw

namespace lumbrel {

class GatherEffectController;
class StarExplosionControl;

inline math::Point2<int> board_position(const LevelRecord& record) {
  return math::Point2<int>(record.board.position_x, record.board.position_y);
}

inline math::Dimensions2<int> board_dimensions(const LevelRecord& record) {
  return math::Dimensions2<int>(record.board.dimensions_width, record.board.dimensions_height);
}

inline math::Point2<int> plus(const math::Point2<int>& a, const math::Point2<int>& b) {
  return math::Point2<int>(a.x + b.x, a.y + b.y);
}

// The application window's size, 800 x 600 without an application.
math::Dimensions2<int> application_size();

// A won level's finish: the completion sound, the flights stopped, the
// arrival bursts gone, and a burst of stars at the point.
void start_finishing_burst(fw::Control& parent, GatherEffectController* flights,
                           boost::shared_ptr<StarExplosionControl>& arrival_bursts,
                           boost::shared_ptr<StarExplosionControl>& finishing_burst, const math::Point2<int>& at);

// Steps a finishing effect: true while it runs; once it has ended it is let go.
template <class Effect>
bool step_finishing_effect(boost::shared_ptr<Effect>& effect, float dt) {
  if (!effect) return false;
  if (effect->update(dt)) return true;
  effect.reset();
  return false;
}

}  // namespace lumbrel
}  // namespace corva
