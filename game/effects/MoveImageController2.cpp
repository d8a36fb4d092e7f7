/*
 * Moves a picture along a straight line, with its scale and opacity following the same progress
 * from 0 to 1. Each update turns the distance covered into progress, then sets the point and
 * rebuilds the scaled picture, so draw only has to blit what is ready.
 */
#include "game/effects/MoveImageController2.h"

#include <algorithm>
#include <cmath>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

namespace corva {
namespace lumbrel {

namespace {

namespace move_image_controller2_cpp {
float distance(const math::Point2<float>& a, const math::Point2<float>& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}
}  // namespace move_image_controller2_cpp

}  // namespace

void draw_centred(Pax::Graphics* g, Pax::Image* image, const math::Point2<float>& centre,
                  float alpha) {
  // The picture may well be null: rescale drops it when the scale gets tiny.
  if (!g || !image || image->GetWidth() <= 0 || image->GetHeight() <= 0) return;
  Pax::Image* dest = g->GetDestImage();
  if (!dest) return;
  const float x = centre.x + g->mTransX - float(image->GetWidth() / 2);
  const float y = centre.y + g->mTransY - float(image->GetHeight() / 2);
  // Rounded and held within 0 to 255: an alpha of 0.5 gives 128.
  const int a = std::max(0, std::min(255, int(alpha * 255.0f + 0.5f)));
  dest->BltAtFloat(image, x, y, Pax::Rect(0, 0, image->GetWidth(), image->GetHeight()),
                   Pax::Rect(0, 0, 800, 600), Pax::Color(255, 255, 255, a), 0);
}

MoveImageController2::MoveImageController2(const ImagePtr& image, const math::Point2<int>& start,
                                           const math::Point2<int>& end)
    : source_(image),
      drawn_(image),
      start_(float(start.x), float(start.y)),
      end_(float(end.x), float(end.y)),
      current_(start_) {}

MoveImageController2::~MoveImageController2() = default;

void MoveImageController2::set_scale_start(float scale) {
  scale_start_ = scale;
  rescale();
}

void MoveImageController2::set_scale_end(float scale) {
  scale_end_ = scale;
  rescale();
}

void MoveImageController2::update(float dt) {
  // The end is noticed one update after it is reached, so the final state can still be drawn.
  if (progress_ >= 1.0f) {
    finish();
    return;
  }
  const float total = move_image_controller2_cpp::distance(start_, end_);
  const float done = move_image_controller2_cpp::distance(start_, current_);
  const float old_speed = speed_;
  // The floor keeps a braking picture moving until it arrives. This step still uses the old speed:
  // 40 px done of 100, at 200 px per second for 0.1 s, gives a progress of 0.6.
  speed_ = std::max(10.0f, speed_ + dt * acceleration_);
  // A picture that has nowhere to go is there at once.
  progress_ = total > 0.0f ? std::min(1.0f, (old_speed * dt + done) / total) : 1.0f;
  current_.x = start_.x + (end_.x - start_.x) * progress_;
  current_.y = start_.y + (end_.y - start_.y) * progress_;
  rescale();
}

void MoveImageController2::rescale() {
  const float scale = scale_start_ + (scale_end_ - scale_start_) * progress_;
  // At exactly full size the source itself is shared and no copy is made.
  if (scale == 1.0f || !source_) {
    drawn_ = source_;
    return;
  }
  if (scale < 0.01f) {
    drawn_.reset();
    return;
  }
  // Always scaled from the source, so repeated scaling loses no quality. A width of 31 at scale
  // 0.5 becomes 16.
  const int w = int(float(source_->GetWidth()) * scale + 0.5f);
  const int h = int(float(source_->GetHeight()) * scale + 0.5f);
  boost::shared_ptr<Pax::MemoryImage> copy(new Pax::MemoryImage);
  copy->Create(w, h);
  copy->Clear();
  {
    // The context only borrows the copy, and the block ends it before the copy is handed on.
    Pax::Graphics g(copy.get());
    g.DrawImage(source_.get(), 0, 0, w, h);
  }
  scaled_ = copy;
  drawn_ = copy;
}

void MoveImageController2::draw(Pax::Graphics* g) { draw_centred(g, drawn_.get(), current_, alpha()); }

}  // namespace lumbrel
}  // namespace corva
