/*
 * Builds the paths of the game's files and reads and writes the user's options. Fixed paths sit in
 * function statics, made on the first call, so the references and char pointers handed out stay
 * good while the program runs. The options are not cached here: each call goes to the settings, so
 * a getter sees what a setter has just stored.
 */
#include "game/state/GamePaths.h"

#include "corva/fw/ConfigStore.h"
#include "corva/fw/ConfigValues.h"
#include "corva/fw/UserPath.h"
#include "corva/fw/gui/Skin.h"

namespace corva {
namespace lumbrel {

const std::string& xml_folder() {
  static const std::string folder = "xml";
  return folder;
}

const std::string& profiles_folder() {
  static const std::string folder = fw::user_path("profiles");
  return folder;
}

const char* users_id_path() {
  // The string must be static: the caller gets a pointer into it, which would dangle if the string
  // were a local.
  static const std::string path = profiles_folder() + "/users.id";
  return path.c_str();
}

const char* last_logged_user_path() {
  static const std::string path = profiles_folder() + "/last_logged_user.dat";
  return path.c_str();
}

// Built anew on each call, as it depends on the mode; "survival" gives "survival.hs" in the
// profiles folder. Callers must be ready for the empty path.
std::string high_scores_path(const std::string& mode) {
  if (!fw::is_plain_id(mode)) return std::string();
  return profiles_folder() + "/" + mode + ".hs";
}

const char* default_scores_path() {
  // The language is taken once, at the first call; changing it later does not change this path.
  // For "en" it is "xml/en/default_scores_en.xml".
  static const std::string path = [] {
    const std::string& language = fw::Skin::language();
    return xml_folder() + "/" + language + "/default_scores_" + language + ".xml";
  }();
  return path.c_str();
}

const char* music_play_list_path() { return "data/music/play_list.txt"; }

// A volume whose text is no number, or beyond 0..100, reads as the default.
int music_volume_option() { return fw::config_music_volume().read(0); }
int sound_volume_option() { return fw::config_sound_volume().read(0); }
bool full_screen_option() { return fw::ConfigStore::user().get_bool(fw::config_full_screen().key(), false); }
bool acceleration_option() { return fw::ConfigStore::user().get_bool(fw::config_acceleration().key(), false); }
bool custom_cursor_option() { return fw::ConfigStore::user().get_bool(fw::config_custom_cursor().key(), false); }

void set_music_volume_option(int volume) { fw::ConfigStore::user().set_int(fw::config_music_volume().key(), volume); }
void set_sound_volume_option(int volume) { fw::ConfigStore::user().set_int(fw::config_sound_volume().key(), volume); }
void set_full_screen_option(bool on) { fw::ConfigStore::user().set_bool(fw::config_full_screen().key(), on); }
void set_acceleration_option(bool on) { fw::ConfigStore::user().set_bool(fw::config_acceleration().key(), on); }
void set_custom_cursor_option(bool on) { fw::ConfigStore::user().set_bool(fw::config_custom_cursor().key(), on); }

bool cheats_enabled() { return fw::config_cheats_enable(); }

}  // namespace lumbrel
}  // namespace corva
