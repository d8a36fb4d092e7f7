// The whole game played headless through the script host on a copy of the
// built data folder (the cheat keys on, to win and lose a level at once; a
// home folder of each run's own), with every data look-up of the run
// recorded: every skin value, property, text, picture, font, animation,
// particle effect and sound the program asked for must be in the data. The
// runs pass through the first start and the new user, the main menu, the
// options, the high scores, the user list, the map, the talk locations'
// pages, every level kind lost once and then won (with the tutorials met on
// the way clicked through), the in-level menu and the pause, the end of the
// adventure, survival lost and the exit. A look-up that fell back to a
// default, an empty picture or silence fails the test with its kind and key.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/menus/run/HostRun.h"
#include "tests/support/TempFolder.h"

namespace {

using host_run::GameRun;

// The built data folder with the cheat keys on and a longer step; without
// the load progress the program goes from the start to the main menu at
// once.
std::string make_game_tree(const TempFolder& folder, bool load_progress) {
  const std::string exe = host_run::make_tree(folder, CORVA_GAME_DATA_DIR, CORVA_GAME_HOST);
  const std::string config_path = folder.file("game/config/config.cfg.xml");
  std::string config = read_file(config_path);
  const auto turn = [&config](const std::string& from, const std::string& to) {
    const size_t at = config.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in\n" << config;
    if (at != std::string::npos) config.replace(at, from.size(), to);
  };
  turn("cheats_enable=\"false\"", "cheats_enable=\"true\"");
  // A step of 40 ms instead of 10: the zoom into a level, the board's
  // arrival and the popups' effects take a quarter of the frames.
  turn("dt=\"0.01\"", "dt=\"0.04\"");
  if (!load_progress) turn("show_load_progress=\"true\"", "show_load_progress=\"false\"");
  write_file(config_path, config);
  return exe;
}

// The attributes of an element's start tag, in order.
std::vector<std::pair<std::string, std::string>> attributes_of(const std::string& tag) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::regex attribute("([a-z_0-9]+)=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(tag.begin(), tag.end(), attribute); it != std::sregex_iterator(); ++it)
    out.emplace_back((*it)[1], (*it)[2]);
  return out;
}

// A location of a cut-down adventure: its name, the shipped levels it holds
// (location and index; none: a talk location) and attributes of its own.
// A location of the shipped file keeps its attributes; each level takes
// what its shipped location gives its levels (board, background, comb set
// and the like), as the levels file reader does.
struct Place {
  std::string name;
  std::vector<std::pair<std::string, int>> levels;
  std::string attributes;
};

// The levels file with its adventure made of the places, in order, each
// opening the next. The rest of the file stays as shipped.
std::string cut_adventure(const std::string& xml, const std::vector<Place>& places) {
  const size_t open = xml.find("<adventure ");
  const size_t body = open == std::string::npos ? open : xml.find('>', open);
  const size_t close = xml.find("</adventure>");
  EXPECT_TRUE(body != std::string::npos && close != std::string::npos && body < close) << "levels file";
  if (body == std::string::npos || close == std::string::npos || close < body) return xml;
  const std::string inside = xml.substr(body + 1, close - body - 1);
  // The start tag and the levels of a shipped location.
  const auto location = [&inside](const std::string& name, std::string& tag, std::vector<std::string>& levels) {
    const std::regex element("<" + name + "\\b([^>]*?)(/>|>([\\s\\S]*?)</" + name + ">)");
    std::smatch found;
    if (!std::regex_search(inside, found, element)) return false;
    tag = found[1];
    const std::string held = found[3];
    const std::regex level("<level\\b[^>]*/>");
    for (auto it = std::sregex_iterator(held.begin(), held.end(), level); it != std::sregex_iterator(); ++it)
      levels.push_back((*it)[0]);
    return true;
  };
  // What belongs to the location itself, not to its levels.
  const std::set<std::string> location_only = {"map",     "money_prize",     "enable",     "disable",
                                               "enable_mode", "on_all_complete"};
  std::string cut = "\n";
  for (size_t i = 0; i < places.size(); ++i) {
    const Place& place = places[i];
    std::string tag;
    std::vector<std::string> own_levels;
    std::string attributes;
    if (location(place.name, tag, own_levels)) {
      for (const auto& a : attributes_of(tag))
        if (a.first != "enable") attributes += " " + a.first + "=\"" + a.second + "\"";
    } else {
      attributes = " map=\"" + place.name + "\"";
    }
    attributes += place.attributes;
    if (i + 1 < places.size()) attributes += " enable=\"" + places[i + 1].name + "\"";
    if (place.levels.empty()) {
      cut += "<" + place.name + attributes + "/>\n";
      continue;
    }
    cut += "<" + place.name + attributes + ">\n";
    for (const auto& from : place.levels) {
      std::vector<std::string> levels;
      EXPECT_TRUE(location(from.first, tag, levels)) << from.first;
      EXPECT_LT(static_cast<size_t>(from.second), levels.size()) << from.first;
      if (static_cast<size_t>(from.second) >= levels.size()) continue;
      std::string level = levels[from.second];
      std::string inherited;
      for (const auto& a : attributes_of(tag))
        if (!location_only.count(a.first) && level.find(" " + a.first + "=\"") == std::string::npos)
          inherited += " " + a.first + "=\"" + a.second + "\"";
      level.insert(level.size() - 2, inherited);
      cut += "  " + level + "\n";
    }
    cut += "</" + place.name + ">\n";
  }
  return xml.substr(0, body + 1) + cut + xml.substr(close);
}

// The look-ups a run wrote: "KIND found KEY" or "KIND fallback KEY".
std::map<std::string, bool> read_lookups(const std::string& file) {
  std::map<std::string, bool> seen;
  std::istringstream lines(read_file(file));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind, result;
    words >> kind >> result;
    std::string key;
    std::getline(words, key);
    if (!key.empty() && key[0] == ' ') key.erase(0, 1);
    bool& fell_back = seen[kind + " " + key];
    fell_back = fell_back || result == "fallback";
  }
  return seen;
}

