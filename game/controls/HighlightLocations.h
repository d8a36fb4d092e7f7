#pragma once
// Sparks rising out of the centres of the map's highlighted locations: ten
// per location, each renewed when its animation ends, moving only during
// its first second. Locations are kept, refilled and drawn in the order in
// which they were highlighted, so a run repeats the same random draws.

#include <boost/shared_ptr.hpp>

#include <list>
#include <vector>

#include "corva/fw/properties/GuiTypes.h"

namespace Pax {
class Graphics;
}  // namespace Pax

namespace corva {
namespace fw {
class AnimationSpot;
class Control;
}  // namespace fw

namespace lumbrel {

class HighlightLocations {
 public:
  struct Spark {
    fw::Control* location = nullptr;
    boost::shared_ptr<fw::AnimationSpot> animation;
    float vx = 0.0f, vy = 0.0f;  // pixels per second
    float age = 0.0f;            // seconds, up to 1
  };
  typedef std::list<Spark> Sparks;
  struct Location {
    fw::Control* control = nullptr;
    Sparks sparks;
  };
  typedef std::vector<Location> Locations;

  static const size_t sparks_per_location = 10;

  HighlightLocations();
  ~HighlightLocations();

  // Adds the location after those already highlighted, or empties the
  // sparks of one that is; its sparks are made at the next update.
  void highlight(fw::Control* location);
  void clear();

  // Fills every location up to ten sparks, then steps them, dropping those
  // whose animation ended; asks each location for a redraw.
  void update(float dt);
  void draw(Pax::Graphics* g);

  const Locations& locations() const { return locations_; }

 private:
  void add_spark(Location& location);
  static bool step(Spark& spark, float dt);

  Locations locations_;
};

}  // namespace lumbrel
}  // namespace corva
