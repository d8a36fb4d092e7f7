#pragma once
// The butterflies of one level: how many are on the board, how many are
// still to come and how many chains remain before the next one tries to
// arrive. For now it keeps these counters and their save block; arrivals and
// catches come later.

#include <cstdint>

#include "game/effects/Controller.h"
#include "game/board/GameEventsListener.h"

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io

namespace lumbrel {

class FlyFlowersEffectLayer;
class Game;

class ButterflyManager : public GameEventsListener {
 public:
  // Registers with the game's listener list; the destructor unregisters.
  ButterflyManager(Game* game, int32_t count);
  ~ButterflyManager() override;
  ButterflyManager(const ButterflyManager&) = delete;
  ButterflyManager& operator=(const ButterflyManager&) = delete;

  // Does nothing.
  void attach_effect_layer(FlyFlowersEffectLayer* layer, ControllerList& controllers);

  int32_t present() const { return present_; }
  int32_t remaining() const { return remaining_; }
  int32_t turns_to_next() const { return turns_to_next_; }

 private:
  friend void write_butterflies(io::OStream& stream, const ButterflyManager& manager);
  friend void read_butterflies(io::IStream& stream, ButterflyManager& manager);

  // min + rand() % (max - min) when 0 < min < max, else 0.
  int32_t draw_wait() const;

  Game* game_;
  int32_t present_ = 0;
  int32_t remaining_;
  int32_t turns_to_next_ = 0;
  int32_t points_ = 1000;
  int32_t min_turns_to_next_ = 5;
  int32_t max_turns_to_next_ = 10;
};

// Version 0, present, remaining, turns to the next arrival.
void write_butterflies(io::OStream& stream, const ButterflyManager& manager);
void read_butterflies(io::IStream& stream, ButterflyManager& manager);

}  // namespace lumbrel
}  // namespace corva
