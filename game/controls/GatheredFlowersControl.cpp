/*
 * Shows how many flowers of each type have been gathered, as a picture that fills from the bottom.
 * add_flower makes a slot for a type, add_gathered raises its count, and reaching max_count_
 * starts the opening animation. The presence of open_animation is what marks a slot as complete:
 * the queries, the hint and the drawing all test it. Slots live in a map keyed by type, and their
 * holders keep pointers to them. Set the maximum before adding flowers, as each hint takes the
 * number when it is built.
 */
#include "game/controls/GatheredFlowersControl.h"

#include <algorithm>
#include <stdexcept>

#include "corva/Substitutions.h"
#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/TextSpot.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "game/board/CellSkin.h"
#include "game/controls/ImageWithTextControl.h"

namespace corva {
namespace lumbrel {

using math::Dimensions2;
using math::Point2;
using properties::make_property_value_updater;

namespace {

namespace gathered_flowers_control_cpp {
fw::Skin& the_skin() { return fw::required_skin("The gathered-flowers control"); }
}  // namespace gathered_flowers_control_cpp

// A missing picture counts as 0 by 0, so callers need no null test.
Dimensions2<int> image_size(const boost::shared_ptr<Pax::Image>& image) {
  return image ? Dimensions2<int>(image->GetWidth(), image->GetHeight()) : Dimensions2<int>(0, 0);
}

}  // namespace

// The slot's holder.

GatheredFlowersControl::PointRectPropHolder::PointRectPropHolder(GatheredFlowersControl* control,
                                                                 Slot* slot, const std::string& path)
    : fw::RectanglePropertyHolder(path, slot->position, image_size(slot->image),
                                  fw::names::lang_property_manager_id),
      control_(control),
      slot_(slot) {
  // A changed skin position is written back into the slot, which is where drawing reads it.
  get_position(fw::names::position, slot->position,
               make_property_value_updater<Point2<int>>(
                   [slot](const Point2<int>& p) { slot->position = p; }));
  get_dimensions(fw::names::dimensions, image_size(slot->image));
}

// Slot positions are relative to the control, so its absolute corner is added.
Point2<int> GatheredFlowersControl::PointRectPropHolder::screen_position() {
  const Point2<int> at = control_->absolute_position();
  return Point2<int>(at.x + slot_->position.x, at.y + slot_->position.y);
}

bool GatheredFlowersControl::PointRectPropHolder::is_visible() { return control_->is_on_top_screen(); }

// The control.

GatheredFlowersControl::GatheredFlowersControl(const std::string& skin_path, CellSkin* cell_skin)
    : fw::Control(skin_path, fw::names::lang_property_manager_id), cell_skin_(cell_skin) {
  fw::Skin& skin = gathered_flowers_control_cpp::the_skin();
  back_ = skin.image(skin_path + "/back");
  fore_ = skin.image(skin_path + "/fore");
  fill_ = skin.image(skin_path + "/fill");

  holder_.reset(new fw::FwPropertyHolder(skin_path, fw::names::lang_property_manager_id));
  holder_->get_position(fw::names::position, position(),
                        make_property_value_updater<Point2<int>>(
                            [this](const Point2<int>& p) { set_position(p); }));
  holder_->get_dimensions(fw::names::dimensions, dimensions(),
                          make_property_value_updater<Dimensions2<int>>(
                              [this](const Dimensions2<int>& d) { set_dimensions(d); }));
  holder_->get_dimensions("flowers_dim", flowers_dim_,
                          make_property_value_updater<Dimensions2<int>>(
                              [this](const Dimensions2<int>& d) { flowers_dim_ = d; }));
}

GatheredFlowersControl::~GatheredFlowersControl() {
  // The holders' updaters write into the control and its slots.
  holder_.reset();
  for (auto& entry : slots_) entry.second.holder.reset();
  slots_.clear();
}

void GatheredFlowersControl::set_max(int count) { max_count_ = count; }

void GatheredFlowersControl::add_flower(int type) {
  Slot& slot = slots_[type];
  slot.gathered = 0;
  // Without a cell skin the slot has no picture; on_draw then leaves out the flower and still
  // draws the fill.
  slot.image = cell_skin_ ? cell_skin_->image(type, 0) : boost::shared_ptr<Pax::Image>();
  // Skin places are numbered in the order types are added, not by type: the first new type uses
  // "/p0", the second "/p1".
  const std::string path = name() + "/p" + std::to_string(slots_.size() - 1);
  slot.position = gathered_flowers_control_cpp::the_skin().position(path);
  slot.holder.reset();
  // The holder keeps the slot's address, which stays valid because a std::map does not move its
  // elements when others are added.
  slot.holder.reset(new PointRectPropHolder(this, &slot, path));
  refresh_hint(slot);
}

bool GatheredFlowersControl::add_gathered(int type, int count) {
  auto it = slots_.find(type);
  // Unknown and already complete types are refused, so a slot filled here is counted in
  // complete_count_ once.
  if (it == slots_.end() || it->second.open_animation) return false;
  Slot& slot = it->second;
  mark_dirty();
  slot.gathered += count;
  // A count may jump past the maximum: with a maximum of 10, adding 3 to 9 gives 12 and completes
  // the slot.
  if (slot.gathered >= max_count_) {
    ++complete_count_;
    start_open_animation(slot);
  }
  // Comes after the animation may have started, so that a slot just completed loses its hint.
  refresh_hint(slot);
  return true;
}

void GatheredFlowersControl::set_complete(int type) {
  if (!slots_.count(type)) add_flower(type);
  Slot& slot = slots_[type];
  ++complete_count_;
  slot.gathered = max_count_;
  start_open_animation(slot);
  // Time 0 is the end of a backward run, so the slot appears already open instead of playing the
  // opening.
  slot.open_animation->set_time(0.0f);
  refresh_hint(slot);
}

// True when there are no slots at all, since 0 >= 0.
bool GatheredFlowersControl::is_all_complete() const {
  return complete_count_ >= static_cast<int>(slots_.size());
}

// A type without a slot counts as complete, as nothing of it is left to gather.
bool GatheredFlowersControl::is_complete(int type) const {
  auto it = slots_.find(type);
  return it == slots_.end() || bool(it->second.open_animation);
}

// Reports the maximum for complete or unknown types, even if the stored count went past it.
int GatheredFlowersControl::gathered(int type) const {
  auto it = slots_.find(type);
  return it == slots_.end() || it->second.open_animation ? max_count_ : it->second.gathered;
}

// Gives the middle of the fill picture in the control's own coordinates; out is untouched when the
// type has no slot.
bool GatheredFlowersControl::slot_center(int type, Point2<int>& out) const {
  auto it = slots_.find(type);
  if (it == slots_.end()) return false;
  const Dimensions2<int> fill = image_size(fill_);
  out = Point2<int>(it->second.position.x + fill.width / 2, it->second.position.y + fill.height / 2);
  return true;
}

// Played backward from its end, so the slot opens and then keeps showing the
// first frame.
void GatheredFlowersControl::start_open_animation(Slot& slot) {
  slot.open_animation.reset(new fw::AnimationSpot);
  fw::AnimationSpot& spot = *slot.open_animation;
  fw::init_animation_spot(spot, name() + "/open_anim");
  spot.play();
  spot.set_hide_when_finished(false);
  spot.set_direction(1);
  spot.set_time(spot.play_time());
  spot.set_position(slot.position);
}

// A complete slot has no hint; otherwise a new hint with the current count.
void GatheredFlowersControl::refresh_hint(Slot& slot) {
  slot.hint.reset();
  if (slot.open_animation) return;
  fw::Skin& skin = gathered_flowers_control_cpp::the_skin();
  boost::shared_ptr<fw::Control> hint(new fw::Control);
  // Only the plain pointer is passed here; slot.hint holds the shared one that keeps the control
  // alive.
  add_control(hint.get());
  hint->set_position(slot.position);
  hint->set_dimensions(image_size(back_));

  boost::shared_ptr<fw::TextSpot> text(new fw::TextSpot);
  text->set_dimensions(Dimensions2<int>(200, 0));
  text->set_font(skin.font("root/tooltips/tooltip/font"));
  Substitutions substitutions;
  substitutions.set(L"%gathered%", slot.gathered);
  substitutions.set(L"%max%", max_count_);
  text->set_text(skin.text_replaced("root/tooltips/@gather_flowers_hint", substitutions));
  boost::shared_ptr<fw::Control> content(new ImageWithTextControl(slot.image, 0.75f, text, 5));
  boost::shared_ptr<fw::Tooltip> tooltip(
      new fw::Tooltip("root/tooltips/tooltip", fw::names::common_property_manager_id));
  tooltip->set_content(content);
  hint->set_tooltip(tooltip);
  slot.hint = hint;
}

void GatheredFlowersControl::update(float dt) {
  for (auto& entry : slots_) {
    fw::AnimationSpot* spot = entry.second.open_animation.get();
    // A finished animation is no longer stepped, and a redraw is asked for only when calculate
    // returns true.
    if (spot && spot->is_playing() && spot->calculate(dt)) mark_dirty();
  }
}

// Rounded half up; a max count of 0 or less is reached at once, so it fills
// the whole picture without dividing by it.
int GatheredFlowersControl::fill_rows(const Slot& slot) const {
  const int h = fill_ ? fill_->GetHeight() : 0;
  if (max_count_ <= 0) return h;
  const float fraction = float(slot.gathered) / float(max_count_);
  // For a picture 50 rows high with 3 of 8 gathered, 18.75 + 0.5 is cut to 19 rows.
  const int rows = int(float(h) * fraction + 0.5f);
  // Keeps the result within the picture when the count is negative or past the maximum.
  return std::max(0, std::min(rows, h));
}

void GatheredFlowersControl::on_draw(Pax::Graphics* g) {
  const int w = fill_->GetWidth(), h = fill_->GetHeight();
  for (auto& entry : slots_) {
    Slot& slot = entry.second;
    // The animation replaces both the flower and the fill of a complete slot.
    if (slot.open_animation) {
      slot.open_animation->draw(g);
      continue;
    }
    const Point2<int> centre(slot.position.x + w / 2, slot.position.y + h / 2);
    if (slot.image)
      g->DrawImage(slot.image.get(), centre.x - flowers_dim_.width / 2,
                   centre.y - flowers_dim_.height / 2, flowers_dim_.width, flowers_dim_.height);
    // The lowest rows are cut from the picture and drawn at their own height: with h = 50 and 19
    // rows, the part from row 31 down goes to 31 below the slot's top.
    const int rows = fill_rows(slot);
    if (rows > 0)
      g->DrawImage(fill_.get(), slot.position.x, slot.position.y + h - rows, Pax::Rect(0, h - rows, w, rows));
  }
}

}  // namespace lumbrel
}  // namespace corva
