/*
 * Finds a tracer by reading the process status, and sends debug text to a sink or to standard
 * error. The override changes only what debugger_present answers; debug_break asks the real check,
 * so a forced answer cannot raise the trap.
 */
#include "platform/Debugger.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

std::atomic<int> present_override{-1};
std::mutex sink_lock;
DebugOutputSink sink_fn = nullptr;
void* sink_context = nullptr;

bool tracer_attached() {
  FILE* status = std::fopen("/proc/self/status", "re");
  if (!status) return false;
  char line[256];
  bool traced = false;
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      // The number is the tracer's process id, 0 when there is none.
      traced = std::atoi(line + 10) != 0;
      break;
    }
  }
  std::fclose(status);
  return traced;
}

}  // namespace

bool debugger_present() {
  int forced = present_override.load();
  if (forced >= 0) return forced != 0;
  return tracer_attached();
}

void debug_output(const char* text, std::size_t length) {
  {
    std::lock_guard<std::mutex> guard(sink_lock);
    // The sink runs with sink_lock held, so it must not call debug_output or set_debug_output_sink
    // itself.
    if (sink_fn) {
      sink_fn(text, length, sink_context);
      return;
    }
  }
  while (length > 0) {
    ssize_t n = ::write(2, text, length);
    if (n <= 0) break;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}

void debug_break() {
  // Ignored when nobody traces the process, so a stray request cannot kill it.
  if (!tracer_attached()) return;
  ::raise(SIGTRAP);
}

void set_debugger_present_override(int present) { present_override.store(present < 0 ? -1 : present != 0); }

void set_debug_output_sink(DebugOutputSink sink, void* context) {
  std::lock_guard<std::mutex> guard(sink_lock);
  sink_fn = sink;
  sink_context = context;
}

}  // namespace platform
