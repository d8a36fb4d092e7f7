/*
 * Arranges a scaled picture and an optional text in one row and draws both. Both constructors hand
 * over to layout, which computes the positions once; drawing just uses them. A text that changes
 * its size later therefore needs another call of layout.
 */
#include "game/controls/ImageWithTextControl.h"

#include <algorithm>

#include "corva/fw/gui/TextSpot.h"
#include "framework/graphics/Image.h"

namespace corva {
namespace lumbrel {

using math::Dimensions2;
using math::Point2;

ImageWithTextControl::ImageWithTextControl(Pax::Image* image, float scale,
                                           const boost::shared_ptr<fw::BasicSpot>& text, int gap)
    : text_(text) {
  // A view of the caller's image that does not own it.
  layout(boost::shared_ptr<Pax::Image>(image, [](Pax::Image*) {}), scale, gap);
}

ImageWithTextControl::ImageWithTextControl(const boost::shared_ptr<Pax::Image>& image, float scale,
                                           const boost::shared_ptr<fw::BasicSpot>& text, int gap)
    : text_(text), image_(image) {
  layout(image, scale, gap);
}

ImageWithTextControl::~ImageWithTextControl() = default;

void ImageWithTextControl::layout(const boost::shared_ptr<Pax::Image>& image, float scale,
                                  int gap) {
  image_spot_.set_image(image);
  image_spot_.set_scale(scale);
  const int iw = image ? image->GetWidth() : 0, ih = image ? image->GetHeight() : 0;
  image_spot_.set_dimensions(Dimensions2<int>(iw, ih));
  // The text must be fitted before its dimensions are read below, or the row would be built from
  // its old size.
  if (fw::TextSpot* text = dynamic_cast<fw::TextSpot*>(text_.get())) text->fit_to_text();

  // Rounds to the nearest pixel. An image of 40 x 40 at scale 0.5 becomes 20 x 20; beside a text
  // of 100 x 30 with a gap of 5 it sits at y 5, the text at x 25, and the control measures 125 x
  // 30.
  const int sw = int(iw * scale + 0.5f), sh = int(ih * scale + 0.5f);
  const Dimensions2<int> t = text_ ? text_->dimensions() : Dimensions2<int>();
  if (sh > t.height) {
    image_spot_.set_position(Point2<int>(0, 0));
    if (text_) text_->set_position(Point2<int>(sw + gap, (sh - t.height) / 2));
  } else {
    image_spot_.set_position(Point2<int>(0, (t.height - sh) / 2));
    if (text_) text_->set_position(Point2<int>(sw + gap, 0));
  }
  set_dimensions(Dimensions2<int>(sw + gap + t.width, std::max(sh, t.height)));
}

void ImageWithTextControl::on_draw(Pax::Graphics* g) {
  image_spot_.draw(g);
  if (text_) text_->draw(g);
}

}  // namespace lumbrel
}  // namespace corva
