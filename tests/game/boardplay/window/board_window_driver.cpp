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
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/HostLines.h"
#include "tests/support/PngFiles.h"
#include "tests/support/X11Windows.h"

namespace {

using corva_test::Lines;

void move_to(Display* d, Window w, int x, int y) {
  Window child;
  int sx = 0, sy = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &sx, &sy, &child);
  XTestFakeMotionEvent(d, -1, sx, sy, CurrentTime);
  XSync(d, False);
  usleep(200000);
}

void click(Display* d, unsigned button) {
  XTestFakeButtonEvent(d, button, True, CurrentTime);
  XSync(d, False);
  usleep(100000);
  XTestFakeButtonEvent(d, button, False, CurrentTime);
  XSync(d, False);
}

// Reads the window until it equals the headless picture; a slow machine may
// take a while to present the last frame.
bool window_matches(Display* d, Window w, const std::string& prefix, int index) {
  const std::string expected_path = prefix + std::to_string(index) + ".png";
  std::vector<uint32_t> expected;
  int ew = 0, eh = 0;
  if (!corva_test::read_png(expected_path, expected, ew, eh) || ew <= 0 || eh <= 0) {
    std::fprintf(stderr, "cannot read the headless picture %s\n", expected_path.c_str());
    return false;
  }
  const int attempts = 300;
  std::vector<uint32_t> got;
  int gw = 0, gh = 0;
  size_t differ = 0;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    usleep(100000);
    got = corva_test::read_window(d, w, gw, gh);
    if (got.empty() || gw != ew || gh != eh) continue;
    differ = 0;
    for (size_t i = 0; i < got.size(); ++i) differ += (got[i] & 0xFFFFFFu) != (expected[i] & 0xFFFFFFu);
    if (differ == 0) {
      std::printf("picture %d matches\n", index);
      std::fflush(stdout);
      return true;
    }
  }
  const std::string mine = "window-" + std::to_string(index) + ".png";
  if (!got.empty()) corva_test::write_png(mine, got, gw, gh);
  if (gw != ew || gh != eh)
    std::fprintf(stderr, "picture %d: the window is %dx%d, the headless frame %dx%d\n", index, gw, gh, ew, eh);
  else
    std::fprintf(stderr, "picture %d: %zu pixels differ from %s (see %s)\n", index, differ, expected_path.c_str(),
                 mine.c_str());
  return false;
}

int run(Display* d, Lines& out, const std::string& prefix) {
  const int ready = out.wait_for("ready", 90, 0);
  if (ready < 0) {
    std::fprintf(stderr, "the host did not start\n");
    return 1;
  }
  int tx = -1, ty = -1;
  if (std::sscanf(out.last("target ").c_str(), "target %d %d", &tx, &ty) != 2) {
    std::fprintf(stderr, "the host named no target\n");
    return 1;
  }
  Window w = 0;
  for (int i = 0; i < 600 && !w; ++i) {
    w = corva_test::find_window(d, DefaultRootWindow(d), "PaxApp");
    if (!w) usleep(50000);
  }
  if (!w) {
    std::fprintf(stderr, "no window named PaxApp\n");
    return 1;
  }
  if (!window_matches(d, w, prefix, 0)) return 1;

  move_to(d, w, tx, ty);
  click(d, 1);
  const int first = out.wait_for("rest", 60, size_t(ready) + 1);
  if (first < 0) {
    std::fprintf(stderr, "the board did not come to rest after the left click\n");
    return 1;
  }
  if (!window_matches(d, w, prefix, 1)) return 1;

  click(d, 3);
  if (out.wait_for("rest", 60, size_t(first) + 1) < 0) {
    std::fprintf(stderr, "the board did not come to rest after the right click\n");
    return 1;
  }
  return window_matches(d, w, prefix, 2) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: board_window_driver <board_window_host> <run folder> <prefix>\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  XSetErrorHandler(corva_test::ignore_x_error);
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "the X server has no XTEST\n");
    XCloseDisplay(d);
    return 1;
  }
  // The pointer waits in the screen's far corner, outside the window, so the
  // only pointer move the host sees is the one to the target, as headless.
  const int screen = DefaultScreen(d);
  XTestFakeMotionEvent(d, screen, DisplayWidth(d, screen) - 1, DisplayHeight(d, screen) - 1, CurrentTime);
  XSync(d, False);

  Lines out;
  char* args[] = {argv[1], const_cast<char*>("--dir"), argv[2], const_cast<char*>("--seconds"),
                  const_cast<char*>("200"), nullptr};
  const pid_t child = corva_test::start_host(args, out);
  int code = 1;
  if (child < 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[1]);
  } else {
    code = run(d, out, argv[3]);
    // Asked to end, the host closes its window and ends normally.
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    close(out.fd);
    if (code == 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      std::fprintf(stderr, "the host ended with status %d\n", status);
      code = 1;
    }
  }
  XCloseDisplay(d);
  if (code == 0) std::printf("board checked\n");
  return code;
}
