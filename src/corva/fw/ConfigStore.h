#pragma once
// The settings stores: text values under keys made of a section, "/@" and a
// key name ("app/@dt"), read from and written to a small XML settings file,
// and the list of configuration values that declare the keys.

#include "corva/fw/ConfigAttribute.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace corva {
namespace fw {

class BasicConfigValue;

namespace xml {
class XmlItemSource;
}

// The settings files of the application shell: the application file beside
// the program, the user file in the user folder.
extern const char* const app_config_file;   // "config/config.cfg.xml"
extern const char* const user_config_file;  // "config/config_user.cfg.xml"

class ConfigStore {
 public:
  typedef std::pair<std::string, ConfigAttribute> Entry;
  typedef std::vector<Entry> Section;
  typedef std::map<std::string, Section> Sections;

  // The application store ("app", "debug") and the user store ("options",
  // "app/@elapsed_time"), created on first use.
  static ConfigStore& application();
  static ConfigStore& user();
  static void release_application();

  ConfigStore() = default;

  void register_value(BasicConfigValue* value);
  // Syncs every registered value; true when any of them added its key.
  bool sync_values();

  // Replaces the sections with the file's content; false when the file cannot
  // be opened or does not parse (the sections read before the error stay).
  bool load(const std::string& file_name);
  // Reads items into the (cleared) sections; false at a syntax error.
  bool read(xml::XmlItemSource& items);
  // Writes the settings file (temporary file renamed over the old one); false
  // when it cannot be written, or when a name cannot be (see writable), in
  // which case the old file stays as it was.
  bool save(const std::string& file_name) const;
  // The bytes that save writes. A section name with slashes ("a/b") is
  // written as elements inside one another, as the file reads it back.
  std::string to_bytes() const;
  // Whether every section and key name can be written so that it reads back
  // the same: XML names without markup characters, blanks or control
  // characters, all in the file's character set, with sections nested no
  // deeper than a file may be. Reading leaves out names that cannot.
  bool writable() const;

  const Entry* find(const std::string& key, bool& found) const;
  bool has(const std::string& key) const;

  bool get_bool(const std::string& key, bool default_value) const;
  int get_int(const std::string& key, int default_value) const;
  float get_float(const std::string& key, float default_value) const;
  // New keys are written "true"/"false", existing ones "1"/"0".
  void set_bool(const std::string& key, bool value);
  void set_int(const std::string& key, int value);
  void set_float(const std::string& key, float value);
  // Appends an entry to the key's section (no look-up for an existing one).
  void set_text(const std::string& key, const std::string& text);

  const Sections& sections() const { return sections_; }

  // The keys whose stored text a value could not use at the last sync (text
  // that does not convert, or a number beyond what the value allows): the
  // value took its default instead. Each value notes its own key.
  const std::vector<std::string>& unusable() const { return unusable_; }
  void note_unusable(const std::string& key) { unusable_.push_back(key); }

 private:
  Entry* find_entry(const std::string& key);
  // Overwrites the key's entry with existing_text, or adds it with new_text.
  void write_entry(const std::string& key, const std::string& existing_text, const std::string& new_text);

  std::vector<BasicConfigValue*> values_;
  Sections sections_;
  std::vector<std::string> unusable_;
};

// Splits a key at its last "@": the name after it, the section before the
// character that precedes it. A key without "@" is both.
void split_config_key(const std::string& key, std::string& section, std::string& name);

}  // namespace fw
}  // namespace corva
