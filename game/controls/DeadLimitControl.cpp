/*
 * Draws a picture with the number of cells that may still die and gives an area of the control a
 * hover hint with the same figures. The counts are read from the level at each call, but the shown
 * number and hint change only in the two refresh methods. So the level must change its count first
 * and call add_dead() or remove_dead() afterwards. The level is held by a plain pointer and must
 * outlive the control.
 */
#include "game/controls/DeadLimitControl.h"

#include <algorithm>
#include <stdexcept>

#include "corva/Substitutions.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "game/levels/Level.h"

namespace corva {
namespace lumbrel {

using math::Dimensions2;
using math::Point2;
using properties::make_property_value_updater;

namespace {

namespace dead_limit_control_cpp {
fw::Skin& the_skin() { return fw::required_skin("The dead-limit control"); }
}  // namespace dead_limit_control_cpp

}  // namespace

DeadLimitControl::DeadLimitControl(const std::string& skin_path, const Level* level)
    : fw::Control(skin_path, fw::names::lang_property_manager_id), level_(level) {
  fw::Skin& skin = dead_limit_control_cpp::the_skin();
  tooltip_area_.reset(
      new fw::Control(this, skin_path + "/tooltip_area", fw::names::lang_property_manager_id));
  spider_ = skin.image(skin_path + "/spider");

  holder_.reset(new fw::PropertyControlHolder(this, skin_path, fw::names::lang_property_manager_id));
  // The updaters below keep this plain pointer, so the area has to exist before they are bound and
  // stay until the holder is gone.
  fw::Control* area = tooltip_area_.get();
  holder_->get_position("tooltip_pos", Point2<int>(0, 0),
                        make_property_value_updater<Point2<int>>(
                            [area](const Point2<int>& p) { area->set_position(p); }));
  holder_->get_dimensions("tooltip_dim", Dimensions2<int>(0, 0),
                          make_property_value_updater<Dimensions2<int>>(
                              [area](const Dimensions2<int>& d) { area->set_dimensions(d); }));
  refresh_number();
  refresh_tooltip();
}

DeadLimitControl::~DeadLimitControl() {
  // The holders go first because their updaters write through plain pointers to the number and the
  // tooltip area.
  number_holder_.reset();
  holder_.reset();
  tooltip_area_.reset();
}

// Nothing is added here: the steps are those of remove_dead(), and both show whatever the level
// counts at that moment.
void DeadLimitControl::add_dead() {
  refresh_number();
  refresh_tooltip();
  mark_dirty();
}

void DeadLimitControl::remove_dead() {
  refresh_number();
  refresh_tooltip();
  mark_dirty();
}

int DeadLimitControl::dead_limit() const { return level_->dead_limit(); }

int DeadLimitControl::dead_count() const { return level_->dead_count(); }

// With a limit of 5, 3 dead cells leave 2, and 7 leave 0 rather than -2.
int DeadLimitControl::left() const { return std::max(0, dead_limit() - dead_count()); }

// True exactly when left() is 0, so the fifth dead cell of a limit of 5 already reaches it.
bool DeadLimitControl::is_limit_reached() const { return dead_count() >= dead_limit(); }

void DeadLimitControl::refresh_number() {
  number_.set_font(dead_limit_control_cpp::the_skin().font(name() + "/font"));
  number_.set_centered();
  // A fresh holder, so that the updaters do not pile up over the refreshes.
  number_holder_.reset();
  number_holder_.reset(new fw::FwPropertyHolder(name(), fw::names::lang_property_manager_id));
  fw::StringSpot* number = &number_;
  number_holder_->get_position("numbers_pos", Point2<int>(0, 0),
                               make_property_value_updater<Point2<int>>(
                                   [number](const Point2<int>& p) { number->set_position(p); }));
  number_holder_->get_color("numbers_color", Pax::Color(255, 255, 255, 255),
                            make_property_value_updater<Pax::Color>(
                                [number](const Pax::Color& c) { number->set_color(c); }));
  number_.set_text(std::to_wstring(left()));
  // The size is taken from the text just set, so the font and the text must both be in place
  // before this line.
  number_.set_dimensions(number_.text_dimensions());
}

// The hint counts the dead cells up to the limit, as the number does.
void DeadLimitControl::refresh_tooltip() {
  boost::shared_ptr<fw::TextTooltip> tooltip = fw::make_text_tooltip("root/tooltips/tooltip", L"");
  Substitutions substitutions;
  substitutions.set(L"%total%", dead_limit());
  // Capping the count keeps the three figures in step: current and left add up to total. With a
  // limit of 5 and 7 dead cells the hint gets 5, 5 and 0.
  substitutions.set(L"%current%", std::min(dead_count(), dead_limit()));
  substitutions.set(L"%left%", left());
  tooltip->set_text(dead_limit_control_cpp::the_skin().text_replaced("root/tooltips/@dead_limit_hint", substitutions));
  tooltip_area_->set_tooltip(tooltip);
}

void DeadLimitControl::on_draw(Pax::Graphics* g) {
  // The picture comes first so that the number lies on top of it.
  g->DrawImage(spider_.get(), 0, 0);
  number_.draw(g);
}

}  // namespace lumbrel
}  // namespace corva
