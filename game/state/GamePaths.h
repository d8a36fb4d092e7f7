#pragma once
// The fixed paths of the game's data and user files, and the typed accessors
// of the user's options. Every path is computed on its first use and then
// kept for the rest of the process. (The levels file path,
// `levels_file_path`, lives with the game in game/session/Game.h.)

#include <string>

namespace corva {
namespace lumbrel {

// "xml".
const std::string& xml_folder();
// The "profiles" folder in the user-writable folder (no trailing "/").
const std::string& profiles_folder();
// The profiles folder + "/users.id".
const char* users_id_path();
// The profiles folder + "/last_logged_user.dat".
const char* last_logged_user_path();
// The profiles folder + "/" + mode + ".hs". Only a plain mode name (letters,
// digits, "_" and "-") names a file: any other gives an empty path, so no
// text can lead the table out of the profiles folder.
std::string high_scores_path(const std::string& mode);
// "xml/" + L + "/default_scores_" + L + ".xml", L the skin's language.
const char* default_scores_path();
// "data/music/play_list.txt".
const char* music_play_list_path();

// The user's options in the user settings store. The getters give 0 or false
// only when the key is missing; the setters add a missing key and leave the
// saving of the store to the application.
int music_volume_option();
int sound_volume_option();
bool full_screen_option();
bool acceleration_option();
bool custom_cursor_option();
void set_music_volume_option(int volume);
void set_sound_volume_option(int volume);
void set_full_screen_option(bool on);
void set_acceleration_option(bool on);
void set_custom_cursor_option(bool on);

// "debug/@cheats_enable" of the application settings.
bool cheats_enabled();

}  // namespace lumbrel
}  // namespace corva
