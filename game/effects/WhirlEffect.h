#pragma once
// The whirl bonus's effect: a whirl centre that starts where the bonus was
// used. For now it only records its start and stays still; its walk, stars
// and the cells it takes come later.

#include "corva/fw/properties/GuiTypes.h"
#include "game/effects/FlyFlowersVisualizer.h"

namespace corva {
namespace lumbrel {

class Level;

class WhirlEffect {
 public:
  explicit WhirlEffect(Level* level) : level_(level) {}
  WhirlEffect(const WhirlEffect&) = delete;
  WhirlEffect& operator=(const WhirlEffect&) = delete;

  void start(const math::Point2<int>& centre);
  void update(float dt);
  void draw(Pax::Graphics* g);

  bool is_active() const { return active_; }
  const math::Point2<int>& centre() const { return centre_; }
  Level* level() const { return level_; }

 private:
  Level* level_;
  bool active_ = false;
  math::Point2<int> centre_;
};

// Draws its level's whirl on the fly-flowers layer.
class WhirlVisualizer : public FlyFlowersVisualizer {
 public:
  explicit WhirlVisualizer(WhirlEffect* effect) : effect_(effect) {}
  void draw(Pax::Graphics* g) override { effect_->draw(g); }

 private:
  WhirlEffect* effect_;
};

}  // namespace lumbrel
}  // namespace corva
