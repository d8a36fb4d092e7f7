// Finding a test program's window on an X server by its title, for the
// read-back checks run under a virtual X server.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace corva_test {

// Windows come and go while the tree is walked (and a window may be unmapped
// when it is read): such requests fail with an X error, which must not end the
// program the way Xlib's default handler does.
inline int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The first viewable window under `w` whose name is `title`, or 0.
inline Window find_window(Display* d, Window w, const char* title) {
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

// The window's picture as opaque 0xFFRRGGBB words, row by row, with its size;
// empty when it cannot be read (the window went or is not mapped).
inline std::vector<uint32_t> read_window(Display* d, Window w, int& width, int& height) {
  std::vector<uint32_t> argb;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.width <= 0 || a.height <= 0) return argb;
  XImage* image = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!image) return argb;
  width = a.width;
  height = a.height;
  argb.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const uint32_t r = uint32_t((p & image->red_mask) * 255 / image->red_mask);
      const uint32_t g = uint32_t((p & image->green_mask) * 255 / image->green_mask);
      const uint32_t b = uint32_t((p & image->blue_mask) * 255 / image->blue_mask);
      argb[size_t(y) * width + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  XDestroyImage(image);
  return argb;
}

}  // namespace corva_test
