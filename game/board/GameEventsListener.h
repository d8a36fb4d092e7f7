#pragma once
// The game-event interface and the list of listeners that the running game
// owns. Every announcement calls one slot of each listener in list order.

#include <boost/shared_ptr.hpp>
#include <list>
#include <set>
#include <vector>

#include "game/board/Cell.h"

namespace corva {
namespace lumbrel {

class BoardManager;
class CellView;
class Comb;

class GameEventsListener {
 public:
  virtual ~GameEventsListener() = default;

  virtual void on_cell_rotated(BoardManager&, const CellIndex&) {}
  virtual void on_rotation_finished(BoardManager&, const std::vector<CellIndex>&) {}
  virtual void on_chain_submitted(BoardManager&, const std::set<CellIndex>&) {}
  virtual void on_cell_removed(BoardManager&, const CellIndex&) {}
  virtual void on_cell_died(BoardManager&, const CellIndex&) {}
  // The flower's view and its cell record.
  virtual void on_shot(BoardManager&, const boost::shared_ptr<CellView>&,
                       const boost::shared_ptr<Cell>&) {}
  virtual void on_comb_submitted(BoardManager&, const boost::shared_ptr<Comb>&,
                                 const std::list<CellIndex>&) {}
  virtual void on_butterfly_arrived(BoardManager&, const CellIndex&) {}
  virtual void on_board_shown(BoardManager&) {}
  virtual void on_board_stable(BoardManager&) {}
};

// Listeners are not owned; each removes itself before it is destroyed. The
// list must not change while an announcement walks it.
class GameEventsListenerList {
 public:
  // A listener already in the list moves to the end.
  void add(GameEventsListener* listener);
  void remove(GameEventsListener* listener);

  const std::list<GameEventsListener*>& listeners() const { return listeners_; }
  bool empty() const { return listeners_.empty(); }

  // Announces on_cell_rotated for the place, then on_cell_died when that
  // announcement turned the cell at the place on the board dead.
  void cell_moved(BoardManager& manager, Board& board, const CellIndex& at);
  template <class Manager = BoardManager>
  void cell_moved(Manager& manager, const CellIndex& at) {
    cell_moved(manager, manager.board(), at);
  }

  void rotation_finished(BoardManager& manager, const std::vector<CellIndex>& cells);
  void chain_submitted(BoardManager& manager, const std::set<CellIndex>& chain);
  void cell_removed(BoardManager& manager, const CellIndex& at);
  void shot(BoardManager& manager, const boost::shared_ptr<CellView>& view,
            const boost::shared_ptr<Cell>& flower);
  void comb_submitted(BoardManager& manager, const boost::shared_ptr<Comb>& comb,
                      const std::list<CellIndex>& cells);
  void butterfly_arrived(BoardManager& manager, const CellIndex& at);
  void board_shown(BoardManager& manager);
  void board_stable(BoardManager& manager);

 private:
  template <class Call>
  void announce(Call call);

  std::list<GameEventsListener*> listeners_;
};

}  // namespace lumbrel
}  // namespace corva
