#pragma once
// Plays a game sound by its name under the sounds folder ("/board/rotate"
// plays "data/sounds/board/rotate"). The application installs the player that
// hands the path to its sound service; without one nothing is played.

#include <functional>
#include <string>

namespace corva {
namespace lumbrel {

using GameSoundPlayer = std::function<void(const std::string& path)>;

void set_game_sound_player(GameSoundPlayer player);
void play_game_sound(const std::string& name);

}  // namespace lumbrel
}  // namespace corva
