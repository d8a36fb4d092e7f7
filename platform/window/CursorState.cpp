#include "platform/window/CursorState.h"

#include <atomic>

namespace platform {

namespace {
// Written on the main thread; read by the cursor thread too.
std::atomic<bool> shown{true};
}  // namespace

bool cursor_shown() { return shown.load(); }

void note_cursor_shown(bool value) { shown.store(value); }

Point client_origin_of(WindowId window) {
  return window_system().client_origin(window);
}

}  // namespace platform
