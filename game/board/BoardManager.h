#pragma once
// The manager of a running level's board: the grid of cell views over the
// level's board, and the level that owns it. For now it holds only what the
// game controls read of it.

#include "game/board/Cell.h"
#include "game/board/CellView.h"

namespace corva {
namespace lumbrel {

class CellSkin;
class Level;

class BoardManager {
 public:
  // One view per place of the board; the level is not owned and may be null.
  BoardManager(Level* level, Board& board, const CellSkin* skin);
  BoardManager(const BoardManager&) = delete;
  BoardManager& operator=(const BoardManager&) = delete;

  Level* level() const { return level_; }
  Board& board() const { return *board_; }
  CellViewGrid& views() { return views_; }
  const CellViewGrid& views() const { return views_; }

 private:
  Level* level_;
  Board* board_;
  CellViewGrid views_;
};

// True when no view of a cell that is not empty is busy: nothing on the board
// is moving, arriving or being removed. Empty places (type 9) do not count,
// so the places held busy for good (no place of the field) never block it.
bool cells_idle(const CellViewGrid& views);
bool cells_idle(const BoardManager& manager);

}  // namespace lumbrel
}  // namespace corva
