// Plays board_window_host under the X server of DISPLAY with real pointer
// events (XTEST) and reads its window back with XGetImage:
//   1. the board shown at "ready" equals the headless picture <prefix>0.png;
//   2. the pointer moves over the host's target triangle and the left button
//      clicks; after "rest" the window equals <prefix>1.png;
//   3. the right button clicks; after the next "rest" the window equals
//      <prefix>2.png.
// A picture that differs is written to window-<n>.png in the current folder.
//   board_window_driver <board_window_host> <run folder> <prefix>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/game/boardplay/window/WindowDriver.h"

namespace {

using namespace window_driver;

void click(Display* d, unsigned button) {
  XTestFakeButtonEvent(d, button, True, CurrentTime);
  XSync(d, False);
  usleep(100000);
  XTestFakeButtonEvent(d, button, False, CurrentTime);
  XSync(d, False);
}

int run(Display* d, Lines& out, const std::string& prefix) {
  const int ready = out.wait_for("ready", kLimit, 0);
  if (ready < 0) {
    std::fprintf(stderr, "the host did not start\n");
    return 1;
  }
  int tx = -1, ty = -1;
  if (std::sscanf(out.last("target ").c_str(), "target %d %d", &tx, &ty) != 2) {
    std::fprintf(stderr, "the host named no target\n");
    return 1;
  }
  const Window w = find_host_window(d);
  if (!w) return 1;
  if (!window_matches(d, w, prefix, 0)) return 1;

  move_to(d, w, tx, ty);
  click(d, 1);
  const int first = out.wait_for("rest", kLimit, size_t(ready) + 1);
  if (first < 0) {
    std::fprintf(stderr, "the board did not come to rest after the left click\n");
    return 1;
  }
  if (!window_matches(d, w, prefix, 1)) return 1;

  click(d, 3);
  if (out.wait_for("rest", kLimit, size_t(first) + 1) < 0) {
    std::fprintf(stderr, "the board did not come to rest after the right click\n");
    return 1;
  }
  return window_matches(d, w, prefix, 2) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  return drive(argc, argv, "board_window_driver <board_window_host> <run folder> <prefix>", "board", run);
}
