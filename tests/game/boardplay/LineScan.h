#pragma once
// A plain scan of a whole board for a run of three equal living flowers along
// a row or a diagonal: the independent model the no-more-moves check is
// compared with, in its tests and its benchmark.

#include "game/board/Cell.h"

namespace corva {
namespace lumbrel {

// One step down a line: along the row, down to the right, down to the left.
inline bool line_step(const Board& b, int dir, CellIndex& at) {
  const bool odd = at.y % 2 != 0;
  if (dir == 0) {
    ++at.x;
  } else if (dir == 1) {
    at.x += odd ? 1 : 0;
    ++at.y;
  } else {
    at.x -= odd ? 0 : 1;
    ++at.y;
  }
  return b.contains(at);
}

// The first run of three found, rows from the top; `where` gets its last place.
inline bool find_run(const Board& b, CellIndex* where = nullptr) {
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      const Cell& first = b.cell(x, y);
      if (!is_flower(first.type()) || first.state() == state_dead) continue;
      for (int dir = 0; dir < 3; ++dir) {
        CellIndex at(x, y);
        int run = 1;
        while (run < 3 && line_step(b, dir, at) && b.cell(at).type() == first.type() &&
               b.cell(at).state() != state_dead)
          ++run;
        if (run == 3) {
          if (where) *where = at;
          return true;
        }
      }
    }
  return false;
}

}  // namespace lumbrel
}  // namespace corva
