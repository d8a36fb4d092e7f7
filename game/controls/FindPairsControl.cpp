/*
 * Turns presses on cards into calls to the rules and plays the turns the rules ask for. A press
 * goes to logic_->click; the rules answer through on_open, on_close and on_submit, and the first
 * two fill the card's slot. update steps the rules and then the slots, and reports each ended turn
 * back with opened or closed. slots_ holds one entry per board place, row by row, so x + y * width
 * must be used wherever a slot is looked up. A running animation takes precedence over the card's
 * state when drawing.
 */
#include "game/controls/FindPairsControl.h"

#include <boost/bind/bind.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>

#include "corva/fw/ConfigValues.h"
#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/board/FindPairs.h"
#include "game/board/FindPairsSkin.h"
#include "game/effects/FloatPointsImage.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "game/levels/Level.h"
#include "game/session/Game.h"

namespace corva {
namespace lumbrel {

namespace {

bool cheats_on() { return fw::config_cheats_enable(); }

// Saturates at the int limits instead of wrapping, so sums made in 64 bits can be narrowed here.
int clamp_int(int64_t value) {
  return static_cast<int>(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, value)));
}

// Layout positions may hold any int32. Spots and drawing work on places a
// screen can show; a card further out than this is never drawn anyway.
const int64_t far_out = int64_t(1) << 24;

// Clamps each coordinate to 24 bits: x = 2000000000 becomes 16777216, and 300 stays 300.
math::Point2<int> near_point(int64_t x, int64_t y) {
  return math::Point2<int>(int(std::max(-far_out, std::min(far_out, x))),
                           int(std::max(-far_out, std::min(far_out, y))));
}

// The card's rectangle holds the point; right and bottom edges excluded.
bool holds(const math::Point2<int>& p, const math::Dimensions2<int>& s, const math::Point2<int>& point) {
  // The sums are made in 64 bits because a card placed near the int32 limit would overflow when
  // its width or height is added.
  return p.x <= point.x && int64_t(point.x) < int64_t(p.x) + s.width && p.y <= point.y &&
         int64_t(point.y) < int64_t(p.y) + s.height;
}

}  // namespace

FindPairsControl::FindPairsControl(Level* level, FindPairsBoard* board, FindPairsLogic* logic,
                                   FindPairsSkin* skin, const FindPairsDragObjects* drag_objects,
                                   fw::Control* parent)
    : level_(level), board_(board), logic_(logic), skin_(skin), drag_objects_(drag_objects) {
  if (parent) {
    parent->add_control(this);
    set_dimensions(parent->dimensions());
  }
  set_position(math::Point2<int>(0, 0));
  fw::Skin* the_skin = &fw::required_skin("The find-pairs control");
  decor_ = the_skin->image("root/find_pairs/pair_decor");
  // A negative width or height counts as 0 and gives no slots. The product is made in 64 bits.
  const int64_t cards = int64_t(std::max(0, board_->width())) * std::max(0, board_->height());
  slots_.resize(static_cast<std::size_t>(cards));
  // The callbacks hold a plain pointer to this control, so it must not be moved or outlive its
  // rules.
  logic_->set_on_close(boost::bind(&FindPairsControl::on_close, this, boost::placeholders::_1));
  logic_->set_on_open(boost::bind(&FindPairsControl::on_open, this, boost::placeholders::_1));
  logic_->set_on_submit(boost::bind(&FindPairsControl::on_submit, this, boost::placeholders::_1));
  holder_.reset(new fw::FwPropertyHolder("root/find_pairs", false));
  decor_offset_ = holder_->get_offset("decor_offset", math::Vector2<int>(0, 0),
                                      properties::make_value_updater(decor_offset_));
}

FindPairsControl::~FindPairsControl() {
  // The rules outlive the control: they must not call into it any more.
  logic_->set_on_close(FindPairsLogic::Callback());
  logic_->set_on_open(FindPairsLogic::Callback());
  logic_->set_on_submit(FindPairsLogic::Callback());
  holder_.reset();
}

// Tries the last pressed card first, as a click usually asks about that one, then scans the board.
// The range check also rejects the -1 that stands for no card. On false, x and y are left as they
// were.
bool FindPairsControl::find_place(FindPairsSpot* spot, int32_t& x, int32_t& y) const {
  const int32_t w = board_->width(), h = board_->height();
  if (last_x_ >= 0 && last_x_ < w && last_y_ >= 0 && last_y_ < h && board_->at(last_x_, last_y_) == spot) {
    x = last_x_;
    y = last_y_;
    return true;
  }
  for (int32_t yy = 0; yy < h; ++yy)
    for (int32_t xx = 0; xx < w; ++xx)
      if (board_->at(xx, yy) == spot) {
        x = xx;
        y = yy;
        return true;
      }
  return false;
}

