#pragma once
// What the flower rain of a shoot level needs of the board control that runs
// it and of the level and game behind that control. The board control
// implements it; the rain knows nothing above this library.

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "game/effects/Controller.h"

namespace corva {
namespace fw {
class Control;
}  // namespace fw

namespace lumbrel {

class CellGenerator;
class CellSkin;

class ShootRainOwner {
 public:
  virtual ~ShootRainOwner();

  // The board control, redrawn after every step of the rain; may be null.
  virtual fw::Control* rain_control() = 0;
  // The level's cell generator, cell skin and controller list.
  virtual CellGenerator& cell_generator() = 0;
  virtual const CellSkin* cell_skin() = 0;
  virtual ControllerList& controllers() = 0;
  // Points of a hit: to the game's statistics and to the level's.
  virtual void add_points(int points) = 0;
  // The application's update step in milliseconds.
  virtual int64_t step_ms() = 0;
};

}  // namespace lumbrel
}  // namespace corva
