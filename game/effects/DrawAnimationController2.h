#pragma once
// An animation played once where it stands.

#include <boost/shared_ptr.hpp>

#include "game/effects/Controller2.h"

namespace corva {
namespace fw {
class AnimationSpot;
}  // namespace fw

namespace lumbrel {

class DrawAnimationController2 : public Controller2 {
 public:
  explicit DrawAnimationController2(const boost::shared_ptr<fw::AnimationSpot>& spot);
  void update(float dt) override;
  void draw(Pax::Graphics* g) override;

 private:
  boost::shared_ptr<fw::AnimationSpot> spot_;
};

}  // namespace lumbrel
}  // namespace corva
