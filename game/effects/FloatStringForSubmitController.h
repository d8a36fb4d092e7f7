#pragma once
// The runner of everything that floats over the board: points, praise and
// rewards rise as two-stage pictures, local-bonus effects play out, and a
// picture growing in its first stage leaves a fading copy behind each frame.

#include <boost/shared_ptr.hpp>

#include <list>

#include "corva/fw/properties/GuiTypes.h"
#include "game/effects/Controller.h"
#include "game/effects/Controller2.h"

namespace Pax {
class Graphics;
class Image;
}  // namespace Pax

namespace corva {
namespace fw {
class Control;
}  // namespace fw

namespace lumbrel {

class MoveImageController2;

class FloatStringForSubmitController : public Controller {
 public:
  typedef boost::shared_ptr<Pax::Image> ImagePtr;

  struct Ghost {
    ImagePtr image;
    float alpha = 0.0f;
    float fade_rate = 0.0f;
    float x = 0.0f, y = 0.0f;  // centre
  };

  FloatStringForSubmitController();
  ~FloatStringForSubmitController() override;

  // The control to redraw; may be null.
  void set_strings_control(fw::Control* control) { control_ = control; }

  void update(float dt) override;

  // Without a target the picture goes 100 pixels up, turned by a random
  // angle of at most 45 degrees; then 100 pixels more straight up, fading.
  void add_string(const ImagePtr& image, const math::Point2<int>& start);
  void add_string(const ImagePtr& image, const math::Point2<int>& start,
                  const math::Point2<int>& target);
  void add_controller2(const boost::shared_ptr<Controller2>& controller);
  bool is_idle() const { return controllers_.empty(); }
  void draw(Pax::Graphics* g);

  const Controller2List& controllers() const { return controllers_; }
  const std::list<Ghost>& ghosts() const { return ghosts_; }

 private:
  void add(const ImagePtr& image, const math::Point2<int>& start, float end_x, float end_y);

  fw::Control* control_ = nullptr;
  Controller2List controllers_;
  std::list<boost::shared_ptr<MoveImageController2>> rising_;
  std::list<Ghost> ghosts_;
};

}  // namespace lumbrel
}  // namespace corva
