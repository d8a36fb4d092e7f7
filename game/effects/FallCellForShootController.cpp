/*
 * Drives a borrowed view down the screen with random size and speed. The constructor reads the
 * speed ranges and calls start(), which rolls the values; update() then moves the view and, once
 * it is deep enough, fades it until the controller finishes.
 */
#include "game/effects/FallCellForShootController.h"

#include "corva/Rand.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "game/board/CellView.h"

namespace corva {
namespace lumbrel {

namespace {

const char* const fall_settings_path = "root/levels/shoot_flowers/fall_settings";

float random_fraction() { return static_cast<float>(corva::rand() / 32767.0); }

}  // namespace

FallCellForShootController::FallCellForShootController(CellView* view)
    : view_(view), settings_(new fw::FwPropertyHolder(fall_settings_path, false)) {
  using properties::make_value_updater;
  min_start_speed_ = settings_->get_float("min_start_speed", min_start_speed_,
                                          make_value_updater(min_start_speed_));
  max_start_speed_ = settings_->get_float("max_start_speed", max_start_speed_,
                                          make_value_updater(max_start_speed_));
  min_delta_speed_ = settings_->get_float("min_delta_speed", min_delta_speed_,
                                          make_value_updater(min_delta_speed_));
  max_delta_speed_ = settings_->get_float("max_delta_speed", max_delta_speed_,
                                          make_value_updater(max_delta_speed_));
  // Must follow the four reads above, because start() picks speed and acceleration from those
  // ranges.
  start();
}

// Defined here because the unique_ptr needs the complete FwPropertyHolder type, which the header
// only declares.
FallCellForShootController::~FallCellForShootController() = default;

void FallCellForShootController::start() {
  fading_ = false;
  view_->set_position(corva::rand() % 700 + 50, -75);
  const float r1 = random_fraction();
  speed_ = min_start_speed_ + (max_start_speed_ - min_start_speed_) * r1;
  const float r2 = random_fraction();
  acceleration_ = min_delta_speed_ + (max_delta_speed_ - min_delta_speed_) * r2;
  const float r3 = random_fraction();
  // The scale falls as r3 grows: 0.5 gives 0.6, and 1 gives 0.2.
  const float s = static_cast<float>(1 - r3 * 0.8);
  view_->set_scale(s);
  // Below 0.4 alpha equals the scale; from there it runs from 0.8 to 1, so scale 0.7 gives 0.9.
  view_->set_alpha(s < 0.4f ? s : static_cast<float>(0.8 + (s - 0.4) * 0.2 / 0.6));
  // Smaller flowers are farther away and fall slower.
  speed_ *= s * s * s;
  // Cubed like the speed: at scale 0.5 a speed of 120 becomes 15 and an acceleration of 80 becomes
  // 10.
  acceleration_ *= s * s * s;
}

void FallCellForShootController::update(float dt) {
  const float y = view_->position_fy() + speed_ * dt;
  speed_ += acceleration_ * dt;
  // The flag stays set until start() runs again. At scale 0.5 fading begins below y = 300.
  if (view_->scale() * 600 < y) fading_ = true;
  view_->set_position_f(view_->position_fx(), y);
  if (!fading_) return;
  const float alpha = view_->alpha() - 2 * dt;
  if (alpha <= 0.0f)
    finish();
  else
    view_->set_alpha(alpha);
}

}  // namespace lumbrel
}  // namespace corva
