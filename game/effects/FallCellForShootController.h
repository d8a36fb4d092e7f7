#pragma once
// One flower of the shoot level's rain: it starts above the top edge at a
// random column, size and speed, falls faster and faster, and fades out once
// it passes a depth that grows with its size.

#include <memory>

#include "game/effects/Controller.h"

namespace corva {
namespace fw {
class FwPropertyHolder;
}  // namespace fw

namespace lumbrel {

class CellView;

class FallCellForShootController : public Controller {
 public:
  // The view is not owned; it must outlive the controller's updates.
  explicit FallCellForShootController(CellView* view);
  ~FallCellForShootController() override;

  // Places the view above the screen with a fresh random column, scale,
  // alpha, speed and acceleration.
  void start();
  void update(float dt) override;

  float speed() const { return speed_; }
  float acceleration() const { return acceleration_; }
  bool fading() const { return fading_; }

 private:
  CellView* view_;
  float speed_ = 0.0f;
  float acceleration_ = 0.0f;
  bool fading_ = false;
  float min_start_speed_ = 100.0f;
  float max_start_speed_ = 150.0f;
  float min_delta_speed_ = 75.0f;
  float max_delta_speed_ = 100.0f;
  std::unique_ptr<fw::FwPropertyHolder> settings_;
};

}  // namespace lumbrel
}  // namespace corva
