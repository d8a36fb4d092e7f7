/*
 * Flies an animation along a straight two-point path at growing speed and reports its arrival. The
 * constructor lays the path and starts the walker; each update steps the walker and the animation,
 * then puts the animation at the walker's point.
 */
#include "game/effects/FlyGatherBonusController2.h"

#include "corva/fw/gui/AnimationSpot.h"

namespace corva {
namespace lumbrel {

FlyGatherBonusController2::FlyGatherBonusController2(
    const boost::shared_ptr<fw::AnimationSpot>& spot, const math::Point2<int>& target,
    const boost::function<void()>& completion)
    : spot_(spot), completion_(completion) {
  const math::Dimensions2<int> size = spot->animation_dimensions();
  const math::Rect2<int>& r = spot->rect();
  path_.push_back(math::Point2<int>(r.left + size.width / 2, r.top + size.height / 2));
  // Half the animation's size comes off the target: a target x of 100 and a width of 40 end the
  // path at 80.
  path_.push_back(math::Point2<int>(target.x - size.width / 2, target.y - size.height / 2));
  walker_.reset(new fw::PositionsPathController(path_));
  walker_->set_speed(500.0f);
  walker_->reset(false);
}

FlyGatherBonusController2::~FlyGatherBonusController2() = default;

void FlyGatherBonusController2::update(float dt) {
  walker_->update(dt);
  // The gain counts from the next step: 500 becomes 550 after 0.1 s.
  walker_->set_speed(walker_->speed() + dt * 500.0f);
  spot_->calculate(dt);
  const math::Point2<float> p = walker_->position();
  spot_->set_position_f(p.x, p.y);
  if (walker_->is_finished()) {
    // Marked finished first, so the completion already meets an ended controller.
    finish();
    completion_();
  }
}

void FlyGatherBonusController2::draw(Pax::Graphics* g) { spot_->draw(g); }

}  // namespace lumbrel
}  // namespace corva
