/*
 * Spawns one particle system into its own manager on construction, then steps and draws that
 * manager until it is empty.
 */
#include "game/effects/DrawParticlesController2.h"

#include "corva/fw/gui/ParticleSystemInfo.h"

namespace corva {
namespace lumbrel {

DrawParticlesController2::DrawParticlesController2(const boost::shared_ptr<Pax::Image>& image,
                                                   const std::string& psi_path,
                                                   const math::Point2<int>& point)
    : particles_(0.0f) {
  particles_.spawn(image, fw::read_particle_system_info(psi_path), float(point.x),
                   float(point.y));
}

void DrawParticlesController2::update(float dt) {
  particles_.update(dt);
  // Tested after the step, so the update that removes the last system also finishes the
  // controller.
  if (!particles_.has_systems()) finish();
}

void DrawParticlesController2::draw(Pax::Graphics* g) { particles_.draw(g); }

}  // namespace lumbrel
}  // namespace corva
