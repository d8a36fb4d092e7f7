/*
 * Steps a shared animation spot and finishes in the same update in which it stops playing; the
 * spot is not started here.
 */
#include "game/effects/DrawAnimationController2.h"

#include "corva/fw/gui/AnimationSpot.h"

namespace corva {
namespace lumbrel {

DrawAnimationController2::DrawAnimationController2(const boost::shared_ptr<fw::AnimationSpot>& spot)
    : spot_(spot) {}

void DrawAnimationController2::update(float dt) {
  spot_->calculate(dt);
  if (!spot_->is_playing()) finish();
}

void DrawAnimationController2::draw(Pax::Graphics* g) { spot_->draw(g); }

}  // namespace lumbrel
}  // namespace corva
