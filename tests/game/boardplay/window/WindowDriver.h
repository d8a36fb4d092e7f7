// The parts the real-window check drivers share: real pointer moves (XTEST),
// the host's window found and read back against the headless pictures, and
// the run of a host under the X server of DISPLAY.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/HostLines.h"
#include "tests/support/PngFiles.h"
#include "tests/support/X11Windows.h"

namespace window_driver {

using corva_test::Lines;

// Every wait is for a state (a line of the host, the window mapped, a picture
// shown); a busy machine may make the host slow, so a wait fails only after
// this many seconds.
constexpr int kLimit = 100;

inline std::chrono::steady_clock::time_point deadline() {
  return std::chrono::steady_clock::now() + std::chrono::seconds(kLimit);
}

inline void move_to(Display* d, Window w, int x, int y) {
  Window child;
  int sx = 0, sy = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &sx, &sy, &child);
  XTestFakeMotionEvent(d, -1, sx, sy, CurrentTime);
  XSync(d, False);
  usleep(200000);
}

// The host's application window, waited for; 0 (said on stderr) when none
// came.
inline Window find_host_window(Display* d) {
  Window w = 0;
  for (const auto end = deadline(); !w && std::chrono::steady_clock::now() < end;) {
    w = corva_test::find_window(d, DefaultRootWindow(d), "PaxApp");
    if (!w) usleep(50000);
  }
  if (!w) std::fprintf(stderr, "no window named PaxApp\n");
  return w;
}

// Reads the window until it equals the headless picture <prefix><index>.png;
// a slow machine may take a while to present the last frame. On a mismatch
// the window's picture is left in window-<index>.png.
inline bool window_matches(Display* d, Window w, const std::string& prefix, int index) {
  const std::string expected_path = prefix + std::to_string(index) + ".png";
  std::vector<uint32_t> expected;
  int ew = 0, eh = 0;
  if (!corva_test::read_png(expected_path, expected, ew, eh) || ew <= 0 || eh <= 0) {
    std::fprintf(stderr, "cannot read the headless picture %s\n", expected_path.c_str());
    return false;
  }
  std::vector<uint32_t> got;
  int gw = 0, gh = 0;
  size_t differ = 0;
  for (const auto end = deadline(); std::chrono::steady_clock::now() < end;) {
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

// The driver's main for `<driver> <host> <run folder> <prefix>`: opens the
// display, parks the pointer in the screen's far corner (outside the window,
// so the host sees only the script's moves, as headless), starts the host on
// the run folder and plays `run` against it; then asks the host to end and
// reads its last lines. Prints "<what> checked" when all went well.
inline int drive(int argc, char** argv, const char* usage, const char* what,
                 int (*run)(Display*, Lines&, const std::string&)) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s\n", usage);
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
  const int screen = DefaultScreen(d);
  XTestFakeMotionEvent(d, screen, DisplayWidth(d, screen) - 1, DisplayHeight(d, screen) - 1, CurrentTime);
  XSync(d, False);

  Lines out;
  char* args[] = {argv[1], const_cast<char*>("--dir"), argv[2], const_cast<char*>("--seconds"),
                  const_cast<char*>("600"), nullptr};
  const pid_t child = corva_test::start_host(args, out);
  int code = 1;
  if (child < 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[1]);
  } else {
    code = run(d, out, argv[3]);
    // Asked to end, the host closes its window and ends normally, writing
    // what it keeps.
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    out.wait_for("(end)", 1, 0);
    close(out.fd);
    if (code == 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      std::fprintf(stderr, "the host ended with status %d\n", status);
      code = 1;
    }
  }
  XCloseDisplay(d);
  if (code == 0) std::printf("%s checked\n", what);
  return code;
}

}  // namespace window_driver
