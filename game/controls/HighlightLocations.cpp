/*
 * Keeps a fountain of animated sparks going over each registered control. highlight only registers
 * a control; update creates the sparks, moves them and drops the finished ones, and draw paints
 * what is left. The controls are held as plain pointers and used in every update, so each must
 * stay alive until clear is called.
 */
#include "game/controls/HighlightLocations.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "corva/Rand.h"
#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/Control.h"

namespace corva {
namespace lumbrel {

namespace {

const char* const spark_path = "root/highlight_location/t";
const float start_speed = 100.0f;
const float fall = 25.0f;  // pixels per second per second, downward

}  // namespace

const size_t HighlightLocations::sparks_per_location;

HighlightLocations::HighlightLocations() = default;
HighlightLocations::~HighlightLocations() = default;

void HighlightLocations::highlight(fw::Control* location) {
  for (Location& l : locations_)
    if (l.control == location) {
      l.sparks.clear();
      return;
    }
  Location l;
  l.control = location;
  locations_.push_back(l);
}

void HighlightLocations::clear() { locations_.clear(); }

// The angle is drawn before the animation's digit; swapping the two would change every spark of a
// repeated run.
void HighlightLocations::add_spark(Location& location) {
  Spark spark;
  spark.location = location.control;
  // Straight up turned by at most 45 degrees either way.
  const float r = float(corva::rand());
  // A draw of 0 gives -45 degrees, 16384 about 0 and 32767 +45.
  const float angle = r / 32767.0f * 3.1415927f * 0.5f - 0.7853982f;
  spark.vx = start_speed * std::sin(angle);
  spark.vy = -start_speed * std::cos(angle);
  spark.animation.reset(new fw::AnimationSpot);
  fw::init_animation_spot(*spark.animation, spark_path + std::to_string(corva::rand() % 4));
  spark.animation->play();
  location.sparks.push_back(spark);
}

bool HighlightLocations::step(Spark& spark, float dt) {
  spark.animation->calculate(dt);
  // The offset is age times the current velocity, not a sum of small steps. A spark sent straight
  // up starts at vy -100, reaches about -75 after one second and so stops about 75 pixels above
  // the centre, where its animation plays on.
  if (spark.age < 1.0f) {
    spark.age = std::min(spark.age + dt, 1.0f);
    spark.vy += fall * dt;
    const float ox = spark.age * spark.vx, oy = spark.age * spark.vy;
    const math::Point2<int> at = spark.location->position();
    const math::Dimensions2<int> size = spark.location->dimensions();
    const math::Dimensions2<int> own = spark.animation->animation_dimensions();
    const int cx = at.x + size.width / 2, cy = at.y + size.height / 2;
    spark.animation->set_position_f(float(cx) + ox - float(own.width / 2),
                                    float(cy) + oy - float(own.height / 2));
  }
  return spark.animation->is_playing();
}

void HighlightLocations::update(float dt) {
  for (Location& l : locations_)
    while (l.sparks.size() < sparks_per_location) add_spark(l);
  // Sparks dropped here are replaced only at the next update, so a draw in between can show fewer
  // than ten.
  for (Location& l : locations_) {
    l.control->mark_dirty();
    for (Sparks::iterator it = l.sparks.begin(); it != l.sparks.end();)
      it = step(*it, dt) ? std::next(it) : l.sparks.erase(it);
  }
}

void HighlightLocations::draw(Pax::Graphics* g) {
  for (Location& l : locations_)
    for (Spark& s : l.sparks) s.animation->draw(g);
}

}  // namespace lumbrel
}  // namespace corva
