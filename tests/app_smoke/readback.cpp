// Starts app_smoke under the X server of DISPLAY, finds its window "PaxApp",
// reads the presented picture back with XGetImage, writes it to
// "readback.png" and checks the four quadrants of the test pattern.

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
  const pid_t child = fork();
  if (child == 0) {
    execl(argv[1], argv[1], "--frames", "0", "--seconds", "20", "--product", product.c_str(), (char*)nullptr);
    _exit(127);
  }
  Display* d = XOpenDisplay(nullptr);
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
      for (int attempt = 0; attempt < 40 && code != 0; ++attempt) {
        usleep(100000);
        XWindowAttributes a;
        XGetWindowAttributes(d, w, &a);
        if (a.width != 640 || a.height != 480) {
          std::fprintf(stderr, "window is %dx%d\n", a.width, a.height);
          continue;
        }
        XImage* image = XGetImage(d, w, 0, 0, 640, 480, AllPlanes, ZPixmap);
        if (!image) continue;
        std::vector<uint32_t> argb(640 * 480);
        for (int y = 0; y < 480; ++y)
          for (int x = 0; x < 640; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const uint32_t r = (p & image->red_mask) * 255 / image->red_mask;
            const uint32_t g = (p & image->green_mask) * 255 / image->green_mask;
            const uint32_t b = (p & image->blue_mask) * 255 / image->blue_mask;
            argb[size_t(y) * 640 + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
          }
        XDestroyImage(image);
        bool all = true;
        for (const Probe& p : probes) all = all && (argb[size_t(p.y) * 640 + p.x] & 0xFFFFFF) == p.rgb;
        if (all || attempt == 39) write_png("readback.png", argb, 640, 480);
        if (all) code = 0;
      }
      if (code != 0) std::fprintf(stderr, "the test pattern was not found in the window\n");
    }
    XCloseDisplay(d);
  }
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  return code;
}
