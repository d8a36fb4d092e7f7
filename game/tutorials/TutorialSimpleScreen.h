#pragma once
// One explanation in one balloon over a shade its maker prepared: the game
// stays paused for the screen's whole life; a click on the balloon fades the
// shade out, marks the tutorial's id as shown and pops the screen.

#include <boost/shared_ptr.hpp>

#include <string>

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/properties/GuiTypes.h"

namespace Pax {
class Graphics;
class MemoryImage;
}  // namespace Pax

namespace corva {
namespace fw {
class Tooltip;
}  // namespace fw

namespace lumbrel {

class GameSession;

class TutorialSimpleScreen : public fw::BasicScreen {
 public:
  // The shade is shared, not copied. The balloon's tail points at the point;
  // without an asked flip the balloon turns by itself near the window's left
  // and top edges.
  TutorialSimpleScreen(GameSession& session, const boost::shared_ptr<Pax::MemoryImage>& shade,
                       const std::string& text, const math::Point2<int>& point, const std::string& id,
                       bool flip_horizontal, bool flip_vertical);
  // Resumes the game.
  ~TutorialSimpleScreen() override;

  void on_draw(Pax::Graphics* g) override;

  // The step, 0 to 3, and what it shows.
  int mode() const;
  float shade_alpha() const;
  const boost::shared_ptr<fw::Tooltip>& balloon() const;
  // Sets the step (a step outside the table makes the next frame throw).
  void set_mode(int mode);

  struct Impl;

 protected:
  void on_calculate() override;

 private:
  Impl* impl_;
};

}  // namespace lumbrel
}  // namespace corva
