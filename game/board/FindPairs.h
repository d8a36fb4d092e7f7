#pragma once
// The cards of the find-pairs level, their grid, and the rules that turn
// clicks and the ends of the turning animations into moves.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "game/board/Cell.h"

namespace corva {
namespace lumbrel {

// The folder of the find-pairs layout files.
inline const std::string find_pairs_boards_folder = "data/find_pairs/boards/";

struct FindPairsSpot {
  int32_t kind = 8;   // the face 0..7; 8 until the level deals the card
  int32_t state = 0;  // 0 closed, 1 open
};

class FindPairsBoard {
 public:
  void resize(int32_t width, int32_t height);
  // Index x + y * width; only the flat index is checked.
  FindPairsSpot* at(int32_t x, int32_t y) const;
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const std::vector<boost::shared_ptr<FindPairsSpot>>& spots() const { return spots_; }

  // Version 0, width, height, the card count and the cards (version 0, kind,
  // state). Reading makes new cards. Sides out of 0..max_side, a card count
  // other than width x height, or a card with a kind above 8 or a state
  // other than 0 or 1 fail the stream and leave the board empty.
  void write(io::OStream& stream) const;
  void read(io::IStream& stream);

  static constexpr int32_t max_side = Board::max_side;

 private:
  std::vector<boost::shared_ptr<FindPairsSpot>> spots_;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

class FindPairsLogic {
 public:
  using Callback = boost::function<void(FindPairsSpot*)>;

  explicit FindPairsLogic(FindPairsBoard* board) : board_(board) {}

  void set_on_close(const Callback& f) { on_close_ = f; }
  void set_on_open(const Callback& f) { on_open_ = f; }
  void set_on_submit(const Callback& f) { on_submit_ = f; }

  void click(FindPairsSpot* card);
  void opened(FindPairsSpot* card);
  void closed(FindPairsSpot* card);
  void update(float dt);

  int32_t streak() const { return streak_; }
  bool all_found() const;

  // Version 0, the streak, a reserved word, the places of the cards to show
  // closed (every open card not found) and of the found cards. Reading keeps
  // the found cards and the streak and closes every other card, so a
  // half-made move starts again; every other part of the logic starts as in
  // a new one. A place outside the board, more places than cards, or a
  // streak below 0 or above the found pairs fails the stream.
  void write(io::OStream& stream) const;
  void read(io::IStream& stream);

  FindPairsSpot* first() const { return first_; }
  FindPairsSpot* second() const { return second_; }
  float close_timer() const { return close_timer_; }
  const std::set<FindPairsSpot*>& found() const { return found_; }

 private:
  void open(FindPairsSpot* card);
  void close(FindPairsSpot* card);
  void submit(FindPairsSpot* a, FindPairsSpot* b);

  FindPairsBoard* board_;
  FindPairsSpot* first_ = nullptr;
  FindPairsSpot* second_ = nullptr;
  float close_delay_ = 0.5f;
  float close_timer_ = 0.0f;
  std::set<FindPairsSpot*> found_;
  std::set<FindPairsSpot*> opening_;
  std::set<FindPairsSpot*> closing_;
  std::set<FindPairsSpot*> to_close_;
  Callback on_close_;
  Callback on_open_;
  Callback on_submit_;
  int32_t streak_ = 0;
};

}  // namespace lumbrel
}  // namespace corva
