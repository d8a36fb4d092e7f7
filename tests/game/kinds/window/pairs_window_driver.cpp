// Plays pairs_window_host under the X server of DISPLAY with real pointer and
// key events (XTEST) and reads its window back with XGetImage:
//   1. the cards shown at "ready" equal the headless picture <prefix>0.png;
//   2. two cards of one kind clicked: the level pays 100 points;
//   3. two cards of different kinds clicked: both turn back;
//   4. Alt held, a card dragged 20 pixels right: the host reports it moved,
//      and the window equals <prefix>1.png.
// A picture that differs is written to window-<n>.png in the current folder.
//   pairs_window_driver <pairs_window_host> <run folder> <prefix>

#include <X11/Xlib.h>
#include <X11/keysym.h>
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

void button(Display* d, unsigned b, bool down) {
  XTestFakeButtonEvent(d, b, down ? True : False, CurrentTime);
  XSync(d, False);
  usleep(150000);
}

void click_at(Display* d, Window w, int x, int y) {
  move_to(d, w, x, y);
  button(d, 1, true);
  button(d, 1, false);
}

void alt(Display* d, bool down) {
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Alt_L), down ? True : False, CurrentTime);
  XSync(d, False);
  usleep(150000);
}

bool window_matches(Display* d, Window w, const std::string& prefix, int index) {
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
  for (int attempt = 0; attempt < 300; ++attempt) {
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
  std::fprintf(stderr, "picture %d: %zu pixels differ from %s (see %s), window %dx%d\n", index, differ,
               expected_path.c_str(), mine.c_str(), gw, gh);
  return false;
}

bool wait_line(Lines& out, const std::string& want, int seconds = 30) {
  if (out.wait_for(want, seconds, 0) >= 0) return true;
  std::fprintf(stderr, "no \"%s\" from the host\n", want.c_str());
  return false;
}

int run(Display* d, Lines& out, const std::string& prefix) {
  if (!wait_line(out, "ready", 90)) return 1;
  int p[4], pg[4], m[4], mg[4], drag[6];
  if (std::sscanf(out.last("pair ").c_str(), "pair %d %d %d %d at %d %d %d %d", &p[0], &p[1], &p[2], &p[3], &pg[0],
                  &pg[1], &pg[2], &pg[3]) != 8 ||
      std::sscanf(out.last("mismatch ").c_str(), "mismatch %d %d %d %d at %d %d %d %d", &m[0], &m[1], &m[2], &m[3],
                  &mg[0], &mg[1], &mg[2], &mg[3]) != 8 ||
      std::sscanf(out.last("drag ").c_str(), "drag %d %d %d %d %d %d", &drag[0], &drag[1], &drag[2], &drag[3],
                  &drag[4], &drag[5]) != 6) {
    std::fprintf(stderr, "the host named no cards\n");
    return 1;
  }
  auto place = [](const char* what, int gx, int gy) {
    return std::string(what) + " " + std::to_string(gx) + " " + std::to_string(gy);
  };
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

  click_at(d, w, p[0], p[1]);
  if (!wait_line(out, place("opened", pg[0], pg[1]))) return 1;
  click_at(d, w, p[2], p[3]);
  if (!wait_line(out, "points 100")) return 1;

  click_at(d, w, m[0], m[1]);
  if (!wait_line(out, place("opened", mg[0], mg[1]))) return 1;
  click_at(d, w, m[2], m[3]);
  if (!wait_line(out, place("closed", mg[0], mg[1])) || !wait_line(out, place("closed", mg[2], mg[3]))) return 1;

  alt(d, true);
  move_to(d, w, drag[0], drag[1]);
  button(d, 1, true);
  move_to(d, w, drag[0] + 20, drag[1]);
  button(d, 1, false);
  alt(d, false);
  if (!wait_line(out, "moved " + std::to_string(drag[2]) + " " + std::to_string(drag[3]) + " " +
                          std::to_string(drag[4] + 20) + " " + std::to_string(drag[5])))
    return 1;
  return window_matches(d, w, prefix, 1) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: pairs_window_driver <pairs_window_host> <run folder> <prefix>\n");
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
                  const_cast<char*>("200"), nullptr};
  const pid_t child = corva_test::start_host(args, out);
  int code = 1;
  if (child < 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[1]);
  } else {
    code = run(d, out, argv[3]);
    // Asked to end, the host closes its window and ends normally, writing
    // the edited layout.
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
  if (code == 0) std::printf("pairs checked\n");
  return code;
}
