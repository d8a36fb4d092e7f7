#pragma once
// One particle effect played out where it was started.

#include <boost/shared_ptr.hpp>

#include <string>

#include "corva/fw/gui/ParticleSystem.h"
#include "corva/fw/properties/GuiTypes.h"
#include "game/effects/Controller2.h"

namespace Pax {
class Image;
}  // namespace Pax

namespace corva {
namespace lumbrel {

class DrawParticlesController2 : public Controller2 {
 public:
  // Reads the ".psi" record at the path and fires one system of it, with the
  // image, at the point. A record that cannot be read emits nothing.
  DrawParticlesController2(const boost::shared_ptr<Pax::Image>& image, const std::string& psi_path,
                           const math::Point2<int>& point);
  // Finishes once no system is left.
  void update(float dt) override;
  void draw(Pax::Graphics* g) override;

  const fw::ParticleManager& particles() const { return particles_; }

 private:
  fw::ParticleManager particles_;
};

}  // namespace lumbrel
}  // namespace corva
