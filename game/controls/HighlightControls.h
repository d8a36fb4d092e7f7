#pragma once
// Helps the player find the last covered cells of a clear-web or clear-weed
// level: once started, every few seconds without a click a short animation
// plays over each cell with the cover, with a sound. Any press on the board
// stops the animations and restarts the wait; the press still reaches the
// board control beneath.

#include <boost/shared_ptr.hpp>

#include <list>
#include <string>

#include "corva/fw/gui/Control.h"

namespace corva {
namespace fw {
class AnimationSpot;
}  // namespace fw

namespace lumbrel {

class Level;

// The common design; the two kinds differ in the cover they look for, the
// animations they play and whether a press asks for a redraw.
class HighlightCellsControl : public fw::Control {
 public:
  typedef std::list<boost::shared_ptr<fw::AnimationSpot>> Spots;

  ~HighlightCellsControl() override;

  // Starts the waits of `period` seconds between waves; the first wave comes
  // after one period.
  void start_highlight(float period);
  bool is_highlighting() const { return highlighting_; }
  // One frame: counts the wait down and starts a wave, or steps the playing
  // animations and drops the finished ones.
  void update(float dt);

  float period() const { return period_; }
  float countdown() const { return countdown_; }
  const Spots& spots() const { return spots_; }

  // Left and right presses.
  fw::EventWanted test_event(const fw::events::Event& e) override;
  // Stops the wave and restarts the wait; never handles the press.
  fw::EventHandled process_event(const fw::events::Event& e) override;
  void on_draw(Pax::Graphics* g) override;

 protected:
  // Over the board of the level, a child of the parent; the spots play the
  // animations `animation_prefix` followed by a digit 0 to 3.
  HighlightCellsControl(fw::Control* parent, Level* level, int32_t cover,
                        const std::string& animation_prefix, bool redraw_on_press);

 private:
  void start_wave();

  Level* level_;
  int32_t cover_;
  std::string animation_prefix_;
  bool redraw_on_press_;
  bool highlighting_ = false;
  float period_ = 1.0f;
  float countdown_ = 0.0f;
  Spots spots_;
};

// Highlights the web-covered cells of a clear-web level.
class HighlightWebControl : public HighlightCellsControl {
 public:
  HighlightWebControl(fw::Control* parent, Level* level);
};

// Highlights the weed-covered cells of a clear-weed level.
class HighlightWeedControl : public HighlightCellsControl {
 public:
  HighlightWeedControl(fw::Control* parent, Level* level);
};

}  // namespace lumbrel
}  // namespace corva
