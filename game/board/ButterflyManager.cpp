#include "game/board/ButterflyManager.h"

#include "corva/Rand.h"
#include "corva/io/Stream.h"
#include "game/session/Game.h"

namespace corva {
namespace lumbrel {

ButterflyManager::ButterflyManager(Game* game, int32_t count) : game_(game), remaining_(count) {
  turns_to_next_ = draw_wait();
  if (game_) game_->listeners().add(this);
}

ButterflyManager::~ButterflyManager() {
  if (game_) game_->listeners().remove(this);
}

int32_t ButterflyManager::draw_wait() const {
  if (min_turns_to_next_ > 0 && min_turns_to_next_ < max_turns_to_next_)
    return min_turns_to_next_ + corva::rand() % (max_turns_to_next_ - min_turns_to_next_);
  return 0;
}

void ButterflyManager::attach_effect_layer(FlyFlowersEffectLayer*, ControllerList&) {}

void write_butterflies(io::OStream& stream, const ButterflyManager& manager) {
  stream.write_4(static_cast<uint32_t>(0));
  stream.write_4(manager.present_);
  stream.write_4(manager.remaining_);
  stream.write_4(manager.turns_to_next_);
}

void read_butterflies(io::IStream& stream, ButterflyManager& manager) {
  uint32_t version = 0;
  stream.read_4(version);
  stream.read_4(manager.present_);
  stream.read_4(manager.remaining_);
  stream.read_4(manager.turns_to_next_);
}

}  // namespace lumbrel
}  // namespace corva
