#pragma once
// Web shortcut files (".url"): the one address the game ever opens from them.

#include <string>

namespace corva {
namespace lumbrel {

// The http or https address on the "URL=" line of the file's
// [InternetShortcut] section (or of the lines before any section); empty for
// a missing file, any other scheme, or an address the opener could take for
// something else. At most the first 64 KiB are read.
std::string shortcut_url(const std::string& path);

}  // namespace lumbrel
}  // namespace corva
