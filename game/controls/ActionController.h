#pragma once
// Runs an action once, on the next step of the controller list it was
// appended to, and finishes.

#include <boost/function.hpp>

#include "game/effects/Controller.h"

namespace corva {
namespace lumbrel {

class ActionController : public Controller {
 public:
  explicit ActionController(const boost::function<void()>& action);
  // Calls the action, then finishes; an empty action throws
  // boost::bad_function_call.
  void update(float dt) override;

 private:
  boost::function<void()> action_;
};

}  // namespace lumbrel
}  // namespace corva
