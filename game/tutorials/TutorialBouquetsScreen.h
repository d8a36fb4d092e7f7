#pragma once
// The buyers' tutorial: once every buyer has arrived it pauses the game and
// explains the order balloons; a click on a buyer instead lights that buyer
// up and explains the comb it wants. It pops itself at the end, marking
// "bouquets_buers_order" (and, after the comb step, "bouquets_buers_comb")
// as shown.

#include <boost/shared_ptr.hpp>

#include "corva/fw/gui/BasicScreen.h"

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

class TutorialBouquetsScreen : public fw::BasicScreen {
 public:
  // Needs the session's level with its buyers' counter.
  explicit TutorialBouquetsScreen(GameSession& session);
  // The game is not resumed here.
  ~TutorialBouquetsScreen() override;

  void on_draw(Pax::Graphics* g) override;

  // The step, 0 to 5, and what it shows.
  int mode() const;
  float shade_alpha() const;
  const Pax::MemoryImage& shade() const;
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
