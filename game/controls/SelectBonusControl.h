#pragma once
// The panel of the player's bonuses beside the board: one button per bonus
// with its picture, the number owned and a red line showing how far the next
// one has grown. A click on a bonus the player owns arms it on the board
// control or, for an instant bonus, uses it at once; once used, one is taken
// from the counts and the buttons are rebuilt. When the level ends the panel
// slides off to the right and reports that it has gone.

#include <memory>
#include <string>

#include "corva/fw/gui/Control.h"

namespace corva {
namespace lumbrel {

class BoardControl;
class BonusCounts;

class SelectBonusControl : public fw::Control {
 public:
  // Builds one button per counts entry in name order, with the skin paths
  // skin_path + "/b0", "/b1"... A missing picture or font throws and no panel
  // is built.
  SelectBonusControl(fw::Control* parent, const std::string& skin_path, BonusCounts* counts,
                     BoardControl* board_control);
  ~SelectBonusControl() override;

  // One frame of the closing slide: 100 pixels a second to the right, whole
  // pixels; closed once an update starts at or right of the application's
  // right edge.
  void update(float dt);
  void close();
  bool is_closed() const;

  // The centre of the target of the first button of that bonus, in window
  // coordinates; (0, 0) when no button has that name.
  math::Point2<int> bonus_position(const std::string& name) const;

  fw::EventWanted test_event(const fw::events::Event& e) override;
  fw::EventHandled process_event(const fw::events::Event& e) override;
  void on_draw(Pax::Graphics* g) override;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumbrel
}  // namespace corva
