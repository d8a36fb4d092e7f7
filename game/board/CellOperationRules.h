#pragma once
// Whether the board may let a cell fall or arrive, and whether the player may
// select, gather or strike it; judged from the place's view.

#include "game/board/Cell.h"

namespace corva {
namespace lumbrel {

class CellViewGrid;

class CellOperationRules {
 public:
  virtual ~CellOperationRules() = default;
  virtual bool can_swap(const CellViewGrid& grid, const CellIndex& from,
                        const CellIndex& to) const = 0;
  virtual bool can_arrive(const CellViewGrid& grid, const CellIndex& at) const = 0;
  virtual bool can_select(const CellViewGrid& grid, const CellIndex& at) const = 0;
  virtual bool can_gather(const CellViewGrid& grid, const CellIndex& at) const = 0;
  virtual bool can_hit(const CellViewGrid& grid, const CellIndex& at) const = 0;
};

class SimpleCellOperationRules : public CellOperationRules {
 public:
  bool can_swap(const CellViewGrid& grid, const CellIndex& from,
                const CellIndex& to) const override;
  bool can_arrive(const CellViewGrid& grid, const CellIndex& at) const override;
  bool can_select(const CellViewGrid& grid, const CellIndex& at) const override;
  bool can_gather(const CellViewGrid& grid, const CellIndex& at) const override;
  bool can_hit(const CellViewGrid& grid, const CellIndex& at) const override;
};

// Puzzle levels never gather chains.
class PuzzleCellOperationRules : public SimpleCellOperationRules {
 public:
  bool can_gather(const CellViewGrid& grid, const CellIndex& at) const override;
};

}  // namespace lumbrel
}  // namespace corva
