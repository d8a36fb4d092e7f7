/*
 * Lays a control over its parent and draws the registered visualizers in turn, so a later one
 * paints over an earlier one. The constructor reads the parent's size once.
 */
#include "game/effects/FlyFlowersEffectLayer.h"

#include "game/levels/GameIds.h"

namespace corva {
namespace lumbrel {

FlyFlowersEffectLayer::FlyFlowersEffectLayer(fw::Control* parent)
    : fw::Control(parent, "", fw::lang_property_manager_id) {
  set_position(math::Point2<int>(0, 0));
  if (parent) set_dimensions(parent->dimensions());
}

FlyFlowersEffectLayer::~FlyFlowersEffectLayer() = default;

void FlyFlowersEffectLayer::on_draw(Pax::Graphics* g) {
  for (FlyFlowersVisualizer* visualizer : visualizers_) visualizer->draw(g);
}

}  // namespace lumbrel
}  // namespace corva
