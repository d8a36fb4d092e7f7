#pragma once
// The glide of the location map's view toward a point: it speeds up over the
// first half of the way and slows down over the second. The map screen owns
// one and offers it its camera through CameraScreen.

#include <boost/shared_ptr.hpp>

#include "corva/fw/properties/GuiTypes.h"

namespace corva {
namespace lumbrel {

// What a camera move needs of the map screen: the view centre in map pixels,
// the clamp that keeps the view inside the map, and setting the view centre
// (which clamps it too and moves the map's controls).
class CameraScreen {
 public:
  virtual ~CameraScreen();
  virtual math::Point2<int> camera() const = 0;
  virtual math::Point2<int> clamp_camera(const math::Point2<int>& point) const = 0;
  virtual void set_camera(const math::Point2<int>& point) = 0;
};

class MoveCamera {
 public:
  // One move.
  struct Data {
    math::Point2<int> start;
    math::Point2<int> target;  // clamped
    float progress = 0.0f;
    float speed = 0.0f;        // progress per second
    float acceleration = 0.0f;
  };

  explicit MoveCamera(CameraScreen* screen);
  ~MoveCamera();
  MoveCamera(const MoveCamera&) = delete;
  MoveCamera& operator=(const MoveCamera&) = delete;

  // Begins a move from the current camera toward the clamped target,
  // replacing any running one.
  void start(const math::Point2<int>& target);

  // One step of dt seconds; nothing when no move runs. The move ends on its
  // target: when the progress reaches 1, and also when the speed has fallen
  // back to 0 on the way down, which a step of the glide's rule can leave a
  // few pixels short.
  void update(float dt);

  // The running move; empty when none runs.
  const boost::shared_ptr<Data>& data() const { return data_; }

 private:
  CameraScreen* screen_;
  boost::shared_ptr<Data> data_;
};

}  // namespace lumbrel
}  // namespace corva
