/*
 * Reveals a fill picture from its bottom edge upward as a removed count nears a total. The
 * constructor reads pictures and layout from the skin and keeps property holders whose callbacks
 * write layout values back into the control. Changing the removed count marks the control dirty,
 * and on_draw turns the count into rows through filled_rows. Both the fill and center() are placed
 * from p0_.
 */
#include "game/controls/RemovedSpecialCellsProgressControl.h"

#include <algorithm>
#include <stdexcept>

#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"

namespace corva {
namespace lumbrel {

namespace {

// Pictures and layout come from this fixed path; the constructor's skin_path goes to the base
// class alone.
const std::string panel_path = "root/gathered_flowers_control";

}  // namespace

RemoveSpecCellsProgressControl::RemoveSpecCellsProgressControl(const std::string& skin_path)
    : fw::Control(skin_path, fw::names::lang_property_manager_id) {
  fw::Skin* skin = &fw::required_skin("The progress control");
  fill_ = skin->image(panel_path + "/fill");
  placeholder_ = skin->image(panel_path + "/gag");

  holder_.reset(new fw::FwPropertyHolder(panel_path, fw::names::lang_property_manager_id));
  p0_holder_.reset(
      new fw::FwPropertyHolder(panel_path + "/p0", fw::names::lang_property_manager_id));
  using properties::make_property_value_updater;
  holder_->get_position(fw::names::position, position(),
                        make_property_value_updater<math::Point2<int>>(
                            [this](const math::Point2<int>& p) { set_position(p); }));
  holder_->get_dimensions(fw::names::dimensions, dimensions(),
                          make_property_value_updater<math::Dimensions2<int>>(
                              [this](const math::Dimensions2<int>& d) { set_dimensions(d); }));
  // The returned value sets the field now, and the callback writes the same field through this, so
  // the holder must not outlive the control.
  flowers_dim_ = holder_->get_dimensions(
      "flowers_dim", math::Dimensions2<int>(0, 0),
      make_property_value_updater<math::Dimensions2<int>>(
          [this](const math::Dimensions2<int>& d) { flowers_dim_ = d; }));
  p0_ = p0_holder_->get_position(fw::names::position, math::Point2<int>(0, 0),
                                 make_property_value_updater<math::Point2<int>>(
                                     [this](const math::Point2<int>& p) { p0_ = p; }));
  for (int i = 1; i <= 7; ++i) {
    boost::shared_ptr<fw::FwPropertyHolder> place_holder(new fw::FwPropertyHolder(
        panel_path + "/p" + std::to_string(i), fw::names::lang_property_manager_id));
    // A std::list never moves its elements, so the address taken from back() stays good for the
    // callback while more places are added. A vector could reallocate and leave it dangling.
    places_.push_back(std::make_pair(math::Point2<int>(0, 0), place_holder));
    math::Point2<int>* place = &places_.back().first;
    *place = place_holder->get_position(
        fw::names::position, math::Point2<int>(0, 0),
        make_property_value_updater<math::Point2<int>>(
            [place](const math::Point2<int>& p) { *place = p; }));
  }
}

RemoveSpecCellsProgressControl::~RemoveSpecCellsProgressControl() {
  // The callbacks write into the control and the list, so the holders are released while those
  // fields still exist.
  places_.clear();
  p0_holder_.reset();
  holder_.reset();
}

void RemoveSpecCellsProgressControl::set_removed(int removed) {
  removed_ = removed;
  mark_dirty();
}

void RemoveSpecCellsProgressControl::add_removed() {
  ++removed_;
  mark_dirty();
}

math::Point2<int> RemoveSpecCellsProgressControl::center() const {
  return math::Point2<int>(p0_.x + fill_->GetWidth() / 2, p0_.y + fill_->GetHeight() / 2);
}

int RemoveSpecCellsProgressControl::filled_rows(int height) const {
  if (total_ <= 0) return 0;
  // A count beyond the total (or below 0) fills all (or none) of the
  // picture: the fraction is held to 0..1 before it becomes rows.
  const float f = std::max(0.0f, std::min(float(removed_) / float(total_), 1.0f));
  // Adding 0.5 rounds to the nearest row: 1 of 3 removed at height 50 is 16.67 and shows 17 rows.
  return int(float(height) * f + 0.5f);
}

void RemoveSpecCellsProgressControl::on_draw(Pax::Graphics* g) {
  const int w = fill_->GetWidth(), h = fill_->GetHeight();
  const int k = filled_rows(h);
  if (icon_)
    g->DrawImage(icon_.get(), p0_.x + w / 2 - flowers_dim_.width / 2,
                 p0_.y + h / 2 - flowers_dim_.height / 2, flowers_dim_.width, flowers_dim_.height);
  else
    g->DrawImage(placeholder_.get(), p0_.x, p0_.y);
  // Source and target both start h - k rows down, so the rows keep their place in the picture:
  // with h = 50 and k = 17, drawing starts at row 33.
  if (k > 0) g->DrawImage(fill_.get(), p0_.x, p0_.y + h - k, Pax::Rect(0, h - k, w, k));
  for (const auto& place : places_) g->DrawImage(placeholder_.get(), place.first.x, place.first.y);
}

}  // namespace lumbrel
}  // namespace corva
