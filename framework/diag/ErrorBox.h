#pragma once
// Shows the core's error report box through the window layer's message box.
// The application installs it once its window system is in place.

#include <string>

namespace corva::fw {

// The box: 3 asks Retry / Cancel, 7 Abort / Retry / Ignore, anything else OK;
// answers 1 (Abort or Cancel), 2 (Retry), 4 (Ignore) or 0.
int show_error_box(const std::string& text, const std::string& caption, int buttons);

// Makes corva::report_error show its box with show_error_box.
void install_error_box();

}  // namespace corva::fw
