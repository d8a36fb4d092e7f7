#pragma once
// The playing field of the find-pairs level: draws the cards closed, open or
// turning, passes clicks on a card to the rules, plays the turning
// animations the rules ask for and reports their ends, and pays for every
// card of a found pair. With cheats on it is also the surface of the card
// layout editor (Alt held: select and drag cards).

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "corva/fw/gui/Control.h"
#include "corva/fw/properties/GuiTypes.h"

namespace Pax {
class Image;
}  // namespace Pax

namespace corva {
namespace fw {
class AnimationSpot;
class FwPropertyHolder;
}  // namespace fw

namespace lumbrel {

class FindPairsBoard;
class FindPairsDragObjects;
class FindPairsLogic;
class FindPairsSkin;
class Level;
struct FindPairsSpot;

class FindPairsControl : public fw::Control {
 public:
  // The window layer's virtual key of Alt.
  static const int32_t edit_key = 18;

  // A child of the parent at (0, 0) with its size; installs the rules'
  // callbacks, which the destructor removes again.
  FindPairsControl(Level* level, FindPairsBoard* board, FindPairsLogic* logic, FindPairsSkin* skin,
                   const FindPairsDragObjects* drag_objects, fw::Control* parent);
  ~FindPairsControl() override;

  // Steps the rules and the turning animations; a card whose animation
  // ended, or whose kind has none (it turns at once), is reported to the
  // rules as opened or closed.
  void update(float dt);

  fw::EventWanted test_event(const fw::events::Event& e) override;
  // Never claims an event.
  fw::EventHandled process_event(const fw::events::Event& e) override;
  void on_draw(Pax::Graphics* g) override;

  // The turning animation of the place, or empty.
  boost::shared_ptr<fw::AnimationSpot> animation(int32_t x, int32_t y) const;
  bool is_turning(int32_t x, int32_t y) const;
  bool edit_key_held() const { return edit_key_held_; }
  const math::Vector2<int>& decor_offset() const { return decor_offset_; }
  int32_t last_spot_x() const { return last_x_; }
  int32_t last_spot_y() const { return last_y_; }

 private:
  struct Slot {
    boost::shared_ptr<fw::AnimationSpot> spot;
    bool at_once = false;  // no animation: the turn ends at the next update
  };

  void on_open(FindPairsSpot* spot);
  void on_close(FindPairsSpot* spot);
  void on_submit(FindPairsSpot* spot);
  void start_turn(FindPairsSpot* spot, bool closing);
  bool find_place(FindPairsSpot* spot, int32_t& x, int32_t& y) const;
  // The point in this control's own coordinates.
  math::Point2<int> local_point(const math::Point2<int>& window_point) const;

  Level* level_;
  FindPairsBoard* board_;
  FindPairsLogic* logic_;
  FindPairsSkin* skin_;
  const FindPairsDragObjects* drag_objects_;
  std::vector<Slot> slots_;
  int32_t last_x_ = -1;
  int32_t last_y_ = -1;
  bool edit_key_held_ = false;
  boost::shared_ptr<Pax::Image> decor_;
  math::Vector2<int> decor_offset_;
  std::unique_ptr<fw::FwPropertyHolder> holder_;
};

}  // namespace lumbrel
}  // namespace corva
