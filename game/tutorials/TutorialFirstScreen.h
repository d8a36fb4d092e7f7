#pragma once
// The first tutorial: over the first level of the adventure it puts a fixed
// board, darkens the window except for the cells of each step, explains the
// step in a balloon and lets through to the board only the mouse actions the
// step teaches: a left turn of three cells, the chain it makes, the gathered
// flowers' panel, then a right turn. It pauses the game while the chain is
// shown, keeps the game from being saved while it exists, and pops itself
// at the end, marking "first_screen" as shown.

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

class TutorialFirstScreen : public fw::BasicScreen {
 public:
  // Needs the session's level with its controls made. Throws when the
  // tutorial board cannot be used (the level then stays as it was).
  explicit TutorialFirstScreen(GameSession& session);
  ~TutorialFirstScreen() override;

  void on_draw(Pax::Graphics* g) override;

  // The step, 0 to 10, and what it shows.
  int mode() const;
  float shade_alpha() const;
  const Pax::MemoryImage& shade() const;
  const boost::shared_ptr<fw::Tooltip>& balloon() const;
  bool has_highlight() const;
  float highlight_alpha() const;
  int rotated_cells() const;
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
