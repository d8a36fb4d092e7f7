// The game started as a new player starts it: the real start-up on the real
// data folder that the build writes beside the program, the headless window
// system with input from a script, and a fresh home folder. The first run
// makes a user and leaves; the second logs that user in without a word. The
// first run once more in a real window under a virtual X server, with the
// keys sent through the server. Without the data folder (no content target
// in the build) the tests skip.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/game/menus/run/HostRun.h"
#include "tests/support/PngFiles.h"
#include "tests/support/TempFolder.h"

namespace first_run_test_cases {

namespace fs = std::filesystem;

#ifndef MENUS_GAME_DATA

TEST(FirstRun, NewPlayerReachesTheMenuAndTheSecondRunLogsIn) {
  GTEST_SKIP() << "the content target is not part of this build: there is no data folder to play on";
}

TEST(FirstRun, RealWindowFirstRunMatchesHeadless) {
  GTEST_SKIP() << "the content target is not part of this build: there is no data folder to play on";
}

#else

namespace {

using host_run::GameRun;
using host_run::differing;
using host_run::has;
using host_run::screens_shown;
using host_run::stream_body;
using host_run::u32_at;

// A copy of the game's data folder with the script host in place of the
// program, so that the runs write nothing into the build.
std::string make_tree(const TempFolder& folder) { return host_run::make_tree(folder, MENUS_GAME_DATA, MENUS_GAME_HOST); }

// Runs the host headless or (window) in a real window under a virtual X
// server through the driver.
GameRun run(const TempFolder& folder, const std::string& exe, const std::string& script_name, const std::string& script,
            const std::string& home_name = "home", bool window = false) {
  return host_run::run(folder, exe, script_name, script, home_name, window ? MENUS_WINDOW_DRIVER : "");
}

std::vector<double> lumas(const std::string& out) {
  std::vector<double> values;
  const std::regex line("^luma ([-0-9.]+)$", std::regex::multiline);
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    values.push_back(std::atof((*it)[1].str().c_str()));
  return values;
}

// A length-prefixed string (32-bit little-endian length, then the bytes).
std::string string_at(const std::string& bytes, size_t at) {
  const uint32_t length = u32_at(bytes, at);
  if (length > bytes.size() || at + 4 + length > bytes.size()) return "<bad>";
  return bytes.substr(at + 4, length);
}

std::string attribute(const std::string& xml, const std::string& name) {
  const std::regex value("\\b" + name + "=\"([^\"]*)\"");
  std::smatch m;
  return std::regex_search(xml, m, value) ? m[1].str() : std::string("<missing>");
}

int mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// The player's files after a first run as "Tester", in the user folder of
// that home.
void check_first_run_files(const std::string& base) {
  const std::string users = stream_body(read_file(base + "/profiles/users.id"));
  EXPECT_EQ(u32_at(users, 0), 1u) << "next folder number";
  EXPECT_EQ(u32_at(users, 4), 1u) << "one user";
  EXPECT_EQ(string_at(users, 8), "Tester");
  EXPECT_TRUE(fs::is_regular_file(base + "/profiles/0/user.dat"));
  EXPECT_EQ(string_at(stream_body(read_file(base + "/profiles/last_logged_user.dat")), 0), "Tester");
  for (const char* sub : {"", "/profiles", "/profiles/0", "/config"})
    EXPECT_EQ(mode_of(base + sub), 0700) << "folder" << sub;

  const std::string settings = read_file(base + "/config/config_user.cfg.xml");
  EXPECT_EQ(attribute(settings, "music_volume"), "50") << settings;
  EXPECT_EQ(attribute(settings, "sound_volume"), "100") << settings;
  const std::string elapsed = attribute(settings, "elapsed_time");
  const float seconds = std::strtof(elapsed.c_str(), nullptr);
  EXPECT_GT(seconds, 0.0f) << settings;
  char nine[32];
  std::snprintf(nine, sizeof nine, "%.9g", seconds);
  EXPECT_EQ(elapsed, nine) << "stored with 9 significant digits";

  // Nothing else in the user folder but the sound cache and the resource
  // groups' load times that the framework keeps there ("grm.dat").
  const std::set<std::string> expected = {"config", "config/config_user.cfg.xml", "profiles", "profiles/users.id",
                                          "profiles/last_logged_user.dat", "profiles/0", "profiles/0/user.dat",
                                          "grm.dat"};
  for (const auto& entry : fs::recursive_directory_iterator(base)) {
    const std::string relative = fs::relative(entry.path(), base).string();
    if (relative == "cached" || relative.rfind("cached/", 0) == 0) continue;
    EXPECT_TRUE(expected.count(relative)) << "unexpected " << relative;
  }
}

// The first run's script: the new-user popup comes at once; "Tester",
// Enter; the main menu, saved once its fade and the cursor's trail are
// over; Escape; Exit.
std::string first_run_script(const std::string& popup_first, const std::string& popup_later,
                             const std::string& menu) {
  std::string script = "until new_user\n";
  if (!popup_first.empty()) script += "frames 1\nsave " + popup_first + "\nframes 20\nsave " + popup_later + "\n";
  return script +
         "type Tester\n"
         "key enter\n"
         "until main_menu\n"
         "frames 150\n"
         "save " + menu + "\n"
         "key escape\n"
         "until menu_exit\n"
         "press /exit\n";
}

std::string user_folder(const TempFolder& folder, const std::string& home_name) {
  return folder.file(home_name + "/.local/share/Corvanta71/Lumbrel2/corvanta71");
}

}  // namespace

TEST(FirstRun, NewPlayerReachesTheMenuAndTheSecondRunLogsIn) {
  TempFolder folder;
  const std::string exe = make_tree(folder);

  const GameRun first = run(folder, exe, "first",
                        first_run_script(folder.file("popup_first.png"), folder.file("popup_later.png"),
                                         folder.file("menu.png")));
  ASSERT_EQ(first.code, 0) << first.out;
  EXPECT_TRUE(has(first.out, "exit 0\n")) << first.out;
  // The window has the skin's title and the program's icon; the framework
  // keeps its own subfolder name, and nothing was opened at exit.
  EXPECT_TRUE(has(first.out, "\ntitle ")) << first.out;
  EXPECT_FALSE(has(first.out, "title root/app/@title")) << first.out;
  EXPECT_TRUE(has(first.out, "\nicon ")) << first.out;
  EXPECT_TRUE(has(first.out, "app data subfolder Corvanta71/Lumbrel2/\n")) << first.out;
  EXPECT_FALSE(has(first.out, "\nurl ")) << first.out;
  const std::vector<std::string> shown = screens_shown(first.out);
  for (const std::string& name : shown) {
    if (name == "new_user") break;
    EXPECT_TRUE(name == "none" || name == "logo" || name == "loading" || name == "main_menu")
        << name << " came before the new-user popup:\n" << first.out;
  }
  // No push effect: the popup stands in place from its first frame (only the
  // edit box's caret may blink).
  EXPECT_LT(differing(folder.file("popup_first.png"), folder.file("popup_later.png")), 800u * 600u / 100u);

  const std::string base = user_folder(folder, "home");
  check_first_run_files(base);

  // Second run: Tester is logged in without input and the menu fades in
  // from black.
  const GameRun second = run(folder, exe, "second",
                         "until main_menu\n"
                         "frames 1\n"
                         "luma\n"
                         "frames 60\n"
                         "luma\n"
                         "key escape\n"
                         "until menu_exit\n"
                         "press /exit\n");
  ASSERT_EQ(second.code, 0) << second.out;
  for (const std::string& name : screens_shown(second.out))
    EXPECT_TRUE(name != "new_user" && name != "select_user") << name << ":\n" << second.out;
  const std::vector<double> luma = lumas(second.out);
  ASSERT_EQ(luma.size(), 2u) << second.out;
  EXPECT_LT(luma[0], 16.0) << "the menu starts from black";
  EXPECT_GT(luma[1], luma[0] + 8.0) << "and fades in";
  EXPECT_EQ(string_at(stream_body(read_file(base + "/profiles/last_logged_user.dat")), 0), "Tester");
}

// The same first run in a real window under a virtual X server, with the
// keys pressed through the server: the main menu read back from the server
// equals the headless one (the pointer stays outside the window), and the
// player's files are the same.
TEST(FirstRun, RealWindowFirstRunMatchesHeadless) {
  if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  TempFolder folder;
  const std::string exe = make_tree(folder);
  const GameRun headless = run(folder, exe, "headless", first_run_script("", "", folder.file("menu_headless.png")),
                           "home-headless");
  ASSERT_EQ(headless.code, 0) << headless.out;
  const GameRun window = run(folder, exe, "window", first_run_script("", "", folder.file("menu_window.png")),
                         "home-window", true);
  ASSERT_EQ(window.code, 0) << window.out;
  EXPECT_EQ(differing(folder.file("menu_headless.png"), folder.file("menu_window.png")), 0u);
  check_first_run_files(user_folder(folder, "home-window"));
}

#endif

}  // namespace first_run_test_cases
