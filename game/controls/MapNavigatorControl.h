#pragma once
// The fixed bar of the location map: one small picture per location, laid
// out in name order, the player's point total and a tooltip over it. Moving
// onto a picture glides the map camera to the location and lights it;
// clicking a picture picks the location.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <map>
#include <memory>
#include <string>

#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/StringSpot.h"

namespace Pax {
class Image;
}  // namespace Pax

namespace corva {
namespace fw {
class FwPropertyHolder;
class PropertySpotHolder;
}  // namespace fw

namespace lumbrel {

class GameStat;
class MoveCamera;

class MapNavigatorControl : public fw::Control {
 public:
  typedef boost::function<void(const std::string&)> SelectFunction;

  // One location's picture, a child of the navigator.
  class PointControl : public fw::Control {
   public:
    PointControl(MapNavigatorControl* navigator, MoveCamera* camera, const SelectFunction& select,
                 const boost::function<void()>& on_enter, const boost::function<void()>& on_leave,
                 const std::string& name, const std::string& map,
                 const math::Point2<int>& centre);
    ~PointControl() override;

    math::Dimensions2<int> image_size() const;
    bool is_hovered() const { return hovered_; }
    const std::string& location_name() const { return name_; }
    const std::string& map_name() const { return map_; }
    const math::Point2<int>& centre() const { return centre_; }

    boost::shared_ptr<fw::Tooltip> tooltip() override;
    fw::EventWanted test_event(const fw::events::Event& e) override;
    fw::EventHandled process_event(const fw::events::Event& e) override;
    void on_draw(Pax::Graphics* g) override;

   private:
    MoveCamera* camera_;
    SelectFunction select_;
    boost::function<void()> on_enter_, on_leave_;
    std::string name_, map_;
    math::Point2<int> centre_;
    boost::shared_ptr<Pax::Image> image_;
    bool hovered_ = false;
  };

  typedef std::map<std::string, boost::shared_ptr<PointControl>> Points;

  // A control without a parent; the skin must hold the images "/bar" of the
  // path and "root/global_map/locations/" of every map name added later.
  MapNavigatorControl(const std::string& skin_path, MoveCamera* camera,
                      const SelectFunction& select, GameStat* statistics);
  ~MapNavigatorControl() override;

  // Adds or replaces the point of the location, then lays the points out.
  void add_point(const std::string& name, const std::string& map, const math::Point2<int>& centre,
                 const boost::function<void()>& on_enter, const boost::function<void()>& on_leave);
  // Puts the points side by side in name order from loc_pos, each no taller
  // than loc_dim and centred on the band's height.
  void layout_points();
  // Rebuilds the total's text and the tooltip over it from the statistics.
  void refresh_points();

  const Points& points() const { return points_; }
  const math::Point2<int>& loc_pos() const { return loc_pos_; }
  const math::Dimensions2<int>& loc_dim() const { return loc_dim_; }
  const fw::StringSpot& points_text() const { return points_text_; }
  fw::Control& points_tooltip_area() { return *points_tooltip_area_; }
  int shown_points() const { return shown_points_; }

  void on_draw(Pax::Graphics* g) override;

 private:
  void bind_points_text();

  std::string skin_path_;
  GameStat* statistics_;
  MoveCamera* camera_;
  SelectFunction select_;
  Points points_;
  boost::shared_ptr<Pax::Image> bar_;
  math::Point2<int> loc_pos_;
  math::Dimensions2<int> loc_dim_;
  fw::StringSpot points_text_;
  std::unique_ptr<fw::Control> points_tooltip_area_;
  int shown_points_ = -1;
  std::unique_ptr<fw::FwPropertyHolder> holder_;
  std::unique_ptr<fw::PropertySpotHolder> points_holder_;
};

}  // namespace lumbrel
}  // namespace corva
