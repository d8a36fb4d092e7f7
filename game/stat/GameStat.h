#pragma once
// The statistics of one game: its running point total, which the map's
// navigator and the level screen show. It is a game-event listener so that
// it can score what the board reports.

#include <cstdint>

#include "game/board/GameEventsListener.h"

namespace corva {
namespace lumbrel {

class GameStat : public GameEventsListener {
 public:
  GameStat();
  ~GameStat() override;
  GameStat(const GameStat&) = delete;
  GameStat& operator=(const GameStat&) = delete;

  int32_t points() const { return points_; }
  void add_points(int32_t n);

 private:
  int32_t points_ = 0;
};

}  // namespace lumbrel
}  // namespace corva
