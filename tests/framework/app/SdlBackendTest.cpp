// The SDL2 window system under SDL's dummy video driver: events become the
// application's messages; a run without a display is refused unless it asks
// for a driver; long lines of a message box are broken.

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/Sdl.h"
#include "tests/support/DummySdlWindow.h"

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
  corva_test::DummySdlWindow dummy;
  if (!dummy.sdl.ok()) GTEST_SKIP() << "no SDL video driver";
  platform::SdlWindowSystem& sdl = dummy.sdl;
  const platform::WindowId window = dummy.window;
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

// In a child process with the environment's display variables as given:
// 0 when the window system refused to start, 1 when it started on a driver
// that shows nothing, 2 when it started on a display.
int start_without_display(const char* asked_driver) {
  const pid_t child = fork();
  if (child == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (asked_driver) setenv("SDL_VIDEODRIVER", asked_driver, 1);
    else unsetenv("SDL_VIDEODRIVER");
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    int code = 0;
    {
      platform::SdlWindowSystem sdl;
      if (sdl.ok()) code = platform::is_unseen_video_driver(SDL_GetCurrentVideoDriver()) ? 1 : 2;
    }
    _exit(code);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Without a display SDL would run on its offscreen driver, where nobody sees
// the game: that is no display. A run that names its driver gets it.
TEST(SdlBackend, NoDisplayUnlessADriverIsAskedFor) {
  const int plain = start_without_display(nullptr);
  EXPECT_TRUE(plain == 0 || plain == 2) << "started where nothing shows (" << plain << ")";
  EXPECT_EQ(start_without_display("offscreen"), 1);
  EXPECT_EQ(start_without_display("dummy"), 1);
}

TEST(SdlBackend, LongBoxLinesBreakAtSpaces) {
  const struct {
    std::u16string text;
    size_t columns;
    std::u16string wrapped;
  } cases[] = {
      {u"short", 8, u"short"},
      {u"aaa bbb ccc", 7, u"aaa bbb\nccc"},
      {u"aaa bbb ccc", 8, u"aaa bbb\nccc"},
      {u"aaa  bbb   ccc", 5, u"aaa\nbbb\nccc"},
      {u"ab\ncdefgh ij", 6, u"ab\ncdefgh\nij"},
      {u"one/two/three", 9, u"one/two/\nthree"},
      {u"abcdefghij", 4, u"abcd\nefgh\nij"},
      {u"x\n\ny", 1, u"x\n\ny"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::utf16_to_utf8(platform::wrap_box_text(c.text, c.columns)), platform::utf16_to_utf8(c.wrapped))
        << platform::utf16_to_utf8(c.text);
  // A surrogate pair stays whole at a forced break.
  const std::u16string pair = u"ab\U0001F600cd";
  EXPECT_EQ(platform::wrap_box_text(pair, 3), std::u16string(u"ab\n\U0001F600c\nd"));
}

// The report of a damaged settings file, one line of about 200 characters,
// reaches SDL's box in lines the box can hold, every word kept in order.
TEST(SdlBackend, DamagedSettingsReportWrapsInsideTheBox) {
  const std::string file =
      "/home/player-with-a-long-name/.local/share/Corva Games/Lumbrel/default/config_user.cfg.xml";
  const std::string text = "Your settings could not be read from '" + file + "'; the file is kept as '" + file +
                           ".bad' and the default settings are used.";
  ASSERT_GT(text.size(), 200u);

  std::string shown;
  SDL_LogOutputFunction old_output = nullptr;
  void* old_data = nullptr;
  SDL_LogGetOutputFunction(&old_output, &old_data);
  SDL_LogSetOutputFunction([](void* to, int, SDL_LogPriority, const char* message) {
    *static_cast<std::string*>(to) = message;
  }, &shown);
  // No display to show the box on: the backend logs what it would show.
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  {
    platform::SdlWindowSystem sdl;
    EXPECT_EQ(sdl.message_box(platform::utf8_to_utf16(text.c_str()), u"Lumbrel", platform::box::icon_warning),
              platform::box::answer_ok);
  }
  for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
  SDL_LogSetOutputFunction(old_output, old_data);

  const std::string prefix = "Lumbrel: ";
  ASSERT_EQ(shown.compare(0, prefix.size(), prefix), 0) << shown;
  const std::string body = shown.substr(prefix.size());
  size_t lines = 0, start = 0;
  for (;;) {
    const size_t end = body.find('\n', start);
    const std::string line = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    ++lines;
    EXPECT_LE(line.size(), platform::box_text_columns) << line;
    EXPECT_GT(line.size(), 0u);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  EXPECT_GE(lines, 4u);
  auto squeeze = [](std::string s) {
    std::string out;
    for (char c : s)
      if (c != ' ' && c != '\n') out += c;
    return out;
  };
  EXPECT_EQ(squeeze(body), squeeze(text));
}

}  // namespace
