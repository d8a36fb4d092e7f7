/*
 * Turns a sound name into a path and hands it to the installed player, or to the framework's
 * playback when that player is empty.
 */
#include "game/board/GameSound.h"

#include "corva/fw/SoundPlay.h"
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
  const std::string path = sounds_folder + name;
  if (player())
    player()(path);
  else
    fw::play_sound(path, false, true);
}

}  // namespace lumbrel
}  // namespace corva
