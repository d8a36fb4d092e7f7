#include "game/effects/WhirlEffect.h"

namespace corva {
namespace lumbrel {

void WhirlEffect::start(const math::Point2<int>& centre) {
  centre_ = centre;
  active_ = true;
}

void WhirlEffect::update(float) {}

void WhirlEffect::draw(Pax::Graphics*) {}

}  // namespace lumbrel
}  // namespace corva
