/*
 * Answers yes or no from a place's view and changes nothing. A busy place is refused throughout,
 * except as the target of a fall when its cell is leaving. Places are dereferenced unchecked, so
 * callers must pass ones on the grid.
 */
#include "game/board/CellOperationRules.h"

#include "game/board/CellView.h"

namespace corva {
namespace lumbrel {

namespace {

bool idle(const CellView& view) { return !view.is_busy(); }
bool empty(const CellView& view) { return view.cell().type() == cell_empty; }

}  // namespace

bool SimpleCellOperationRules::can_swap(const CellViewGrid& grid, const CellIndex& from,
                                        const CellIndex& to) const {
  const CellView& source = *grid.view(from);
  if (!idle(source) || empty(source)) return false;
  // Tests the place's flags, not the cell's cover: a flower on such a place stays put even with no
  // cover.
  if (source.cell().flags() & (place_fairy | place_ice | place_born_ice)) return false;
  const CellView& target = *grid.view(to);
  return target.leaving() || (idle(target) && empty(target));
}

bool SimpleCellOperationRules::can_arrive(const CellViewGrid& grid, const CellIndex& at) const {
  const CellView& view = *grid.view(at);
  return idle(view) && empty(view);
}

bool SimpleCellOperationRules::can_select(const CellViewGrid& grid, const CellIndex& at) const {
  const CellView& view = *grid.view(at);
  if (!idle(view) || empty(view)) return false;
  // Web and butterfly covers do not block selection.
  const int32_t cover = view.cell().cover();
  return cover != cover_weed && cover != cover_ice && cover != cover_born_ice;
}

bool SimpleCellOperationRules::can_gather(const CellViewGrid& grid, const CellIndex& at) const {
  const CellView& view = *grid.view(at);
  // Ill flowers may be gathered, dead ones may not; can_hit accepts both.
  return idle(view) && !empty(view) && view.cell().state() != state_dead;
}

bool SimpleCellOperationRules::can_hit(const CellViewGrid& grid, const CellIndex& at) const {
  const CellView& view = *grid.view(at);
  return idle(view) && !empty(view);
}

bool PuzzleCellOperationRules::can_gather(const CellViewGrid&, const CellIndex&) const {
  return false;
}

}  // namespace lumbrel
}  // namespace corva
