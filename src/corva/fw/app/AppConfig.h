#pragma once
// The application's configuration files: the publisher file that names the
// publisher and the language, the application and user settings files, the
// per-user data folder they lead to, and the frame step from "app/@dt".

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corva/fw/UserPath.h"

namespace corva {
namespace fw {

namespace xml {
class Document;
class Node;

// The attribute as narrow text; false (text unchanged) when missing.
bool get_attribute(const Node& node, const std::string& key, std::string& value);
// Replaces every attribute of the key by one with the value.
void set_attribute(Node& node, const std::string& key, const std::string& value);
// The element at the path, made with the missing elements on the way, gets
// the attribute; returns the element.
Node& set_value(Document& document, const std::string& path, const std::string& key, const std::string& value);
// The attribute's value when present, else the default, written there.
std::string value_or_default(Document& document, const std::string& path, const std::string& key,
                             const std::string& default_value);
}  // namespace xml

// The executable's file name without folder and extension; empty when the
// path cannot be had.
std::string executable_base_name();

// The frame step in whole milliseconds of "app/@dt" seconds: rounded, at
// least 1 and at most the longest step (max_dt_seconds).
int64_t frame_step_ms(float dt_seconds);

class AppConfig {
 public:
  static constexpr const char* default_publisher = "corvanta71";
  static constexpr const char* default_language = "en";

  std::string config_name = "config";
  bool config_loaded = false;
  std::string publisher;
  // The language id; empty until the program or the publisher file sets it.
  std::string language;
  std::string company = "Corvanta71";
  std::string product;
  // The executable's folder with a trailing "/"; empty: the real one.
  std::string program_folder;
  // The folder the publisher file is looked up in, with a trailing "/" (the
  // current folder, which is the executable's).
  std::string work_folder = "./";
  // Called last by load_config.
  std::function<void()> start_web_statistics;
  // Shows the player a text (a damaged settings file was kept aside).
  std::function<void(const std::string&)> tell_player;
  // Told, after the log, that the user settings file could not be written:
  // its path and the reason.
  std::function<void(const std::string& file, const std::string& reason)> settings_not_saved;
  // False when a damaged user settings file could not be kept aside: the
  // store is then never written over it.
  bool user_config_savable = true;

  // The whole start-up step: publisher file, user-data folder, settings.
  void load_config();
  void read_publisher_file();
  // Writes the user settings store to its file (unless it must not be
  // written); false when that failed, which is logged and handed to
  // settings_not_saved.
  bool save_user_config();
  std::string publisher_file() const { return work_folder + "publisher/app.xml"; }
  std::string app_config_path();
  std::string app_user_config_path();
  std::string user_config_path();

 private:
  std::string beside_program(const std::string& postfix);
  // Keeps the player's settings file aside and tells the player: the file
  // did not read (no keys) and is moved aside, or these keys of it could not
  // be used and a copy of it is kept.
  void keep_damaged_user_file(const std::string& file, const std::vector<std::string>& unusable);
  std::string app_config_, app_user_config_, user_config_;
};

}  // namespace fw
}  // namespace corva