// The first start without the load progress: a new user, then the
// adventure's new game; from here on the host clicks through the tutorials
// and the talk locations' pages.
const char* const new_adventure =
    "until new_user\n"
    "type Tester\n"
    "key enter\n"
    "until main_menu\n"
    "skip on\n"
    "press /play\n"
    "until global_map\n";

// A level on the map's location (empty: the level the map starts by itself)
// played to its end: first lost (Ctrl+F11) and tried again when asked,
// then won (F11) and left with a key (Enter: Space would pause a timed
// level). `until game 40` waits for the level to stand on top for a while:
// the tutorials that came up meanwhile were clicked away.
std::string level(const std::string& location, bool lose_first) {
  std::string script = location.empty() ? std::string() : "press /" + location + "\n";
  script += "until game 40\n";
  if (lose_first)
    script +=
        "key ctrl+f11\n"
        "until message\n"
        "press /yes\n"
        "until game 40\n";
  return script +
         "key f11\n"
         "wait press_any_key\n"
         "key enter\n";
}

// The adventure's end after its last level: the congratulation and the
// high scores, back to the main menu.
const char* const adventure_complete =
    "until adventure_complete\n"
    "press /ok\n"
    "until high_scores\n"
    "press /ok\n";

// The main menu's Exit and its confirmation.
const char* const leave =
    "until main_menu\n"
    "press /exit\n"
    "until menu_exit\n"
    "press /exit\n";

// A run: its name, whether the logo and loading screens come first, the
// adventure it plays, its script, and the screens besides those its script
// waits for that must have come on top on the way.
struct HostScript {
  std::string name;
  bool load_progress;
  std::vector<Place> adventure;
  std::string script;
  std::vector<std::string> also_shown;
};

}  // namespace

