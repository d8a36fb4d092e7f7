/*
 * Gathers points per cell in a map through add(), so that several awards to one cell float as one
 * number. The next update() hands each sum to the runner, clears the map and finishes the
 * controller.
 */
#include "game/effects/DefferedAddFloatPoints.h"

#include "framework/graphics/MemoryImage.h"
#include "game/effects/FloatPointsImage.h"
#include "game/effects/FloatStringForSubmitController.h"

namespace corva {
namespace lumbrel {

DefferedAddFloatPoints::DefferedAddFloatPoints(FloatStringForSubmitController& runner,
                                               const boost::shared_ptr<Pax::Font>& font)
    : runner_(&runner), font_(font) {}

void DefferedAddFloatPoints::add(int points, const math::Point2<int>& at, const CellIndex& cell) {
  auto it = entries_.find(cell);
  if (it != entries_.end()) {
    // The first call's screen point is kept: 10 and then 20 points float as +30 from the first
    // point.
    it->second.points += points;
    return;
  }
  Entry e;
  e.points = points;
  e.x = at.x;
  e.y = at.y;
  entries_.emplace(cell, e);
}

void DefferedAddFloatPoints::update(float) {
  for (const auto& entry : entries_) {
    const Entry& e = entry.second;
    runner_->add_string(make_float_points_image(font_, e.points), math::Point2<int>(e.x, e.y),
                        math::Point2<int>(e.x, e.y - 50));
  }
  entries_.clear();
  finish();
}

}  // namespace lumbrel
}  // namespace corva
