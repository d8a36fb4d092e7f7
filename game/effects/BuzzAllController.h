#pragma once
// A wave of jiggles over the whole board for the heal bonuses, row after row
// 0.05 s apart; each cell is reported to the handler as it calms down.

#include <boost/shared_ptr.hpp>

#include <list>

#include "game/board/Cell.h"
#include "game/effects/Buzz.h"
#include "game/effects/Controller.h"

namespace corva {
namespace lumbrel {

class BuzzCompleteHandler;
class EffectsBoard;

class BuzzAllEffect {
 public:
  struct Record : BuzzRecord {
    CellIndex cell;
    float delay = 0.0f;
  };

  // Holds every view of a place of the field (flags not 0).
  BuzzAllEffect(EffectsBoard& board, const boost::shared_ptr<BuzzCompleteHandler>& handler);
  // False once every record has ended.
  bool update(float dt);
  const std::list<Record>& records() const { return records_; }

 private:
  EffectsBoard* board_;
  boost::shared_ptr<BuzzCompleteHandler> handler_;
  std::list<Record> records_;
};

class BuzzAllController : public Controller {
 public:
  BuzzAllController(EffectsBoard& board, const boost::shared_ptr<BuzzCompleteHandler>& handler);
  void update(float dt) override;
  const BuzzAllEffect& effect() const { return effect_; }

 private:
  BuzzAllEffect effect_;
};

}  // namespace lumbrel
}  // namespace corva
