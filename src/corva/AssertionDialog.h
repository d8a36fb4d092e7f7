#pragma once
// The developer's Abort / Retry / Ignore question asked by the located report
// while the assertion switch is on.

#include "corva/Exception.h"

namespace corva {

// Answers: 0 debug, 1 continue, 2 abort. There is no dialog here: the answer
// is 1 unless a hook is set.
int show_assertion_message(const SourceLocation& location, const char* message);

// Test hook that answers in place of the dialog (null removes it).
using AssertionHook = int (*)(const SourceLocation& location, const char* message);
void set_assertion_hook(AssertionHook hook);

}  // namespace corva
