#pragma once
// A picture with a text beside it, the shorter of the two centred on the
// taller; used inside tooltips.

#include <boost/shared_ptr.hpp>

#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/ImageSpot.h"

namespace Pax {
class Image;
}  // namespace Pax

namespace corva {
namespace fw {
class BasicSpot;
}  // namespace fw

namespace lumbrel {

class ImageWithTextControl : public fw::Control {
 public:
  // The image stays owned by the caller, who keeps it alive as long as the
  // control.
  ImageWithTextControl(Pax::Image* image, float scale, const boost::shared_ptr<fw::BasicSpot>& text,
                       int gap);
  // The control keeps its own reference to the image.
  ImageWithTextControl(const boost::shared_ptr<Pax::Image>& image, float scale,
                       const boost::shared_ptr<fw::BasicSpot>& text, int gap);
  ~ImageWithTextControl() override;

  // Places the scaled image and the text (laid out to its size when it is a
  // text spot) side by side with the gap between, and sizes the control to both.
  void layout(const boost::shared_ptr<Pax::Image>& image, float scale, int gap);

  const fw::ImageSpot& image_spot() const { return image_spot_; }
  const boost::shared_ptr<fw::BasicSpot>& text_spot() const { return text_; }

  void on_draw(Pax::Graphics* g) override;

 private:
  fw::ImageSpot image_spot_;
  boost::shared_ptr<fw::BasicSpot> text_;
  boost::shared_ptr<Pax::Image> image_;
};

}  // namespace lumbrel
}  // namespace corva
