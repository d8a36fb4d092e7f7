#include "game/board/BoardManager.h"

namespace corva {
namespace lumbrel {

BoardManager::BoardManager(Level* level, Board& board, const CellSkin* skin)
    : level_(level), board_(&board), views_(board, skin) {}

bool cells_idle(const CellViewGrid& views) {
  for (const boost::shared_ptr<CellView>& view : views.views())
    if (view && view->cell().type() != cell_empty && view->is_busy()) return false;
  return true;
}

bool cells_idle(const BoardManager& manager) { return cells_idle(manager.views()); }

}  // namespace lumbrel
}  // namespace corva
