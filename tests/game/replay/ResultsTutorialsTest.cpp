// Results of the recorded tutorials, talk pages, saved-and-continued game and
// completed adventure, worked out from the game's rules on their own and
// checked against what the recordings left: the tutorial ids the player met,
// kept in user.dat; a level played again shows no tutorial; the saved game
// and the adventure's end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/replay/ReplayRun.h"

namespace results_tutorials_test_cases {

namespace fs = std::filesystem;

namespace {

// user.dat: a version word, the name, the folder, the flag byte, the set of
// tutorials shown, the set of modes enabled (sets: a count, then the texts).
struct UserFile {
  std::string name;
  std::set<std::string> tutorials, modes;
};

UserFile read_user(const std::string& path) {
  const std::string body = host_run::stream_body(read_file(path));
  host_run::Reader r{body};
  UserFile user;
  r.u32();
  user.name = r.text();
  r.text();
  r.u8();
  for (uint32_t i = 0, n = r.u32(); i < n && !r.bad; ++i) user.tutorials.insert(r.text());
  for (uint32_t i = 0, n = r.u32(); i < n && !r.bad; ++i) user.modes.insert(r.text());
  EXPECT_FALSE(r.bad) << path;
  EXPECT_TRUE(r.at_end()) << path << " reads to its end";
  return user;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool recorded(const std::string& name) { return fs::exists(replay::recording_dir(name) + "/demo.dmo"); }

std::string expected(const std::string& name, const std::string& file) {
  return replay::recording_dir(name) + "/expected/" + file;
}

// A tutorial recording: where its tutorial comes (a tutorial screen on top,
// or a hint balloon over the level), and the ids it leaves.
struct TutorialCase {
  const char* recording;
  const char* comes_as;  // "screen tutorial" or "hint shown"
  std::set<std::string> ids;
};

}  // namespace

// Each tutorial puts its own ids into the player's set when it was seen, and
// nothing else that the recordings met does:
// - the first tutorial, on the first level of "fairy_wood": "first_screen";
// - the buyers' tutorial, on the first level of "polyana_06": a buyer
//   clicked while it explains the orders explains that buyer's bouquet too,
//   and both "bouquets_buers_order" and "bouquets_buers_comb" are stored;
// - the one-balloon tutorial of a clear-web level: "clear_web";
// - the local-bonus tutorial's balloon over places under ice: "snow" (all
//   ice places share it, so it comes once).
// The talk pages (in talk_pages, and those the recordings of the first and
// the buyers' tutorials pass on their way) are read through before their
// next-phrase hint's two seconds are over: that hint never shows, so
// "dialog_page" is not met.
TEST(ReplayResults, TutorialRecordingsLeaveExactlyTheIdsMet) {
  const std::vector<TutorialCase> cases = {
      {"tutorial_first", "screen tutorial", {"first_screen"}},
      {"tutorial_bouquets", "screen tutorial", {"bouquets_buers_order", "bouquets_buers_comb"}},
      {"tutorial_simple", "screen tutorial", {"clear_web"}},
      {"tutorial_local_bonus", "hint shown", {"snow"}},
      {"talk_pages", "", {}},
  };
  for (const TutorialCase& c : cases) {
    SCOPED_TRACE(c.recording);
    if (!recorded(c.recording)) continue;
    const UserFile user = read_user(expected(c.recording, "profiles/0/user.dat"));
    EXPECT_EQ(user.name, "Tester");
    EXPECT_EQ(user.tutorials, c.ids);
    EXPECT_TRUE(user.modes.empty());
  }
}

// The tutorial recordings play their level, then play it again (lost and
// played again when asked, or restarted from the level's menu): the
// tutorial came once, in the first play, and the second play (the level on
// top once more after that question or menu) shows none.
TEST(ReplayResults, LevelPlayedAgainShowsNoTutorial) {
  const std::vector<TutorialCase> cases = {
      {"tutorial_first", "screen tutorial", {}},
      {"tutorial_bouquets", "screen tutorial", {}},
      {"tutorial_simple", "screen tutorial", {}},
      {"tutorial_local_bonus", "hint shown", {}},
  };
  for (const TutorialCase& c : cases) {
    SCOPED_TRACE(c.recording);
    if (!recorded(c.recording)) continue;
    const std::vector<std::string> shown = lines_of(read_file(expected(c.recording, "screens.txt")));
    size_t tutorials = 0, asked = shown.size(), first_tutorial = shown.size();
    for (size_t i = 0; i < shown.size(); ++i) {
      if (shown[i] == c.comes_as) {
        ++tutorials;
        if (first_tutorial == shown.size()) first_tutorial = i;
      }
      if ((shown[i] == "screen message" || shown[i] == "screen game_menu") && first_tutorial < i &&
          asked == shown.size())
        asked = i;
    }
    EXPECT_EQ(tutorials, 1u);
    ASSERT_LT(asked, shown.size()) << "after the tutorial the game asked to play again, or its menu opened";
    // After the question: the level again, and nothing of a tutorial until
    // the game ends.
    bool played_again = false;
    for (size_t i = asked; i < shown.size(); ++i) {
      played_again = played_again || shown[i] == "screen game";
      EXPECT_NE(shown[i], "screen tutorial") << "line " << i;
      EXPECT_NE(shown[i], "hint shown") << "line " << i;
    }
    EXPECT_TRUE(played_again);
  }
}

// A game left through the level's menu is saved with its level: the saved
// game ends with the level block, which starts with its version word (0),
// the present byte (1), the location's name and the level's index (the
// first level of "prehistory"). Continued, the game goes straight back into
// that level, not to the map.
TEST(ReplayResults, GameSavedInALevelContinuesInThatLevel) {
  const std::string name = "save_continue";
  if (!recorded(name)) GTEST_SKIP() << name << " is not recorded yet";
  const std::string body = host_run::stream_body(read_file(expected(name, "profiles/0/adventure.game")));
  std::string level_block("\0\0\0\0\1", 5);
  const std::string location = "prehistory";
  level_block += std::string(1, static_cast<char>(location.size())) + std::string(3, '\0') + location;
  level_block += std::string(4, '\0');
  EXPECT_NE(body.find(level_block), std::string::npos) << "the saved game holds the first level of prehistory";

  const std::vector<std::string> shown = lines_of(read_file(expected(name, "screens.txt")));
  const std::vector<std::string> after_continue = {"screen new_or_continue", "screen game", "screen game_menu",
                                                   "screen main_menu", "screen menu_exit"};
  ASSERT_GE(shown.size(), after_continue.size());
  EXPECT_EQ(std::vector<std::string>(shown.end() - static_cast<long>(after_continue.size()), shown.end()),
            after_continue);
}

namespace {

// A ".hs" table: a count, then per entry a version word, the name, the
// points and the in-progress byte.
using host_run::ScoreEntry;

std::vector<ScoreEntry> read_scores(const std::string& path) {
  bool whole = false;
  std::vector<ScoreEntry> entries = host_run::read_score_table(read_file(path), &whole);
  EXPECT_TRUE(whole) << path << " reads to its end";
  return entries;
}

// The adventure's default high scores, from the shipped default-scores
// file: (name, points) in file order.
std::vector<std::pair<std::string, int32_t>> default_adventure_scores() {
  const std::string xml = read_file(replay::recordings_root() + "/../../../content/xml/en/default_scores_en.xml");
  const size_t from = xml.find("<adventure>"), to = xml.find("</adventure>");
  EXPECT_TRUE(from != std::string::npos && to != std::string::npos) << "the default scores";
  std::vector<std::pair<std::string, int32_t>> entries;
  if (from == std::string::npos || to == std::string::npos) return entries;
  const std::string part = xml.substr(from, to - from);
  const std::regex entry("name=\"([^\"]*)\" points=\"([0-9]+)\"");
  for (auto it = std::sregex_iterator(part.begin(), part.end(), entry); it != std::sregex_iterator(); ++it)
    entries.emplace_back((*it)[1], std::atoi((*it)[2].str().c_str()));
  return entries;
}

}  // namespace

// The adventure completed from a saved game with one level left, its first
// level won at once without points: the adventure-complete screen, then the
// high scores. The finished game is no longer saved (its file is deleted),
// and no in-progress entry of the player stays in the adventure's table:
// the final result takes its place. The last level, won at once, scores no
// points; five presses of G give 500 bonus points, which count five times:
// 2500, so the player enters the table of ten above its last default (2000
// points, which leaves it), below the one before (5000).
TEST(ReplayResults, CompletedAdventureEndsOnTheHighScoresWithItsFinalResult) {
  const std::string name = "adventure_complete";
  if (!recorded(name)) GTEST_SKIP() << name << " is not recorded yet";
  const std::string dir = replay::recording_dir(name);
  const std::string start = dir + "/home/.local/share/Corvanta71/Lumbrel2/corvanta71/profiles";
  ASSERT_TRUE(fs::exists(start + "/0/adventure.game")) << "the player starts from a saved game";
  EXPECT_FALSE(fs::exists(expected(name, "profiles/0/adventure.game")));

  const std::vector<ScoreEntry> table = read_scores(expected(name, "profiles/adventure.hs"));
  for (const ScoreEntry& e : table) EXPECT_FALSE(e.in_progress) << e.name;
  std::vector<std::pair<std::string, int32_t>> entries;
  for (const ScoreEntry& e : table) entries.emplace_back(e.name, e.points);
  std::vector<std::pair<std::string, int32_t>> expected_entries = default_adventure_scores();
  ASSERT_EQ(expected_entries.size(), 10u);
  ASSERT_EQ(expected_entries[9].second, 2000);
  expected_entries[9] = {"Tester", 5 * 500};
  EXPECT_EQ(entries, expected_entries);

  const std::vector<std::string> shown = lines_of(read_file(expected(name, "screens.txt")));
  const auto complete = std::find(shown.begin(), shown.end(), "screen adventure_complete");
  ASSERT_NE(complete, shown.end());
  EXPECT_NE(std::find(complete, shown.end(), "screen high_scores"), shown.end());
}

}  // namespace results_tutorials_test_cases
