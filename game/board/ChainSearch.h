#pragma once
// Finds the straight lines of three or more equal cells (along the row and the
// two diagonals of the offset grid) that pass through a set of start places.

#include <set>

#include "game/board/Cell.h"

namespace corva {
namespace lumbrel {

class CellViewGrid;

using ChainLine = std::set<CellIndex>;
using ChainLines = std::set<ChainLine>;

class ChainSearch {
 public:
  explicit ChainSearch(const Board& board) : board_(board) {}

  void add_start(const CellIndex& at) { starts_.insert(at); }
  bool empty() const { return starts_.empty(); }
  const std::set<CellIndex>& starts() const { return starts_; }

  // Searches from every start and consumes the starts. With views, a busy
  // view ends a line and a place's cell is the one its view shows. Returns
  // whether any line was found; without starts the result is left as it was.
  bool find(ChainLines& result, const CellViewGrid* views = nullptr);

 private:
  const Board& board_;
  std::set<CellIndex> starts_;
};

}  // namespace lumbrel
}  // namespace corva
