// Hover tracking in a real window: with the pointer outside an SDL window of
// a virtual X server a request gives no hover; the pointer is then warped into
// the window, rests there until the hover comes at its point, and is warped
// out again, which gives the leave message and ends a new request without a
// hover, nor is there one for a request made after the leave. Exit code 0
// when all of that happens. Each step waits for the message it needs; a busy
// machine may make the window slow, so a step fails only after kLimitMs.

#include "platform/window/Sdl.h"

#include <SDL.h>

#include <cstdio>

using namespace platform;

namespace {

constexpr uint32_t kLimitMs = 100000;

// Takes messages for up to `ms` milliseconds; true when one of the kind came
// (its message in out). The messages are taken once more after the time is
// over, so one due by then is seen however seldom this process got to run.
bool wait_for(SdlWindowSystem& ws, Msg kind, uint32_t ms, Message& out) {
  const uint32_t start = ws.time_ms();
  for (;;) {
    const bool over = ws.time_ms() - start >= ms;
    Message m;
    while (ws.peek_message(m)) {
      if (m.msg == kind) {
        out = m;
        return true;
      }
    }
    if (over) return false;
    ws.sleep_ms(5);
  }
}

int fail(const char* what) {
  std::fprintf(stderr, "hover check failed: %s\n", what);
  return 1;
}

int run() {
  SdlWindowSystem ws;
  if (!ws.ok()) return fail("no video");
  // The pointer starts away from where the window will be.
  SDL_WarpMouseGlobal(700, 600);
  WindowDesc d;
  d.x = 100;
  d.y = 100;
  d.width = 320;
  d.height = 240;
  const WindowId w = ws.create_window(d);
  if (!w) return fail("no window");
  ws.show_window(w, Show::show_normal);
  Message m;
  // The window is mapped once the server asked it to paint.
  if (!wait_for(ws, Msg::paint, kLimitMs, m)) return fail("the window was not shown");
  // A pointer that never came in rests nowhere in the window.
  ws.track_hover(w, 150);
  if (wait_for(ws, Msg::mouse_hover, 600, m)) {
    std::fprintf(stderr, "hover at %d,%d\n", point_x(m.lparam), point_y(m.lparam));
    return fail("hover while the pointer was outside the window");
  }

  SDL_WarpMouseGlobal(100 + 50, 100 + 60);
  if (!wait_for(ws, Msg::mouse_move, kLimitMs, m)) return fail("no motion inside the window");
  const uint32_t armed = ws.time_ms();
  ws.track_hover(w, 150);
  if (!wait_for(ws, Msg::mouse_hover, kLimitMs, m)) return fail("no hover after resting");
  const uint32_t waited = ws.time_ms() - armed;
  if (waited < 150) return fail("hover before the hover time");
  if (m.window != w) return fail("hover of another window");
  if (point_x(m.lparam) != 50 || point_y(m.lparam) != 60) {
    std::fprintf(stderr, "hover at %d,%d\n", point_x(m.lparam), point_y(m.lparam));
    return fail("hover point");
  }

  ws.track_hover(w, 300);
  SDL_WarpMouseGlobal(700, 600);
  if (!wait_for(ws, Msg::mouse_leave, kLimitMs, m)) return fail("no leave after the pointer went out");
  if (wait_for(ws, Msg::mouse_hover, 600, m)) return fail("hover after leaving");
  // Asked again once the pointer is out (as the program does on a leave).
  ws.track_hover(w, 150);
  if (wait_for(ws, Msg::mouse_hover, 600, m)) return fail("hover asked after leaving");
  ws.destroy_window(w);
  std::printf("hover after %u ms, leave seen\n", static_cast<unsigned>(waited));
  return 0;
}

}  // namespace

int main() {
  const int result = run();
  // Releases what SDL's start-up left behind (its D-Bus connection among it).
  SDL_Quit();
  return result;
}
