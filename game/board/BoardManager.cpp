#include "game/board/BoardManager.h"

#include <boost/bind/bind.hpp>

#include "game/board/BoardLevel.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/board/GameEventsListener.h"
#include "game/board/GameSound.h"

namespace corva {
namespace lumbrel {

using namespace boost::placeholders;

BoardManager::BoardManager(Level* level, Board& board, const CellSkin* skin, BoardLevel* play)
    : level_(level),
      play_(play),
      board_(&board),
      skin_(skin),
      views_(board, skin),
      chain_search_(board) {
  if (skin_)
    for (int32_t y = 0; y < board.height(); ++y)
      for (int32_t x = 0; x < board.width(); ++x)
        views_.view(x, y)->set_position(skin_->cell_position(x, y));
}

void BoardManager::attach_control(fw::Control* control, const CellSelection* selection) {
  control_ = control;
  selection_ = selection;
  for (int32_t x = 0; x < board_->width(); ++x)
    for (int32_t y = 0; y < board_->height(); ++y) chain_search_.add_start(CellIndex(x, y));
  refill();
}

void BoardManager::put_back(const CellIndex& at) {
  CellView& view = *views_.view(at);
  view.refresh_image();
  if (skin_) view.set_position(skin_->cell_position(at.x, at.y));
}

bool BoardManager::rotate(const std::vector<CellIndex>& cells) {
  if (!play_ || cells.empty()) return false;
  const CellOperationRules& rules = play_->cell_operation_rules();
  for (const CellIndex& at : cells)
    if (!rules.can_select(views_, at)) return false;
  play_game_sound("/board/rotate");
  play_->inc_turns();
  avalanche_ = 0;
  for (const CellIndex& at : cells) views_.view(at)->add_busy();
  rotating_cells_ += static_cast<int>(cells.size());
  play_->animator().start_rotation(views_, cells, control_,
                                   boost::bind(&BoardManager::on_rotated, this, _1));
  return true;
}

void BoardManager::on_rotated(const std::vector<CellIndex>& cells) {
  const std::size_t n = cells.size();
  rotating_cells_ -= static_cast<int>(n);
  const Cell last = board_->cell(cells[n - 1]);
  for (std::size_t i = n - 1; i >= 1; --i) {
    const Cell moved = board_->cell(cells[i - 1]);
    board_->set_cell(cells[i].x, cells[i].y, moved);
    put_back(cells[i]);
  }
  board_->set_cell(cells[0].x, cells[0].y, last);
  put_back(cells[0]);
  for (const CellIndex& at : cells) views_.view(at)->release_busy();
  GameEventsListenerList& listeners = play_->listeners();
  for (const CellIndex& at : cells) {
    listeners.cell_moved(*this, *board_, at);
    chain_search_.add_start(at);
  }
  listeners.rotation_finished(*this, cells);
}

bool BoardManager::remove_cells(int x, int y, int kind) {
  const CellIndex at(x, y);
  if (!play_ || !play_->cell_operation_rules().can_hit(views_, at)) return false;
  ++removals_pending_;
  views_.view(at)->add_busy();
  if (play_->is_cell_collecting(*this, at)) kind = 1;
  play_->animator().start_removal(views_, at, kind, control_,
                                  boost::bind(&BoardManager::on_removed, this, _1));
  const int32_t cover = board_->cell(at).cover();
  if (cover == cover_ice)
    play_game_sound("/board/dead_snowflake");
  else if (cover == cover_born_ice)
    play_game_sound("/board/dead_ice");
  return true;
}

void BoardManager::on_removed(const CellIndex& at) {
  --removals_pending_;
  CellView& view = *views_.view(at);
  view.release_busy();
  Cell& cell = board_->cell(at);
  cell.set_type(cell_empty);
  view.refresh_image();
  view.set_alpha(1.0f);
  // Listeners still read the removed cell's state and cover at the place;
  // after them the empty place keeps no cover and no local bonus, so no
  // stale ice or bonus is seen there later.
  play_->listeners().cell_removed(*this, at);
  cell.set_cover(cover_none);
  cell.set_local_bonus(std::string());
  view.refresh_image();
  if (play_->is_arrival_place(*board_, at))
    arrive_cell(at.x, at.y);
  else
    refill();
}

bool BoardManager::fall_cell(int from_x, int from_y, int to_x, int to_y) {
  const CellIndex from(from_x, from_y), to(to_x, to_y);
  if (!play_ || !play_->cell_operation_rules().can_swap(views_, from, to)) return false;
  ++falls_pending_;
  play_game_sound("/board/fall_cell");
  CellView& source = *views_.view(from);
  source.add_busy();
  source.set_leaving(true);
  views_.view(to)->add_busy();
  play_->animator().start_fall(views_, from, to, control_,
                               boost::bind(&BoardManager::on_fallen, this, _1, _2));
  return true;
}

void BoardManager::on_fallen(const CellIndex& from, const CellIndex& to) {
  --falls_pending_;
  CellView& source = *views_.view(from);
  source.release_busy();
  source.set_leaving(false);
  views_.view(to)->release_busy();
  const Cell moved = board_->cell(from);
  board_->set_cell(from.x, from.y, board_->cell(to));
  board_->set_cell(to.x, to.y, moved);
  put_back(from);
  put_back(to);
  if (play_->is_arrival_place(*board_, from)) arrive_cell(from.x, from.y);
  refill();
  chain_search_.add_start(to);
}

void BoardManager::refill() {
  if (!play_) return;
  for (int32_t y = board_->height() - 1; y >= 1; --y)
    for (int32_t x = board_->width() - 1; x >= 0; --x)
      if (!views_.view(x, y)->is_busy() && board_->cell(x, y).type() == cell_empty)
        pull_down(x, y);
  if (board_->height() > 0)
    for (int32_t x = board_->width() - 1; x >= 0; --x)
      if (!views_.view(x, 0)->is_busy() && board_->cell(x, 0).type() == cell_empty)
        arrive_cell(x, 0);
}

void BoardManager::pull_down(int x, int y) {
  if (y == 0) return;
  if (fall_cell(x, y - 1, x, y)) {
    pull_down(x, y - 1);
    return;
  }
  if (y % 2 == 0) {
    if (x > 0 && fall_cell(x - 1, y - 1, x, y)) pull_down(x - 1, y - 1);
  } else {
    if (x + 1 < board_->width() && fall_cell(x + 1, y - 1, x, y)) pull_down(x + 1, y - 1);
  }
}

void BoardManager::arrive_cell(int x, int y) {
  const CellIndex at(x, y);
  if (!play_ || !play_->cell_operation_rules().can_arrive(views_, at)) return;
  if (arrival_limit_ != 0) {
    --arrival_limit_;
    if (arrival_limit_ <= 0) {
      arrival_limit_ = -1;
      return;
    }
  }
  ++arrivals_pending_;
  play_game_sound("/board/arrive_cell");
  place_new_cell(at);
  board_->cell(at).set_local_bonus(play_->next_local_bonus());
  CellView& view = *views_.view(at);
  view.refresh_image();
  view.add_busy();
  play_->animator().start_arrival(views_, at, control_,
                                  boost::bind(&BoardManager::on_arrived, this, _1));
}

// The new cell keeps the place's flags; up to 20 times a cell that would
// complete a chain at once is replaced by another.
void BoardManager::place_new_cell(const CellIndex& at) {
  CellGenerator& generator = play_->cell_generator();
  const int32_t flags = board_->cell(at).flags();
  for (int attempt = 0;; ++attempt) {
    Cell cell = generator.generate();
    cell.set_flags(flags);
    board_->set_cell(at.x, at.y, cell);
    if (attempt == 20) break;
    ChainSearch search(*board_);
    search.add_start(at);
    ChainLines lines;
    if (!search.find(lines, &views_)) break;
  }
}

void BoardManager::on_arrived(const CellIndex& at) {
  --arrivals_pending_;
  CellView& view = *views_.view(at);
  view.release_busy();
  view.set_scale(1.0f);
  refill();
  chain_search_.add_start(at);
}

// Gathers the chains that run through the places changed since the last
// search: each chain whose cells may all be gathered is announced, counted in
// the avalanche and removed.
void BoardManager::submit() {
  if (!play_ || chain_search_.empty()) return;
  ChainLines lines;
  if (!chain_search_.find(lines, &views_)) return;
  const CellOperationRules& rules = play_->cell_operation_rules();
  for (const ChainLine& line : lines) {
    bool gather = true;
    for (const CellIndex& at : line)
      if (!rules.can_gather(views_, at)) gather = false;
    if (!gather) continue;
    ++avalanche_;
    play_->listeners().chain_submitted(*this, line);
    for (const CellIndex& at : line) remove_cells(at.x, at.y, 0);
  }
}

void BoardManager::update() {
  submit();
  const bool stable_now = falls_pending_ == 0 && removals_pending_ == 0 &&
                          arrivals_pending_ == 0 && rotating_cells_ == 0;
  const bool was_stable = stable_;
  stable_ = stable_now;
  if (play_ && stable_now && !was_stable) play_->listeners().board_stable(*this);
}

bool cells_idle(const CellViewGrid& views) {
  for (const boost::shared_ptr<CellView>& view : views.views())
    if (view && view->cell().type() != cell_empty && view->is_busy()) return false;
  return true;
}

bool cells_idle(const BoardManager& manager) { return cells_idle(manager.views()); }

}  // namespace lumbrel
}  // namespace corva
