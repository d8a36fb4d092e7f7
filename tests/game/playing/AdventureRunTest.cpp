// The adventure played as a player plays it: the real start-up on a copy of
// the built data folder whose levels file has a first location of one or two
// untimed gather levels, the cheats on in the settings, the headless window
// system with input from a script and a fresh home folder. A new user plays
// the first level (won by the cheat key), and either goes back to the map
// with a level left or ends the adventure on the high-score table. The same
// map in a real window under a virtual X server: the frames at rest match the
// headless ones. Without the data folder (no content target in the build)
// the tests skip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/game/menus/run/HostRun.h"
#include "tests/support/TempFolder.h"

namespace adventure_run_test_cases {

namespace fs = std::filesystem;
using namespace host_run;

#ifndef MENUS_GAME_DATA

TEST(AdventureRun, FirstLevelWonKeepsTheGameForTheNextLevel) {
  GTEST_SKIP() << "the content target is not part of this build: there is no data folder to play on";
}

TEST(AdventureRun, LastLevelWonEndsTheAdventureOnTheHighScores) {
  GTEST_SKIP() << "the content target is not part of this build: there is no data folder to play on";
}

TEST(AdventureRun, FirstLevelOfTheWoodOpensTheFirstTutorial) {
  GTEST_SKIP() << "the content target is not part of this build: there is no data folder to play on";
}

TEST(AdventureRun, RealWindowRunMatchesHeadless) {
  GTEST_SKIP() << "the content target is not part of this build: there is no data folder to play on";
}

#else

namespace {

// The built data folder with the adventure cut down to the location
// "prehistory" of that many untimed gather levels on the shipped board and
// skin (ten dead flowers allowed), short default high-score tables, and the
// cheat keys on.
std::string make_adventure_tree(const TempFolder& folder, int levels) {
  const std::string exe = make_tree(folder, MENUS_GAME_DATA, MENUS_GAME_HOST);
  const std::string tree = folder.file("game");

  std::string location = "\n    <prehistory map=\"prehistory\" money_prize=\"100\">\n";
  // A level without a dead limit is lost at once (no dead cell allowed).
  for (int i = 0; i < levels; ++i)
    location += "      <level mode=\"gather_flowers\" count=\"30\" dead_limit=\"10\"/>\n";
  location += "    </prehistory>\n  ";
  if (!set_adventure(tree + "/xml/levels.xml", location)) {
    ADD_FAILURE() << "levels file";
    return exe;
  }

  const std::string config_path = tree + "/config/config.cfg.xml";
  std::string config = read_file(config_path);
  const std::string off = "cheats_enable=\"false\"";
  const size_t at = config.find(off);
  EXPECT_NE(at, std::string::npos) << config;
  if (at != std::string::npos) config.replace(at, off.size(), "cheats_enable=\"true\"");
  write_file(config_path, config);

  // The shipped tables start at 2000 points; these let a score of 500 in,
  // below the first entry.
  write_file(tree + "/xml/en/default_scores_en.xml",
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
             "<root><scores>\n"
             "  <adventure><entry name=\"Willow\" points=\"50000\"/><entry name=\"Pip\" points=\"200\"/></adventure>\n"
             "  <survival><entry name=\"Moss\" points=\"1000\"/></survival>\n"
             "</scores></root>\n");
  return exe;
}

std::string user_folder(const TempFolder& folder, const std::string& home_name) {
  return folder.file(home_name + "/.local/share/Corvanta71/Lumbrel2/corvanta71");
}

// A new user "Tester", then Play: the map selects the first location and
// zooms into its first level; once the board is in, Space (no pause in an untimed level), G (100
// bonus points), F11 (the level won) and, once the level says so, any key.
const char* const play_first_level =
    "until new_user\n"
    "type Tester\n"
    "key enter\n"
    "until main_menu\n"
    "press /play\n"
    "until game\n"
    "frames 300\n"
    "key space\n"
    "frames 20\n"
    "key g\n"
    "key f11\n"
    "wait press_any_key\n"
    "key space\n";

// The main menu's Exit and its confirmation.
const char* const leave_from_main_menu =
    "until main_menu\n"
    "press /exit\n"
    "until menu_exit\n"
    "press /exit\n";

using host_run::ScoreEntry;

// The table of a ".hs" file.
std::vector<ScoreEntry> read_scores(const std::string& path) {
  bool whole = false;
  std::vector<ScoreEntry> entries = host_run::read_score_table(read_file(path), &whole);
  EXPECT_TRUE(whole) << path << " is read to its end";
  return entries;
}

// What a saved adventure holds of the player's progress.
struct SavedGame {
  std::vector<std::string> open_locations;
  int32_t points = 0, bonus_points = 0, level_points = 0, level_bonus_points = 0;
  std::vector<std::pair<std::string, int32_t>> location_levels;
  bool level_running = true;
};

// The ".game" file: after the version, statistics and the game holder come
// the names ("root", the mode, "root/<mode>"), the open locations, the
// statistics block (a version word, eight counters, the time), the bonus
// counts and bonuses; the file ends with the location levels (a count, then
// name and levels done), the camera, the bonuses-enabled byte, the local
// bonuses, the pending locations and the level block (a version word and a
// present byte). The location levels are found as the place from where the
// rest reads exactly to the end.
SavedGame read_game(const std::string& path) {
  SavedGame saved;
  const std::string body = stream_body(read_file(path));
  std::string names;
  for (const char* s : {"root", "adventure", "root/adventure"}) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(s));
    for (int i = 0; i < 4; ++i) names += static_cast<char>((n >> (8 * i)) & 0xFF);
    names += s;
  }
  const size_t at = body.find(names);
  EXPECT_NE(at, std::string::npos) << path << ": the game's names";
  if (at == std::string::npos) return saved;
  Reader r{body, at + names.size()};
  saved.open_locations = r.texts();
  r.u32();
  saved.points = r.i32();
  saved.bonus_points = r.i32();
  saved.level_points = r.i32();
  saved.level_bonus_points = r.i32();
  for (int i = 0; i < 4; ++i) r.i32();
  r.u32();
  EXPECT_FALSE(r.bad) << path;
  const size_t stat_end = r.at;
  host_run::LocationLevels tail;
  if (host_run::read_location_levels(body, stat_end, tail)) {
    saved.location_levels = tail.levels;
    saved.level_running = tail.level_running;
    return saved;
  }
  ADD_FAILURE() << path << ": no location levels that read to the end";
  return saved;
}

