/*
 * Grows a line from each start place outward in both senses of three directions, until a cell of
 * another type, a dead or grass cell, a busy view or the board's edge stops it. The step function
 * does the offset-grid arithmetic, the walker decides which cells may join, and the search keeps
 * the lines that are long enough and then empties its starts.
 */
#include "game/board/ChainSearch.h"

#include "game/board/CellView.h"

namespace corva {
namespace lumbrel {

namespace {

enum class Direction { row, first_diagonal, second_diagonal };

// One step along a line; false when the step leaves the board.
bool step(Direction direction, bool forward, int32_t width, int32_t height, CellIndex& at) {
  // Odd rows stand half a cell to the right of even ones, so a diagonal step changes x only on
  // every second row. Going to the lower right from (2, 2) leads to (2, 3) and then to (3, 4).
  const bool odd = (at.y & 1) != 0;
  switch (direction) {
    case Direction::row:
      at.x += forward ? 1 : -1;
      break;
    case Direction::first_diagonal:  // upper-left to lower-right
      if (forward) {
        if (odd) ++at.x;
        ++at.y;
      } else {
        if (!odd) --at.x;
        --at.y;
      }
      break;
    case Direction::second_diagonal:  // upper-right to lower-left
      if (forward) {
        if (!odd) --at.x;
        ++at.y;
      } else {
        if (odd) ++at.x;
        --at.y;
      }
      break;
  }
  return at.x >= 0 && at.x < width && at.y >= 0 && at.y < height;
}

struct Walker {
  const Board& board;
  const CellViewGrid* views;

  // The cell a place shows, or null when the place ends every line.
  const Cell* judge(const CellIndex& at) const {
    if (views) {
      const CellView& view = *views->view(at);
      if (view.is_busy()) return nullptr;
      return &view.cell();
    }
    return &board.cell(at);
  }

  void walk(Direction direction, bool forward, const CellIndex& start, CellType type,
            ChainLine& line) const {
    CellIndex at = start;
    while (step(direction, forward, board.width(), board.height(), at)) {
      const Cell* cell = judge(at);
      // Grass is refused even when the start is grass too, so such a line stays at one place and
      // is dropped.
      if (!cell || cell->type() != type || cell->state() == state_dead ||
          cell->type() == cell_grass)
        return;
      line.insert(at);
    }
  }

  void line(Direction direction, const CellIndex& start, ChainLine& line) const {
    line.clear();
    const Cell& cell = board.cell(start);
    if (cell.state() == state_dead) return;
    walk(direction, false, start, cell.type(), line);
    line.insert(start);
    walk(direction, true, start, cell.type(), line);
  }
};

}  // namespace

bool ChainSearch::find(ChainLines& result, const CellViewGrid* views) {
  if (starts_.empty()) return false;
  result.clear();
  const Walker walker{board_, views};
  ChainLine line;
  for (const CellIndex& start : starts_) {
    for (Direction direction :
         {Direction::row, Direction::first_diagonal, Direction::second_diagonal}) {
      walker.line(direction, start, line);
      // A line is a set of places, so the starts (0, 0) and (1, 0) in one row of three give equal
      // lines and the result holds just one.
      if (line.size() >= 3) result.insert(line);
    }
  }
  starts_.clear();
  return !result.empty();
}

}  // namespace lumbrel
}  // namespace corva
