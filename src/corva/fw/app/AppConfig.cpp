#include "corva/fw/app/AppConfig.h"

#include <mutex>

#include "corva/Log.h"
#include "corva/fw/ConfigStore.h"
#include "corva/fw/xml/Document.h"
#include "corva/File.h"
#include "platform/Files.h"

namespace corva {
namespace fw {

namespace {

LogChannel path_channel("FwWrapper.PathManager", 0, 0);


struct UserPaths {
  std::mutex lock;
  bool computed = false;
  std::string process, system_user, product, postfix;
};

UserPaths& paths() {
  static UserPaths p;
  return p;
}


std::string program_folder_of_process() {
  const std::string exe = platform::executable_path();
  const size_t cut = exe.rfind('/');
  return cut == std::string::npos ? std::string() : exe.substr(0, cut + 1);
}

void compute_paths(UserPaths& p) {
  if (p.computed) return;
  p.computed = true;
  p.process = program_folder_of_process();
  p.system_user = platform::app_data_folder() + "/";
  if (!p.postfix.empty()) {
    p.product = p.system_user + p.postfix;
    if (p.product.back() != '/') p.product += '/';
    corva::create_directories(p.product);
  }
  log_text(path_channel, "Postfix: ") << p.postfix << std::endl;
  log_text(path_channel, "Process path: ") << p.process << std::endl;
  log_text(path_channel, "System's user path: ") << p.system_user << std::endl;
  log_text(path_channel, "System's product path: ") << p.product << std::endl;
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

void set_user_postfix(const std::string& postfix) {
  UserPaths& p = paths();
  std::lock_guard<std::mutex> hold(p.lock);
  p.postfix = postfix;
  compute_paths(p);
}

std::string user_path(const std::string& name) {
  UserPaths& p = paths();
  std::lock_guard<std::mutex> hold(p.lock);
  compute_paths(p);
  return (p.product.empty() ? p.process : p.product) + name;
}

void reset_user_paths() {
  UserPaths& p = paths();
  std::lock_guard<std::mutex> hold(p.lock);
  p.computed = false;
  p.process.clear();
  p.system_user.clear();
  p.product.clear();
  p.postfix.clear();
}

bool is_plain_id(const std::string& text) {
  if (text.empty() || text.size() > 32) return false;
  for (const char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

std::string executable_base_name() {
  const std::string exe = platform::executable_path();
  if (exe.empty()) return std::string();
  std::string name = exe.substr(exe.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

int64_t frame_step_ms(float dt_seconds) {
  const int64_t step = static_cast<int64_t>(dt_seconds * 1000.0f + 0.5f);
  return step <= 0 ? 1 : step;  // a zero or negative setting would stop or reverse time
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

void AppConfig::load_config() {
  read_publisher_file();
  set_user_postfix(company + "/" + product + "/" + publisher);
  if (config_loaded) return;
  config_loaded = true;

  ConfigStore& app = ConfigStore::application();
  if (!app.load(app_config_path())) log_text(info_channel, "Cannot load application configuration file") << std::endl;
  if (app.sync_values()) {
    corva::create_directories(app_config_path());
    app.save(app_config_path());
  }
  ConfigStore& user = ConfigStore::user();
  if (!user.load(user_config_path()) && !user.load(app_user_config_path()))
    log_text(info_channel, "Cannot load user configuration file") << std::endl;
  user.sync_values();
  corva::create_directories(user_config_path());
  user.save(user_config_path());
  if (start_web_statistics) start_web_statistics();
}

}  // namespace fw
}  // namespace corva
