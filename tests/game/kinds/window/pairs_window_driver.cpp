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
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/game/boardplay/window/WindowDriver.h"

namespace {

using namespace window_driver;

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

bool wait_line(Lines& out, const std::string& want, int seconds = kLimit) {
  if (out.wait_for(want, seconds, 0) >= 0) return true;
  std::fprintf(stderr, "no \"%s\" from the host\n", want.c_str());
  return false;
}

int run(Display* d, Lines& out, const std::string& prefix) {
  if (!wait_line(out, "ready")) return 1;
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
  const Window w = find_host_window(d);
  if (!w) return 1;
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
  return drive(argc, argv, "pairs_window_driver <pairs_window_host> <run folder> <prefix>", "pairs", run);
}
