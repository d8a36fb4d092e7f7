/*
 * Draws one picture with an alpha that each update() moves by speed times dt and stops at 0 or 1.
 * Reaching either end sets the done flag, which nothing here clears again.
 */
#include "game/controls/FadeImageControl.h"

#include <algorithm>

#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/graphics/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"

namespace corva {
namespace lumbrel {

FadeImageControl::FadeImageControl(fw::Control* parent, const boost::shared_ptr<Pax::Image>& image)
    : fw::Control(parent, "", fw::lang_property_manager_id), image_(image) {
  set_position(math::Point2<int>(0, 0));
  if (parent) set_dimensions(parent->dimensions());
}

FadeImageControl::~FadeImageControl() = default;

void FadeImageControl::set_alpha(float alpha) { alpha_ = std::min(1.0f, std::max(0.0f, alpha)); }

void FadeImageControl::update(float dt) {
  alpha_ += speed_ * dt;
  // From alpha 0 at speed 1, steps of 0.25 are done at the fourth. A step with dt 0 at alpha 0 is
  // done at once.
  if (alpha_ <= 0.0f) {
    alpha_ = 0.0f;
    done_ = true;
  } else if (alpha_ >= 1.0f) {
    alpha_ = 1.0f;
    done_ = true;
  }
  mark_dirty();
}

void FadeImageControl::on_draw(Pax::Graphics* g) {
  Pax::Image* dest = g->GetDestImage();
  if (!dest || !image_) return;
  dest->SetGraphics(g);
  // Adding a half rounds to the nearest level: alpha 0.5 gives 128.
  dest->Blt(image_.get(), 0, 0, Pax::Rect(0, 0, image_->GetWidth(), image_->GetHeight()),
            Pax::Color(255, 255, 255, static_cast<int>(alpha_ * 255.0f + 0.5f)), 0);
}

}  // namespace lumbrel
}  // namespace corva
