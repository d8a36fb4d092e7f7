/*
 * Holds the settings objects and the functions that hand them out, with the conversions between
 * values and text. Application settings cache their value when the store is synced, so reads
 * before that give the built-in default. User settings are handed out as objects, since their
 * current value lives in the store. Settings recorded by a demo go one step further: their first
 * read writes to the shared demo state or takes from it, so that state must be set up earlier.
 * Recorded texts can be checked against the bounds registered for their keys.
 */
#include "corva/fw/ConfigValues.h"

#include "corva/fw/ConfigAttribute.h"

#include <cfloat>
#include <cstdio>

namespace corva {
namespace fw {

DemoValues& demo_values() {
  static DemoValues values;
  return values;
}

namespace {
// Built on first use, so a bounded setting constructed during static initialisation in any source
// file finds the map ready.
std::map<std::string, std::function<bool(const std::string&)>>& recorded_value_checks() {
  static std::map<std::string, std::function<bool(const std::string&)>> checks;
  return checks;
}
}  // namespace

// A second check for the same key replaces the first. The check of a bounded setting captures its
// object, so that object must outlive every use of the map.
void set_recorded_value_check(const std::string& key, std::function<bool(const std::string&)> check) {
  recorded_value_checks()[key] = std::move(check);
}

bool recorded_values_in_bounds() {
  const auto& checks = recorded_value_checks();
  for (const auto& [key, text] : demo_values().values) {
    const auto check = checks.find(key);
    // A text that does not parse fails like one out of range: for "app/@dt", "0.05" passes while
    // "2" and "abc" do not.
    if (check != checks.end() && !check->second(text)) return false;
  }
  return true;
}

namespace config_detail {

std::string demo_text(bool value) { return bool_text(value); }
std::string demo_text(int value) { return std::to_string(value); }
// Nine significant digits, so that playback reads back the very same float.
std::string demo_text(float value) { return float_to_text(value); }

bool demo_parse(const std::string& text, bool& value) {
  // The match is exact: "True" or "1" returns false and leaves the value alone.
  if (text == "true") value = true;
  else if (text == "false") value = false;
  else return false;
  return true;
}

template <class T>
bool extract(const std::string& text, T& value) {
  std::istringstream in(text);
  // The classic locale keeps "." as the decimal point whatever the global locale is.
  in.imbue(std::locale::classic());
  // A failed extraction can still store a zero or a limit in its target, so it works on a local
  // and the caller's value stays unchanged.
  T read{};
  if (!(in >> read)) return false;
  value = read;
  return true;
}

bool demo_parse(const std::string& text, int& value) { return extract(text, value); }
bool demo_parse(const std::string& text, float& value) { return extract(text, value); }

}  // namespace config_detail

namespace {

// A stored 2.5 is taken as 1 and a stored -1 as 0.
DemoConfigValueReadOnly<float> dt("app/@dt", 0.032f, 0.0f, max_dt_seconds);
DemoConfigValueReadOnly<bool> dt_fixed("app/@dt_fixed", false);
DemoConfigValueReadOnly<int> mouse_hover_time("app/@mouse_hover_time", -1);
ConfigValueReadOnly<bool> allow_sleep("app/@allow_sleep", true);
ConfigValueReadOnly<bool> use_visual_property_holders("app/@use_visual_property_holders", false);
ConfigValueReadOnly<bool> save_window_pos("app/@save_window_pos", false);
ConfigValueReadOnly<bool> grm_create("app/@grm_create", false);
ConfigValueReadOnly<bool> cheats_enable("debug/@cheats_enable", false);
ConfigValueReadOnly<bool> show_load_progress("debug/@show_load_progress", true);
ConfigValueReadOnly<bool> survival_always_enabled("debug/@survival_always_enabled", false);
ConfigValueReadOnly<bool> can_edit_text("debug/@can_edit_text", false);
ConfigValueReadOnly<bool> developer_tools("debug/@developer_tools", false);
ConfigValueReadOnly<std::string> statistics_url("statistics/@url", std::string());
ConfigValueReadOnly<bool> create_path_in_language_xml("debug/@create_path_in_language_xml", false);

// A play time is never negative; volumes are percentages.
UserConfigValue<float> elapsed_time("app/@elapsed_time", 0.0f, 0.0f, FLT_MAX);
// Unlike the frame step above, a stored value out of range is not clamped: 150 is replaced with
// 50, not 100.
UserConfigValue<int> music_volume("options/@music_volume", 50, 0, 100);
UserConfigValue<int> sound_volume("options/@sound_volume", 100, 0, 100);
UserConfigValue<bool> full_screen("options/@full_screen", true);
UserConfigValue<bool> acceleration("options/@acceleration", true);
UserConfigValue<bool> custom_cursor("options/@custom_cursor", true);

}  // namespace

// This goes through get() because the first call records or replays the value; the conversion
// operator used further down just returns a cached one.
float config_dt() { return dt.get(); }
bool config_dt_fixed() { return dt_fixed.get(); }
int config_mouse_hover_time() { return mouse_hover_time.get(); }
bool config_allow_sleep() { return allow_sleep; }
bool config_use_visual_property_holders() { return use_visual_property_holders; }
bool config_save_window_pos() { return save_window_pos; }
bool config_grm_create() { return grm_create; }
bool config_cheats_enable() { return cheats_enable; }
bool config_show_load_progress() { return show_load_progress; }
bool config_survival_always_enabled() { return survival_always_enabled; }
bool config_can_edit_text() { return can_edit_text; }
bool config_developer_tools() { return developer_tools; }
std::string config_statistics_url() { return statistics_url; }
bool config_create_path_in_language_xml() { return create_path_in_language_xml; }
// This changes the default alone; the value in force follows at the next sync, and then only if
// the key is missing or its text does not convert.
void set_default_dt(float value) { dt.set_default(value); }

const UserConfigValue<float>& config_elapsed_time() { return elapsed_time; }
const UserConfigValue<int>& config_music_volume() { return music_volume; }
const UserConfigValue<int>& config_sound_volume() { return sound_volume; }
const UserConfigValue<bool>& config_full_screen() { return full_screen; }
const UserConfigValue<bool>& config_acceleration() { return acceleration; }
const UserConfigValue<bool>& config_custom_cursor() { return custom_cursor; }

std::string float_text(float value) {
  char buffer[1024];
  // The largest float has 39 digits before the point, so the result fits the buffer with room to
  // spare.
  std::snprintf(buffer, sizeof buffer, "%0.2f", static_cast<double>(value));
  return buffer;
}

// demo_parse accepts exactly these two words, so changing them would break playback of flags.
std::string bool_text(bool value) { return value ? "true" : "false"; }

std::string format_index(int index) {
  char buffer[32];
  // 42 gives "00042" and 123456 keeps its six digits; a minus sign counts towards the width, so -7
  // gives "-0007".
  std::snprintf(buffer, sizeof buffer, "%05d", index);
  return buffer;
}

}  // namespace fw
}  // namespace corva
