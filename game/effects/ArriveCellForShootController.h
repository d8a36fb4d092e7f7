#pragma once
// The rain of flowers of the shoot level: batches of falling flowers arrive
// at a steady pace, smaller ones behind larger ones; a hit flower floats its
// points up while they grow to full size. It lives in the level's list and
// never finishes; the screen opens with a few seconds of rain already fallen.

#include <boost/shared_ptr.hpp>

#include <list>
#include <memory>

#include "corva/fw/properties/GuiTypes.h"
#include "game/effects/Controller.h"

namespace Pax {
class Graphics;
class MemoryImage;
}  // namespace Pax

namespace corva {
namespace fw {
class FwPropertyHolder;
}  // namespace fw

namespace lumbrel {

class Cell;
class CellView;
class FallCellForShootController;
class ShootRainOwner;

class ArriveCellForShootController : public Controller {
 public:
  struct FloatPoints {
    float scale = 0.0f;
    float start_scale = 0.0f;
    boost::shared_ptr<Pax::MemoryImage> image;
    int x = 0, y = 0;  // centre of the image
    int end_y = 0;
    int full_size_y = 0;
    int start_y = 0;
    float speed = 100.0f;
  };

  struct FallingFlower {
    boost::shared_ptr<Cell> cell;
    boost::shared_ptr<CellView> view;
    boost::shared_ptr<FallCellForShootController> controller;
    boost::shared_ptr<FloatPoints> points;  // empty until the flower is shot
  };
  typedef std::list<FallingFlower> Flowers;

  // Reads the settings and runs the rain for "start_from" seconds (held to
  // 0..60) in steps of the application's update step.
  explicit ArriveCellForShootController(ShootRainOwner& owner);
  // The flowers' controllers still in the level's list end with the rain.
  ~ArriveCellForShootController() override;

  void update(float dt) override;

  // The front-most flower still falling under the point, or null. The
  // pointer is good until the next update.
  FallingFlower* flower_at(const math::Point2<int>& point);
  // A wanted hit: the flower's points float up; consecutive hits score 5, 10,
  // 15 and so on. The caller has finished the flower's fall.
  void shoot(FallingFlower& flower);
  void reset_shot_count() { shot_count_ = 0; }
  // No more flowers arrive; those on screen go on.
  void stop_arrivals() { stopped_ = true; }
  void draw(Pax::Graphics* g);

  const Flowers& flowers() const { return flowers_; }
  Flowers& flowers() { return flowers_; }
  int shot_count() const { return shot_count_; }
  int arrive_at_once() const { return arrive_at_once_; }
  float arrive_delay() const { return arrive_delay_; }

  // The longest rain run before the screen opens, in seconds.
  static constexpr float max_start_from = 60.0f;

 private:
  ShootRainOwner* owner_;
  float time_ = 0.0f;
  bool stopped_ = false;
  Flowers flowers_;
  int shot_count_ = 0;
  int arrive_at_once_ = 3;
  float arrive_delay_ = 0.5f;
  std::unique_ptr<fw::FwPropertyHolder> settings_;
};

}  // namespace lumbrel
}  // namespace corva
