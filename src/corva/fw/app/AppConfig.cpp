#include "corva/fw/app/AppConfig.h"

#include "corva/Log.h"
#include "corva/fw/ConfigStore.h"
#include "corva/fw/ConfigValues.h"
#include "corva/fw/xml/Document.h"
#include "corva/File.h"
#include "platform/Files.h"

namespace corva {
namespace fw {

namespace {

std::string program_folder_of_process() {
  const std::string exe = platform::executable_path();
  const size_t cut = exe.rfind('/');
  return cut == std::string::npos ? std::string() : exe.substr(0, cut + 1);
}

void log_unusable(const ConfigStore& store, const std::string& file) {
  for (const std::string& key : store.unusable())
    log_text(error_channel, ("The setting '" + key + "' in '" + file + "' cannot be used; its default is used.").c_str())
        << std::endl;
}

}  // namespace

namespace xml {

bool get_attribute(const Node& node, const std::string& key, std::string& value) {
  return node.get_attribute(key, value);
}

void set_attribute(Node& node, const std::string& key, const std::string& value) {
  node.set_attribute(key, value);
}

Node& set_value(Document& document, const std::string& path, const std::string& key, const std::string& value) {
  Node::Ptr node = document.node(path);
  if (!node) node = document.add_node(path);
  node->set_attribute(key, value);
  return *node;
}

std::string value_or_default(Document& document, const std::string& path, const std::string& key,
                             const std::string& default_value) {
  std::string value;
  const Node::Ptr node = document.node(path);
  if (node && node->get_attribute(key, value)) return value;
  set_value(document, path, key, default_value);
  return default_value;
}

}  // namespace xml

std::string executable_base_name() {
  const std::string exe = platform::executable_path();
  if (exe.empty()) return std::string();
  std::string name = exe.substr(exe.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

int64_t frame_step_ms(float dt_seconds) {
  const float step = dt_seconds * 1000.0f + 0.5f;
  // A zero or negative setting would stop or reverse time (not a number
  // counts as such); a longer one than the longest step is that step.
  if (!(step >= 1.0f)) return 1;
  const int64_t longest = static_cast<int64_t>(max_dt_seconds * 1000.0f);
  if (step >= static_cast<float>(longest)) return longest;
  return static_cast<int64_t>(step);
}

std::string AppConfig::beside_program(const std::string& postfix) {
  const std::string folder = program_folder.empty() ? program_folder_of_process() : program_folder;
  if (folder.empty()) return "_corva.cfg.xml";
  return folder + "config/" + config_name + postfix + ".cfg.xml";
}

std::string AppConfig::app_config_path() {
  if (app_config_.empty()) app_config_ = beside_program("");
  return app_config_;
}

std::string AppConfig::app_user_config_path() {
  if (app_user_config_.empty()) app_user_config_ = beside_program("_user");
  return app_user_config_;
}

std::string AppConfig::user_config_path() {
  if (user_config_.empty()) {
    std::string name = config_name;
    if (name.empty()) name = executable_base_name();
    if (name.empty()) name = "config";
    user_config_ = user_path("config/" + name + "_user.cfg.xml");
  }
  return user_config_;
}

void AppConfig::read_publisher_file() {
  if (!language.empty() && !publisher.empty()) return;
  const std::string file = publisher_file();
  xml::Document document;
  bool loaded = false;
  if (!platform::path_exists(file.c_str())) {
    // The folder is made first: the publisher names the user-data folder, which
    // must be the same from the first run on.
    corva::create_directories(file);
    document.save(file);
  }
  loaded = document.load(file);
  // The values become parts of paths: anything but a plain id is refused,
  // and so is a file that cannot be read.
  if (language.empty()) {
    const std::string value =
        loaded ? xml::value_or_default(document, "app", "language", default_language) : std::string();
    language = is_plain_id(value) ? value : default_language;
  }
  if (publisher.empty()) {
    const std::string value =
        loaded ? xml::value_or_default(document, "app", "publisher", default_publisher) : std::string();
    publisher = is_plain_id(value) ? value : default_publisher;
  }
  if (loaded) document.save(file);
}

void AppConfig::keep_damaged_user_file(const std::string& file, const std::vector<std::string>& unusable) {
  // A file that reads holds the player's other values: it stays under its
  // name, beside a copy, until the safe save of those values replaces it, so
  // that a save that fails or is stopped leaves it to the next start. A file
  // that cannot be read is moved aside before the defaults take its name.
  const std::string aside = unusable.empty() ? platform::keep_aside(file) : keep_copy_aside(file);
  std::string text;
  std::string used = "the default settings are used";
  if (unusable.empty()) {
    text = "Your settings could not be read from '" + file + "'";
  } else {
    // The names as the file has them, after the "@" of the key.
    std::string names;
    for (const std::string& key : unusable)
      names += (names.empty() ? "" : ", ") + key.substr(key.rfind('@') + 1);
    text = "Some of your settings in '" + file + "' could not be used (" + names + ")";
    used = "those settings take their defaults";
  }
  if (aside.empty()) {
    // What cannot be kept aside is not written over either.
    user_config_savable = false;
    text += "; " + used + " for this run and not saved.";
  } else {
    text += (unusable.empty() ? "; the file is kept as '" : "; a copy of the file is kept as '") + aside + "' and " +
            used + ".";
  }
  log_text(error_channel, text.c_str()) << std::endl;
  if (tell_player) tell_player(text);
}

void AppConfig::load_config() {
  read_publisher_file();
  set_user_postfix(company + "/" + product + "/" + publisher);
  if (config_loaded) return;
  config_loaded = true;

  ConfigStore& app = ConfigStore::application();
  if (!app.load(app_config_path())) log_text(info_channel, "Cannot load application configuration file") << std::endl;
  const bool added = app.sync_values();
  // The program's own file is not the player's: it stays as it is, and a
  // value there that cannot be used takes its default for the run.
  log_unusable(app, app_config_path());
  if (added) {
    corva::create_directories(app_config_path());
    app.save(app_config_path());
  }
  ConfigStore& user = ConfigStore::user();
  const std::string user_file = user_config_path();
  const bool from_user_file = user.load(user_file);
  if (!from_user_file) {
    // A file that is there but cannot be read holds the player's settings:
    // it is kept aside before the defaults are written under its name.
    if (platform::path_exists(user_file.c_str())) keep_damaged_user_file(user_file, {});
    if (!user.load(app_user_config_path()))
      log_text(info_channel, "Cannot load user configuration file") << std::endl;
  }
  user.sync_values();
  // A value of the player's file that cannot be used took its default in the
  // store, beside every other value the file holds: a copy of the file is
  // kept aside, and the store is written under its name. The copy
  // beside the program only gets a line in the log.
  if (!user.unusable().empty()) {
    if (from_user_file) keep_damaged_user_file(user_file, user.unusable());
    else log_unusable(user, app_user_config_path());
  }
  save_user_config();
  if (start_web_statistics) start_web_statistics();
}

bool AppConfig::save_user_config() {
  if (!user_config_savable) return true;
  const std::string file = user_config_path();
  platform::set_last_error(0);
  corva::create_directories(file);
  platform::set_last_error(0);
  if (ConfigStore::user().save(file)) return true;
  const int code = platform::last_error();
  const std::string reason = code != 0 ? platform::error_text(code) : std::string("the settings could not be written");
  log_text(error_channel, ("Your settings were not saved to '" + file + "': " + reason).c_str()) << std::endl;
  if (settings_not_saved) settings_not_saved(file, reason);
  return false;
}

}  // namespace fw
}  // namespace corva
