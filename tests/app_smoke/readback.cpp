// Starts app_smoke under the X server of DISPLAY, finds its window "PaxApp",
// reads the presented picture back with XGetImage, writes it to
// "readback.png" and checks the four quadrants of the test pattern.
//   app_readback <app_smoke>
// With --expect, the picture must equal a PNG pixel for pixel; app_smoke
// then gets the arguments that follow "--":
//   app_readback <app_smoke> --expect <png> -- <arguments>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Windows come and go while the tree is walked (and a window may be unmapped
// when it is read): such requests fail with an X error, which must not end the
// program the way Xlib's default handler does.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

Window find_window(Display* d, Window w, const char* title) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    XWindowAttributes a;
    if (same && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = find_window(d, children[i], title);
  if (children) XFree(children);
  return found;
}

bool read_png(const char* path, std::vector<uint32_t>& argb, int& w, int& h) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_BGRA;
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  argb.assign(size_t(w) * h, 0);
  return png_image_finish_read(&image, nullptr, argb.data(), w * 4, nullptr) != 0;
}

bool write_png(const char* path, const std::vector<uint32_t>& argb, int w, int h) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
  return png_image_write_to_file(&image, path, 0, argb.data(), w * 4, nullptr) != 0;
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
  if (argc > 3 && std::strcmp(argv[2], "--expect") == 0) {
    if (!read_png(argv[3], expected, expected_w, expected_h) || expected_w <= 0 || expected_h <= 0) {
      std::fprintf(stderr, "cannot read the expected picture %s\n", argv[3]);
      return 2;
    }
    for (int i = 5; i < argc; ++i) child_args.push_back(argv[i]);
  } else {
    for (const char* a : {"--frames", "0", "--seconds", "20", "--product"}) child_args.push_back(const_cast<char*>(a));
    child_args.push_back(const_cast<char*>(product.c_str()));
  }
  child_args.push_back(nullptr);
  // The window has the expected picture's size, or the pattern's 640x480.
  const int gw = expected.empty() ? 640 : expected_w;
  const int gh = expected.empty() ? 480 : expected_h;
  const pid_t child = fork();
  if (child == 0) {
    execv(argv[1], child_args.data());
    _exit(127);
  }
  Display* d = XOpenDisplay(nullptr);
  XSetErrorHandler(ignore_x_error);
  int code = 1;
  if (!d) {
    std::fprintf(stderr, "no X display\n");
  } else {
    Window w = 0;
    for (int i = 0; i < 200 && !w; ++i) {
      usleep(50000);
      w = find_window(d, DefaultRootWindow(d), "PaxApp");
    }
    if (!w) {
      std::fprintf(stderr, "no window named PaxApp\n");
    } else {
      struct Probe {
        int x, y;
        uint32_t rgb;
      } probes[] = {{160, 120, 0xFF0000}, {480, 120, 0x00FF00}, {160, 360, 0x0000FF}, {480, 360, 0xFFFFFF}};
      // A slow machine may take a while to reach the expected picture.
      const int attempts = expected.empty() ? 40 : 400;
      for (int attempt = 0; attempt < attempts && code != 0; ++attempt) {
        usleep(100000);
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, w, &a)) continue;
        if (a.width != gw || a.height != gh) {
          std::fprintf(stderr, "window is %dx%d\n", a.width, a.height);
          continue;
        }
        XImage* image = XGetImage(d, w, 0, 0, unsigned(gw), unsigned(gh), AllPlanes, ZPixmap);
        if (!image) continue;
        std::vector<uint32_t> argb(size_t(gw) * gh);
        for (int y = 0; y < gh; ++y)
          for (int x = 0; x < gw; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const uint32_t r = (p & image->red_mask) * 255 / image->red_mask;
            const uint32_t g = (p & image->green_mask) * 255 / image->green_mask;
            const uint32_t b = (p & image->blue_mask) * 255 / image->blue_mask;
            argb[size_t(y) * gw + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
          }
        XDestroyImage(image);
        bool all = true;
        if (!expected.empty()) {
          size_t differ = 0;
          for (size_t i = 0; i < argb.size(); ++i) differ += (argb[i] & 0xFFFFFF) != (expected[i] & 0xFFFFFF);
          all = differ == 0;
          if (!all && attempt == attempts - 1) std::fprintf(stderr, "%zu pixels differ\n", differ);
        } else {
          for (const Probe& p : probes) all = all && (argb[size_t(p.y) * gw + p.x] & 0xFFFFFF) == p.rgb;
        }
        if (all || attempt == attempts - 1) write_png("readback.png", argb, gw, gh);
        if (all) code = 0;
      }
      if (code != 0) std::fprintf(stderr, "the expected picture was not found in the window\n");
    }
    XCloseDisplay(d);
  }
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  return code;
}
