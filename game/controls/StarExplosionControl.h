#pragma once
// Bursts of stars over the whole window: each star is an animation that flies
// straight out from the burst's centre, at a rate of its own, and disappears
// when its animation ends.

#include <boost/shared_ptr.hpp>

#include <list>
#include <string>

#include "corva/fw/gui/Control.h"

namespace corva {
namespace fw {
class AnimationSpot;
}  // namespace fw

namespace lumbrel {

class StarExplosionControl : public fw::Control {
 public:
  struct Star {
    boost::shared_ptr<fw::AnimationSpot> spot;
    int start_x = 0, start_y = 0;
    float vector_x = 0.0f, vector_y = 0.0f;  // from the centre to the end of the flight
    float progress = 0.0f;
    float speed = 0.0f;  // progress per second
  };
  typedef std::list<Star> Stars;

  // A control at 0 0 with the size of the application's window; the stars
  // play the animations `prefix` followed by 0 to variants - 1.
  StarExplosionControl(fw::Control* parent, const std::string& prefix, int variants);
  ~StarExplosionControl() override;

  // Adds `count` stars at the centre (window coordinates), each covering
  // `distance` pixels at `speed` pixels a second, give or take spread / 2 of
  // that rate, in a random direction. Nothing for a count below 1.
  void explode(const math::Point2<int>& centre, int count, float speed, float spread, float distance);
  // Steps every star and drops those whose animation ended; false, and
  // nothing done, when there are no stars.
  bool update(float dt);

  const Stars& stars() const { return stars_; }
  int star_count() const { return count_; }

  void on_draw(Pax::Graphics* g) override;

 private:
  bool update_star(Star& star, float dt);

  std::string prefix_;
  int variants_;
  Stars stars_;
  int count_ = 0;
};

}  // namespace lumbrel
}  // namespace corva
