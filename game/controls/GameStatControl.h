#pragma once
// Shows the game's point total during a level, with a hover hint that repeats
// it. It listens to nothing: each draw compares the total with the number
// shown and rebuilds the text and the hint when they differ.

#include <boost/shared_ptr.hpp>

#include <string>

#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/StringSpot.h"

namespace Pax {
class Graphics;
}  // namespace Pax

namespace corva {
namespace fw {
class FwPropertyHolder;
class PropertyControlHolder;
}  // namespace fw

namespace lumbrel {

class GameStat;

class GameStatControl : public fw::Control {
 public:
  GameStatControl(const std::string& skin_path, GameStat* statistics);
  ~GameStatControl() override;

  GameStat* statistics() const { return statistics_; }
  // The total last shown; -1 before the first draw.
  int shown_points() const { return shown_points_; }
  const fw::StringSpot& points_spot() const { return points_; }
  fw::Control* tooltip_area() const { return tooltip_area_.get(); }

  void on_draw(Pax::Graphics* g) override;

 private:
  void refresh();

  GameStat* statistics_;
  fw::StringSpot points_;
  boost::shared_ptr<fw::Control> tooltip_area_;
  int shown_points_ = -1;
  boost::shared_ptr<fw::PropertyControlHolder> holder_;
  // The number's font and colour, bound anew at each refresh.
  boost::shared_ptr<fw::FwPropertyHolder> points_holder_;
};

}  // namespace lumbrel
}  // namespace corva
