#pragma once
// A location over the map picture: invisible until lit, lit while the cursor
// is over it (or while the map's navigator asks), with the location's tooltip
// and a click function.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

#include "corva/fw/gui/Control.h"

namespace Pax {
class Image;
}  // namespace Pax

namespace corva {
namespace lumbrel {

class LocationControl : public fw::Control {
 public:
  // Under the parent at the skin path's position, as large as the skin
  // image of the path; a missing image throws the skin's error. The name is
  // the location's map name.
  LocationControl(fw::Control* parent, const std::string& name, const std::string& skin_path,
                  const boost::function<void()>& click);
  ~LocationControl() override;

  // Lights or darkens the location; the hover state stays as it is.
  void set_highlighted(bool highlighted);

  bool is_hovered() const { return hovered_; }
  bool is_highlighted() const { return highlighted_; }
  // The map name, the key of the tooltip text.
  const std::string& map_name() const { return name_; }

  boost::shared_ptr<fw::Tooltip> tooltip() override;
  fw::EventWanted test_event(const fw::events::Event& e) override;
  fw::EventHandled process_event(const fw::events::Event& e) override;
  void on_draw(Pax::Graphics* g) override;

 private:
  boost::function<void()> click_;
  boost::shared_ptr<Pax::Image> image_;
  std::string name_;
  bool hovered_ = false;
  bool highlighted_ = false;
};

// The tooltip of a location: the text of "root/locations/tooltips/@" and the
// map name in the balloon "root/tooltips/tooltip".
boost::shared_ptr<fw::Tooltip> make_location_tooltip(const std::string& map_name);

}  // namespace lumbrel
}  // namespace corva
