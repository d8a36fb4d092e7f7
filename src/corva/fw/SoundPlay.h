#pragma once
// Sound playback by sound id and play handle over the framework's sound
// manager: loading files into sound ids with reference counts and a memory
// of the paths that failed, silent placeholder files for missing sounds
// (developer setting only), and control of playing sounds by small integer
// handles. The sound manager is the application host's; without one every
// operation does nothing and loading fails.

#include <cstdint>
#include <memory>
#include <string>

namespace corva {
namespace fw {

// One loaded sound id; destroying it gives the reference back.
class Sound {
 public:
  explicit Sound(std::int32_t id_ = -1) : id(id_) {}
  ~Sound();
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  std::int32_t id;
};
using SoundPtr = std::shared_ptr<Sound>;

// The sound id of a path (its extension does not matter), one reference
// added; -1 when it cannot be loaded. A path that failed is not tried again
// unless a placeholder is asked for.
std::int32_t load_sound(const std::string& path, bool create_placeholder);
// Gives one reference back; the manager frees the id at 0. Nothing for -1.
void release_sound_id(std::int32_t id);
// The path's folder, "/" and the file name without its extension; "\" counts
// as "/".
std::string sound_base_path(const std::string& path);
// Writes the 50-byte silent WAV file named by the base path and ".wav", with
// missing folders, only while the developer setting is on, only for a
// relative path under "data/" without "..", and only when no such file
// exists (it is never overwritten). True when the file was made.
bool write_placeholder_wav(const std::string& path);
std::uint32_t sound_data_length(std::int32_t id);
// Seconds; 0 for -1.
float sound_duration(std::int32_t id);

// Loads the path (see load_sound) and plays it once or looping; the play
// handle, or 0 when it did not load or no channel is free. The reference
// taken by the load is kept, so a sound once played stays loaded.
std::int32_t play_sound(const std::string& path, bool looping = false, bool create_placeholder = true);
// Starts a new instance of the id (not released when done) and returns its
// play handle, counting from 1; 0 for -1 or when no instance is free.
// Finished instances are dropped first.
std::int32_t play_sound_id(std::int32_t id, bool looping);
// Releases every recorded instance that no longer plays.
void drop_finished_sounds();
// By handle; each does nothing for a handle that is not recorded.
void stop_sound(std::int32_t handle);
void seek_sound(std::int32_t handle, float seconds);
void adjust_sound(std::int32_t handle, double speed);
void fade_out_sound(std::int32_t handle, bool stop_at_end, double speed);
// Whether the handle's instance plays; false for a handle not recorded.
bool is_sound_playing(std::int32_t handle);

// Forgets every play handle and failed path and sets the handle counter back
// to 1 (for tests and shut-down; the instances are released).
void reset_sound_tables();

}  // namespace fw
}  // namespace corva
