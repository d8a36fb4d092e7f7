// The shipped data folder as the whole game reads it: the real start-up on a
// copy of the built folder, the headless window system with input from a
// script, the cheat keys on, and every data look-up recorded (the script
// host's --lookups). The run goes through the menus, the user screens, the
// options, the high scores, the survival game with its pause and game over,
// the map and one level of every kind the shipped adventure holds, with the
// game menu and the failed-level message; every skin value, property, text,
// image, font, animation, particle effect and sound it asked for must be
// there: the test lists each one that fell back.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/menus/run/HostRun.h"
#include "tests/support/TempFolder.h"

using namespace host_run;

namespace {

// Location attributes that belong to the location, not to its levels.
const std::set<std::string> location_only = {"map", "money_prize", "enable", "disable", "on_all_complete",
                                             "enable_mode"};

struct Tree {
  std::string exe;
  std::string first_location;
  std::vector<std::string> kinds;  // in the order they are played
};

// The built data folder with the cheat keys and the survival game on, and
// the first location of the adventure holding, in order, the first level of
// every kind the shipped adventure has (with what the level takes from its
// own location).
Tree make_lookup_tree(const TempFolder& folder) {
  Tree made;
  made.exe = make_tree(folder, CORVA_GAME_DATA_DIR, CORVA_GAME_HOST);
  const std::string tree = folder.file("game");

  pugi::xml_document levels;
  const std::string levels_path = tree + "/xml/levels.xml";
  EXPECT_TRUE(levels.load_file(levels_path.c_str(), pugi::parse_default | pugi::parse_comments)) << levels_path;
  pugi::xml_node adventure = levels.child("root").child("adventure");
  pugi::xml_node first;
  std::vector<pugi::xml_node> picked;
  for (pugi::xml_node location : adventure.children()) {
    if (location.type() != pugi::node_element) continue;
    if (!first) first = location;
    for (pugi::xml_node level : location.children("level")) {
      const std::string mode = level.attribute("mode").value();
      if (std::find(made.kinds.begin(), made.kinds.end(), mode) != made.kinds.end()) continue;
      made.kinds.push_back(mode);
      pugi::xml_node copy = levels.append_child("scratch").append_copy(level);
      for (pugi::xml_attribute a : location.attributes())
        if (!location_only.count(a.name()) && !copy.attribute(a.name()))
          copy.append_attribute(a.name()).set_value(a.value());
      picked.push_back(copy);
    }
  }
  EXPECT_TRUE(first) << "the adventure has no location";
  if (!first) return made;
  made.first_location = first.name();
  while (pugi::xml_node level = first.child("level")) first.remove_child(level);
  for (const pugi::xml_node& level : picked) first.append_copy(level);
  while (pugi::xml_node scratch = levels.child("scratch")) levels.remove_child(scratch);
  EXPECT_TRUE(levels.save_file(levels_path.c_str(), "  "));

  const std::string config_path = tree + "/config/config.cfg.xml";
  std::string config = read_file(config_path);
  for (const char* key : {"cheats_enable", "survival_always_enabled"}) {
    const std::string off = std::string(key) + "=\"false\"";
    const size_t at = config.find(off);
    EXPECT_NE(at, std::string::npos) << key;
    if (at != std::string::npos) config.replace(at, off.size(), std::string(key) + "=\"true\"");
  }
  write_file(config_path, config);
  return made;
}

// A new user; the options, the high scores, the user screens; a survival
// game paused, then lost to the game over; the adventure's map and its
// first location's levels: the first one left to its game menu and back,
// lost and restarted, then each level won (F11) and the next one started
// from the map; at the end the game menu's exit and the menu's exit.
std::string script(const Tree& tree) {
  std::ostringstream s;
  s << "until new_user\n"
       "type Tester\n"
       "key enter\n"
       "until main_menu\n"
       "frames 30\n"
       "press /options\n"
       "until options\n"
       "frames 30\n"
       "press /cancel\n"
       "until main_menu\n"
       "press /highscores\n"
       "until high_scores\n"
       "frames 30\n"
       "press /ok\n"
       "until main_menu\n"
       // The welcome line under the menu (a button without a skin path).
       "click 400 565\n"
       "until select_user\n"
       "frames 30\n"
       "press /new\n"
       "until new_user\n"
       "frames 30\n"
       "press /cancel\n"
       "until select_user\n"
       "press /ok\n"
       "until main_menu\n"
       "press /survival\n"
       "until game\n"
       "frames 200\n"
       "key space\n"
       "until pause\n"
       "frames 30\n"
       "key space\n"
       "until game\n"
       "key ctrl+f11\n"
       "until game_over\n"
       "frames 60\n"
       "press /ok\n"
       "until high_scores\n"
       "press /ok\n"
       "until main_menu\n"
       "press /play\n"
       "until game\n"
       "frames 200\n"
       "key escape\n"
       "until game_menu\n"
       "frames 30\n"
       "press /cancel\n"
       "until game\n"
       "key ctrl+f11\n"
       "until message\n"
       "frames 30\n"
       "press /yes\n"
       "until game\n";
  for (size_t i = 0; i < tree.kinds.size(); ++i) {
    if (i > 0)
      s << "press /" << tree.first_location << "\n"
        << "until game\n";
    s << "frames 200\n"
         "key f11\n"
         "wait press_any_key\n"
         "key space\n"
         "until global_map\n"
         "frames 30\n";
  }
  s << "key escape\n"
       "until game_menu\n"
       "press /exit_game\n"
       "until main_menu\n"
       "press /exit\n"
       "until menu_exit\n"
       "press /exit\n";
  return s.str();
}

struct Lookup {
  std::string kind, key;
  bool fell_back = false;
};

std::vector<Lookup> read_lookups(const std::string& file) {
  std::vector<Lookup> found;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    Lookup l;
    std::string how;
    words >> l.kind >> how;
    std::getline(words, l.key);
    if (!l.key.empty() && l.key[0] == ' ') l.key.erase(0, 1);
    l.fell_back = how == "fallback";
    found.push_back(l);
  }
  return found;
}

}  // namespace

TEST(LookupRun, EveryScreenAndLevelKindFindsItsData) {
  TempFolder folder;
  const Tree tree = make_lookup_tree(folder);
  ASSERT_FALSE(tree.kinds.empty());
  const std::string lookups = folder.file("lookups.txt");
  const GameRun game = run(folder, tree.exe, "run", script(tree), "home", std::string(), "--lookups '" + lookups + "'");
  EXPECT_EQ(game.code, 0) << game.out;

  const std::vector<std::string> screens = screens_shown(game.out);
  for (const char* screen : {"main_menu", "new_user", "select_user", "options", "high_scores", "game", "pause",
                             "game_over", "global_map", "game_menu", "message", "menu_exit"})
    EXPECT_NE(std::find(screens.begin(), screens.end(), screen), screens.end()) << screen << "\n" << game.out;

  const std::vector<Lookup> all = read_lookups(lookups);
  std::map<std::string, int> per_kind;
  for (const Lookup& l : all) ++per_kind[l.kind];
  // Each kind of look-up was seen at work.
  for (const char* kind : {"skin_value", "property", "text", "image", "font", "sound"})
    EXPECT_GT(per_kind[kind], 0) << kind;
  std::string missing;
  int count = 0;
  for (const Lookup& l : all)
    if (l.fell_back) {
      missing += "\n  " + l.kind + " " + l.key;
      ++count;
    }
  EXPECT_EQ(count, 0) << "looked up but missing from the data (" << count << " of " << all.size() << "):" << missing;
}
