// Starts shell_smoke under the X server of DISPLAY, finds its window
// "PaxApp", checks that the window is centred in the work area, asks the
// window to close as a window manager would (WM_DELETE_WINDOW), and expects
// the program to refuse and then end by itself with code 0. Each wait is for
// a state and fails only after kLimit seconds: a busy machine may make the
// program slow.
//   shell_window_check <shell_smoke>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/X11Windows.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using corva_test::find_window;
using corva_test::ignore_x_error;

constexpr int kLimit = 100;

struct Area {
  int x, y, width, height;
};

// The work area: the root's _NET_WORKAREA when a window manager set one, else
// the whole screen.
Area work_area(Display* d) {
  const Window root = DefaultRootWindow(d);
  Area area{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
  Atom type;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom workarea = XInternAtom(d, "_NET_WORKAREA", True);
  if (workarea != None &&
      XGetWindowProperty(d, root, workarea, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && format == 32 && count >= 4) {
    const long* v = reinterpret_cast<const long*>(data);
    area = Area{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
  }
  if (data) XFree(data);
  return area;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: shell_window_check <shell_smoke>\n");
    return 2;
  }
  int out[2];
  if (pipe(out) != 0) return 2;
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    char* args[] = {argv[1], const_cast<char*>("--hold-close"), const_cast<char*>("--frames"),
                    const_cast<char*>("20"), nullptr};
    execv(argv[1], args);
    _exit(127);
  }
  close(out[1]);
  Display* d = XOpenDisplay(nullptr);
  XSetErrorHandler(ignore_x_error);
  bool ok = false;
  if (!d) {
    std::fprintf(stderr, "no X display\n");
  } else {
    Window w = 0;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kLimit);
         !w && std::chrono::steady_clock::now() < end;) {
      usleep(50000);
      w = find_window(d, DefaultRootWindow(d), "PaxApp");
    }
    if (!w) {
      std::fprintf(stderr, "no window named PaxApp\n");
      kill(child, SIGTERM);
    } else {
      const Area area = work_area(d);
      // The window settles where the program put it.
      bool centred = false;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kLimit);
      for (bool last = false; !last && !centred;) {
        last = std::chrono::steady_clock::now() >= end;
        XWindowAttributes a;
        Window ignored;
        int x = 0, y = 0;
        if (XGetWindowAttributes(d, w, &a) &&
            XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &ignored)) {
          const int want_x = area.x + (area.width - a.width) / 2, want_y = area.y + (area.height - a.height) / 2;
          centred = x == want_x && y == want_y;
          if (last || centred)
            std::printf("window %dx%d at %d,%d; work area %dx%d at %d,%d\n", a.width, a.height, x, y, area.width,
                        area.height, area.x, area.y);
        }
        if (!centred) usleep(100000);
      }
      if (!centred) std::fprintf(stderr, "the window is not centred in the work area\n");
      // A close request as a window manager sends it.
      XEvent e;
      std::memset(&e, 0, sizeof e);
      e.xclient.type = ClientMessage;
      e.xclient.window = w;
      e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
      e.xclient.format = 32;
      e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(d, w, False, NoEventMask, &e);
      XFlush(d);
      ok = centred;
    }
    XCloseDisplay(d);
  }
  // The program's output: the refusal must be there.
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::fputs(text.c_str(), stdout);
  if (text.find("close refused\n") == std::string::npos) {
    std::fprintf(stderr, "the close request was not refused\n");
    ok = false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "shell_smoke did not exit with 0 (status %d)\n", status);
    ok = false;
  }
  return ok ? 0 : 1;
}
