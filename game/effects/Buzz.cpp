/*
 * Steps one view's damped swing and returns it to its base.
 */
#include "game/effects/Buzz.h"

#include <algorithm>
#include <cmath>

#include "game/board/CellView.h"
#include "game/effects/EffectsBoard.h"

namespace corva {
namespace lumbrel {

EffectsBoard::~EffectsBoard() = default;
BuzzCompleteHandler::~BuzzCompleteHandler() = default;

bool step_buzz(BuzzRecord& r, float dt) {
  // Each return to phase 0 costs decay and reverses the direction, and each turn costs bounce:
  // with amplitude 0.1, decay 0.05, speed 15 and bounce 3 the speeds run 15, -12, 9, -6, and the
  // second return ends the record.
  if (r.phase <= 0.0f && r.phase_speed < 0.0f) {
    r.amplitude -= r.decay;
    if (r.amplitude <= 0.0f) return false;
    r.direction_x = -r.direction_x;
    r.direction_y = -r.direction_y;
    r.phase = 0.0f;
    r.phase_speed = -r.phase_speed - r.bounce;
  }
  if (r.phase >= 1.0f) r.phase_speed = -(r.phase_speed - r.bounce);
  r.phase = std::min(1.0f, std::max(0.0f, r.phase + r.phase_speed * dt));
  const float k = r.amplitude * std::fabs(r.phase);
  r.view->set_position_f(float(r.base.x) + k * r.direction_x, float(r.base.y) + k * r.direction_y);
  return true;
}

void put_back(const BuzzRecord& r) { r.view->set_position(r.base.x, r.base.y); }

}  // namespace lumbrel
}  // namespace corva
