/*
 * Runs a stored action from update and then finishes; a throwing action skips the finish.
 */
#include "game/controls/ActionController.h"

namespace corva {
namespace lumbrel {

ActionController::ActionController(const boost::function<void()>& action) : action_(action) {}

void ActionController::update(float) {
  action_();
  finish();
}

}  // namespace lumbrel
}  // namespace corva
