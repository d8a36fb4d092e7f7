/*
 * Draws the map bar with its row of location pictures and the point total, and turns cursor moves
 * over a picture into camera glides. The navigator owns the points by name; each point is also its
 * child control and handles its own events, calling the camera, the enter and leave functions or
 * the select function directly. Adding a point lays out the whole row again from the band in
 * loc_pos_ and loc_dim_. The total is polled: on_draw compares it with the number last shown and
 * rebuilds text and tooltip when they differ. Camera and statistics are plain pointers, so both
 * must outlive the navigator.
 */
#include "game/controls/MapNavigatorControl.h"

#include <stdexcept>

#include "corva/Substitutions.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/GuiValues.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "game/controls/LocationControl.h"
#include "game/controls/MoveCamera.h"
#include "game/stat/GameStat.h"

namespace corva {
namespace lumbrel {

namespace {

fw::Skin& main_skin() { return fw::required_skin("The map navigator"); }

using math::Dimensions2;
using math::Point2;
using properties::make_property_value_updater;
using properties::make_value_updater;

}  // namespace

// Points.

MapNavigatorControl::PointControl::PointControl(
    MapNavigatorControl* navigator, MoveCamera* camera, const SelectFunction& select,
    const boost::function<void()>& on_enter, const boost::function<void()>& on_leave,
    const std::string& name, const std::string& map, const Point2<int>& centre)
    : fw::Control(navigator, std::string(), fw::names::lang_property_manager_id),
      camera_(camera),
      select_(select),
      on_enter_(on_enter),
      on_leave_(on_leave),
      name_(name),
      map_(map),
      centre_(centre),
      image_(main_skin().image("root/global_map/locations/" + map)) {
  set_hand_cursor(true);
}

MapNavigatorControl::PointControl::~PointControl() = default;

// The picture's own size, not the control's. layout_points starts from it each time, so laying out
// again never scales an already scaled size.
Dimensions2<int> MapNavigatorControl::PointControl::image_size() const {
  return Dimensions2<int>(image_->GetWidth(), image_->GetHeight());
}

// The map name keys both the tooltip and the picture; the location name goes to the select
// function and orders the row. The two are not interchangeable.
boost::shared_ptr<fw::Tooltip> MapNavigatorControl::PointControl::tooltip() {
  return make_location_tooltip(map_);
}

fw::EventWanted MapNavigatorControl::PointControl::test_event(const fw::events::Event& e) {
  return dynamic_cast<const fw::events::CursorEvent*>(&e) != nullptr;
}

fw::EventHandled MapNavigatorControl::PointControl::process_event(const fw::events::Event& e) {
  // An event that already has a receiver changes nothing here, not even the hover state.
  if (e.receiver()) return false;
  if (const fw::PositionEvent* move = dynamic_cast<const fw::PositionEvent*>(&e)) {
    if (hit_test(move->position())) {
      // Only the move that enters the picture starts a glide. Starting one on each move inside
      // would replace the running glide with a new one at speed 0, and the camera would hardly get
      // going.
      if (hovered_) return false;
      hovered_ = true;
      camera_->start(centre_);
      on_enter_();
      mark_dirty();
      return true;
    }
    if (hovered_) {
      // The glide the hover started goes on.
      hovered_ = false;
      on_leave_();
      mark_dirty();
    }
    // The move that leaves is reported as not handled, which leaves it open for the picture the
    // cursor has gone to.
    return false;
  }
  if (const fw::SelectPressEvent* press = dynamic_cast<const fw::SelectPressEvent*>(&e)) {
    if (hit_test(press->position())) {
      select_(name_);
      return true;
    }
  }
  return false;
}

// Stretches the whole picture over the control, whose size layout_points has already scaled in
// proportion. Coordinates count from the control's own corner.
void MapNavigatorControl::PointControl::on_draw(Pax::Graphics* g) {
  const Dimensions2<int> size = dimensions();
  g->DrawImage(image_.get(), Pax::Rect(0, 0, size.width, size.height),
               Pax::Rect(0, 0, image_->GetWidth(), image_->GetHeight()));
}

// The navigator.

MapNavigatorControl::MapNavigatorControl(const std::string& skin_path, MoveCamera* camera,
                                         const SelectFunction& select, GameStat* statistics)
    : fw::Control(skin_path, fw::names::lang_property_manager_id),
      skin_path_(skin_path),
      statistics_(statistics),
      camera_(camera),
      select_(select) {
  fw::Skin& skin = main_skin();
  bar_ = skin.image(skin_path + "/bar");
  loc_pos_ = skin.position(skin_path + "/locations");
  loc_dim_ = skin.dimensions(skin_path + "/locations");
  points_tooltip_area_.reset(new fw::Control(this, skin_path + "/points_tooltip_area",
                                             fw::names::lang_property_manager_id));

  holder_.reset(new fw::FwPropertyHolder(skin_path, false));
  holder_->get_position(fw::names::position, position(),
                        make_property_value_updater<Point2<int>>(
                            [this](const Point2<int>& p) { set_position(p); }));
  holder_->get_dimensions(fw::names::dimensions, dimensions(),
                          make_property_value_updater<Dimensions2<int>>(
                              [this](const Dimensions2<int>& d) { set_dimensions(d); }));
  // These two updaters write only the fields. The points take up a changed band when layout_points
  // next runs, as it does in add_point.
  holder_->get_position("loc_pos", loc_pos_, make_value_updater(loc_pos_));
  holder_->get_dimensions("loc_dim", loc_dim_, make_value_updater(loc_dim_));
  // The updaters hold the area as a raw pointer, so holder_ must be gone before the area is.
  fw::Control* area = points_tooltip_area_.get();
  holder_->get_position("points_toolotip_pos", area->position(),
                        make_property_value_updater<Point2<int>>(
                            [area](const Point2<int>& p) { area->set_position(p); }));
  holder_->get_dimensions("points_toolotip_dim", area->dimensions(),
                          make_property_value_updater<Dimensions2<int>>(
                              [area](const Dimensions2<int>& d) { area->set_dimensions(d); }));
  bind_points_text();
}

// The holders go first because their updaters point at this control, the text and the tooltip
// area. The child controls follow while their parent still exists. Keep this order when adding
// members.
MapNavigatorControl::~MapNavigatorControl() {
  points_holder_.reset();
  holder_.reset();
  points_.clear();
  points_tooltip_area_.reset();
}

// The text's holder is made anew, so its font, position and colour are bound
// to the text again without piling up updaters.
void MapNavigatorControl::bind_points_text() {
  // Drops the old holder before the new one is built; a lone reset with the new holder would have
  // both bound to the text for a moment.
  points_holder_.reset();
  fw::StringSpot* text = &points_text_;
  points_holder_.reset(new fw::PropertySpotHolder(
      text, this, skin_path_ + "/points", Point2<int>(0, 0), text->dimensions(),
      fw::names::lang_property_manager_id, true));
  points_holder_->property("font", "",
                           make_property_value_updater<boost::shared_ptr<Pax::Font>>(
                               [text](const boost::shared_ptr<Pax::Font>& f) { text->set_font(f); }));
  points_holder_->get_color(fw::names::color, Pax::Color(255, 255, 255, 255),
                            make_property_value_updater<Pax::Color>(
                                [text](const Pax::Color& c) { text->set_color(c); }));
}

// The point is built before the map is touched, so a missing picture that throws leaves the
// existing points as they were.
void MapNavigatorControl::add_point(const std::string& name, const std::string& map,
                                    const Point2<int>& centre,
                                    const boost::function<void()>& on_enter,
                                    const boost::function<void()>& on_leave) {
  boost::shared_ptr<PointControl> point(
      new PointControl(this, camera_, select_, on_enter, on_leave, name, map, centre));
  points_[name] = point;
  layout_points();
}

void MapNavigatorControl::layout_points() {
  int x = loc_pos_.x;
  for (Points::value_type& entry : points_) {
    PointControl& point = *entry.second;
    Dimensions2<int> size = point.image_size();
    // Only pictures taller than the band are scaled; smaller ones keep their size. In a band 60
    // high, a picture of 80 x 120 gets the factor 0.5 and becomes 40 x 60, while one 40 high stays
    // so and sits 10 below the band's top.
    if (size.height > loc_dim_.height) {
      const float s = float(loc_dim_.height) / float(size.height);
      size = Dimensions2<int>(int(size.width * s + 0.5f), int(size.height * s + 0.5f));
    }
    point.set_dimensions(size);
    point.set_position(Point2<int>(x, loc_pos_.y + (loc_dim_.height - size.height) / 2));
    x += point.dimensions().width;
  }
}

// Order matters here: the text is set first, then bound again, and only then measured, since its
// width depends on both the digits and the font.
void MapNavigatorControl::refresh_points() {
  shown_points_ = statistics_->points();
  points_text_.set_text(std::to_wstring(shown_points_));
  bind_points_text();
  const Dimensions2<int> size = points_text_.text_dimensions();
  points_text_.set_dimensions(size);
  const math::Rect2<int>& r = points_text_.rect();
  // Centres the text on its bound left edge: with left 100 and a width of 30 it moves to 85.
  // Binding again beforehand has put the left edge back; otherwise each refresh would push the
  // text further left.
  points_text_.set_position(Point2<int>(r.left - size.width / 2, r.top));

  Substitutions substitutions;
  substitutions.set(L"%points%", shown_points_);
  points_tooltip_area_->set_tooltip(fw::make_text_tooltip(
      "root/tooltips/tooltip", main_skin().text_replaced("root/tooltips/@points_hint", substitutions)));
}

void MapNavigatorControl::on_draw(Pax::Graphics* g) {
  // shown_points_ starts at -1, so a total of 0 also gets its text and tooltip at the first draw.
  if (statistics_->points() != shown_points_) refresh_points();
  g->DrawImage(bar_.get(), 0, 0);
  points_text_.draw(g);
}

}  // namespace lumbrel
}  // namespace corva
