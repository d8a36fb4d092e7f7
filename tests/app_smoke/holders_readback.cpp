// Drives holders_smoke under the X server of DISPLAY as a developer would, with real key and
// mouse events (XTEST), and reads the window back with XGetImage:
//   1. Ctrl+H shows the overlay; the cursor becomes the plain arrow.
//   2. The mouse rests on the box: it is hovered, and the window shows its outline in
//      (255, 0, 0) on the box's rectangle (the picture is written to "holders-readback.png").
//   3. A drag by (30, 20) moves the box: its "position" property and its widget follow.
//   4. Ctrl+Z moves it back.
//   5. Ctrl+H hides the overlay, and the cursor state is the one from before.
//   holders_readback <holders_smoke> <run folder>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/HostLines.h"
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
using corva_test::Lines;
using corva_test::read_window;
using corva_test::write_png;

// The box of the host's screen: (300, 200), 160 by 100.
constexpr int kBoxX = 300, kBoxY = 200, kBoxW = 160, kBoxH = 100;

// Every step waits for what the host reports; a busy machine may make the host
// slow, so a step fails only after this long.
constexpr int kLimit = 100;

// Presses the key with the modifier held, and keeps the modifier down until
// the host printed `until` (from line `from` on): a host that takes the whole
// chord in one slow frame still sees the modifier held when it handles the
// key. The index of that line, or -1.
int key_chord(Display* d, Lines& out, KeySym modifier, KeySym key, const std::string& until, size_t from) {
  const KeyCode m = XKeysymToKeycode(d, modifier), k = XKeysymToKeycode(d, key);
  XTestFakeKeyEvent(d, m, True, CurrentTime);
  XTestFakeKeyEvent(d, k, True, CurrentTime);
  XTestFakeKeyEvent(d, k, False, CurrentTime);
  XSync(d, False);
  const int seen = out.wait_for(until, kLimit, from);
  XTestFakeKeyEvent(d, m, False, CurrentTime);
  XSync(d, False);
  return seen;
}

void move_to(Display* d, Window w, int x, int y) {
  Window child;
  int sx = 0, sy = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &sx, &sy, &child);
  XTestFakeMotionEvent(d, -1, sx, sy, CurrentTime);
  XSync(d, False);
}

std::string mouse_line(int x, int y) { return "mouse " + std::to_string(x) + "," + std::to_string(y); }

