// Starts app_smoke under the X server of DISPLAY, finds its window "PaxApp",
// reads the presented picture back with XGetImage, writes it to
// "readback.png" and checks the four quadrants of the test pattern.
//   app_readback <app_smoke>
// With --expect, the picture must equal a PNG pixel for pixel; app_smoke
// then gets the arguments that follow "--":
//   app_readback <app_smoke> --expect <png> -- <arguments>
// Options before --expect: --title <name> looks for that window instead of
// "PaxApp"; --click <x> <y> then clicks the left button at that client point
// once the picture matched, and --status <code> asks that the program then
// ends by itself with that shell status (128 + signal when killed by one);
// --probe <x> <y> <rrggbb> (repeatable) asks for that colour at that point
// besides the expected picture.
// The expected picture may appear only while the program runs (it is read
// again until it can be). Each wait is for a state (the window mapped, the
// picture shown, the program ended) and fails only after kLimit seconds: a
// busy machine may make the program slow.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/PngFiles.h"
#include "tests/support/X11Windows.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using corva_test::find_window;
using corva_test::ignore_x_error;
using corva_test::read_png;
using corva_test::read_window;
using corva_test::write_png;

constexpr int kLimit = 100;

std::chrono::steady_clock::time_point deadline() {
  return std::chrono::steady_clock::now() + std::chrono::seconds(kLimit);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: app_readback <app_smoke>\n");
    return 2;
  }
  const std::string product = "Readback" + std::to_string(getpid());
  std::vector<uint32_t> expected;
  int expected_w = 0, expected_h = 0;
  std::vector<char*> child_args{argv[1]};
  const char* title = "PaxApp";
  int click_x = -1, click_y = -1, want_status = -1;
  struct Want {
    int x, y;
    uint32_t rgb;
  };
  std::vector<Want> wants;
  int at = 2;
  for (; at + 1 < argc; at += 2) {
    if (std::strcmp(argv[at], "--title") == 0) {
      title = argv[at + 1];
    } else if (std::strcmp(argv[at], "--status") == 0) {
      want_status = std::atoi(argv[at + 1]);
    } else if (std::strcmp(argv[at], "--probe") == 0 && at + 3 < argc) {
      wants.push_back({std::atoi(argv[at + 1]), std::atoi(argv[at + 2]),
                       static_cast<uint32_t>(std::strtoul(argv[at + 3], nullptr, 16))});
      at += 2;
    } else if (std::strcmp(argv[at], "--click") == 0 && at + 2 < argc) {
      click_x = std::atoi(argv[at + 1]);
      click_y = std::atoi(argv[at + 2]);
      ++at;
    } else {
      break;
    }
  }
  const char* expect_path = nullptr;
  if (at + 1 < argc && std::strcmp(argv[at], "--expect") == 0) {
    expect_path = argv[at + 1];
    for (int i = at + 3; i < argc; ++i) child_args.push_back(argv[i]);
  } else {
    for (const char* a : {"--frames", "0", "--seconds", "300", "--product"}) child_args.push_back(const_cast<char*>(a));
    child_args.push_back(const_cast<char*>(product.c_str()));
  }
  child_args.push_back(nullptr);
  // The pointer rests at the screen's far corner, off the program's window:
  // left in the middle of the screen, it would reach the window as a mouse
  // move at a moment a busy machine decides, after the scripted input. The
  // connection stays open (a server whose last client leaves resets itself)
  // and is not handed to the program.
  Display* d = XOpenDisplay(nullptr);
  if (d) {
    fcntl(ConnectionNumber(d), F_SETFD, FD_CLOEXEC);
    const int screen = DefaultScreen(d);
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, DisplayWidth(d, screen) - 1, DisplayHeight(d, screen) - 1);
    XSync(d, False);
  }
  const pid_t child = fork();
  if (child == 0) {
    execv(argv[1], child_args.data());
    _exit(127);
  }
  XSetErrorHandler(ignore_x_error);
  int code = 1;
  if (!d) {
    std::fprintf(stderr, "no X display\n");
  } else {
    Window w = 0;
    for (const auto end = deadline(); !w && std::chrono::steady_clock::now() < end;) {
      usleep(50000);
      w = find_window(d, DefaultRootWindow(d), title);
    }
    if (!w) {
      std::fprintf(stderr, "no window named %s\n", title);
    } else {
      struct Probe {
        int x, y;
        uint32_t rgb;
      } probes[] = {{160, 120, 0xFF0000}, {480, 120, 0x00FF00}, {160, 360, 0x0000FF}, {480, 360, 0xFFFFFF}};
      // A slow machine may take a while to reach the expected picture.
      const auto end = deadline();
      for (bool last = false; !last && code != 0;) {
        usleep(100000);
        last = std::chrono::steady_clock::now() >= end;
        if (expect_path && expected.empty() &&
            (!read_png(expect_path, expected, expected_w, expected_h) || expected_w <= 0 || expected_h <= 0)) {
          expected.clear();
          if (last) std::fprintf(stderr, "cannot read the expected picture %s\n", expect_path);
          continue;
        }
        // The window has the expected picture's size, or the pattern's 640x480.
        const int gw = expected.empty() ? 640 : expected_w;
        const int gh = expected.empty() ? 480 : expected_h;
        int rw = 0, rh = 0;
        const std::vector<uint32_t> argb = read_window(d, w, rw, rh);
        if (argb.empty()) continue;
        if (rw != gw || rh != gh) {
          std::fprintf(stderr, "window is %dx%d\n", rw, rh);
          continue;
        }
        bool all = true;
        if (!expected.empty()) {
          size_t differ = 0;
          for (size_t i = 0; i < argb.size(); ++i) differ += (argb[i] & 0xFFFFFF) != (expected[i] & 0xFFFFFF);
          all = differ == 0;
          if (!all && last) std::fprintf(stderr, "%zu pixels differ\n", differ);
          for (const Want& p : wants) {
            const bool inside = p.x >= 0 && p.y >= 0 && p.x < gw && p.y < gh;
            const uint32_t got = inside ? argb[size_t(p.y) * gw + p.x] & 0xFFFFFF : 0xFFFFFFFFu;
            if (got == p.rgb) continue;
            all = false;
            if (last) std::fprintf(stderr, "(%d, %d) is %06X, not %06X\n", p.x, p.y, got, p.rgb);
          }
        } else {
          for (const Probe& p : probes) all = all && (argb[size_t(p.y) * gw + p.x] & 0xFFFFFF) == p.rgb;
        }
        if (all || last) write_png("readback.png", argb, gw, gh);
        if (all) code = 0;
      }
      if (code != 0) std::fprintf(stderr, "the expected picture was not found in the window\n");
      if (code == 0 && click_x >= 0) {
        // A real press and release through the server, as a user's.
        int event_base, error_base, major, minor;
        if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
          std::fprintf(stderr, "the X server has no XTEST\n");
          code = 1;
        } else {
          Window child_window;
          int sx = 0, sy = 0;
          XTranslateCoordinates(d, w, DefaultRootWindow(d), click_x, click_y, &sx, &sy, &child_window);
          XTestFakeMotionEvent(d, -1, sx, sy, CurrentTime);
          XSync(d, False);
          usleep(200000);
          XTestFakeButtonEvent(d, 1, True, CurrentTime);
          XSync(d, False);
          usleep(100000);
          XTestFakeButtonEvent(d, 1, False, CurrentTime);
          XSync(d, False);
        }
      }
    }
    XCloseDisplay(d);
  }
  int status = 0;
  if (want_status >= 0 && code == 0) {
    // The program must end by itself.
    bool ended = false;
    for (const auto end = deadline(); !ended && std::chrono::steady_clock::now() < end;) {
      if (waitpid(child, &status, WNOHANG) == child) ended = true;
      else usleep(50000);
    }
    if (!ended) {
      std::fprintf(stderr, "the program did not end\n");
      code = 1;
    } else {
      const int shell = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
      if (shell != want_status) {
        std::fprintf(stderr, "the program ended with %d, not %d\n", shell, want_status);
        code = 1;
      }
    }
    if (ended) return code;
  }
  kill(child, SIGTERM);
  waitpid(child, &status, 0);
  return code;
}
