#pragma once
// SDL's window system on its dummy video driver, asked for by name (the
// window system starts on a driver that shows nothing only when asked), with
// one small window: the set-up of the tests that feed SDL events headless.
// A test skips when `sdl.ok()` is false.

#include <SDL.h>

#include "platform/window/Sdl.h"

namespace corva_test {

struct DummySdlWindow {
  DummySdlWindow() : asked(ask()), window(sdl.ok() ? open(sdl) : 0) {}

  bool asked;
  platform::SdlWindowSystem sdl;
  platform::WindowId window;

 private:
  static bool ask() { return SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy") == SDL_TRUE; }
  static platform::WindowId open(platform::SdlWindowSystem& sdl) {
    platform::WindowDesc desc;
    desc.title = u"PaxApp";
    desc.width = 64;
    desc.height = 48;
    return sdl.create_window(desc);
  }
};

}  // namespace corva_test
