#include "game/board/GameSound.h"

#include "game/levels/GameIds.h"

namespace corva {
namespace lumbrel {

namespace {

GameSoundPlayer& player() {
  static GameSoundPlayer instance;
  return instance;
}

}  // namespace

void set_game_sound_player(GameSoundPlayer p) { player() = std::move(p); }

void play_game_sound(const std::string& name) {
  if (player()) player()(sounds_folder + name);
}

}  // namespace lumbrel
}  // namespace corva
