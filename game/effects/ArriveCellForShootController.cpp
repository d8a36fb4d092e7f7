/*
 * Makes batches of falling flowers, tracks each until its fall ends, and floats the points of shot
 * ones upwards. A flower's fall controller is shared with the owner's list, which steps it, while
 * update here adds batches, drops finished flowers and moves the points. A hit goes from
 * flower_at, through the caller finishing the fall, to shoot. That has to happen before the next
 * update, which erases a finished flower without points. The flowers are sorted by scale with each
 * batch, and both drawing and hit tests follow the list's order.
 */
#include "game/effects/ArriveCellForShootController.h"

#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellView.h"
#include "game/effects/CellControllers.h"
#include "game/effects/FallCellForShootController.h"
#include "game/effects/FloatPointsImage.h"
#include "game/effects/ShootRainOwner.h"

namespace corva {
namespace lumbrel {

ShootRainOwner::~ShootRainOwner() = default;

namespace {

bool by_scale(const ArriveCellForShootController::FallingFlower& a,
              const ArriveCellForShootController::FallingFlower& b) {
  return a.view->scale() < b.view->scale();
}

int picture_width(const CellView& view) {
  CellView::ImagePtr image = view.image();
  return image ? image->GetWidth() : 0;
}

int picture_height(const CellView& view) {
  CellView::ImagePtr image = view.image();
  return image ? image->GetHeight() : 0;
}

}  // namespace

ArriveCellForShootController::ArriveCellForShootController(ShootRainOwner& owner)
    : owner_(&owner),
      settings_(new fw::FwPropertyHolder("root/levels/shoot_flowers/fall_settings", false)) {
  using properties::make_value_updater;
  arrive_at_once_ =
      settings_->get_int("arrive_at_once", arrive_at_once_, make_value_updater(arrive_at_once_));
  arrive_delay_ =
      settings_->get_float("arrive_delay", arrive_delay_, make_value_updater(arrive_delay_));
  float start_from = settings_->get_float("start_from", 5.0f);
  // An edited value must not hold up the level's start.
  if (!(start_from >= 0.0f)) start_from = 0.0f;
  if (start_from > max_start_from) start_from = max_start_from;

  const float dt0 = static_cast<float>(owner_->step_ms()) / 1000;
  // A step of zero or less would keep start_from from ever running down, so the early rain is left
  // out.
  if (!(dt0 > 0.0f)) return;
  while (start_from > 0.0f) {
    start_from -= dt0;
    update(dt0);
    // The owner's list does not step the falls during this loop, so they are stepped by hand.
    for (FallingFlower& flower : flowers_)
      if (!flower.controller->is_done()) flower.controller->update(dt0);
  }
}

ArriveCellForShootController::~ArriveCellForShootController() {
  // The fall controllers are built on raw pointers to views that the flowers hold; once finished,
  // they are dropped by the list without another update.
  for (FallingFlower& flower : flowers_) flower.controller->finish();
}

void ArriveCellForShootController::update(float dt) {
  if (!stopped_) {
    time_ -= dt;
    // The countdown starts at 0, so the first update brings the first batch at once.
    if (time_ <= 0.0f) {
      time_ = arrive_delay_;
      for (int i = 0; i < arrive_at_once_; ++i) {
        FallingFlower flower;
        flower.cell.reset(new Cell(owner_->cell_generator().generate()));
        flower.view.reset(new CellView(flower.cell.get(), owner_->cell_skin()));
        flower.controller.reset(new FallCellForShootController(flower.view.get()));
        owner_->controllers().push_back(flower.controller);
        flowers_.push_back(flower);
      }
      flowers_.sort(by_scale);  // stable: equal scales keep their order
    }
  }

  for (Flowers::iterator it = flowers_.begin(); it != flowers_.end();) {
    FallingFlower& flower = *it;
    if (!flower.controller->is_done()) {
      ++it;
      continue;
    }
    if (!flower.points) {
      it = flowers_.erase(it);
      continue;
    }
    FloatPoints& p = *flower.points;
    p.y -= static_cast<int>(p.speed * dt + 0.5f);
    if (p.scale < 1.0f) {
      // Scale grows linearly with the height risen: from start_scale 0.5 and start_y 300,
      // full_size_y is 250, so at y 275 the scale is 25 * 0.5 / 50 + 0.5 = 0.75.
      p.scale = (p.start_y - p.y) * (1 - p.start_scale) / (p.start_y - p.full_size_y) + p.start_scale;
      if (p.scale > 1.0f) p.scale = 1.0f;
    }
    if (p.y > p.end_y)
      ++it;
    else
      it = flowers_.erase(it);
  }
  redraw(owner_->rain_control());
}

ArriveCellForShootController::FallingFlower* ArriveCellForShootController::flower_at(
    const math::Point2<int>& point) {
  // Later entries are drawn over earlier ones, so the walk runs from the back to meet the
  // front-most flower first.
  for (Flowers::reverse_iterator it = flowers_.rbegin(); it != flowers_.rend(); ++it) {
    if (it->controller->is_done()) continue;
    const CellView& view = *it->view;
    const int w = picture_width(view);
    const int h = picture_height(view);
    const float s = view.scale();
    const int sw = static_cast<int>(w * s + 0.5f);
    const int sh = static_cast<int>(h * s + 0.5f);
    // The picture shrinks about the centre of its unscaled box: 40 wide at scale 0.5 gives sw 20
    // and a left edge 10 to the right of the view's position.
    const int left = view.position_x() + (w - sw) / 2;
    const int top = view.position_y() + (h - sh) / 2;
    if (point.x >= left && point.x < left + sw && point.y >= top && point.y < top + sh)
      return &*it;
  }
  return nullptr;
}

void ArriveCellForShootController::shoot(FallingFlower& flower) {
  const CellView& view = *flower.view;
  boost::shared_ptr<FloatPoints> p(new FloatPoints);
  p->scale = p->start_scale = view.scale();
  p->start_y = p->y = view.position_y() + picture_height(view) / 2;
  p->x = view.position_x() + picture_width(view) / 2;
  p->end_y = p->start_y - 100;
  p->full_size_y = p->start_y - static_cast<int>(p->start_scale * 100 + 0.5f);
  p->speed = 100.0f;

  // Counting comes first, so the first hit after a reset scores 5 and not 0.
  ++shot_count_;
  const int points = shot_count_ * 5;
  owner_->add_points(points);
  p->image = make_float_points_image(float_points_font(), points);
  flower.points = p;
}

void ArriveCellForShootController::draw(Pax::Graphics* g) {
  for (FallingFlower& flower : flowers_) {
    if (!flower.controller->is_done()) {
      flower.view->draw(*g);
    } else if (flower.points && flower.points->image) {
      const FloatPoints& p = *flower.points;
      const int sw = static_cast<int>(p.image->GetWidth() * p.scale + 0.5f);
      const int sh = static_cast<int>(p.image->GetHeight() * p.scale + 0.5f);
      g->DrawImage(p.image.get(), p.x - sw / 2, p.y - sh / 2, sw, sh);
    }
  }
}

}  // namespace lumbrel
}  // namespace corva
