#pragma once
// What the board manager asks of the level that owns it: the strategies that
// judge and make cells, the listeners to tell, and the animations it starts.
// The animations are started through BoardAnimator so that the board layer
// needs no knowledge of the controllers that play them.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <set>
#include <string>
#include <vector>

#include "game/board/Cell.h"

namespace corva {
namespace fw {
class Control;
}
namespace lumbrel {

class BoardManager;
class CellGenerator;
class CellOperationRules;
class CellViewGrid;
class CombsManager;
class Controller;
class GameEventsListenerList;

// Starts one cell animation; each calls its completion exactly once, after
// its motion, with the places it was given.
class BoardAnimator {
 public:
  typedef boost::function<void(const std::vector<CellIndex>&)> RotationDone;
  typedef boost::function<void(const CellIndex& from, const CellIndex& to)> FallDone;
  typedef boost::function<void(const CellIndex&)> PlaceDone;

  virtual ~BoardAnimator() = default;
  virtual void start_rotation(const CellViewGrid& views, const std::vector<CellIndex>& cells,
                              fw::Control* control, const RotationDone& done) = 0;
  virtual void start_fall(const CellViewGrid& views, const CellIndex& from, const CellIndex& to,
                          fw::Control* control, const FallDone& done) = 0;
  virtual void start_removal(const CellViewGrid& views, const CellIndex& at, int kind,
                             fw::Control* control, const PlaceDone& done) = 0;
  virtual void start_arrival(const CellViewGrid& views, const CellIndex& at, fw::Control* control,
                             const PlaceDone& done) = 0;
};

class BoardLevel {
 public:
  virtual ~BoardLevel() = default;

  virtual BoardAnimator& animator() = 0;
  virtual const CellOperationRules& cell_operation_rules() = 0;
  virtual CellGenerator& cell_generator() = 0;
  virtual GameEventsListenerList& listeners() = 0;

  // A collected cell is always removed with the short wait (kind 1).
  virtual bool is_cell_collecting(BoardManager&, const CellIndex&) { return false; }
  // Row 0 and every place flagged as an arrival place.
  virtual bool is_arrival_place(const Board& board, const CellIndex& at) const {
    return at.y == 0 || (board.cell(at).flags() & place_arrival) != 0;
  }
  // Counts one turn in the level's statistics.
  virtual void inc_turns() {}
  // The local bonus a new cell carries; empty for none.
  virtual std::string next_local_bonus() { return std::string(); }

  // Appends a controller to the level's controller list (the float strings
  // and the deferred float points).
  virtual void add_controller(const boost::shared_ptr<Controller>&) {}
  // The combs the buyers ordered; none when the level has no combs manager.
  virtual CombsManager* board_combs_manager() { return nullptr; }
  // Whether a struck cell pays the plain single point.
  virtual bool is_plain_cell(const CellIndex&) { return true; }
  // The level kind's own handling of gathered cells. A cell struck by a
  // local bonus reaches it here alone, without an announcement to the other
  // listeners. The level's one override also serves its listener slot of
  // the same name.
  virtual void on_chain_submitted(BoardManager&, const std::set<CellIndex>&) {}

  // Statistics: the game's points and the level's points, combs and largest
  // avalanche.
  virtual void add_game_points(int) {}
  virtual void add_level_points(int) {}
  virtual void inc_combs() {}
  virtual void update_max_avalanche(int) {}

  // The warning balloon of the screen that shows the level: whether one is
  // up, and a new warning (queued behind one that is up). Without a screen
  // there is no balloon and a warning goes nowhere.
  virtual bool has_warning() const { return false; }
  virtual void show_warning(const std::string&) {}
};

}  // namespace lumbrel
}  // namespace corva
