#pragma once
// A transparent control over the whole level view that draws everything
// flying over the board, in registration order. It owns none of them and
// offers no removal: whoever registers keeps its visualizer alive while the
// layer can draw.

#include <vector>

#include "corva/fw/gui/Control.h"
#include "game/effects/FlyFlowersVisualizer.h"

namespace corva {
namespace lumbrel {

class FlyFlowersEffectLayer : public fw::Control {
 public:
  // A child of the parent at (0, 0) with the parent's size.
  explicit FlyFlowersEffectLayer(fw::Control* parent);
  ~FlyFlowersEffectLayer() override;

  void add_visualizer(FlyFlowersVisualizer* visualizer) { visualizers_.push_back(visualizer); }
  bool is_empty() const { return visualizers_.empty(); }
  const std::vector<FlyFlowersVisualizer*>& visualizers() const { return visualizers_; }

  void on_draw(Pax::Graphics* g) override;

 private:
  std::vector<FlyFlowersVisualizer*> visualizers_;
};

}  // namespace lumbrel
}  // namespace corva
