#include "game/levels/Bonus.h"

#include "game/board/BoardManager.h"
#include "game/board/GameSound.h"

namespace corva {
namespace lumbrel {

Bonus::Bonus(const std::string& name) : name_(name) {}
Bonus::~Bonus() = default;

bool Bonus::is_instant() const { return false; }

bool Bonus::use(BoardManager& manager, const std::vector<CellIndex>& cells) {
  for (const CellIndex& at : cells) {
    const boost::shared_ptr<CellView>& view = manager.views().view(at);
    if (view->is_busy() || view->cell().flags() == place_none) return false;
  }
  play_game_sound("/bonuses/" + name_);
  apply(manager, cells);
  return true;
}

}  // namespace lumbrel
}  // namespace corva
