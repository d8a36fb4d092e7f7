/*
 * Steps self-drawing controllers in place and swaps finished ones for their successors.
 */
#include "game/effects/Controller2.h"

namespace corva {
namespace lumbrel {

Controller2::~Controller2() = default;

void update_controllers2(Controller2List& controllers, float dt) {
  Controller2List::iterator it = controllers.begin();
  while (it != controllers.end()) {
    if ((*it)->is_done()) {
      // The local pointer keeps the successor alive while the entry lets go of the finished
      // controller; the iterator stays put, so the successor is examined next.
      boost::shared_ptr<Controller2> next = (*it)->next();
      if (next)
        *it = next;
      else
        it = controllers.erase(it);
    } else {
      (*it)->update(dt);
      ++it;
    }
  }
}

void draw_controllers2(Controller2List& controllers, Pax::Graphics* g) {
  for (const boost::shared_ptr<Controller2>& controller : controllers) controller->draw(g);
}

}  // namespace lumbrel
}  // namespace corva
