/*
 * Holds the grid of cards and runs the pair game on it, driven by calls from outside. A click
 * starts a turn through the open or close callback, and the end of that turn must be reported
 * through opened or closed, which set the card's state. Once both cards are up, opened either
 * submits the pair or starts the timer that update counts down. The logic keeps raw pointers to
 * the board's cards, so when the board is read anew, the logic must be read after it.
 */
#include "game/board/FindPairs.h"

#include <climits>
#include <stdexcept>

#include "corva/io/Stream.h"
#include "game/board/Cell.h"
#include "game/board/GameSound.h"

namespace corva {
namespace lumbrel {

void FindPairsBoard::resize(int32_t width, int32_t height) {
  spots_.clear();
  width_ = width;
  height_ = height;
  const std::size_t count =
      (width > 0 && height > 0) ? std::size_t(width) * std::size_t(height) : 0;
  for (std::size_t i = 0; i < count; ++i)
    spots_.push_back(boost::shared_ptr<FindPairsSpot>(new FindPairsSpot));
}

FindPairsSpot* FindPairsBoard::at(int32_t x, int32_t y) const {
  // The sum is unsigned, so a negative result wraps to a huge index and throws. With a width of 4,
  // (-1, 0) throws, but (-1, 1) gives index 3 and returns the card at (3, 0).
  const uint32_t index =
      static_cast<uint32_t>(x) + static_cast<uint32_t>(y) * static_cast<uint32_t>(width_);
  if (index >= spots_.size()) throw std::out_of_range(invalid_subscript_text);
  return spots_[index].get();
}

void FindPairsLogic::click(FindPairsSpot* card) {
  // A mismatched pair blocks every click from the moment it is judged until both of its cards have
  // reported closed.
  if (found_.count(card) || opening_.count(card) || closing_.count(card) || !to_close_.empty())
    return;
  if (first_) {
    // The second card can be picked only after the first has finished opening. The same test turns
    // away a third card while the second is still turning.
    if (!opening_.empty()) return;
    if (card == first_) {
      // Cleared before the card has turned back, so another card can become the first one
      // meanwhile.
      first_ = nullptr;
      close(card);
      return;
    }
    second_ = card;
  } else {
    first_ = card;
  }
  open(card);
}

void FindPairsLogic::open(FindPairsSpot* card) {
  if (!on_open_) return;
  // The card is entered before the callback runs, so a callback that reports the end at once finds
  // it there to erase. Entered afterwards, it would stay in the set and block later moves.
  opening_.insert(card);
  on_open_(card);
  play_game_sound("/board/find_pairs/open_spot");
}

void FindPairsLogic::close(FindPairsSpot* card) {
  if (!on_close_) return;
  closing_.insert(card);
  on_close_(card);
  play_game_sound("/board/find_pairs/close_spot");
}

void FindPairsLogic::submit(FindPairsSpot* a, FindPairsSpot* b) {
  if (!on_submit_) return;
  found_.insert(a);
  found_.insert(b);
  on_submit_(a);
  on_submit_(b);
  play_game_sound("/board/find_pairs/submit_spots");
}

void FindPairsLogic::opened(FindPairsSpot* card) {
  opening_.erase(card);
  card->state = 1;
  // A lone first card stops here and stays open. The pair is judged only when both cards are
  // chosen and neither is still turning.
  if (!first_ || !second_ || !opening_.empty()) return;
  if (first_->kind == second_->kind) {
    submit(first_, second_);
    // Stops at the largest int32 instead of overflowing.
    if (streak_ < INT32_MAX) ++streak_;
    first_ = second_ = nullptr;
  } else {
    streak_ = 0;
    // Both pointers are kept during the delay, because update needs them to know which cards to
    // close.
    to_close_.insert(first_);
    to_close_.insert(second_);
    close_timer_ = close_delay_;
  }
}

void FindPairsLogic::update(float dt) {
  if (close_timer_ > 0.0f) {
    // With the delay of 0.5 and steps of 0.2 the timer goes 0.3, 0.1, -0.1, so the cards start to
    // close on the third update. Setting it back to zero makes this happen once per pair.
    close_timer_ -= dt;
    if (close_timer_ <= 0.0f) {
      close_timer_ = 0.0f;
      close(first_);
      close(second_);
    }
  }
}

void FindPairsLogic::closed(FindPairsSpot* card) {
  closing_.erase(card);
  to_close_.erase(card);
  // A first card that was clicked shut is no longer remembered here, so its late report leaves a
  // newly chosen first card in place.
  if (card == first_) first_ = nullptr;
  if (card == second_) second_ = nullptr;
  card->state = 0;
}

bool FindPairsLogic::all_found() const {
  // Multiplied in 64 bits, as two int32 sides could overflow. A board without places counts as all
  // found.
  const int64_t cards = int64_t(board_->width()) * int64_t(board_->height());
  return int64_t(found_.size()) == cards;
}

void FindPairsBoard::write(io::OStream& stream) const {
  stream.write_4(uint32_t(0));
  stream.write_4(width_);
  stream.write_4(height_);
  io::write_count(stream, spots_.size());
  for (const boost::shared_ptr<FindPairsSpot>& spot : spots_) {
    stream.write_4(uint32_t(0));
    stream.write_4(spot->kind);
    stream.write_4(spot->state);
  }
}

void FindPairsBoard::read(io::IStream& stream) {
  spots_.clear();
  width_ = 0;
  height_ = 0;
  uint32_t version = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t count = 0;
  stream.read_4(version);
  stream.read_4(width);
  stream.read_4(height);
  if (!io::read_count(stream, count)) return;
  // The ranges are tested before the product, so a negative side never reaches the unsigned
  // multiplication.
  if (width < 0 || width > max_side || height < 0 || height > max_side ||
      count != uint32_t(width) * uint32_t(height)) {
    stream.setstate(io::Stream::fail);
    return;
  }
  std::vector<boost::shared_ptr<FindPairsSpot>> spots;
  for (uint32_t i = 0; i < count; ++i) {
    boost::shared_ptr<FindPairsSpot> spot(new FindPairsSpot);
    uint32_t card_version = 0;
    stream.read_4(card_version);
    stream.read_4(spot->kind);
    stream.read_4(spot->state);
    // Checked before the values are judged or stored. The cards gather in a local list until the
    // last one is read, so a failure midway leaves the board empty and not half filled.
    if (!stream.good()) return;
    if (spot->kind < 0 || spot->kind > 8 || (spot->state != 0 && spot->state != 1)) {
      stream.setstate(io::Stream::fail);
      return;
    }
    spots.push_back(spot);
  }
  spots_.swap(spots);
  width_ = width;
  height_ = height;
}

namespace {

void write_places(io::OStream& stream, const std::vector<CellIndex>& places) {
  io::write_count(stream, places.size());
  for (const CellIndex& at : places) {
    stream.write_4(uint32_t(0));
    stream.write_4(at.x);
    stream.write_4(at.y);
  }
}

bool read_places(io::IStream& stream, const FindPairsBoard& board, std::vector<CellIndex>& places) {
  places.clear();
  uint32_t count = 0;
  if (!io::read_count(stream, count)) return false;
  // Bounds the loop below by the number of cards, whatever count the stream gives.
  if (count > uint32_t(board.spots().size())) {
    stream.setstate(io::Stream::fail);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t ignored = 0;
    CellIndex at;
    stream.read_4(ignored);
    stream.read_4(at.x);
    stream.read_4(at.y);
    if (!stream.good()) return false;
    if (at.x < 0 || at.x >= board.width() || at.y < 0 || at.y >= board.height()) {
      stream.setstate(io::Stream::fail);
      return false;
    }
    places.push_back(at);
  }
  return true;
}

}  // namespace

void FindPairsLogic::write(io::OStream& stream) const {
  std::vector<CellIndex> to_close;
  std::vector<CellIndex> found;
  for (int32_t y = 0; y < board_->height(); ++y)
    for (int32_t x = 0; x < board_->width(); ++x) {
      FindPairsSpot* card = board_->at(x, y);
      // Every open card that is not found: the pair waiting to close, the
      // open first card, and a card still turning back (state 1 until its
      // closing animation ends).
      if (to_close_.count(card) || (card->state == 1 && !found_.count(card)))
        to_close.emplace_back(x, y);
      if (found_.count(card)) found.emplace_back(x, y);
    }
  stream.write_4(uint32_t(0));
  stream.write_4(streak_);
  stream.write_4(uint32_t(0));
  write_places(stream, to_close);
  write_places(stream, found);
}

void FindPairsLogic::read(io::IStream& stream) {
  uint32_t version = 0;
  uint32_t reserved = 0;
  int32_t streak = streak_;
  stream.read_4(version);
  stream.read_4(streak);
  stream.read_4(reserved);
  std::vector<CellIndex> to_close;
  std::vector<CellIndex> found;
  // Both lists are read before any member changes, so a stream that fails leaves the game in
  // progress as it was.
  if (!read_places(stream, *board_, to_close) || !read_places(stream, *board_, found)) return;
  // A set, so a place listed twice counts once: six places that name four different cards allow a
  // streak of 2 at most.
  std::set<FindPairsSpot*> found_cards;
  for (const CellIndex& at : found) found_cards.insert(board_->at(at.x, at.y));
  // The streak counts pairs found in a row, so it cannot exceed the found
  // pairs.
  if (streak < 0 || uint32_t(streak) > found_cards.size() / 2) {
    stream.setstate(io::Stream::fail);
    return;
  }
  // The cards may be new ones: nothing of an earlier move survives the load.
  first_ = second_ = nullptr;
  close_timer_ = 0.0f;
  found_.clear();
  opening_.clear();
  closing_.clear();
  to_close_.clear();
  streak_ = streak;
  found_.swap(found_cards);
  for (const CellIndex& at : to_close) board_->at(at.x, at.y)->state = 0;
  // A half-made move restarts with all its cards closed, also when the
  // file left an open card out of the places to close.
  for (const boost::shared_ptr<FindPairsSpot>& card : board_->spots())
    if (!found_.count(card.get())) card->state = 0;
}

}  // namespace lumbrel
}  // namespace corva
