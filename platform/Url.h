#pragma once
// Web addresses handed to the desktop's browser.

#include <string>

namespace platform {

// An http or https address (scheme in any case) with something after the
// "//" and no control character: the only kind the program ever opens.
bool is_web_url(const std::string& url);

// Starts `xdg-open` with the address as its one argument (no shell) and
// does not wait for it; the opener is collected when it ends. False when it
// cannot be started. The caller checks the address first.
bool launch_url_opener(const std::string& url);

}  // namespace platform
