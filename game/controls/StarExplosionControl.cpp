/*
 * Keeps a list of animated stars that fly out from a point. explode() gives each star a flight
 * vector and a rate, update() advances them and drops the finished ones, and on_draw draws what is
 * left. Flight and animation run separately: a star at the end of its path stays there while its
 * animation plays, and one whose animation ends first vanishes on the way.
 */
#include "game/controls/StarExplosionControl.h"

#include <algorithm>
#include <cmath>

#include "corva/Rand.h"
#include "corva/fw/gui/AnimationSpot.h"
#include "framework/app/PaxAppBase.h"
#include "game/levels/GameIds.h"

namespace corva {
namespace lumbrel {

StarExplosionControl::StarExplosionControl(fw::Control* parent, const std::string& prefix,
                                           int variants)
    : fw::Control(parent, "", fw::lang_property_manager_id), prefix_(prefix), variants_(variants) {
  set_position(math::Point2<int>(0, 0));
  if (Pax::PaxAppBase* app = Pax::GetApp())
    set_dimensions(math::Dimensions2<int>(app->GetWidth(), app->GetHeight()));
}

StarExplosionControl::~StarExplosionControl() = default;

void StarExplosionControl::explode(const math::Point2<int>& centre, int count, float speed,
                                   float spread, float distance) {
  // With variants_ at 0 the modulo that picks an animation would divide by zero.
  if (count < 1 || variants_ < 1) return;
  // A vector of length distance pointing straight up; the rotation below changes its direction and
  // keeps its length.
  const float base_x = 0.0f, base_y = -distance;
  for (int i = 0; i < count; ++i) {
    Star star;
    const float f = float(corva::rand()) / 32767.0f;
    // Progress per second, so distance must not be 0. Speed 200, spread 0.5 and distance 100 give
    // rates from 1.5 to 2.5.
    star.speed = (f * spread + 1.0f - spread * 0.5f) * speed / distance;
    const float g = float(corva::rand()) / 32767.0f;
    const float angle = g * 3.1415927f * 2.0f;
    const float c = std::cos(angle), s = std::sin(angle);
    star.vector_x = base_x * c - base_y * s;
    star.vector_y = base_x * s + base_y * c;
    star.spot.reset(new fw::AnimationSpot);
    fw::init_animation_spot(*star.spot, prefix_ + std::to_string(corva::rand() % variants_));
    star.spot->play();
    star.start_x = centre.x;
    star.start_y = centre.y;
    // Centred on the burst until its first step, so a draw before that shows
    // it where it starts.
    const math::Dimensions2<int> size = star.spot->animation_dimensions();
    star.spot->set_position_f(float(star.start_x) - float(size.width) / 2.0f,
                              float(star.start_y) - float(size.height) / 2.0f);
    stars_.push_back(star);
    ++count_;
  }
}

bool StarExplosionControl::update(float dt) {
  if (stars_.empty()) return false;
  mark_dirty();
  for (Stars::iterator it = stars_.begin(); it != stars_.end();) {
    if (update_star(*it, dt)) {
      ++it;
    } else {
      // erase returns the next star, so the iterator is advanced only for stars that are kept.
      it = stars_.erase(it);
      --count_;
    }
  }
  return true;
}

bool StarExplosionControl::update_star(Star& star, float dt) {
  star.spot->calculate(dt);
  if (!star.spot->is_playing()) return false;
  if (star.progress < 1.0f) {
    // Held at 1 so that a long frame cannot carry the star past its end.
    star.progress = std::min(1.0f, star.progress + star.speed * dt);
    const math::Dimensions2<int> size = star.spot->animation_dimensions();
    star.spot->set_position_f(
        float(star.start_x) + star.vector_x * star.progress - float(size.width) / 2.0f,
        float(star.start_y) + star.vector_y * star.progress - float(size.height) / 2.0f);
  }
  return true;
}

void StarExplosionControl::on_draw(Pax::Graphics* g) {
  for (const Star& star : stars_) star.spot->draw(g);
}

}  // namespace lumbrel
}  // namespace corva
