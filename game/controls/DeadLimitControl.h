#pragma once
// Shows how many more cells may die before the level is lost: a spider with
// the number left, and a hover hint with the limit, the count and what is
// left. It keeps no count of its own: the limit and the number of dead cells
// are the level's, so the level's count is the only one.

#include <boost/shared_ptr.hpp>

#include <string>

#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/StringSpot.h"

namespace Pax {
class Graphics;
class Image;
}  // namespace Pax

namespace corva {
namespace fw {
class FwPropertyHolder;
class PropertyControlHolder;
}  // namespace fw

namespace lumbrel {

class Level;

class DeadLimitControl : public fw::Control {
 public:
  DeadLimitControl(const std::string& skin_path, const Level* level);
  ~DeadLimitControl() override;

  // The level's count changed: one more or one fewer dead cell. Both show
  // the new number and hint and ask for a redraw.
  void add_dead();
  void remove_dead();

  int dead_limit() const;
  int dead_count() const;
  // What the number shows: the limit less the dead cells, never below 0.
  int left() const;
  // As many dead cells as the limit allows, or more.
  bool is_limit_reached() const;

  const fw::StringSpot& number() const { return number_; }
  fw::Control* tooltip_area() const { return tooltip_area_.get(); }

  void on_draw(Pax::Graphics* g) override;

 private:
  void refresh_number();
  void refresh_tooltip();

  boost::shared_ptr<fw::Control> tooltip_area_;
  boost::shared_ptr<Pax::Image> spider_;
  fw::StringSpot number_;
  const Level* level_;
  boost::shared_ptr<fw::PropertyControlHolder> holder_;
  // The number's position and colour, bound anew at each refresh.
  boost::shared_ptr<fw::FwPropertyHolder> number_holder_;
};

}  // namespace lumbrel
}  // namespace corva
