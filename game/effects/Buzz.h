#pragma once
// The jiggle of a view about its base: out along a direction and back, each
// swing smaller, until the amplitude runs out.

#include "corva/fw/properties/GuiTypes.h"

namespace corva {
namespace lumbrel {

class CellView;

struct BuzzRecord {
  CellView* view = nullptr;
  math::Point2<int> base;
  float amplitude = 0.0f;
  float direction_x = 0.0f, direction_y = 0.0f;
  float phase = 0.0f;
  float phase_speed = 0.0f;
  float bounce = 0.0f;
  float decay = 0.0f;
};

// One frame of the swing; false when the record has ended (the view is then
// left where it was).
bool step_buzz(BuzzRecord& r, float dt);
// The view back on the record's base.
void put_back(const BuzzRecord& r);

}  // namespace lumbrel
}  // namespace corva
