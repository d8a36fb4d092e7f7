#pragma once
// Timed animations of a level, stepped once a frame with the frame time in
// seconds. A controller computes only: it moves views, images or counters
// that others draw, and calls its completion function when its motion ends.

#include <boost/shared_ptr.hpp>

#include <list>

namespace corva {
namespace lumbrel {

class Controller {
 public:
  Controller() = default;
  virtual ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  virtual void update(float dt) = 0;

  // Once done, a controller stays done; its list drops it on the next step.
  void finish() { done_ = true; }
  bool is_done() const { return done_; }

 private:
  bool done_ = false;
};

// The owner of its controllers; new ones are always appended at the back.
typedef std::list<boost::shared_ptr<Controller>> ControllerList;

// One frame step: a finished controller is erased without another update;
// every other one is updated with dt. Controllers appended during the walk
// are reached in the same walk, after those that were there, with the same dt.
void update_controllers(ControllerList& controllers, float dt);

}  // namespace lumbrel
}  // namespace corva
