#pragma once
// Pictures carried across the screen: a submitted comb to its buyer along the
// comb path, gathered flowers straight to the goal panel with a trail of
// little stars, and gold from a buyer. Each controller lives as long as its
// level and never finishes; every flight ends with its own completion, in the
// update after its motion reached the end. A flight's picture shrinks from its
// natural size to its end size as it goes.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <list>
#include <string>

#include "corva/fw/gui/PositionsPath.h"
#include "corva/fw/properties/GuiTypes.h"
#include "game/effects/Controller.h"
#include "game/effects/FlyFlowersVisualizer.h"

namespace Pax {
class Image;
}  // namespace Pax

namespace corva {
namespace fw {
class AnimationSpot;
class Control;
}  // namespace fw

namespace lumbrel {

typedef boost::shared_ptr<Pax::Image> FlightImage;

// Draws the picture at (x, y), (1 - progress) of the way from its end size to
// its natural size.
void draw_flight(Pax::Graphics* g, Pax::Image* image, float x, float y, int end_width,
                 int end_height, float progress);

// A little animation walking its own copy of a star path.
struct EffectStar {
  boost::shared_ptr<fw::AnimationSpot> spot;
  boost::shared_ptr<fw::PositionsPath> path;
  boost::shared_ptr<fw::PositionsPathController> walker;
};
typedef std::list<EffectStar> EffectStars;

class FlyCombController : public Controller, public FlyFlowersVisualizer {
 public:
  struct Flight {
    boost::function<void()> completion;  // may be empty
    FlightImage image;
    float x = 0.0f, y = 0.0f;  // top-left of the picture
    int start_x = 0, start_y = 0;
    boost::shared_ptr<fw::PositionsPath> path;
    boost::shared_ptr<fw::PositionsPathController> walker;
    int end_width = 0, end_height = 0;
  };

  // The comb path is the skin's "root/buyers/comb_path".
  explicit FlyCombController(fw::Control* layer);
  ~FlyCombController() override;

  // The comb follows the path's shape from its start, then heads straight for
  // the end, from speed 0 accelerating by 4000 pixels per second each second.
  void fly(const FlightImage& image, const math::Point2<int>& start, const math::Point2<int>& end,
           const math::Dimensions2<int>& end_size, const boost::function<void()>& completion);
  // Every flight's completion in order, then no flight is left.
  void complete_all();

  void update(float dt) override;
  void draw(Pax::Graphics* g) override;

  const std::list<Flight>& flights() const { return flights_; }
  const fw::PositionsPath& path() const { return path_; }

 private:
  fw::Control* layer_;
  std::list<Flight> flights_;
  fw::PositionsPath path_;
};

class GatherEffectController : public Controller, public FlyFlowersVisualizer {
 public:
  struct Flight {
    boost::function<void()> completion;  // required
    FlightImage image;
    float x = 0.0f, y = 0.0f;
    int start_x = 0, start_y = 0;
    float delta_x = 0.0f, delta_y = 0.0f;
    float rate = 0.0f;  // progress per second
    float progress = 0.0f;
    int end_width = 0, end_height = 0;
  };

  // The star path is the skin's "root/gathered_flowers_control/star_path".
  explicit GatherEffectController(fw::Control* layer);
  ~GatherEffectController() override;

  // A steady 800 pixels per second; a flight already at its target arrives in
  // its first update.
  void launch(const FlightImage& image, const math::Point2<int>& start,
              const math::Point2<int>& target, const math::Dimensions2<int>& end_size,
              const boost::function<void()>& completion);
  // Drops every flight, without its completion, and every star.
  void stop_all();

  void update(float dt) override;
  void draw(Pax::Graphics* g) override;

  const std::list<Flight>& flights() const { return flights_; }
  const EffectStars& stars() const { return stars_; }

 private:
  fw::Control* layer_;
  std::list<Flight> flights_;
  EffectStars stars_;
  fw::PositionsPath star_path_;
};

// Gold leaving a buyer, with bursts of stars. Nothing launches a gold flight
// yet: the controller is made, stepped and drawn, and stays idle.
class GetGoldEffectController : public Controller, public FlyFlowersVisualizer {
 public:
  struct Flight : FlyCombController::Flight {
    float delay = 0.0f;
  };

  // The gold path is the skin's "root/buyers/gold_path", the star path
  // "root/gathered_flowers_control/star_path".
  GetGoldEffectController();
  ~GetGoldEffectController() override;

  // The layer to redraw, given when the level attaches its effect layer.
  void set_control(fw::Control* layer) { layer_ = layer; }
  bool is_idle() const { return flights_.empty(); }

  void update(float dt) override;
  void draw(Pax::Graphics* g) override;

 private:
  fw::Control* layer_ = nullptr;
  std::list<Flight> flights_;
  EffectStars stars_;
  fw::PositionsPath gold_path_;
  fw::PositionsPath star_path_;
};

}  // namespace lumbrel
}  // namespace corva
