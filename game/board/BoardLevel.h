#pragma once
// What the board manager asks of the level that owns it: the strategies that
// judge and make cells, the listeners to tell, and the animations it starts.
// The animations are started through BoardAnimator so that the board layer
// needs no knowledge of the controllers that play them.

#include <boost/function.hpp>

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
  // The warning balloon of the screen that shows the level: whether one is
  // up, and a new warning (queued behind one that is up). Without a screen
  // there is no balloon and a warning goes nowhere.
  virtual bool has_warning() const { return false; }
  virtual void show_warning(const std::string&) {}
};

}  // namespace lumbrel
}  // namespace corva