// Fills the card's slot, replacing whatever turn was in it. A kind without an animation only sets
// at_once, and update ends that turn later, so the rules are not called back from inside their own
// callback.
void FindPairsControl::start_turn(FindPairsSpot* spot, bool closing) {
  int32_t x = 0, y = 0;
  if (!find_place(spot, x, y)) return;
  Slot& slot = slots_[static_cast<std::size_t>(x + y * board_->width())];
  slot.spot = skin_->rotate_animation(spot->kind);
  slot.at_once = !slot.spot;
  if (slot.spot) {
    // Closing uses the same animation as opening, run backward: direction 1 with the time set to
    // the full length.
    if (closing) slot.spot->set_direction(1);
    slot.spot->play();
    if (closing) slot.spot->set_time(slot.spot->play_time());
    const math::Point2<int>& p = skin_->position(x, y);
    slot.spot->set_position(near_point(p.x, p.y));
  }
  mark_dirty();
}

void FindPairsControl::on_open(FindPairsSpot* spot) {
  int32_t x = 0, y = 0;
  if (!find_place(spot, x, y)) return;
  start_turn(spot, false);
  // Only openings count as turns; a card closing again adds nothing.
  if (level_) level_->level_stat().inc_turns();
}

void FindPairsControl::on_close(FindPairsSpot* spot) { start_turn(spot, true); }

// Pays 50 points plus 50 for each pair of the streak: a streak of 0 gives 50, a streak of 2 gives
// 150. It runs once per submitted card.
void FindPairsControl::on_submit(FindPairsSpot* spot) {
  int32_t x = 0, y = 0;
  if (!find_place(spot, x, y) || !level_) return;
  // The streak counts the pairs found in a row before this one.
  const int32_t points = clamp_int(50 * int64_t(logic_->streak()) + 50);
  // The floating number is optional. Without a board manager, string controller or font it is
  // skipped, while the points below are still added.
  const boost::shared_ptr<BoardManager>& manager = level_->board_manager();
  if (manager && manager->float_strings() && manager->float_points_font()) {
    const math::Point2<int>& p = skin_->position(x, y);
    const math::Dimensions2<int> s = skin_->spot_size();
    const math::Point2<int> corner = absolute_position();
    manager->float_strings()->add_string(
        make_float_points_image(manager->float_points_font(), points),
        near_point(int64_t(corner.x) + p.x + s.width / 2, int64_t(corner.y) + p.y + s.height / 2));
  }
  level_->level_stat().add_points(points);
  if (level_->game()) level_->game()->game_stat().add_points(points);
}

void FindPairsControl::update(float dt) {
  // Turns without an animation asked for before this update end now; those
  // asked for during it end at the next one.
  std::vector<bool> due(slots_.size());
  // Taken before the rules run, because logic_->update and the reports below may set at_once on
  // further slots. Without this copy such a turn could start and end in one update.
  for (std::size_t i = 0; i < slots_.size(); ++i) due[i] = slots_[i].at_once;
  logic_->update(dt);
  const int32_t w = board_->width();
  bool any = false;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = slots_[i];
    bool ended = false;
    if (slot.spot) {
      any = true;
      slot.spot->calculate(dt);
      ended = !slot.spot->is_playing();
    } else if (slot.at_once && due[i]) {
      any = true;
      ended = true;
    }
    if (!ended) continue;
    // The slot is emptied before the rules are told, since they may start a new turn on this card
    // at once and clearing afterwards would wipe it.
    slot.spot.reset();
    slot.at_once = false;
    // Reverses x + y * w: with a width of 4, slot 6 is x = 2, y = 1. A width of 0 never gets here,
    // as there are no slots then.
    FindPairsSpot* spot = board_->at(int32_t(i % std::size_t(w)), int32_t(i / std::size_t(w)));
    // The state still names the side shown before the turn: 0 was closed, so it has now opened,
    // and 1 was open, so it has now closed. Other states are not reported.
    if (spot->state == 0)
      logic_->opened(spot);
    else if (spot->state == 1)
      logic_->closed(spot);
  }
  if (any) mark_dirty();
}

boost::shared_ptr<fw::AnimationSpot> FindPairsControl::animation(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= board_->width() || y >= board_->height())
    return boost::shared_ptr<fw::AnimationSpot>();
  return slots_[static_cast<std::size_t>(x + y * board_->width())].spot;
}

// Also true for a turn without an animation that is waiting for its update, where animation()
// returns an empty pointer.
bool FindPairsControl::is_turning(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= board_->width() || y >= board_->height()) return false;
  const Slot& slot = slots_[static_cast<std::size_t>(x + y * board_->width())];
  return slot.spot || slot.at_once;
}

fw::EventWanted FindPairsControl::test_event(const fw::events::Event& e) {
  return dynamic_cast<const fw::events::CursorEvent*>(&e) != nullptr ||
         dynamic_cast<const fw::events::KeyboardEvent*>(&e) != nullptr;
}

