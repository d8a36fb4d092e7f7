#pragma once
// What the buzz controllers need of the board manager that makes them: its
// view grid and the board control to redraw. The board manager implements
// it; this library knows nothing above it.

#include "game/board/Cell.h"

namespace corva {
namespace fw {
class Control;
}  // namespace fw

namespace lumbrel {

class CellViewGrid;

class EffectsBoard {
 public:
  virtual ~EffectsBoard();
  virtual CellViewGrid& cell_views() = 0;
  // May be null.
  virtual fw::Control* board_control() = 0;
};

// Told when a cell calms down after the whole-board buzz.
class BuzzCompleteHandler {
 public:
  virtual ~BuzzCompleteHandler();
  virtual void on_buzz_complete(EffectsBoard& board, const CellIndex& cell) = 0;
};

}  // namespace lumbrel
}  // namespace corva
