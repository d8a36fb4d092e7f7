#pragma once
// The pause popup of timed levels: a text over the game that goes away on
// the next key press no other control took, or on any left click.

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/TextSpot.h"

namespace corva {
namespace fw {
class FwPropertyHolder;
class PropertySpotHolder;
}  // namespace fw
namespace screens {
class ScreenSystem;
}  // namespace screens
namespace lumbrel {

class PauseScreen : public fw::BasicScreen {
 public:
  // Takes the key presses and left clicks that reach the pause and closes it.
  class InputHandler : public fw::Control {
   public:
    InputHandler(fw::Control* parent, screens::ScreenSystem& system);
    fw::EventWanted test_event(const fw::events::Event& e) override;
    fw::EventHandled process_event(const fw::events::Event& e) override;

   private:
    screens::ScreenSystem& system_;
  };

  explicit PauseScreen(screens::ScreenSystem& system);
  ~PauseScreen() override;

  // The skin font of that name, with the text laid out again in it; a name
  // the skin does not know changes nothing.
  void set_text_font(const std::string& name);
  const fw::TextSpot& text() const { return text_; }

  void on_draw(Pax::Graphics* g) override;

 private:
  boost::shared_ptr<InputHandler> input_handler_;
  fw::TextSpot text_;
  std::unique_ptr<fw::FwPropertyHolder> holder_;
  std::unique_ptr<fw::PropertySpotHolder> text_holder_;
};

}  // namespace lumbrel
}  // namespace corva
