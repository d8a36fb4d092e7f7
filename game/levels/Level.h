#pragma once
// One running level. For now it holds only its controller list, which the
// level's update steps once a frame before its board manager and controls.

#include "game/effects/Controller.h"

namespace corva {
namespace lumbrel {

class Level {
 public:
  Level();
  virtual ~Level();
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;

  ControllerList& controllers() { return controllers_; }

 private:
  ControllerList controllers_;
};

}  // namespace lumbrel
}  // namespace corva
