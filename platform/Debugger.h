#pragma once
// Debugger presence, debugger output and breakpoints.

#include <cstddef>

namespace platform {

// True when a debugger (a tracer) is attached to the process now.
bool debugger_present();

// Sends text to the debugger's output (standard error here, where an attached
// debugger shows it).
void debug_output(const char* text, std::size_t length);

// Stops in an attached debugger; without one the trap signal is ignored.
void debug_break();

// Test hooks: force the answer of debugger_present (-1 restores the real
// check) and capture debug_output (null restores standard error).
void set_debugger_present_override(int present);
using DebugOutputSink = void (*)(const char* text, std::size_t length, void* context);
void set_debug_output_sink(DebugOutputSink sink, void* context);

}  // namespace platform
