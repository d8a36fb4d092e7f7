#pragma once
// A local-bonus animation flying from its cell to its bonus button,
// accelerating; it ends, with its completion, in the update it arrives.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>

#include "corva/fw/gui/PositionsPath.h"
#include "corva/fw/properties/GuiTypes.h"
#include "game/effects/Controller2.h"

namespace corva {
namespace fw {
class AnimationSpot;
}  // namespace fw

namespace lumbrel {

class FlyGatherBonusController2 : public Controller2 {
 public:
  FlyGatherBonusController2(const boost::shared_ptr<fw::AnimationSpot>& spot,
                            const math::Point2<int>& target,
                            const boost::function<void()>& completion);
  ~FlyGatherBonusController2() override;
  void update(float dt) override;
  void draw(Pax::Graphics* g) override;

  const fw::PositionsPath& path() const { return path_; }
  const fw::PositionsPathController& walker() const { return *walker_; }

 private:
  boost::shared_ptr<fw::AnimationSpot> spot_;
  boost::function<void()> completion_;
  fw::PositionsPath path_;
  std::unique_ptr<fw::PositionsPathController> walker_;
};

}  // namespace lumbrel
}  // namespace corva
