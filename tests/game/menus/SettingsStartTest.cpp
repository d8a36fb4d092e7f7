// The game started with settings values it cannot use, in the player's
// settings file and in the program's own: the start goes on with those
// values' defaults. The player's file is kept aside and the player told once;
// every other value stays, and the next start is clean. The program's file
// stays where it is. The stored play time as the application reads it. The
// whole game runs only with the data folder (the content target).

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "corva/fw/UserPath.h"
#include "corva/fw/app/AppImpl.h"
#include "game/app/App.h"
#include "platform/window/Headless.h"
#include "tests/game/menus/run/HostRun.h"
#include "tests/support/TempFolder.h"

namespace settings_start_test_cases {

// The stored play time as the application reads it at start and writes it
// back at exit: a text that is no float, or a float beyond what it can use,
// counts from 0; the largest float goes on counting without wrapping over.
TEST(SettingsStart, StoredPlayTimeIsReadWithoutEndingTheStart) {
  const struct {
    const char* text;
    double at_least, below;  // seconds written back at exit
  } cases[] = {{"x", 0.0, 10.0},         {"1e99", 0.0, 10.0}, {"1e39", 0.0, 10.0},
               {"-5", 0.0, 10.0},        {"12.5", 12.5, 22.5}, {"3.40282347e+38", 9.0e15, 3.5e38}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempFolder folder;
    platform::HeadlessWindowSystem windows;
    platform::set_window_system(&windows);
    const std::string share = folder.path() + "/share";
    setenv("XDG_DATA_HOME", share.c_str(), 1);
    corva::fw::reset_user_paths();
    const std::string settings = share + "/Corvanta71/Lumbrel2/corvanta71/config/config_user.cfg.xml";
    std::filesystem::create_directories(share + "/Corvanta71/Lumbrel2/corvanta71/config");
    write_file(settings, std::string("<root><app elapsed_time=\"") + c.text + "\"/></root>\n");
    {
      Pax::PaxAppBase::SetCommandLineText("test_menus");
      std::unique_ptr<corva::lumbrel::App> app(new corva::lumbrel::App);
      app->impl()->config.program_folder = folder.path() + "/";
      app->impl()->config.work_folder = folder.path() + "/";
      app->mOnlyOneInstance = false;
      app->mWidth = 800;
      app->mHeight = 600;
      EXPECT_NO_THROW(app->Init());
      EXPECT_TRUE(app->mInitialized);
      windows.advance(5000);
    }
    const std::string stored = read_file(settings);
    const size_t at = stored.find("elapsed_time=\"");
    ASSERT_NE(at, std::string::npos) << stored;
    const double seconds = std::strtod(stored.c_str() + at + 14, nullptr);
    EXPECT_GE(seconds, c.at_least) << stored;
    EXPECT_LT(seconds, c.below) << stored;
    corva::fw::reset_user_paths();
    platform::set_window_system(nullptr);
  }
}

#ifndef MENUS_GAME_DATA

TEST(SettingsStart, UnusableValuesTakeTheirDefaults) {
  GTEST_SKIP() << "the content target is not part of this build: there is no data folder to play on";
}

#else

namespace {

namespace fs = std::filesystem;
using host_run::GameRun;
using host_run::has;

// The boxes the run showed that tell of settings.
std::vector<std::string> settings_boxes(const std::string& out) {
  std::vector<std::string> boxes;
  size_t at = 0;
  while ((at = out.find("\nbox ", at)) != std::string::npos) {
    const size_t end = out.find('\n', at + 1);
    const std::string line = out.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
    if (has(line, "settings")) boxes.push_back(line);
    at += 5;
  }
  return boxes;
}

// The first run makes a user; both leave through the exit popup once the
// menu's fade is over. A run that does not end stops at the frame limit.
const char* const first_script =
    "until new_user\ntype Tester\nkey enter\nuntil main_menu\nframes 150\nkey escape\nuntil menu_exit\npress /exit\n";
const char* const second_script = "until main_menu\nframes 150\nkey escape\nuntil menu_exit\npress /exit\n";
const char* const frame_limit = "--max-frames 4000";

GameRun run(const TempFolder& folder, const std::string& exe, const std::string& name, const std::string& script) {
  return host_run::run(folder, exe, name, script, "home", std::string(), frame_limit);
}

}  // namespace

TEST(SettingsStart, UnusableValuesTakeTheirDefaults) {
  TempFolder folder;
  const std::string exe = host_run::make_tree(folder, MENUS_GAME_DATA, MENUS_GAME_HOST);
  // The program's own file: a frame step that is no float, a hover time that
  // is no int.
  const std::string program_file = folder.file("game/config/config.cfg.xml");
  fs::create_directories(folder.file("game/config"));
  const std::string program = "<root><app dt=\"1e39\" mouse_hover_time=\"soon\"/></root>";
  write_file(program_file, program);
  // The player's: three values the game cannot use beside others it can
  // (windowed, as the runs of the headless host are).
  const std::string user_folder = folder.file("home/.local/share/Corvanta71/Lumbrel2/corvanta71/config");
  fs::create_directories(user_folder);
  const std::string user_file = user_folder + "/config_user.cfg.xml";
  const std::string player =
      "<root><app elapsed_time=\"1e99\"/><options music_volume=\"abc\" sound_volume=\"99999999999\" "
      "custom_cursor=\"0\" full_screen=\"0\"/><extra keep=\"yes\"/></root>";
  write_file(user_file, player);

  const GameRun first = run(folder, exe, "first", first_script);
  ASSERT_EQ(first.code, 0) << first.out;
  const std::vector<std::string> boxes = settings_boxes(first.out);
  ASSERT_EQ(boxes.size(), 1u) << first.out;
  EXPECT_TRUE(has(boxes[0], user_file + ".bad")) << boxes[0];
  EXPECT_EQ(read_file(user_file + ".bad"), player);
  const std::string settings = read_file(user_file);
  for (const char* value : {"music_volume=\"50\"", "sound_volume=\"100\"", "custom_cursor=\"0\"", "keep=\"yes\""})
    EXPECT_TRUE(has(settings, value)) << value << "\n" << settings;
  EXPECT_FALSE(has(settings, "1e99")) << settings;
  // The program's file is where it was, with its text.
  const std::string program_now = read_file(program_file);
  EXPECT_TRUE(has(program_now, "dt=\"1e39\"")) << program_now;
  EXPECT_TRUE(has(program_now, "mouse_hover_time=\"soon\"")) << program_now;
  EXPECT_FALSE(fs::exists(program_file + ".bad"));

  const GameRun second = run(folder, exe, "second", second_script);
  ASSERT_EQ(second.code, 0) << second.out;
  EXPECT_TRUE(settings_boxes(second.out).empty()) << second.out;
  EXPECT_FALSE(fs::exists(user_file + ".bad.1"));
  const std::string settings_after = read_file(user_file);
  for (const char* value : {"music_volume=\"50\"", "sound_volume=\"100\"", "custom_cursor=\"0\"", "keep=\"yes\""})
    EXPECT_TRUE(has(settings_after, value)) << value << "\n" << settings_after;
}

#endif

}  // namespace settings_start_test_cases
