#include "game/app/ShortcutFile.h"

#include <cctype>
#include <fstream>

#include "platform/Url.h"

namespace corva {
namespace lumbrel {

namespace {

std::string lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string shortcut_url(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  // A shortcut is a few lines; anything past this is not read.
  const std::streamsize limit = 64 * 1024;
  std::string bytes(static_cast<size_t>(limit), '\0');
  in.read(&bytes[0], limit);
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);

  // "URL=" of the [InternetShortcut] section (or of lines before any section).
  bool in_shortcut = true;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = trimmed(bytes.substr(at, end - at));
    at = end + 1;
    if (!line.empty() && line[0] == '[') {
      in_shortcut = lower(line) == "[internetshortcut]";
      continue;
    }
    if (!in_shortcut) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos || lower(trimmed(line.substr(0, equals))) != "url") continue;
    const std::string url = trimmed(line.substr(equals + 1));
    // A shortcut's address never holds a blank.
    return platform::is_web_url(url) && url.find(' ') == std::string::npos ? url : std::string();
  }
  return std::string();
}

}  // namespace lumbrel
}  // namespace corva
