#include "platform/Url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {

namespace {

bool starts_with_nocase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= text.size()) return false;
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool is_web_url(const std::string& url) {
  size_t scheme = 0;
  if (starts_with_nocase(url, "http://")) scheme = 7;
  else if (starts_with_nocase(url, "https://")) scheme = 8;
  if (scheme == 0 || url.size() == scheme) return false;
  for (const char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

bool launch_url_opener(const std::string& url) {
  pid_t pid = 0;
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  // A missing opener fails here; what it does next is its own business.
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    return false;
  // The opener may keep running as long as the browser it started: it is
  // never waited for here, but collected when it ends, by a thread that
  // waits for it alone.
  try {
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the opener is collected when the program ends.
  }
  return true;
}

}  // namespace platform
