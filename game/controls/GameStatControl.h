#pragma once
// Shows the game's point total during a level. For now it only keeps the
// statistics it shows.

#include <string>

#include "corva/fw/gui/Control.h"

namespace corva {
namespace lumbrel {

class GameStat;

class GameStatControl : public fw::Control {
 public:
  GameStatControl(const std::string& skin_path, GameStat* statistics);
  ~GameStatControl() override;

  GameStat* statistics() const { return statistics_; }

 private:
  GameStat* statistics_;
};

}  // namespace lumbrel
}  // namespace corva
