/*
 * Floats each picture in two chained moves, a growing one and a fading rise, and runs them in one
 * list with whatever other controllers it is given. The growing move is also kept in rising_, from
 * which update() takes the fading copies that draw() paints. update() does not finish the runner,
 * which simply goes idle when its list is empty.
 */
#include "game/effects/FloatStringForSubmitController.h"

#include <cmath>

#include "corva/Rand.h"
#include "framework/graphics/Image.h"
#include "game/effects/CellControllers.h"
#include "game/effects/MoveImageController2.h"

namespace corva {
namespace lumbrel {

FloatStringForSubmitController::FloatStringForSubmitController() = default;
FloatStringForSubmitController::~FloatStringForSubmitController() = default;

void FloatStringForSubmitController::add_string(const ImagePtr& image,
                                                const math::Point2<int>& start) {
  const double pi = 3.14159265358979323846;
  // Maps the random number to an angle around straight up: 0 gives -45 degrees, and a middle value
  // gives about 0, which puts the end 100 pixels above the start.
  const float a = float(corva::rand() / 32767.0 * pi * 0.5 - pi / 4);
  add(image, start, float(start.x) + 100.0f * std::sin(a), float(start.y) - 100.0f * std::cos(a));
}

void FloatStringForSubmitController::add_string(const ImagePtr& image,
                                                const math::Point2<int>& start,
                                                const math::Point2<int>& target) {
  add(image, start, float(target.x), float(target.y));
}

void FloatStringForSubmitController::add(const ImagePtr& image, const math::Point2<int>& start,
                                         float end_x, float end_y) {
  // Adding a half rounds positive coordinates, so 120.7 becomes 121. Both moves use this point, so
  // they join without a jump.
  const math::Point2<int> end(int(end_x + 0.5f), int(end_y + 0.5f));
  boost::shared_ptr<MoveImageController2> grow(new MoveImageController2(image, start, end));
  grow->set_alpha_start(1.0f);
  grow->set_alpha_end(1.0f);
  grow->set_scale_start(0.0f);
  grow->set_scale_end(1.0f);
  grow->set_speed(150.0f);
  grow->set_acceleration(750.0f);

  boost::shared_ptr<MoveImageController2> rise(
      new MoveImageController2(image, end, math::Point2<int>(int(end_x), int(end_y - 100.0f))));
  rise->set_alpha_start(1.0f);
  rise->set_alpha_end(0.0f);
  rise->set_speed(100.0f);
  // Slowing by 50 a second from 100 covers 200 - 100 = 100 pixels in two seconds, just the length
  // of the rise.
  rise->set_acceleration(-50.0f);

  grow->set_next(rise);
  controllers_.push_back(grow);
  rising_.push_back(grow);
}

void FloatStringForSubmitController::add_controller2(const boost::shared_ptr<Controller2>& controller) {
  controllers_.push_back(controller);
}

void FloatStringForSubmitController::update(float dt) {
  // Asked before anything is removed, so the update that drops the last picture or ghost still
  // repaints its place.
  if (!controllers_.empty() || !ghosts_.empty()) redraw(control_);
  for (auto it = rising_.begin(); it != rising_.end();) {
    if ((*it)->is_done()) {
      it = rising_.erase(it);
      continue;
    }
    Ghost ghost;
    ghost.image = (*it)->image();
    // At full picture alpha a ghost starts at 0.75 and, losing 3 a second, lasts a quarter of a
    // second.
    ghost.alpha = (*it)->alpha() * 0.75f;
    ghost.fade_rate = 3.0f;
    ghost.x = (*it)->current().x;
    ghost.y = (*it)->current().y;
    ghosts_.push_back(ghost);
    ++it;
  }
  for (auto it = ghosts_.begin(); it != ghosts_.end();) {
    it->alpha -= dt * it->fade_rate;
    if (it->alpha <= 0.0f)
      it = ghosts_.erase(it);
    else
      ++it;
  }
  update_controllers2(controllers_, dt);
}

void FloatStringForSubmitController::draw(Pax::Graphics* g) {
  // Ghosts go first so that the pictures lie over them.
  for (const Ghost& ghost : ghosts_)
    draw_centred(g, ghost.image.get(), math::Point2<float>(ghost.x, ghost.y), ghost.alpha);
  draw_controllers2(controllers_, g);
}

}  // namespace lumbrel
}  // namespace corva
