// The SDL2 window system under SDL's dummy video driver: events become the
// application's messages.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/window/Sdl.h"

namespace {

TEST(SdlBackend, TextBecomesUtf16Units) {
  const struct {
    const char* utf8;
    std::u16string units;
  } cases[] = {
      {"a", u"a"},
      {"\xD0\x96", std::u16string(1, char16_t(0x416))},                             // Cyrillic Zhe
      {"\xF0\x9F\x98\x80", std::u16string{char16_t(0xD83D), char16_t(0xDE00)}},   // U+1F600: a surrogate pair
      {"\xFF", std::u16string(1, char16_t(0xFFFD))},                              // not UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::utf8_to_utf16(c.utf8), c.units);
    if (c.units[0] != 0xFFFD) {
      EXPECT_EQ(platform::utf16_to_utf8(c.units), c.utf8);
    }
  }
}

TEST(SdlBackend, ScancodesMapToVirtualKeys) {
  const struct {
    int scancode;
    uint32_t key;
  } cases[] = {{SDL_SCANCODE_A, 'A'}, {SDL_SCANCODE_Z, 'Z'}, {SDL_SCANCODE_1, '1'}, {SDL_SCANCODE_0, '0'},
               {SDL_SCANCODE_F4, 0x73}, {SDL_SCANCODE_RETURN, 0x0D}, {SDL_SCANCODE_LALT, 0x12},
               {SDL_SCANCODE_RCTRL, 0x11}, {SDL_SCANCODE_LSHIFT, 0x10}, {SDL_SCANCODE_ESCAPE, 0x1B},
               {SDL_SCANCODE_LEFT, 0x25}, {SDL_SCANCODE_KP_0, 0x60}};
  for (const auto& c : cases) EXPECT_EQ(platform::virtual_key_of_scancode(c.scancode), c.key) << c.scancode;
}

TEST(SdlBackend, EventsBecomeMessages) {
  platform::SdlWindowSystem sdl;
  if (!sdl.ok()) GTEST_SKIP() << "no SDL video driver";
  platform::WindowDesc desc;
  desc.title = u"PaxApp";
  desc.width = 64;
  desc.height = 48;
  const platform::WindowId window = sdl.create_window(desc);
  ASSERT_NE(window, 0u);
  platform::Message m;
  while (sdl.peek_message(m)) {
  }
  // The SDL id of our window: the only window there is.
  const Uint32 sdl_id = 1;
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = sdl_id;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.clicks = 2;
  e.button.x = 40000;  // far outside: clamped, not wrapped
  e.button.y = 5;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = sdl_id;
  e.wheel.y = -2;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = sdl_id;
  std::strcpy(e.text.text, "\xF0\x9F\x98\x80");
  SDL_PushEvent(&e);
  std::vector<platform::Message> got;
  while (sdl.peek_message(m))
    if (m.msg != platform::Msg::mouse_move) got.push_back(m);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].msg, platform::Msg::left_double);
  EXPECT_EQ(platform::point_x(got[0].lparam), 32767);
  EXPECT_EQ(platform::point_y(got[0].lparam), 5);
  EXPECT_EQ(got[1].msg, platform::Msg::mouse_wheel);
  EXPECT_EQ(static_cast<int64_t>(got[1].wparam), -240);
  EXPECT_EQ(got[2].msg, platform::Msg::character);
  EXPECT_EQ(got[2].wparam, 0xD83Du);
  EXPECT_EQ(got[3].wparam, 0xDE00u);
  // Timer 100: one message however long the queue waits.
  sdl.set_timer(window, 100, 1);
  SDL_Delay(5);
  ASSERT_TRUE(sdl.peek_message(m));
  EXPECT_EQ(m.msg, platform::Msg::timer);
  EXPECT_EQ(m.wparam, 100u);
  sdl.destroy_window(window);
}

}  // namespace
