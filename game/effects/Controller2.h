#pragma once
// Timed animations that also draw themselves and can hand their place in the
// list to a successor when they end.

#include <boost/shared_ptr.hpp>

#include <list>

namespace Pax {
class Graphics;
}  // namespace Pax

namespace corva {
namespace lumbrel {

class Controller2 {
 public:
  Controller2() = default;
  virtual ~Controller2();
  Controller2(const Controller2&) = delete;
  Controller2& operator=(const Controller2&) = delete;

  virtual void update(float dt) = 0;
  virtual void draw(Pax::Graphics*) {}

  void finish() { done_ = true; }
  bool is_done() const { return done_; }
  // The controller that takes this one's place when it is done.
  void set_next(const boost::shared_ptr<Controller2>& next) { next_ = next; }
  boost::shared_ptr<Controller2> next() const { return next_; }

 private:
  boost::shared_ptr<Controller2> next_;
  bool done_ = false;
};

typedef std::list<boost::shared_ptr<Controller2>> Controller2List;

// One frame step: a finished controller gives its entry to its successor,
// which is examined (and updated) in the same walk, or is erased when it has
// none; every other one is updated with dt.
void update_controllers2(Controller2List& controllers, float dt);
// Draws every entry in list order, finished or not.
void draw_controllers2(Controller2List& controllers, Pax::Graphics* g);

}  // namespace lumbrel
}  // namespace corva
