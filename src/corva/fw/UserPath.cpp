/*
 * Decides where the program's files go and which data folder a language uses. set_user_postfix and
 * user_path both run compute_paths under the lock of one shared UserPaths, and the first run that
 * finds the executable's path fixes the folders until reset_user_paths. The postfix must therefore
 * be set before the first user_path call, or files go to the executable's folder. PathLocalizer is
 * independent of this state: it picks its folder once, on construction, and then only rewrites
 * strings.
 */
#include "corva/fw/UserPath.h"

#include <mutex>

#include "corva/File.h"
#include "corva/Log.h"
#include "framework/pak/PakInterface.h"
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
  // The slash is kept, "/opt/app/run" giving "/opt/app/", so that a name can be appended directly.
  return cut == std::string::npos ? std::string() : exe.substr(0, cut + 1);
}

// The caller must hold p.lock, since nothing is locked here.
void compute_paths(UserPaths& p) {
  if (p.computed) return;
  p.process = program_folder_of_process();
  // Without the executable's path nothing is fixed: the next call tries again.
  if (p.process.empty()) return;
  p.computed = true;
  p.system_user = platform::app_data_folder() + "/";
  // Without a postfix product stays empty, which is how user_path knows to use the executable's
  // folder.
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

bool is_plain_id(const std::string& text) {
  if (text.empty() || text.size() > 32) return false;
  // Neither a dot nor a slash passes, so an accepted id is a single path part and cannot be "..".
  // The explicit ranges keep the result independent of the locale.
  for (const char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

std::string checked_user_postfix(const std::string& postfix) {
  if (postfix.empty()) return postfix;
  const size_t slash = postfix.rfind('/');
  const std::string head = slash == std::string::npos ? std::string() : postfix.substr(0, slash + 1);
  const std::string publisher = slash == std::string::npos ? postfix : postfix.substr(slash + 1);
  // "Tools/Pub" stays as it is, while "Tools/" and "Tools/a b" both become "Tools/" followed by
  // fallback_publisher.
  return is_plain_id(publisher) ? postfix : head + fallback_publisher;
}

void set_user_postfix(const std::string& postfix) {
  UserPaths& p = paths();
  std::lock_guard<std::mutex> hold(p.lock);
  p.postfix = checked_user_postfix(postfix);
  compute_paths(p);
}

std::string user_path(const std::string& name) {
  UserPaths& p = paths();
  std::lock_guard<std::mutex> hold(p.lock);
  compute_paths(p);
  // If the executable's path could not be found, both folders are empty and the bare name is
  // returned, relative to the working directory.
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

PathLocalizer::PathLocalizer(const std::string& language) : language_(language) {
  // The language becomes part of a folder name: anything but a plain id
  // could lead out of the program's folders.
  if (!is_plain_id(language)) return;
  for (const char* prefix : {"data/", "data_", "data-"}) {
    const std::string candidate = prefix + language;
    if (paklib::PakFileExists(candidate)) {
      folder_ = candidate;
      return;
    }
  }
}

std::string PathLocalizer::localize(const std::string& path) {
  // No folder was found, or the language was refused as an id.
  if (folder_.empty()) return path;
  std::string result = path;
  size_t at = result.find("data/");
  if (at != std::string::npos) result.replace(at, 5, folder_ + "/");
  at = result.find("data\\");
  // With the folder "data/de", "data\img\a.png" becomes "data/de/img\a.png"; later backslashes
  // stay. The folder inserted above has no backslash, so this search cannot match it.
  if (at != std::string::npos) result.replace(at, 5, folder_ + "/");
  return result;
}

}  // namespace fw
}  // namespace corva
