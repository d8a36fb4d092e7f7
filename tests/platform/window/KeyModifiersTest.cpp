// Modifiers kept with key messages: a chord whose presses and releases all
// arrive before one poll (a slow frame, a quick player) still reads as a
// chord, in the headless backend's scripted input and in SDL events.

#include "platform/window/Headless.h"
#include "platform/window/Sdl.h"
#include "tests/support/DummySdlWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::Message;
using platform::Msg;
namespace key = platform::key;

namespace {

// One key of a script: pressed or released.
struct Stroke {
  bool down;
  uint32_t key;
};

// What the program sees of one key press: the key and whether Ctrl, Shift
// and Alt were held at it, as "H ctrl shift" (only the held ones named).
std::string describe(uint32_t vk, bool ctrl, bool shift, bool alt) {
  std::string s = vk == key::control ? "Ctrl" : vk == key::shift ? "Shift" : vk == key::alt ? "Alt"
                                                                               : std::string(1, char(vk));
  if (ctrl) s += " ctrl";
  if (shift) s += " shift";
  if (alt) s += " alt";
  return s;
}

const Stroke kCtrl{true, key::control}, kCtrlUp{false, key::control}, kShift{true, key::shift},
    kShiftUp{false, key::shift}, kH{true, 'H'}, kHUp{false, 'H'};

const struct ChordCase {
  const char* name;
  std::vector<Stroke> strokes;
  // The key presses handed out, with the modifiers kept with each (see describe).
  std::vector<std::string> presses;
  // The key presses the event hook sees, with its Ctrl flag.
  std::vector<std::string> hook;
} kChords[] = {
    {"Ctrl+H pressed and let go within one frame", {kCtrl, kH, kHUp, kCtrlUp}, {"Ctrl ctrl", "H ctrl"},
     {"Ctrl ctrl", "H ctrl"}},
    {"H alone", {kH, kHUp}, {"H"}, {"H"}},
    {"Ctrl let go before H", {kCtrl, kCtrlUp, kH, kHUp}, {"Ctrl ctrl", "H"}, {"Ctrl ctrl", "H"}},
    {"Ctrl let go between two presses of H", {kCtrl, kH, kHUp, kCtrlUp, kH, kHUp}, {"Ctrl ctrl", "H ctrl", "H"},
     {"Ctrl ctrl", "H ctrl", "H"}},
    {"Shift and Ctrl with H", {kShift, kCtrl, kH, kHUp, kCtrlUp, kShiftUp},
     {"Shift shift", "Ctrl ctrl shift", "H ctrl shift"}, {"Shift", "Ctrl ctrl", "H ctrl"}},
};

// Records the key presses the event hook sees.
void record_hook(platform::WindowSystem& ws, std::vector<std::string>& hook) {
  ws.set_event_hook([&hook](const platform::WindowEvent& e) {
    if (e.kind == platform::WindowEvent::Kind::key_down) hook.push_back(describe(e.key, e.ctrl, false, false));
    return true;
  });
}

// Takes every waiting message; the key presses with their kept modifiers.
std::vector<std::string> take_presses(platform::WindowSystem& ws) {
  std::vector<std::string> seen;
  Message m;
  while (ws.peek_message(m))
    if (m.msg == Msg::key_down)
      seen.push_back(describe(static_cast<uint32_t>(m.wparam), platform::held_at(m, key::control),
                              platform::held_at(m, key::shift), platform::held_at(m, key::alt)));
  return seen;
}

TEST(KeyModifiers, HeadlessChordWithinOneFrameKeepsItsModifiers) {
  for (const ChordCase& c : kChords) {
    SCOPED_TRACE(c.name);
    platform::HeadlessWindowSystem ws;
    platform::WindowDesc desc;
    desc.width = 64;
    desc.height = 48;
    const platform::WindowId window = ws.create_window(desc);
    std::vector<std::string> hook;
    record_hook(ws, hook);
    for (const Stroke& s : c.strokes)
      ws.post_message(Message{window, s.down ? Msg::key_down : Msg::key_up, s.key, 0});
    EXPECT_EQ(take_presses(ws), c.presses);
    EXPECT_EQ(hook, c.hook);
    ws.set_event_hook(nullptr);
  }
}

TEST(KeyModifiers, HeadlessKeyHeldByTheTestCountsAtTheKey) {
  platform::HeadlessWindowSystem ws;
  const platform::WindowId window = ws.create_window(platform::WindowDesc{});
  std::vector<bool> ctrl;
  ws.set_event_hook([&](const platform::WindowEvent& e) {
    ctrl.push_back(e.ctrl);
    return true;
  });
  ws.set_key_held(key::control, true);
  ws.post_message(Message{window, Msg::key_down, 'M', 0});
  ws.set_key_held(key::control, false);  // let go before the poll: the press was made with it held
  ws.post_message(Message{window, Msg::key_down, 'M', 0});
  Message m;
  while (ws.peek_message(m)) {
  }
  EXPECT_EQ(ctrl, (std::vector<bool>{true, false}));
}

// SDL events as SDL makes them: each carries the modifiers held at it (a
// modifier's own press counts, its release does not). Pushed events leave
// SDL's current modifier state alone, as a chord already let go does.
TEST(KeyModifiers, SdlChordWithinOneFrameKeepsItsModifiers) {
  corva_test::DummySdlWindow dummy;
  if (!dummy.sdl.ok()) GTEST_SKIP() << "no SDL video driver";
  platform::SdlWindowSystem& sdl = dummy.sdl;
  const platform::WindowId window = dummy.window;
  ASSERT_NE(window, 0u);
  Message m;
  while (sdl.peek_message(m)) {
  }
  std::vector<std::string> hook;
  record_hook(sdl, hook);
  for (const ChordCase& c : kChords) {
    SCOPED_TRACE(c.name);
    hook.clear();
    Uint16 mod = KMOD_NONE;
    for (const Stroke& s : c.strokes) {
      const Uint16 bit = s.key == key::control ? KMOD_LCTRL : s.key == key::shift ? KMOD_LSHIFT : 0;
      mod = s.down ? Uint16(mod | bit) : Uint16(mod & ~bit);
      SDL_Event e{};
      e.type = s.down ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.windowID = 1;  // the only window there is
      e.key.state = s.down ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = s.key == key::control ? SDL_SCANCODE_LCTRL
                              : s.key == key::shift ? SDL_SCANCODE_LSHIFT
                                                    : SDL_SCANCODE_H;
      e.key.keysym.mod = mod;
      ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    EXPECT_EQ(take_presses(sdl), c.presses);
    EXPECT_EQ(hook, c.hook);
  }
  sdl.set_event_hook(nullptr);
  sdl.destroy_window(window);
}

}  // namespace
