/*
 * Keeps an ordered list of listeners and passes game events on to them. The public functions hand
 * a small lambda to announce, which does the walking; cell_moved can announce two events, the
 * second depending on the board after the first. The calls run at once, in list order, so the
 * caller's arguments, captured by reference, stay valid until the last slot has returned.
 */
#include "game/board/GameEventsListener.h"

#include <algorithm>

namespace corva {
namespace lumbrel {

void GameEventsListenerList::add(GameEventsListener* listener) {
  // Removing first keeps a pointer in the list at most once; otherwise a second add would call its
  // slot twice per announcement.
  listeners_.remove(listener);
  listeners_.push_back(listener);
}

void GameEventsListenerList::remove(GameEventsListener* listener) { listeners_.remove(listener); }

// Walks a snapshot of the list, so that a listener that changes the list from
// inside a slot cannot break the walk: a listener removed meanwhile is not
// called any more, one added meanwhile hears from the next announcement on.
template <class Call>
void GameEventsListenerList::announce(Call call) {
  const std::vector<GameEventsListener*> snapshot(listeners_.begin(), listeners_.end());
  for (GameEventsListener* listener : snapshot) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
    call(*listener);
  }
}

void GameEventsListenerList::cell_moved(BoardManager& manager, Board& board, const CellIndex& at) {
  // Read before the announcement, because a slot may change the cell and the old state would be
  // lost.
  const bool was_dead = board.cell(at).state() == state_dead;
  announce([&](GameEventsListener& l) { l.on_cell_rotated(manager, at); });
  // Only a change from not dead to dead counts; a cell that was dead beforehand brings no second
  // event. This announcement takes its own snapshot, so a listener added during on_cell_rotated
  // already hears on_cell_died.
  if (!was_dead && board.cell(at).state() == state_dead)
    announce([&](GameEventsListener& l) { l.on_cell_died(manager, at); });
}

void GameEventsListenerList::rotation_finished(BoardManager& manager,
                                               const std::vector<CellIndex>& cells) {
  announce([&](GameEventsListener& l) { l.on_rotation_finished(manager, cells); });
}

void GameEventsListenerList::chain_submitted(BoardManager& manager,
                                             const std::set<CellIndex>& chain) {
  announce([&](GameEventsListener& l) { l.on_chain_submitted(manager, chain); });
}

void GameEventsListenerList::cell_removed(BoardManager& manager, const CellIndex& at) {
  announce([&](GameEventsListener& l) { l.on_cell_removed(manager, at); });
}

void GameEventsListenerList::shot(BoardManager& manager, const boost::shared_ptr<CellView>& view,
                                  const boost::shared_ptr<Cell>& flower) {
  announce([&](GameEventsListener& l) { l.on_shot(manager, view, flower); });
}

void GameEventsListenerList::comb_submitted(BoardManager& manager,
                                            const boost::shared_ptr<Comb>& comb,
                                            const std::list<CellIndex>& cells) {
  announce([&](GameEventsListener& l) { l.on_comb_submitted(manager, comb, cells); });
}

void GameEventsListenerList::butterfly_arrived(BoardManager& manager, const CellIndex& at) {
  announce([&](GameEventsListener& l) { l.on_butterfly_arrived(manager, at); });
}

void GameEventsListenerList::board_shown(BoardManager& manager) {
  announce([&](GameEventsListener& l) { l.on_board_shown(manager); });
}

void GameEventsListenerList::board_stable(BoardManager& manager) {
  announce([&](GameEventsListener& l) { l.on_board_stable(manager); });
}

}  // namespace lumbrel
}  // namespace corva
