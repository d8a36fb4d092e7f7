#pragma once
// One picture over the whole of its parent, faded in or out at a speed.
// Every step moves the fade, whether the picture was drawn since or not:
// which steps are drawn depends on the machine's speed, and a recorded game
// must play the same on any machine.

#include <boost/shared_ptr.hpp>

#include "corva/fw/gui/Control.h"

namespace Pax {
class Image;
}  // namespace Pax

namespace corva {
namespace lumbrel {

class FadeImageControl : public fw::Control {
 public:
  // A child of the parent at (0, 0) with the parent's size; alpha 0, speed 1.
  FadeImageControl(fw::Control* parent, const boost::shared_ptr<Pax::Image>& image);
  ~FadeImageControl() override;

  // Clamped to 0..1; the done flag stays as it is.
  void set_alpha(float alpha);
  float alpha() const { return alpha_; }
  // Alpha change per second; negative fades out.
  void set_speed(float speed) { speed_ = speed; }
  float speed() const { return speed_; }

  // One step of the fade; done once the alpha reaches 0 or 1.
  void update(float dt);
  bool is_done() const { return done_; }

  // The whole picture at the top-left corner of the target image, whatever
  // the drawing context's translation and clipping.
  void on_draw(Pax::Graphics* g) override;

 private:
  boost::shared_ptr<Pax::Image> image_;
  float alpha_ = 0.0f;
  float speed_ = 1.0f;
  bool done_ = false;
};

}  // namespace lumbrel
}  // namespace corva
