#pragma once
// The whirl bonus's effect: a whirl centre that travels from where the bonus
// was used, through the walk path, to the bottom-right corner of the screen,
// trailing stars and taking every flower cell it passes near. Its state is
// not saved.

#include <boost/shared_ptr.hpp>

#include <list>

#include "corva/fw/gui/PositionsPath.h"
#include "corva/fw/properties/GuiTypes.h"
#include "game/effects/FlyFlowersVisualizer.h"

namespace corva {
namespace fw {
class AnimationSpot;
}  // namespace fw

namespace lumbrel {

class Level;

class WhirlEffect {
 public:
  // A star of the trail: its animation walking its own turned copy of the
  // whirl path, relative to the whirl centre.
  struct Star {
    boost::shared_ptr<fw::AnimationSpot> animation;
    boost::shared_ptr<fw::PositionsPath> path;
    boost::shared_ptr<fw::PositionsPathController> walker;
  };

  // Cells nearer than this to the whirl centre are taken.
  static const int reach = 60;
  static const int stars_per_frame = 10;

  // Reads the whirl path ("root/bonuses/whirl_path", moved to start at the
  // origin) and the walk path ("root/bonuses/whirl_walk_path", moved to start
  // at the centre of the 800 by 600 screen).
  explicit WhirlEffect(Level* level);
  ~WhirlEffect();
  WhirlEffect(const WhirlEffect&) = delete;
  WhirlEffect& operator=(const WhirlEffect&) = delete;

  // The whirl walks from the centre through the walk path to (800, 600),
  // from speed 0. Starting again while active replaces the walk; stars stay.
  void start(const math::Point2<int>& centre);
  // Takes the flowers near the centre, spawns stars, steps them and the
  // whirl, which speeds up by 100 pixels per second every second.
  void update(float dt);
  // The stars, only while active.
  void draw(Pax::Graphics* g);

  bool is_active() const { return active_; }
  Level* level() const { return level_; }
  // The current walk; empty while inactive.
  const boost::shared_ptr<fw::PositionsPath>& walk() const { return walk_; }
  const boost::shared_ptr<fw::PositionsPathController>& walker() const { return walker_; }
  const fw::PositionsPath& whirl_path() const { return whirl_path_; }
  const fw::PositionsPath& walk_path() const { return walk_path_; }
  const std::list<Star>& stars() const { return stars_; }

 private:
  void take_cells_near(const math::Point2<int>& p);

  Level* level_;
  boost::shared_ptr<fw::PositionsPath> walk_;
  fw::PositionsPath whirl_path_;
  fw::PositionsPath walk_path_;
  boost::shared_ptr<fw::PositionsPathController> walker_;
  std::list<Star> stars_;
  bool active_ = false;
};

// Draws its level's whirl on the fly-flowers layer.
class WhirlVisualizer : public FlyFlowersVisualizer {
 public:
  explicit WhirlVisualizer(WhirlEffect* effect) : effect_(effect) {}
  void draw(Pax::Graphics* g) override { effect_->draw(g); }

 private:
  WhirlEffect* effect_;
};

}  // namespace lumbrel
}  // namespace corva
