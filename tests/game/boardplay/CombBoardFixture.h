#pragma once
// A board of empty places with its views, for looking combs up on it.

#include <string>
#include <vector>

#include "game/board/Cell.h"
#include "game/board/CellView.h"

namespace corva {
namespace lumbrel {

struct CombBoard {
  CombBoard(int width, int height) { board.resize(width, height); }
  CombBoard& put(int x, int y, int type, CellState state = state_normal) {
    Cell cell(static_cast<CellType>(type), state);
    board.set_cell(x, y, cell);
    return *this;
  }
  // Views are made on first use, after the cells are set.
  const CellViewGrid& views() {
    if (grid.width() == 0) grid = CellViewGrid(board, nullptr);
    return grid;
  }
  Board board;
  CellViewGrid grid;
};

}  // namespace lumbrel
}  // namespace corva
