/*
 * Draws the point total as centred text and keeps a hover hint with the same number. on_draw
 * compares the total with shown_points_ and calls refresh on a difference, which binds the font
 * and colour, sets and centres the text, and gives the tooltip area a new hint. The statistics
 * object is held by plain pointer and read at every draw, so it must outlive the control.
 */
#include "game/controls/GameStatControl.h"

#include <stdexcept>

#include "corva/Substitutions.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/GuiValues.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "framework/graphics/Graphics.h"
#include "game/stat/GameStat.h"

namespace corva {
namespace lumbrel {

using math::Dimensions2;
using math::Point2;
using properties::make_property_value_updater;

namespace {

namespace game_stat_control_cpp {
fw::Skin& the_skin() { return fw::required_skin("The game-stat control"); }
}  // namespace game_stat_control_cpp

}  // namespace

GameStatControl::GameStatControl(const std::string& skin_path, GameStat* statistics)
    : fw::Control(skin_path, fw::names::lang_property_manager_id), statistics_(statistics) {
  tooltip_area_.reset(new fw::Control(this, skin_path + "/points_tooltip_area",
                                      fw::names::lang_property_manager_id));
  holder_.reset(new fw::PropertyControlHolder(this, skin_path, fw::names::lang_property_manager_id));
}

GameStatControl::~GameStatControl() {
  // Its updaters write to points_ through a plain pointer, so this holder goes while points_ still
  // exists.
  points_holder_.reset();
  holder_.reset();
  tooltip_area_.reset();
}

void GameStatControl::refresh() {
  fw::Skin& skin = game_stat_control_cpp::the_skin();
  shown_points_ = statistics_->points();

  // A fresh holder, so that the updaters do not pile up over the refreshes.
  points_holder_.reset();
  points_holder_.reset(new fw::FwPropertyHolder(name(), fw::names::lang_property_manager_id));
  fw::StringSpot* points = &points_;
  points_holder_->property("points_font", "",
                           make_property_value_updater<boost::shared_ptr<Pax::Font>>(
                               [points](const boost::shared_ptr<Pax::Font>& f) { points->set_font(f); }));
  points_holder_->get_color("points_color", Pax::Color(255, 255, 255, 255),
                            make_property_value_updater<Pax::Color>(
                                [points](const Pax::Color& c) { points->set_color(c); }));

  points_.set_text(std::to_wstring(shown_points_));
  points_.set_position(skin.position(name() + "/points_text"));
  // Measured only after the font and text are set, since the width depends on both.
  const Dimensions2<int> size = points_.text_dimensions();
  points_.set_dimensions(size);
  const math::Rect2<int>& r = points_.rect();
  // The skin's position marks the middle of the number: at x = 100 a text 40 wide starts at 80.
  // The top is kept.
  points_.set_position(Point2<int>(r.left - size.width / 2, r.top));

  boost::shared_ptr<fw::TextTooltip> tooltip = fw::make_text_tooltip("root/tooltips/tooltip", L"");
  Substitutions substitutions;
  substitutions.set(L"%points%", shown_points_);
  tooltip->set_text(skin.text_replaced("root/tooltips/@points_hint", substitutions));
  tooltip_area_->set_tooltip(tooltip);
}

void GameStatControl::on_draw(Pax::Graphics* g) {
  // The starting value of -1 makes the first draw build the text, even for a total of 0.
  if (statistics_->points() != shown_points_) refresh();
  points_.draw(g);
}

}  // namespace lumbrel
}  // namespace corva
