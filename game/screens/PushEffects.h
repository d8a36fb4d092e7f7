#pragma once
// The game's screen transitions: full screens cross-fade from a picture of
// what was shown, popups slide in from a side over a darkening background,
// and an adventure level zooms into its location on the map.

#include <boost/shared_ptr.hpp>

#include "corva/fw/gui/ScreenEffects.h"
#include "corva/fw/properties/GuiTypes.h"

namespace Pax {
class MemoryImage;
}  // namespace Pax

namespace corva {
namespace fw {
class App;
class BasicScreen;
}  // namespace fw
namespace lumbrel {

// The point (1 - t) * a + t * b, each coordinate truncated toward zero.
math::Point2<int> lerp_point(const math::Point2<int>& a, const math::Point2<int>& b, float t);

class NonModalFaderPushScreenEffect : public fw::PushScreenEffect {
 public:
  NonModalFaderPushScreenEffect(fw::BasicScreen* owner, fw::App& app, float duration);
  ~NonModalFaderPushScreenEffect() override;
  void on_start() override;
  bool in_progress() override;
  void on_calculate(float dt) override;
  void on_draw(Pax::Graphics* g) override;

 private:
  struct Impl;
  Impl* impl_;
};

class ArriveOutsidePushScreenEffect : public fw::PushScreenEffect {
 public:
  // Direction 0 left, 1 right, 2 top, 3 bottom, 4 a random one of them.
  ArriveOutsidePushScreenEffect(fw::BasicScreen* owner, fw::App& app, int direction);
  ~ArriveOutsidePushScreenEffect() override;
  void on_start() override;
  bool in_progress() override;
  void on_calculate(float dt) override;
  void on_draw(Pax::Graphics* g) override;

 private:
  struct Impl;
  Impl* impl_;
};

class AdventureStartLevelPushScreenEffect : public fw::PushScreenEffect {
 public:
  AdventureStartLevelPushScreenEffect(fw::BasicScreen* owner, fw::App& app);
  ~AdventureStartLevelPushScreenEffect() override;
  void on_start() override;
  bool in_progress() override;
  void on_calculate(float dt) override;
  void on_draw(Pax::Graphics* g) override;

  void set_map_image(const boost::shared_ptr<Pax::MemoryImage>& image);
  const boost::shared_ptr<Pax::MemoryImage>& map_image() const;
  void set_scale(float scale);
  void set_target(const math::Point2<int>& target);
  void set_view_origin(const math::Point2<float>& origin);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace lumbrel
}  // namespace corva
