#pragma once
// The folders the program writes to (the executable's folder and the
// per-user data folder), and the redirection of data paths to a language's
// own data folder.

#include <string>

#include "resources/PathLocalizer.h"

namespace corva {
namespace fw {

// Whether a publisher or language id may become part of a path: 1 to 32 of
// A-Z, a-z, 0-9, "_" and "-".
bool is_plain_id(const std::string& text);

// The publisher every postfix falls back to.
constexpr const char* fallback_publisher = "corvanta71";

// The postfix as it is used: its last "/"-separated part (the publisher)
// becomes "corvanta71" when it is empty or not a plain id, so that a run
// without a publisher and later runs share one folder. An empty postfix
// stays empty.
std::string checked_user_postfix(const std::string& postfix);

// Stores the (checked) postfix and computes the paths if that was not done
// yet: the user-data folder is the application-data folder + postfix + "/".
// A later call changes only the stored text, never the folder.
void set_user_postfix(const std::string& postfix);
// The user-data folder + name, or the executable's folder + name when there
// is no postfix.
std::string user_path(const std::string& name);
// Forgets the computed paths (a new process, for tests).
void reset_user_paths();

// Redirects "data/" paths to the language's data folder: the first of
// "data/<language>", "data_<language>" and "data-<language>" that exists.
// A language that is not a plain id localises nothing.
class PathLocalizer : public resources::PathLocalizer {
 public:
  explicit PathLocalizer(const std::string& language);
  // The first "data/" of the path becomes the folder + "/", then the first
  // "data\" likewise; unchanged without a folder. No file is tested.
  std::string localize(const std::string& path) override;

  const std::string& language() const { return language_; }
  const std::string& folder() const { return folder_; }

 private:
  std::string language_;
  std::string folder_;
};

}  // namespace fw
}  // namespace corva
