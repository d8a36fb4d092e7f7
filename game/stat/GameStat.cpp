#include "game/stat/GameStat.h"

#include "game/stat/LevelStat.h"

namespace corva {
namespace lumbrel {

GameStat::GameStat() = default;

GameStat::GameStat(GameEventsListenerList* listeners) : listeners_(listeners) {
  if (listeners_) listeners_->add(this);
}

GameStat::~GameStat() {
  if (listeners_) listeners_->remove(this);
}

void GameStat::add_points(int32_t n) { points_ = add_points_held(points_, n); }

void GameStat::on_chain_submitted(BoardManager&, const std::set<CellIndex>& chain) {
  gathered_cells_ += static_cast<int32_t>(chain.size());
}

void GameStat::on_comb_submitted(BoardManager&, const boost::shared_ptr<Comb>&,
                                 const std::list<CellIndex>&) {
  ++submitted_combs_;
}

}  // namespace lumbrel
}  // namespace corva
