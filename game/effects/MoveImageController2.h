#pragma once
// A picture moving from a start to an end point while it fades and scales;
// its speed changes by its acceleration but never drops below 10 pixels per
// second. It draws centred on its current point.

#include <boost/shared_ptr.hpp>

#include "corva/fw/properties/GuiTypes.h"
#include "game/effects/Controller2.h"

namespace Pax {
class Image;
class MemoryImage;
}  // namespace Pax

namespace corva {
namespace lumbrel {

// Draws the picture centred on the point (the context's translation added)
// straight into the context's destination with its sub-pixel blit.
void draw_centred(Pax::Graphics* g, Pax::Image* image, const math::Point2<float>& centre,
                  float alpha);

class MoveImageController2 : public Controller2 {
 public:
  typedef boost::shared_ptr<Pax::Image> ImagePtr;

  MoveImageController2(const ImagePtr& image, const math::Point2<int>& start,
                       const math::Point2<int>& end);
  ~MoveImageController2() override;

  void update(float dt) override;
  void draw(Pax::Graphics* g) override;

  void set_alpha_start(float alpha) { alpha_start_ = alpha; }
  void set_alpha_end(float alpha) { alpha_end_ = alpha; }
  void set_speed(float speed) { speed_ = speed; }
  void set_acceleration(float acceleration) { acceleration_ = acceleration; }
  // Both rebuild the drawn picture at once.
  void set_scale_start(float scale);
  void set_scale_end(float scale);

  float alpha() const { return alpha_start_ + (alpha_end_ - alpha_start_) * progress_; }
  // The picture drawn now: the source, its scaled copy, or none.
  ImagePtr image() const { return drawn_; }
  math::Point2<float> current() const { return current_; }
  float progress() const { return progress_; }
  float speed() const { return speed_; }

 private:
  void rescale();

  ImagePtr source_;
  boost::shared_ptr<Pax::MemoryImage> scaled_;
  ImagePtr drawn_;
  math::Point2<float> start_, end_, current_;
  float scale_start_ = 1.0f, scale_end_ = 1.0f;
  float alpha_start_ = 1.0f, alpha_end_ = 1.0f;
  float speed_ = 1.0f;
  float acceleration_ = 0.0f;
  float progress_ = 0.0f;
};

}  // namespace lumbrel
}  // namespace corva
