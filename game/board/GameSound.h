#pragma once
// Plays a game sound by its name under the sounds folder ("/board/rotate"
// plays "data/sounds/board/rotate") once, through the application's sound
// playback, which plays a silent placeholder for a missing file. A test may
// install a player of its own instead; an empty one restores the playback.

#include <functional>
#include <string>

namespace corva {
namespace lumbrel {

using GameSoundPlayer = std::function<void(const std::string& path)>;

void set_game_sound_player(GameSoundPlayer player);
void play_game_sound(const std::string& name);

}  // namespace lumbrel
}  // namespace corva
