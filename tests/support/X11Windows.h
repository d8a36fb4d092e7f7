// Finding a test program's window on an X server by its title, for the
// read-back checks run under a virtual X server.
#pragma once

#include <X11/Xlib.h>

#include <cstring>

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

}  // namespace corva_test
