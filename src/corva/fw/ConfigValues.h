#pragma once
// Configuration values: one global object per setting that names its key in
// the application or the user store, carries its default, registers itself
// during static initialisation and adds its key with the default when the
// store is synced and lacks it.

#include "corva/fw/ConfigStore.h"
#include "corva/fw/DemoValues.h"

#include <locale>
#include <sstream>
#include <string>

namespace corva {
namespace fw {

class BasicConfigValue {
 public:
  virtual ~BasicConfigValue() = default;
  // Called by ConfigStore::sync_values; see the kinds below.
  virtual bool sync() = 0;
};

namespace config_detail {
inline bool get(const ConfigStore& s, const std::string& k, bool d) { return s.get_bool(k, d); }
inline int get(const ConfigStore& s, const std::string& k, int d) { return s.get_int(k, d); }
inline float get(const ConfigStore& s, const std::string& k, float d) { return s.get_float(k, d); }
inline std::string get(const ConfigStore& s, const std::string& k, const std::string& d) {
  bool found = false;
  const ConfigStore::Entry* entry = s.find(k, found);
  return found && entry ? entry->second.text() : d;
}
// The stored text as the type, without a report or a throw: false, with the
// value unchanged, when the key is absent or its text does not convert.
inline bool read(const ConfigStore& s, const std::string& k, bool& v) {
  bool found = false;
  const ConfigStore::Entry* entry = s.find(k, found);
  if (!found || !entry) return false;
  v = static_cast<bool>(entry->second);
  return true;
}
inline bool read(const ConfigStore& s, const std::string& k, int& v) {
  bool found = false;
  const ConfigStore::Entry* entry = s.find(k, found);
  return found && entry && entry->second.to_int(v);
}
inline bool read(const ConfigStore& s, const std::string& k, float& v) {
  bool found = false;
  const ConfigStore::Entry* entry = s.find(k, found);
  return found && entry && entry->second.to_float(v);
}
inline bool read(const ConfigStore& s, const std::string& k, std::string& v) {
  bool found = false;
  const ConfigStore::Entry* entry = s.find(k, found);
  if (!found || !entry) return false;
  v = entry->second.text();
  return true;
}
inline void set(ConfigStore& s, const std::string& k, const std::string& v) {
  if (!s.has(k)) s.set_text(k, v);
}
inline void set(ConfigStore& s, const std::string& k, bool v) { s.set_bool(k, v); }
inline void set(ConfigStore& s, const std::string& k, int v) { s.set_int(k, v); }
inline void set(ConfigStore& s, const std::string& k, float v) { s.set_float(k, v); }

// The text a demo records for a value: floats with enough digits to replay
// exactly.
std::string demo_text(bool value);
std::string demo_text(int value);
std::string demo_text(float value);
// Reads a recorded text back; false leaves the value unchanged.
bool demo_parse(const std::string& text, bool& value);
bool demo_parse(const std::string& text, int& value);
bool demo_parse(const std::string& text, float& value);
}  // namespace config_detail

// Adds the key when missing, then caches the stored value. True when the key
// was added. A stored text that does not convert leaves the default in force
// and the text as it is; the key is noted as unusable.
template <class T>
bool sync_read_only(ConfigStore& store, const std::string& key, const T& default_value, T& current) {
  const bool had = store.has(key);
  if (!had) config_detail::set(store, key, default_value);
  current = default_value;
  if (!config_detail::read(store, key, current)) store.note_unusable(key);
  return !had;
}

// A value of the application store, read once at sync.
template <class T>
class ConfigValueReadOnly : public BasicConfigValue {
 public:
  ConfigValueReadOnly(const char* key, T default_value)
      : default_(default_value), current_(default_value), key_(key) {
    ConfigStore::application().register_value(this);
  }
  bool sync() override { return sync_read_only(ConfigStore::application(), key_, default_, current_); }
  T get() const { return current_; }
  operator T() const { return current_; }
  void set_default(T value) { default_ = value; }
  const std::string& key() const { return key_; }

 private:
  T default_;
  T current_;
  std::string key_;
};

// A value of the user store; it keeps no current value, the code that uses
// the key reads and writes the store.
template <class T>
class UserConfigValue : public BasicConfigValue {
 public:
  UserConfigValue(const char* key, T default_value) : default_(default_value), key_(key) {
    ConfigStore::user().register_value(this);
  }
  // A value that the game uses only within [lowest, highest].
  UserConfigValue(const char* key, T default_value, T lowest, T highest) : UserConfigValue(key, default_value) {
    bounded_ = true;
    lowest_ = lowest;
    highest_ = highest;
  }
  // A stored text that does not convert, or a value beyond the bounds, is
  // replaced with the default and the key noted as unusable; the caller
  // decides what becomes of the file it came from.
  bool sync() override {
    ConfigStore& store = ConfigStore::user();
    T value = default_;
    if (!store.has(key_)) {
      config_detail::set(store, key_, default_);
    } else if (!usable(store, value)) {
      store.note_unusable(key_);
      config_detail::set(store, key_, default_);
    }
    return true;
  }
  // The value in the user store: `absent` when the key is missing, the
  // default when its text cannot be used.
  T read(T absent) const {
    const ConfigStore& store = ConfigStore::user();
    if (!store.has(key_)) return absent;
    T value = default_;
    return usable(store, value) ? value : default_;
  }
  T default_value() const { return default_; }
  const std::string& key() const { return key_; }