math::Point2<int> FindPairsControl::local_point(const math::Point2<int>& window_point) const {
  const math::Point2<int> corner = absolute_position();
  return math::Point2<int>(clamp_int(int64_t(window_point.x) - corner.x),
                           clamp_int(int64_t(window_point.y) - corner.y));
}

fw::EventHandled FindPairsControl::process_event(const fw::events::Event& e) {
  // An event that already has a receiver is left alone, the edit key included.
  if (e.receiver()) return fw::EventHandled();
  // The editor works in this control's coordinates, as the card positions
  // are.
  if (const fw::PositionEvent* move = dynamic_cast<const fw::PositionEvent*>(&e)) {
    // Passed on whether or not the edit key is held, so a drag goes on if the key is let go before
    // the button.
    if (cheats_on()) DragManager::instance().move(local_point(move->position()));
  } else if (const fw::SelectPressEvent* press = dynamic_cast<const fw::SelectPressEvent*>(&e)) {
    const math::Point2<int> point = local_point(press->position());
    // While the edit key is held a press never reaches the rules, even with cheats off.
    if (edit_key_held_) {
      if (cheats_on()) DragManager::instance().press(point);
    } else {
      // Cleared first, so a press beside the cards leaves -1 and clicks nothing.
      last_x_ = last_y_ = -1;
      const math::Dimensions2<int> s = skin_->spot_size();
      // The first match in row order wins where cards overlap. The test on last_x_ ends the outer
      // loop, as break leaves only the inner one.
      for (int32_t y = 0; y < board_->height() && last_x_ < 0; ++y)
        for (int32_t x = 0; x < board_->width(); ++x)
          if (holds(skin_->position(x, y), s, point)) {
            last_x_ = x;
            last_y_ = y;
            break;
          }
      if (last_x_ >= 0) logic_->click(board_->at(last_x_, last_y_));
    }
  } else if (dynamic_cast<const fw::SelectReleaseEvent*>(&e)) {
    if (cheats_on()) DragManager::instance().release();
  } else if (const fw::KeyEvent* key = dynamic_cast<const fw::KeyEvent*>(&e)) {
    if (key->key() == edit_key) {
      const bool held = key->is_down();
      // A repeated key-down changes nothing and asks for no redraw.
      if (held != edit_key_held_) mark_dirty();
      edit_key_held_ = held;
    }
  }
  return fw::EventHandled();
}

void FindPairsControl::on_draw(Pax::Graphics* g) {
  if (!g) return;
  const math::Dimensions2<int> s = skin_->spot_size();
  const math::Dimensions2<int> area = dimensions();
  const bool cheats = cheats_on();
  for (int32_t y = 0; y < board_->height(); ++y)
    for (int32_t x = 0; x < board_->width(); ++x) {
      const math::Point2<int>& p = skin_->position(x, y);
      // Cards wholly outside the control are not drawn (a layout may place
      // them anywhere).
      if (int64_t(p.x) + s.width <= 0 || p.x >= area.width || int64_t(p.y) + s.height <= 0 ||
          p.y >= area.height)
        continue;
      FindPairsSpot* spot = board_->at(x, y);
      const Slot& slot = slots_[static_cast<std::size_t>(x + y * board_->width())];
      const int dx = p.x + decor_offset_.x, dy = p.y + decor_offset_.y;
      // A slot with only at_once set falls through to the branches below and is drawn by its state
      // until the turn ends.
      if (slot.spot) {
        g->DrawImage(decor_.get(), dx, dy);
        slot.spot->draw(g);
      } else if (spot->state == 0) {
        g->DrawImage(decor_.get(), dx, dy);
        g->DrawImage(skin_->closed_image().get(), p.x, p.y);
      } else if (spot->state == 1) {
        // On an open card the decoration goes over the picture; on closed and turning cards it
        // goes under it.
        const FindPairsSkin::ImagePtr open = skin_->opened_image(spot->kind);
        if (open) g->DrawImage(open.get(), p.x, p.y);
        g->DrawImage(decor_.get(), dx, dy);
      }
      if (cheats && drag_objects_ && drag_objects_->is_selected(spot)) {
        // The colour is put back so that the outline does not tint what is drawn afterwards.
        const Pax::Color saved = g->GetColor();
        g->SetColor(Pax::Color(255, 0, 0));
        g->DrawRect(p.x, p.y, s.width, s.height);
        g->SetColor(saved);
      }
    }
  DragRect band;
  // The band needs no conversion, because the drag manager was fed points in this control's
  // coordinates.
  if (cheats && edit_key_held_ && DragManager::instance().selection_rect(band)) {
    const Pax::Color saved = g->GetColor();
    g->SetColor(Pax::Color(0, 0, 0));
    g->DrawRect(band.left, band.top, band.right - band.left, band.bottom - band.top);
    g->SetColor(saved);
  }
}

}  // namespace lumbrel
}  // namespace corva
