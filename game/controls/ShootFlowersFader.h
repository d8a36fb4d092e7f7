#pragma once
// The end of a shoot level's rain: no more flowers arrive and every flower
// still falling fades out at a steady rate.

#include <boost/shared_ptr.hpp>

namespace corva {
namespace fw {
class Control;
}  // namespace fw

namespace lumbrel {

class ArriveCellForShootController;

class ShootFlowersFader {
 public:
  // Stops the rain's arrivals at once. The control, redrawn after each step,
  // may be null.
  ShootFlowersFader(fw::Control* control, const boost::shared_ptr<ArriveCellForShootController>& rain);

  // Fades the falling flowers by speed * dt; true while one is still visible.
  bool update(float dt);

  float speed() const { return speed_; }

 private:
  boost::shared_ptr<ArriveCellForShootController> rain_;
  fw::Control* control_;
  float speed_ = 1.0f;
};

}  // namespace lumbrel
}  // namespace corva