size_t count_named(const std::vector<ScoreEntry>& entries, const std::string& name) {
  return static_cast<size_t>(
      std::count_if(entries.begin(), entries.end(), [&](const ScoreEntry& e) { return e.name == name; }));
}

const ScoreEntry* entry_named(const std::vector<ScoreEntry>& entries, const std::string& name) {
  for (const ScoreEntry& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

bool shown(const std::vector<std::string>& screens, const std::string& name) {
  return std::find(screens.begin(), screens.end(), name) != screens.end();
}

// The place of the first screen of that name in the order shown (the size
// when it never came).
size_t first_of(const std::vector<std::string>& screens, const std::string& name) {
  return static_cast<size_t>(std::find(screens.begin(), screens.end(), name) - screens.begin());
}

}  // namespace

// Two levels in "prehistory": the won first level leaves one level icon on
// the map; the map's menu and the main menu end the run. The saved game
// holds the level done and the 100 bonus points, the running score is the
// bonus points five times over (no flower was gathered).
TEST(AdventureRun, FirstLevelWonKeepsTheGameForTheNextLevel) {
  TempFolder folder;
  const std::string exe = make_adventure_tree(folder, 2);
  const GameRun run1 = run(folder, exe, "run1",
                           std::string(play_first_level) +
                               "until global_map\n"
                               "map\n"
                               "key escape\n"
                               "until game_menu\n"
                               "press /exit_game\n" +
                               leave_from_main_menu);
  ASSERT_EQ(run1.code, 0) << run1.out;
  EXPECT_TRUE(has(run1.out, "\nexit 0\n")) << run1.out;

  const std::vector<std::string> screens = screens_shown(run1.out);
  // The map came before the level, and the level was never paused.
  EXPECT_LT(first_of(screens, "global_map"), first_of(screens, "game")) << run1.out;
  EXPECT_LT(first_of(screens, "game"), screens.size()) << run1.out;
  EXPECT_FALSE(shown(screens, "pause")) << run1.out;
  EXPECT_EQ(lines_after(run1.out, "map"), std::vector<std::string>{"selected prehistory icons 1 talk 0"}) << run1.out;

  const std::string base = user_folder(folder, "home");
  const SavedGame saved = read_game(base + "/profiles/0/adventure.game");
  EXPECT_EQ(saved.open_locations, std::vector<std::string>{"prehistory"});
  EXPECT_EQ(saved.location_levels, (std::vector<std::pair<std::string, int32_t>>{{"prehistory", 1}}));
  EXPECT_EQ(saved.bonus_points, 100);
  EXPECT_EQ(saved.level_bonus_points, 100);
  EXPECT_EQ(saved.level_points, 0) << "no flower was gathered";
  EXPECT_FALSE(saved.level_running);

  const std::vector<ScoreEntry> scores = read_scores(base + "/profiles/adventure.hs");
  ASSERT_EQ(count_named(scores, "Tester"), 1u) << run1.out;
  EXPECT_EQ(entry_named(scores, "Tester")->points, 500);
  EXPECT_TRUE(entry_named(scores, "Tester")->in_progress);
}

// One level in "prehistory": its win completes the only location and ends
// the adventure; after OK the high-score popup over the main menu
// highlights Tester's final entry, and the saved game is gone.
TEST(AdventureRun, LastLevelWonEndsTheAdventureOnTheHighScores) {
  TempFolder folder;
  const std::string exe = make_adventure_tree(folder, 1);
  const GameRun run2 = run(folder, exe, "run2",
                           std::string(play_first_level) +
                               "until adventure_complete\n"
                               "press /ok\n"
                               "until high_scores\n"
                               "highlight\n"
                               "press /ok\n" +
                               leave_from_main_menu);
  ASSERT_EQ(run2.code, 0) << run2.out;
  const std::vector<std::string> screens = screens_shown(run2.out);
  EXPECT_LT(first_of(screens, "adventure_complete"), first_of(screens, "high_scores")) << run2.out;
  EXPECT_FALSE(shown(screens, "pause")) << run2.out;

  const std::string base = user_folder(folder, "home");
  EXPECT_FALSE(fs::exists(base + "/profiles/0/adventure.game"));
  const std::vector<ScoreEntry> scores = read_scores(base + "/profiles/adventure.hs");
  ASSERT_EQ(count_named(scores, "Tester"), 1u);
  const ScoreEntry& tester = *entry_named(scores, "Tester");
  EXPECT_EQ(tester.points, 500);
  EXPECT_FALSE(tester.in_progress);
  const size_t place = static_cast<size_t>(&tester - scores.data());
  EXPECT_EQ(place, 1u) << "between the default 50000 and 200";
  EXPECT_EQ(lines_after(run2.out, "highlight"), std::vector<std::string>{"adventure " + std::to_string(place)})
      << run2.out;
}

// A new player's first level in "fairy_wood", after the opening dialogue of
// "prehistory" that opens it: the first tutorial comes up over it (the
// location and the index name it; the levels of "prehistory" in the tests
// above show none).
TEST(AdventureRun, FirstLevelOfTheWoodOpensTheFirstTutorial) {
  TempFolder folder;
  const std::string exe = make_adventure_tree(folder, 1);
  const std::string levels_path = folder.file("game/xml/levels.xml");
  std::string xml = read_file(levels_path);
  const size_t open = xml.find("<prehistory ");
  const std::string close = "</prehistory>";
  const size_t end = xml.find(close);
  ASSERT_TRUE(open != std::string::npos && end != std::string::npos) << xml;
  // The tutorial's own board lies over the shipped "wood" board.
  xml.replace(open, end + close.size() - open,
              "<prehistory map=\"prehistory\" enable=\"fairy_wood\"/>\n"
              "    <fairy_wood map=\"fairy_wood\" money_prize=\"100\">\n"
              "      <level mode=\"gather_flowers\" board=\"wood\" count=\"30\" dead_limit=\"10\"/>\n"
              "    </fairy_wood>");
  write_file(levels_path, xml);

  const GameRun tutorial = run(folder, exe, "tutorial",
                               "until new_user\n"
                               "type Tester\n"
                               "key enter\n"
                               "until main_menu\n"
                               "press /play\n"
                               "until start_location\n"
                               "press /dialog_next\n"
                               "frames 20\n"
                               "press /dialog_next\n"
                               "frames 20\n"
                               "press /dialog_next\n"
                               "frames 20\n"
                               "press /ok\n"
                               "until global_map\n"
                               "press /fairy_wood\n"
                               "until tutorial\n"
                               "frames 20\n"
                               "quit\n");
  ASSERT_EQ(tutorial.code, 0) << tutorial.out;
  const std::vector<std::string> screens = screens_shown(tutorial.out);
  EXPECT_LT(first_of(screens, "game"), first_of(screens, "tutorial")) << tutorial.out;
  EXPECT_LT(first_of(screens, "tutorial"), screens.size()) << tutorial.out;
}

// A new player in a real window under a virtual X server: the name typed,
// Play (the map zooms into the first location and its first level), a few
// turns of triangles, Escape, the menu's Exit and the main menu's Exit, with
// the clicks and keys sent through the server. The run shows the same
// screens as the headless one of the same script, each frame at rest reads
// back as the headless run drew it, and the player's files end the same.
TEST(AdventureRun, RealWindowRunMatchesHeadless) {
  if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  TempFolder folder;
  const std::string exe = make_adventure_tree(folder, 2);
  // Without the logo and the loading screens, which would take most of the
  // run (they are not what is compared here).
  const std::string config_path = folder.file("game/config/config.cfg.xml");
  std::string config = read_file(config_path);
  const std::string progress = "show_load_progress=\"true\"";
  const size_t at = config.find(progress);
  ASSERT_NE(at, std::string::npos) << config;
  config.replace(at, progress.size(), "show_load_progress=\"false\"");
  write_file(config_path, config);

  const auto script = [&](const std::string& kind) {
    const auto frame = [&](const std::string& name) { return "save " + folder.file(name + "_" + kind + ".png") + "\n"; };
    return std::string(
               "until new_user\n"
               "type Tester\n"
               "key enter\n"
               "until main_menu\n"
               "frames 150\n") +
           frame("menu") +
           "press /play\n"
           "until game\n"
           "frames 100\n" +
           frame("level") +
           // Three left clicks on two triangles (the first one twice); the
           // last turn and what falls after it come to rest.
           "click 390 290\n"
           "frames 40\n"
           "click 390 290\n"
           "frames 40\n"
           "click 330 350\n"
           "frames 100\n" +
           frame("turned") +
           "key escape\n"
           "until game_menu\n"
           "press /exit_game\n" + leave_from_main_menu;
  };
  // Homes of names of one length: the player's files hold their home's
  // path, and with it the path's length.
  const GameRun headless = run(folder, exe, "headless", script("headless"), "home-h");
  ASSERT_EQ(headless.code, 0) << headless.out;
  const GameRun window = run(folder, exe, "window", script("window"), "home-w", MENUS_WINDOW_DRIVER);
  ASSERT_EQ(window.code, 0) << window.out;
  EXPECT_EQ(screens_shown(window.out), screens_shown(headless.out)) << window.out;
  // The clicks turned triangles: the board at rest after them is not the
  // board before them.
  EXPECT_NE(differing(folder.file("level_headless.png"), folder.file("turned_headless.png")), 0u);
  // Each frame at rest reads back from the server as the headless run drew
  // it; a differing pair is kept beside the test for a look.
  for (const char* name : {"menu", "level", "turned"}) {
    const std::string a = folder.file(std::string(name) + "_headless.png");
    const std::string b = folder.file(std::string(name) + "_window.png");
    const size_t differ = differing(a, b);
    EXPECT_EQ(differ, 0u) << name;
    if (differ != 0)
      for (const std::string& f : {a, b})
        fs::copy_file(f, fs::path(f).filename(), fs::copy_options::overwrite_existing);
  }
  // The player's files end as the headless run left them, the window run's
  // home in the place of the headless run's.
  for (const char* file : {"/profiles/users.id", "/profiles/last_logged_user.dat", "/profiles/adventure.hs",
                           "/profiles/0/user.dat", "/profiles/0/adventure.game"}) {
    const std::string headless_file = user_folder(folder, "home-h") + file;
    const std::string window_file = user_folder(folder, "home-w") + file;
    EXPECT_EQ(fs::exists(window_file), fs::exists(headless_file)) << file;
    std::string bytes = read_file(window_file);
    const std::string from = folder.file("home-w"), to = folder.file("home-h");
    for (size_t at = 0; (at = bytes.find(from, at)) != std::string::npos; at += to.size()) bytes.replace(at, from.size(), to);
    EXPECT_EQ(bytes, read_file(headless_file)) << file;
  }
}

#endif

}  // namespace adventure_run_test_cases