 private:
  // Within the bounds, when the value has them (false for not a number).
  bool in_bounds(T value) const { return !bounded_ || (value >= lowest_ && value <= highest_); }
  // The stored value, when it converts and lies within the bounds.
  bool usable(const ConfigStore& store, T& value) const {
    return config_detail::read(store, key_, value) && in_bounds(value);
  }

  T default_;
  std::string key_;
  bool bounded_ = false;
  T lowest_{};
  T highest_{};
};

// A value of the application store that a demo records and replays.
template <class T>
class DemoConfigValueReadOnly : public BasicConfigValue {
 public:
  DemoConfigValueReadOnly(const char* key, T default_value)
      : default_(default_value), current_(default_value), key_(key) {
    ConfigStore::application().register_value(this);
  }
  // A value that a run keeps within [lowest, highest]: a stored value beyond
  // a bound is taken at that bound (one that is not a number, at the default),
  // so a recording holds only values within them; a recording that holds
  // another is damaged.
  DemoConfigValueReadOnly(const char* key, T default_value, T lowest, T highest)
      : DemoConfigValueReadOnly(key, default_value) {
    bounded_ = true;
    lowest_ = lowest;
    highest_ = highest;
    set_recorded_value_check(key_, [this](const std::string& text) {
      T value{};
      return config_detail::demo_parse(text, value) && in_bounds(value);
    });
  }
  bool sync() override {
    const bool added = sync_read_only(ConfigStore::application(), key_, default_, current_);
    if (bounded_ && !in_bounds(current_)) {
      if (current_ < lowest_) current_ = lowest_;
      else if (current_ > highest_) current_ = highest_;
      else current_ = default_;
    }
    return added;
  }

  // The first read records the value into a demo being recorded, or takes it
  // from a demo being played.
  T get() {
    if (!read_) {
      DemoValues& demo = demo_values();
      if (demo.recording) {
        demo.values[key_] = config_detail::demo_text(current_);
      } else if (demo.playing) {
        const auto found = demo.values.find(key_);
        if (found != demo.values.end()) config_detail::demo_parse(found->second, current_);
      }
      read_ = true;
    }
    return current_;
  }
  void set_default(T value) { default_ = value; }
  const std::string& key() const { return key_; }
  // Makes the next get read the demo state again (a new run).
  void reset_read() { read_ = false; }
  // Within the bounds, when the value has them (false for not a number).
  bool in_bounds(T value) const { return !bounded_ || (value >= lowest_ && value <= highest_); }

 private:
  bool read_ = false;
  T default_;
  T current_;
  std::string key_;
  bool bounded_ = false;
  T lowest_{};
  T highest_{};
};

// The longest frame step "app/@dt" may ask for, in seconds. Steps at or
// below 0 are the shortest step the program takes (1 ms).
constexpr float max_dt_seconds = 1.0f;

// The settings of the program.
float config_dt();
bool config_dt_fixed();
int config_mouse_hover_time();
bool config_allow_sleep();
bool config_use_visual_property_holders();
bool config_save_window_pos();
bool config_grm_create();
bool config_cheats_enable();
bool config_show_load_progress();
bool config_survival_always_enabled();
bool config_can_edit_text();
// "debug/@developer_tools": the developer keys and tools, and developer aids
// (placeholder files for missing data among them); off by default.
bool config_developer_tools();
// "statistics/@url": the usage-statistics service; empty (off) by default.
std::string config_statistics_url();
bool config_create_path_in_language_xml();
// Replaces the default of "app/@dt" (before the store is synced).
void set_default_dt(float dt);

// The user values, whose keys the program reads and writes in the user store.
const UserConfigValue<float>& config_elapsed_time();
const UserConfigValue<int>& config_music_volume();
const UserConfigValue<int>& config_sound_volume();
const UserConfigValue<bool>& config_full_screen();
const UserConfigValue<bool>& config_acceleration();
const UserConfigValue<bool>& config_custom_cursor();

// "%0.2f".
std::string float_text(float value);
// "true" or "false".
std::string bool_text(bool value);
// At least five digits, padded with "0" on the left.
std::string format_index(int index);

}  // namespace fw
}  // namespace corva
