#pragma once
// The developer's Abort / Retry / Ignore question asked by the located report
// while the assertion switch is on, and the error report box under it.

#include <string>

#include "corva/Exception.h"

namespace corva {

// Answers: 0 debug, 1 continue, 2 abort; 1 while no box is installed.
int show_assertion_message(const SourceLocation& location, const char* message);

// Test hook that answers in place of the dialog (null removes it).
using AssertionHook = int (*)(const SourceLocation& location, const char* message);
void set_assertion_hook(AssertionHook hook);

// Answer bits of report_error; they also name the buttons asked for.
namespace report {
constexpr int abort = 1, retry = 2, ignore = 4;
}

// Shows a box with the message, the last lines of the information log and the
// detail text. buttons 3 asks Retry / Cancel, 7 Abort / Retry / Ignore (Retry
// the default), anything else OK alone. The answer is 1 for Cancel or Abort,
// 2 for Retry, 4 for Ignore and 0 for OK; a failure inside gives 1.
int report_error(const char* message, const char* caption, int buttons, const char* detail);

// The box itself, drawn by the window layer: the application installs it.
// `buttons` is 3, 7 or 0 (OK alone) and the answer one of the bits above or 0.
// Without one the box is not shown and the answer is 0.
using ErrorBoxHook = int (*)(const std::string& text, const std::string& caption, int buttons);
void set_error_box_hook(ErrorBoxHook hook);

}  // namespace corva
