#pragma once
// The framework application as the application layer sees it: the object
// itself, the game area's offset, the volumes and a front for its music.

#include <cstdint>
#include <string>

namespace Pax {
class PaxAppBase;
}

namespace corva {
namespace fw {

struct ScreenOffset {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// The framework's application object; null when there is none.
Pax::PaxAppBase* app();
// A copy of the offset of the game area inside the window ({0, 0} without
// an application).
ScreenOffset screen_offset();

// The application's volumes as percent / 100; nothing without an application.
void set_sfx_volume(int percent);
void set_music_volume(int percent);

// Music by song id through the application's music interface. load_music
// gives the next song id (counting from 0) when the file loads, else -1
// (also without an application or music interface); the others forward and
// do nothing (false) without one.
int load_music(const std::string& path);
void unload_music(int song);
void play_music(int song, int offset, bool no_loop);
void stop_music(int song);
void pause_all_music();
void resume_all_music();
bool is_music_playing(int song);
void fade_in_music(int song, int offset, double speed, bool no_loop);
void fade_out_music(int song, bool stop, double speed);
// Sets the song counter back to 0 (for tests).
void reset_song_ids();

}  // namespace fw
}  // namespace corva
