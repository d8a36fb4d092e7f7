#pragma once
// The pulsing text that asks for any key once a level has ended: its colour
// swings between two colours, one way per 1 / dp seconds, and the first key
// or left press marks it pressed.

#include <memory>
#include <string>

#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/TextSpot.h"
#include "framework/graphics/Color.h"

namespace corva {
namespace fw {
class PropertySpotHolder;
}  // namespace fw

namespace lumbrel {

class PressAnyKeyToContinueControl : public fw::Control {
 public:
  // Covers the parent from (0, 0).
  explicit PressAnyKeyToContinueControl(fw::Control* parent);
  ~PressAnyKeyToContinueControl() override;

  // Moves the phase by dt times dp, turning back at 0 and 1, and colours
  // the text between the start and end colours.
  void update(float dt);
  bool is_pressed() const { return pressed_; }
  // A font the skin has takes the text, laid out again in 800 x 600; an
  // unknown id changes nothing.
  void set_font(const std::string& font_id);

  const fw::TextSpot& text() const { return text_; }
  float phase() const { return phase_; }
  float dp() const { return dp_; }

  fw::EventWanted test_event(const fw::events::Event& e) override;
  fw::EventHandled process_event(const fw::events::Event& e) override;
  void on_draw(Pax::Graphics* g) override;

 private:
  fw::TextSpot text_;
  bool pressed_ = false;
  float phase_ = 0.0f;
  float dp_ = 1.0f;
  Pax::Color start_color_{255, 255, 255, 255};
  Pax::Color end_color_{0, 0, 0, 255};
  std::unique_ptr<fw::PropertySpotHolder> holder_;
};

}  // namespace lumbrel
}  // namespace corva
