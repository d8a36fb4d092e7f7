#pragma once
// The statistics of one game: its running point total, which the map's
// navigator and the level screen show, and the running level's counts of
// gathered cells and combs. It is a game-event listener so that it can count
// what the board reports.

#include <cstdint>

#include "game/board/GameEventsListener.h"

namespace corva {
namespace lumbrel {

class GameStat : public GameEventsListener {
 public:
  // Not registered anywhere.
  GameStat();
  // Registered in the game's listener list until destroyed.
  explicit GameStat(GameEventsListenerList* listeners);
  ~GameStat() override;
  GameStat(const GameStat&) = delete;
  GameStat& operator=(const GameStat&) = delete;

  int32_t points() const { return points_; }
  void add_points(int32_t n);

  // Cells gathered in chains and combs submitted in the running level.
  int32_t gathered_cells() const { return gathered_cells_; }
  int32_t submitted_combs() const { return submitted_combs_; }

  void on_chain_submitted(BoardManager&, const std::set<CellIndex>& chain) override;
  void on_comb_submitted(BoardManager&, const boost::shared_ptr<Comb>&,
                         const std::list<CellIndex>&) override;

 private:
  GameEventsListenerList* listeners_ = nullptr;
  int32_t points_ = 0;
  int32_t gathered_cells_ = 0;
  int32_t submitted_combs_ = 0;
};

}  // namespace lumbrel
}  // namespace corva
