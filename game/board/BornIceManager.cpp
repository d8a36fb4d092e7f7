/*
 * Keeps a countdown for each ice source on the level's board and turns neighbouring flowers to ice
 * as the countdowns run out. The list is filled from the cells' flags or from a saved stream; each
 * finished rotation then steps it, and removing a source's cell drops its entry. A source exists
 * both as a flag on its cell and as an entry here, so a birth writes both. The stream carries the
 * entries alone, not the cells or the settings.
 */
#include "game/board/BornIceManager.h"

#include <algorithm>

#include "corva/Rand.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "corva/io/Channels.h"
#include "corva/io/Stream.h"
#include "game/board/BoardManager.h"
#include "game/board/CellView.h"
#include "game/board/GameSound.h"
#include "game/levels/Level.h"

namespace corva {
namespace lumbrel {

namespace {

// A wait as a saved source may hold it: whatever the settings give, play
// keeps every countdown within max_play_count either way, so the next save
// loads again.
int32_t bounded_countdown(int64_t n) {
  // Clamping in 64 bits comes before the narrowing cast, so a large product is cut to the bound
  // instead of wrapping.
  return static_cast<int32_t>(std::max<int64_t>(-max_play_count, std::min<int64_t>(max_play_count, n)));
}

// A source as play leaves it: on a place of a board, with a countdown within
// the bounds above and births counted up from 0.
bool source_in_range(const BornIceManager::Source& source) {
  return source.place.x >= 0 && source.place.x < Board::max_side && source.place.y >= 0 &&
         source.place.y < Board::max_side && source.countdown >= -max_play_count &&
         source.countdown <= max_play_count && source.births >= 0 && source.births <= max_play_count;
}

}  // namespace

BornIceManager::BornIceManager(Level* level)
    : level_(level), holder_(new fw::FwPropertyHolder("root/born_ice", false)) {
  holder_->get_int("swaps_to_born", swaps_to_born_, properties::make_value_updater(swaps_to_born_));
  holder_->get_int("inc_swaps_per_born", inc_swaps_per_born_,
                   properties::make_value_updater(inc_swaps_per_born_));
  holder_->get_float("born_ice_prc", born_ice_prc_, properties::make_value_updater(born_ice_prc_));
}

// Defined here because the unique_ptr needs the complete FwPropertyHolder, which the header only
// declares.
BornIceManager::~BornIceManager() = default;

void BornIceManager::collect_sources() {
  // A repeated call starts over: old countdowns and births are lost, and no place is listed twice.
  sources_.clear();
  const Board& board = level_->board();
  for (int32_t y = 0; y < board.height(); ++y)
    for (int32_t x = 0; x < board.width(); ++x)
      if (board.cell(x, y).flags() & place_born_ice) {
        Source source;
        source.place = CellIndex(x, y);
        source.countdown = bounded_countdown(swaps_to_born_);
        sources_.push_back(source);
      }
}

void BornIceManager::on_rotation_finished(BoardManager& manager, const std::vector<CellIndex>&) {
  Board& board = level_->board();
  CellViewGrid& views = manager.views();
  // Newborn sources wait in their own list; added to sources_ inside the loop, they would be
  // visited in this same pass and lose a count.
  std::list<Source> born;
  for (Source& source : sources_) {
    // A source waiting in vain counts on below 0, held at the lowest
    // countdown a save may hold.
    if (source.countdown > -max_play_count) --source.countdown;
    // With a countdown of 5, four rotations leave 1 and the fifth reaches 0 and goes on to a
    // birth.
    if (source.countdown > 0) continue;
    const CellIndex target = find_birth_place(board, views, source.place);
    // With no free neighbour the countdown stays at or below 0, so the source tries again at every
    // rotation.
    if (target.x == -1 || target.y == -1) continue;
    source.births = raise_play_count(source.births);
    // Births are raised first, so with settings 5 and 1 the first birth sets a wait of 1 * 1 + 5 =
    // 6, the second 7.
    source.countdown = bounded_countdown(int64_t(inc_swaps_per_born_) * source.births + swaps_to_born_);
    const float r = static_cast<float>(corva::rand() / 32767.0);
    Cell& cell = board.cell(target);
    // At a chance of 0.1, a draw of 3276 gives about 0.09998 and a new source; 3277 gives about
    // 0.10001 and plain ice.
    if (born_ice_prc_ > r) {
      // The cell changes at once, so a later source in this pass no longer finds it free.
      cell.set_flags(cell.flags() | place_born_ice);
      cell.set_cover(cover_born_ice);
      Source child;
      child.place = target;
      child.countdown = bounded_countdown(swaps_to_born_);
      born.push_back(child);
      play_game_sound("/board/born_ice");
    } else {
      cell.set_flags(cell.flags() | place_ice);
      cell.set_cover(cover_ice);
      play_game_sound("/board/born_snowflake");
    }
    views.view(target)->refresh_image();
  }
  sources_.splice(sources_.end(), born);
}

void BornIceManager::on_cell_removed(BoardManager&, const CellIndex& at) {
  for (auto it = sources_.begin(); it != sources_.end(); ++it)
    if (it->place == at) {
      sources_.erase(it);
      return;
    }
}

// Draws candidates at random and drops each unfit one, so the loop ends after at most one round
// per neighbour.
CellIndex BornIceManager::find_birth_place(const Board& board, const CellViewGrid& views,
                                           const CellIndex& source) const {
  std::list<CellIndex> around;
  board.neighbours(source, around);
  std::vector<CellIndex> candidates(around.begin(), around.end());
  while (!candidates.empty()) {
    const std::size_t i = static_cast<std::size_t>(corva::rand()) % candidates.size();
    const CellIndex at = candidates[i];
    const Cell& cell = board.cell(at);
    // The flags must equal place_field exactly: one further flag, such as ice or a source, rules
    // the cell out.
    if (!views.view(at)->is_busy() && cell.local_bonus().empty() && cell.state() == state_normal &&
        cell.type() < 8 && cell.flags() == place_field && cell.cover() == cover_none)
      return at;
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return CellIndex(-1, -1);
}

// The field order here must match read_born_ice.
void write_born_ice(io::OStream& stream, const BornIceManager& manager) {
  stream.write_4(static_cast<uint32_t>(0));
  io::write_count(stream, manager.sources_.size());
  for (const BornIceManager::Source& source : manager.sources_) {
    if (stream.failed()) return;
    stream.write_4(static_cast<uint32_t>(0));
    stream.write_4(source.place.x);
    stream.write_4(source.place.y);
    stream.write_4(source.countdown);
    stream.write_4(source.births);
  }
}

void read_born_ice(io::IStream& stream, BornIceManager& manager) {
  uint32_t version = 0;
  stream.read_4(version);
  // Cleared before the count is read, so a failure there leaves no sources from before the load.
  manager.sources_.clear();
  uint32_t count = 0;
  if (!io::read_count(stream, count)) return;
  for (uint32_t i = 0; i < count; ++i) {
    BornIceManager::Source source;
    uint32_t element_version = 0;
    stream.read_4(element_version);
    stream.read_4(source.place.x);
    stream.read_4(source.place.y);
    stream.read_4(source.countdown);
    // The stream is checked before the range test, so a source cut short is dropped without being
    // judged on half-read fields.
    if (!stream.read_4(source.births) || !stream.good()) return;
    if (!source_in_range(source)) {
      io::io_error_channel().line() << "Saved born ice source refused (place " << source.place.x << ", "
                                    << source.place.y << ", countdown " << source.countdown << ", births "
                                    << source.births << ")." << std::endl;
      // The function returns nothing, so the failed stream state is how the caller learns of the
      // refusal.
      stream.setstate(io::Stream::fail);
      return;
    }
    manager.sources_.push_back(source);
  }
}

}  // namespace lumbrel
}  // namespace corva
