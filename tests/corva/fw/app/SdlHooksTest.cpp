// The SDL2 window system's close and drop hooks under SDL's dummy video
// driver, with SDL events pushed by the test.

#include <SDL.h>
#include <gtest/gtest.h>

#include "corva/fw/app/WindowShell.h"
#include "corva/fw/gui/DropTarget.h"
#include "platform/window/Sdl.h"

using platform::Msg;

namespace {

class SdlHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sdl.ok()) GTEST_SKIP() << "no SDL video driver";
    platform::set_window_system(&sdl);
    platform::WindowDesc desc;
    desc.title = u"PaxApp";
    desc.width = 64;
    desc.height = 48;
    window = sdl.create_window(desc);
    ASSERT_NE(window, 0u);
    drain();
  }
  void TearDown() override {
    sdl.set_event_hook(nullptr);
    platform::set_window_system(nullptr);
  }
  std::vector<Msg> drain() {
    std::vector<Msg> seen;
    platform::Message m;
    while (sdl.peek_message(m)) seen.push_back(m.msg);
    return seen;
  }
  void push_close() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = 1;
    SDL_PushEvent(&e);
  }
  // Headless, on the driver asked for by name, before the window system starts.
  struct AskedDriver {
    AskedDriver() { SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy"); }
  } asked_driver;
  platform::SdlWindowSystem sdl;
  platform::WindowId window = 0;
};

bool has(const std::vector<Msg>& seen, Msg msg) {
  for (Msg m : seen)
    if (m == msg) return true;
  return false;
}

}  // namespace

TEST_F(SdlHooks, CloseIsRefusedWhileTheProgramSaysSo) {
  bool can_close = false;
  corva::fw::install_window_hook(sdl, window, [&] { return can_close; }, nullptr, corva::fw::DeveloperKeys());
  push_close();
  EXPECT_FALSE(has(drain(), Msg::close));
  can_close = true;
  push_close();
  EXPECT_TRUE(has(drain(), Msg::close));
}

TEST_F(SdlHooks, DroppedFilesAreAnEnterAndADropOnlyWhileTaken) {
  std::vector<platform::DropEvent> got;
  auto push_drop = [&](const char* file) {
    SDL_Event e{};
    e.type = SDL_DROPBEGIN;
    e.drop.windowID = 1;
    SDL_PushEvent(&e);
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(file);
    SDL_PushEvent(&e);
    e.type = SDL_DROPCOMPLETE;
    e.drop.file = nullptr;
    SDL_PushEvent(&e);
  };
  // Without a hook SDL drops nothing on us.
  push_drop("/tmp/none.png");
  drain();
  sdl.set_drop_hook([&](const platform::DropEvent& e) { got.push_back(e); });
  push_drop("/tmp/a b.png");
  drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, platform::DropEvent::Kind::enter);
  EXPECT_EQ(got[1].kind, platform::DropEvent::Kind::drop);
  EXPECT_EQ(got[1].window, window);
  EXPECT_EQ(got[1].names, std::vector<std::string>{"/tmp/a b.png"});
  sdl.set_drop_hook(nullptr);
  push_drop("/tmp/late.png");
  drain();
  EXPECT_EQ(got.size(), 2u);
}

TEST_F(SdlHooks, DeveloperChordLetGoWithinOneFrameStillActs) {
  // Ctrl+H pressed and let go before one poll: each SDL event carries the
  // modifiers held at it, and SDL's current state already shows Ctrl up.
  int holders = 0, profiles = 0;
  corva::fw::DeveloperKeys keys;
  keys.visual_holders = [&] { ++holders; };
  keys.profile = [&] { ++profiles; };
  corva::fw::install_window_hook(sdl, window, nullptr, [] { return true; }, keys);
  auto push_key = [](bool down, SDL_Scancode code, Uint16 mod) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = 1;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  };
  push_key(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
  push_key(true, SDL_SCANCODE_H, KMOD_LCTRL);
  push_key(false, SDL_SCANCODE_H, KMOD_LCTRL);
  push_key(false, SDL_SCANCODE_LCTRL, KMOD_NONE);
  push_key(true, SDL_SCANCODE_P, KMOD_NONE);  // P without Ctrl is no developer key
  push_key(false, SDL_SCANCODE_P, KMOD_NONE);
  drain();
  EXPECT_EQ(holders, 1);
  EXPECT_EQ(profiles, 0);
}
