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
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The box of the host's screen: (300, 200), 160 by 100.
constexpr int kBoxX = 300, kBoxY = 200, kBoxW = 160, kBoxH = 100;

// The host's output, line by line.
struct Lines {
  int fd = -1;
  std::string pending;
  std::vector<std::string> seen;

  // Waits until a line equal to `want` has arrived (also earlier ones); false after the time.
  bool wait_for(const std::string& want, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    size_t from = 0;
    for (;;) {
      for (; from < seen.size(); ++from)
        if (seen[from] == want) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[512];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return false;
      pending.append(buf, size_t(n));
      size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        seen.push_back(pending.substr(0, nl));
        std::printf("host: %s\n", seen.back().c_str());
        pending.erase(0, nl + 1);
      }
      std::fflush(stdout);
    }
  }
  // The last line that starts with the prefix, or "".
  std::string last(const std::string& prefix) const {
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
      if (it->compare(0, prefix.size(), prefix) == 0) return *it;
    return std::string();
  }
};

void key_chord(Display* d, KeySym modifier, KeySym key) {
  const KeyCode m = XKeysymToKeycode(d, modifier), k = XKeysymToKeycode(d, key);
  XTestFakeKeyEvent(d, m, True, CurrentTime);
  XSync(d, False);
  usleep(50000);
  XTestFakeKeyEvent(d, k, True, CurrentTime);
  XSync(d, False);
  usleep(50000);
  XTestFakeKeyEvent(d, k, False, CurrentTime);
  XSync(d, False);
  usleep(50000);
  XTestFakeKeyEvent(d, m, False, CurrentTime);
  XSync(d, False);
  usleep(100000);
}

void move_to(Display* d, Window w, int x, int y) {
  Window child;
  int sx = 0, sy = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &sx, &sy, &child);
  XTestFakeMotionEvent(d, -1, sx, sy, CurrentTime);
  XSync(d, False);
  usleep(60000);
}

bool write_png(const char* path, const std::vector<uint32_t>& argb, int w, int h) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_BGRA;
  return png_image_write_to_file(&image, path, 0, argb.data(), w * 4, nullptr) != 0;
}

// The window's picture as 0xRRGGBB values; empty when it cannot be read.
std::vector<uint32_t> read_window(Display* d, Window w, int& width, int& height) {
  std::vector<uint32_t> rgb;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return rgb;
  width = a.width;
  height = a.height;
  XImage* image = XGetImage(d, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return rgb;
  rgb.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const uint32_t r = (p & image->red_mask) * 255 / image->red_mask;
      const uint32_t g = (p & image->green_mask) * 255 / image->green_mask;
      const uint32_t b = (p & image->blue_mask) * 255 / image->blue_mask;
      rgb[size_t(y) * width + x] = (r << 16) | (g << 8) | b;
    }
  XDestroyImage(image);
  return rgb;
}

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
  if (!out.wait_for("ready", 60)) {
    std::fprintf(stderr, "the host did not start\n");
    return 1;
  }
  Window w = 0;
  for (int i = 0; i < 600 && !w; ++i) {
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
  if (!out.wait_for(box_line(kBoxX, kBoxY), 30)) {
    std::fprintf(stderr, "the box is not where it was made\n");
    return 1;
  }
  // The window must have the keyboard focus for the keys to reach it.
  XRaiseWindow(d, w);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  move_to(d, w, 50, 50);
  out.wait_for("", 1);
  const std::string cursor_before = out.last("cursor ");
  if (cursor_before.empty() || cursor_before == "cursor kind 0 custom 0 shown 1") {
    std::fprintf(stderr, "the host's own cursor state is missing: %s\n", cursor_before.c_str());
    return 1;
  }

  key_chord(d, XK_Control_L, XK_h);
  if (!out.wait_for("overlay on", 20) || !out.wait_for("cursor kind 0 custom 0 shown 1", 10)) {
    std::fprintf(stderr, "Ctrl+H did not show the overlay with the arrow cursor\n");
    return 1;
  }

  const int cx = kBoxX + 40, cy = kBoxY + 50;
  move_to(d, w, cx, cy);
  if (!out.wait_for("hovered holders/box", 20)) {
    std::fprintf(stderr, "the box is not hovered\n");
    return 1;
  }
  std::string why;
  bool outlined = false;
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
  for (int attempt = 0; attempt < 100 && !outlined; ++attempt) {
    usleep(100000);
    rgb = read_window(d, w, width, height);
    outlined = !rgb.empty() && outline_is_red(rgb, width, height, why);
  }
  if (!rgb.empty()) {
    std::vector<uint32_t> argb(rgb);
    for (uint32_t& p : argb) p |= 0xFF000000u;
    write_png("holders-readback.png", argb, width, height);
  }
  if (!outlined) {
    std::fprintf(stderr, "no red outline on the hovered box: %s\n", why.c_str());
    return 1;
  }

  // A real drag by (30, 20) in small steps.
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XSync(d, False);
  usleep(100000);
  for (int step = 1; step <= 5; ++step) move_to(d, w, cx + 6 * step, cy + 4 * step);
  usleep(100000);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  if (!out.wait_for(box_line(kBoxX + 30, kBoxY + 20), 20)) {
    std::fprintf(stderr, "the drag did not move the box and its property by (30, 20)\n");
    return 1;
  }

  key_chord(d, XK_Control_L, XK_z);
  if (!out.wait_for(box_line(kBoxX, kBoxY), 20)) {
    std::fprintf(stderr, "Ctrl+Z did not move the box back\n");
    return 1;
  }

  key_chord(d, XK_Control_L, XK_h);
  if (!out.wait_for("overlay off", 20)) {
    std::fprintf(stderr, "Ctrl+H did not hide the overlay\n");
    return 1;
  }
  out.wait_for("", 1);
  if (out.last("cursor ") != cursor_before) {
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
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 2;
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execl(argv[1], argv[1], "--dir", argv[2], "--seconds", "120", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  Lines out;
  out.fd = pipe_fds[0];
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
  close(pipe_fds[0]);
  return code;
}