// The outline: every pixel of the rectangle's border is red, the pixels just outside are not.
bool outline_is_red(const std::vector<uint32_t>& rgb, int width, int height, std::string& why) {
  if (width < kBoxX + kBoxW + 1 || height < kBoxY + kBoxH + 1) {
    why = "window is " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  auto at = [&](int x, int y) { return rgb[size_t(y) * width + x]; };
  const int right = kBoxX + kBoxW - 1, bottom = kBoxY + kBoxH - 1;
  for (int x = kBoxX; x <= right; ++x)
    for (int y : {kBoxY, bottom})
      if (at(x, y) != 0xFF0000u) {
        why = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is not red";
        return false;
      }
  for (int y = kBoxY; y <= bottom; ++y)
    for (int x : {kBoxX, right})
      if (at(x, y) != 0xFF0000u) {
        why = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is not red";
        return false;
      }
  if (at(kBoxX - 1, kBoxY + 50) == 0xFF0000u || at(right + 1, kBoxY + 50) == 0xFF0000u ||
      at(kBoxX + 80, bottom + 1) == 0xFF0000u) {
    why = "red outside the rectangle";
    return false;
  }
  return true;
}

std::string box_line(int x, int y) {
  return "box property " + std::to_string(x) + "; " + std::to_string(y) + " widget " + std::to_string(x) + "," +
         std::to_string(y);
}

int run(Display* d, Lines& out) {
  if (!out.wait_for("ready", kLimit)) {
    std::fprintf(stderr, "the host did not start\n");
    return 1;
  }
  Window w = 0;
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kLimit);
       !w && std::chrono::steady_clock::now() < end;) {
    usleep(50000);
    w = find_window(d, DefaultRootWindow(d), "PaxApp");
  }
  if (!w) {
    std::fprintf(stderr, "no window named PaxApp\n");
    return 1;
  }
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "the X server has no XTEST\n");
    return 1;
  }
  if (!out.wait_for(box_line(kBoxX, kBoxY), kLimit)) {
    std::fprintf(stderr, "the box is not where it was made\n");
    return 1;
  }
  // The window must have the keyboard focus for the keys to reach it.
  XRaiseWindow(d, w);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  // Held keys must not repeat: a repeated H would switch the overlay again.
  XAutoRepeatOff(d);
  move_to(d, w, 50, 50);
  if (!out.wait_for(mouse_line(50, 50), kLimit)) {
    std::fprintf(stderr, "the host did not see the pointer in its window\n");
    return 1;
  }
  const std::string cursor_before = out.last("cursor ");
  if (cursor_before.empty() || cursor_before == "cursor kind 0 custom 0 shown 1") {
    std::fprintf(stderr, "the host's own cursor state is missing: %s\n", cursor_before.c_str());
    return 1;
  }

  const int on = key_chord(d, out, XK_Control_L, XK_h, "overlay on", 0);
  if (on < 0 || out.wait_for("cursor kind 0 custom 0 shown 1", kLimit, size_t(on)) < 0) {
    std::fprintf(stderr, "Ctrl+H did not show the overlay with the arrow cursor\n");
    return 1;
  }

  const int cx = kBoxX + 40, cy = kBoxY + 50;
  move_to(d, w, cx, cy);
  if (!out.wait_for("hovered holders/box", kLimit)) {
    std::fprintf(stderr, "the box is not hovered\n");
    return 1;
  }
  std::string why;
  bool outlined = false;
  int width = 0, height = 0;
  std::vector<uint32_t> argb, rgb;
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kLimit);
       !outlined && std::chrono::steady_clock::now() < end;) {
    usleep(100000);
    argb = read_window(d, w, width, height);
    rgb = argb;
    for (uint32_t& p : rgb) p &= 0xFFFFFFu;
    outlined = !rgb.empty() && outline_is_red(rgb, width, height, why);
  }
  if (!argb.empty()) write_png("holders-readback.png", argb, width, height);
  if (!outlined) {
    std::fprintf(stderr, "no red outline on the hovered box: %s\n", why.c_str());
    return 1;
  }

  // A real drag by (30, 20) in small steps.
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XSync(d, False);
  for (int step = 1; step <= 5; ++step) {
    move_to(d, w, cx + 6 * step, cy + 4 * step);
    usleep(60000);
  }
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  const int moved = out.wait_for(box_line(kBoxX + 30, kBoxY + 20), kLimit, 0);
  if (moved < 0) {
    std::fprintf(stderr, "the drag did not move the box and its property by (30, 20)\n");
    return 1;
  }

  const int undone = key_chord(d, out, XK_Control_L, XK_z, box_line(kBoxX, kBoxY), size_t(moved));
  if (undone < 0) {
    std::fprintf(stderr, "Ctrl+Z did not move the box back\n");
    return 1;
  }

  const int off = key_chord(d, out, XK_Control_L, XK_h, "overlay off", size_t(undone));
  if (off < 0) {
    std::fprintf(stderr, "Ctrl+H did not hide the overlay\n");
    return 1;
  }
  if (out.wait_for(cursor_before, kLimit, size_t(off)) < 0) {
    std::fprintf(stderr, "the cursor state is %s, not %s\n", out.last("cursor ").c_str(), cursor_before.c_str());
    return 1;
  }
  std::printf("overlay checked\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: holders_readback <holders_smoke> <run folder>\n");
    return 2;
  }
  Lines out;
  char* args[] = {argv[1], const_cast<char*>("--dir"), argv[2], const_cast<char*>("--seconds"),
                  const_cast<char*>("600"), nullptr};
  const pid_t child = corva_test::start_host(args, out);
  if (child < 0) return 2;
  int code = 1;
  Display* d = XOpenDisplay(nullptr);
  XSetErrorHandler(ignore_x_error);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
  } else {
    code = run(d, out);
    XCloseDisplay(d);
  }
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  close(out.fd);
  return code;
}
