/*
 * Walks the controllers in place, relying on std::list, whose iterators survive the appends an
 * update may make.
 */
#include "game/effects/Controller.h"

namespace corva {
namespace lumbrel {

Controller::~Controller() = default;

void update_controllers(ControllerList& controllers, float dt) {
  ControllerList::iterator it = controllers.begin();
  while (it != controllers.end()) {
    if ((*it)->is_done()) {
      it = controllers.erase(it);
    } else {
      (*it)->update(dt);
      ++it;
    }
  }
}

}  // namespace lumbrel
}  // namespace corva