TEST(LookupRun, EveryScreenAndLevelKindFindsItsData) {
  // Several short runs rather than one long one: they go side by side.
  const std::vector<HostScript> runs = {
      // The logo and loading screens, the menus, the locked survival, the
      // user list (its button stands under the menu without a skin path of
      // its own), the map (after the opening talk) and its menu.
      {"menus",
       true,
       {{"prehistory", {}, ""}, {"fairy_wood", {{"fairy_wood", 0}}, ""}},
       "until logo\n"
       "key space\n"
       "until new_user\n"
       "type Tester\n"
       "key enter\n"
       "until main_menu\n"
       "press /options\n"
       "until options\n"
       "press /cancel\n"
       "until main_menu\n"
       "press /highscores\n"
       "until high_scores\n"
       "press /ok\n"
       "until main_menu\n"
       "press /survival\n"
       "until message\n"
       "press /ok\n"
       "until main_menu\n"
       "click 400 566\n"
       "until select_user\n"
       "press /ok\n"
       "until main_menu\n"
       "skip on\n"
       "press /play\n"
       "until global_map 40\n"
       "key escape\n"
       "until game_menu\n"
       "press /exit_game\n" +
           std::string(leave),
       {"loading"}},
      // The opening talk and the first tutorial.
      {"first",
       false,
       {{"prehistory", {}, ""}, {"fairy_wood", {{"fairy_wood", 0}}, ""}},
       std::string(new_adventure) + "until global_map 40\n" + level("fairy_wood", false) + adventure_complete + leave,
       {"start_location", "tutorial"}},
      // Web and weed.
      {"covers",
       false,
       {{"prehistory", {{"spider_glen", 0}, {"reed_marsh", 0}}, ""}},
       std::string(new_adventure) + level("", true) + level("prehistory", true) + adventure_complete + leave,
       {}},
      // Ice, then buyers with their tutorial in their own place (the map's
      // camera first goes there).
      {"buyers",
       false,
       {{"prehistory", {{"reed_marsh", 2}}, ""}, {"polyana_06", {{"polyana_06", 0}}, ""}},
       std::string(new_adventure) + level("", false) + "until global_map 90\n" + level("polyana_06", true) +
           adventure_complete + leave,
       {"tutorial"}},
      // The timed kinds with the pause and the in-level menu's options
      // (which go back to the level).
      {"timed",
       false,
       {{"prehistory", {{"windy_hill", 0}, {"fairy_ring", 0}}, ""}},
       std::string(new_adventure) +
           "until game 40\n"
           "key space\n"
           "until pause\n"
           "click 400 300\n"
           "until game\n"
           "key escape\n"
           "until game_menu\n"
           "press /options\n"
           "until options\n"
           "press /cancel\n" +
           level("", true) + level("prehistory", true) + adventure_complete + leave,
       {}},
      // Both puzzles.
      {"puzzles",
       false,
       {{"prehistory", {{"stone_garden", 0}, {"stone_garden", 1}}, ""}},
       std::string(new_adventure) + level("", true) + level("prehistory", false) + adventure_complete + leave,
       {}},
      // Find pairs, the end of the adventure that opens survival, survival
      // lost.
      {"ending",
       false,
       {{"prehistory", {{"memory_pond", 0}}, " enable_mode=\"survival\""}},
       std::string(new_adventure) + level("", true) +
           "until message\n"
           "press /ok\n" +
           adventure_complete +
           "until main_menu\n"
           "press /survival\n"
           "until game 40\n"
           "key ctrl+f11\n"
           "until game_over\n"
           "press /ok\n"
           "until high_scores\n"
           "press /ok\n" +
           leave,
       {}},
  };

  // The runs go side by side, each on its own copy of the data folder.
  std::vector<std::unique_ptr<TempFolder>> folders;
  std::vector<std::future<GameRun>> running;
  for (const HostScript& run : runs) {
    folders.emplace_back(new TempFolder);
    const TempFolder& folder = *folders.back();
    const std::string exe = make_game_tree(folder, run.load_progress);
    const std::string levels = folder.file("game/xml/levels.xml");
    write_file(levels, cut_adventure(read_file(levels), run.adventure));
    const std::string record = folder.file("lookups.txt");
    running.push_back(std::async(std::launch::async, [&folder, exe, record, &run] {
      // A stuck step ends its run after ten minutes: a busy machine can
      // take minutes over a step that a quiet one takes in seconds.
      return host_run::run(folder, exe, run.name, run.script, "home", "",
                           "--seconds 600 --lookups '" + record + "'");
    }));
  }

  // Every key with the runs in which it fell back.
  std::map<std::string, std::set<std::string>> fell_back;
  for (size_t i = 0; i < runs.size(); ++i) {
    const GameRun result = running[i].get();
    EXPECT_EQ(result.code, 0) << runs[i].name << ":\n" << result.out;
    const std::vector<std::string> shown = host_run::screens_shown(result.out);
    for (const std::string& screen : runs[i].also_shown)
      EXPECT_NE(std::find(shown.begin(), shown.end(), screen), shown.end())
          << runs[i].name << ": " << screen << " never came on top\n" << result.out;
    const std::map<std::string, bool> seen = read_lookups(folders[i]->file("lookups.txt"));
    EXPECT_FALSE(seen.empty()) << runs[i].name << ": no look-up was recorded";
    for (const auto& entry : seen)
      if (entry.second) fell_back[entry.first].insert(runs[i].name);
  }
  std::string listed;
  for (const auto& entry : fell_back) {
    listed += "\n  " + entry.first + "  (";
    for (const std::string& name : entry.second) listed += (name == *entry.second.begin() ? "" : ", ") + name;
    listed += ")";
  }
  EXPECT_TRUE(fell_back.empty()) << "look-ups that found nothing in the data:" << listed;
}
