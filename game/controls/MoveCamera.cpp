#include "game/controls/MoveCamera.h"

#include <cmath>

namespace corva {
namespace lumbrel {

CameraScreen::~CameraScreen() = default;

MoveCamera::MoveCamera(CameraScreen* screen) : screen_(screen) {}

MoveCamera::~MoveCamera() = default;

void MoveCamera::start(const math::Point2<int>& target) {
  boost::shared_ptr<Data> d(new Data);
  d->start = screen_->camera();
  d->target = screen_->clamp_camera(target);
  const float dx = float(d->target.x) - float(d->start.x);
  const float dy = float(d->target.y) - float(d->start.y);
  const float distance = std::sqrt(dx * dx + dy * dy);
  // A move of no distance gets an infinite acceleration: it ends at its first step.
  d->acceleration = 25.0f / distance;
  data_ = d;
}

void MoveCamera::update(float dt) {
  if (!data_) return;
  Data& d = *data_;
  d.speed += d.acceleration;
  if (d.speed < 0.0f) d.speed = 0.0f;
  d.progress += d.speed * dt;
  // Not below 1 also catches a progress that is not a number (a move of no
  // distance stepped with dt 0).
  const bool arrived = !(d.progress < 1.0f);
  const bool stalled = d.acceleration < 0.0f && d.speed <= 0.0f;
  if (arrived || stalled) {
    const math::Point2<int> target = d.target;
    data_.reset();
    screen_->set_camera(target);
    return;
  }
  if (d.progress > 0.5f && d.acceleration > 0.0f) d.acceleration = -d.acceleration;
  const float fx = (float(d.target.x) - float(d.start.x)) * d.progress + 0.5f;
  const float fy = (float(d.target.y) - float(d.start.y)) * d.progress + 0.5f;
  screen_->set_camera(math::Point2<int>(d.start.x + int(fx), d.start.y + int(fy)));
}

}  // namespace lumbrel
}  // namespace corva
