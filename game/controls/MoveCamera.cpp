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

}  // namespace lumbrel
}  // namespace corva
