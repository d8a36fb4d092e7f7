// The bonus buttons beside the board in a real window under a virtual X
// server, on a copy of the built data folder: a player who owns one of each
// bonus clicks the middle of a button's picture and the bonus is armed (cut)
// or used at once (heal all); the next click on the board uses the armed
// bonus instead of turning a triangle; a click near the corner of a picture
// arms that bonus too (whirl). The clicks go through the X server as a
// player's do. Without the data folder (no content target in the build) or
// without xvfb-run the test skips.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/game/menus/run/HostRun.h"
#include "tests/support/TempFolder.h"

namespace bonus_buttons_run_test_cases {

using namespace host_run;

#ifndef MENUS_GAME_DATA

TEST(BonusButtonsRun, ClicksOnTheButtonPicturesUseTheBonuses) {
  GTEST_SKIP() << "the content target is not part of this build: there is no data folder to play on";
}

#else

namespace {

struct Point {
  int x = 0, y = 0;
};

// "x; y" as two numbers.
bool pair_of(const char* text, int& a, int& b) { return std::sscanf(text, "%d ; %d", &a, &b) == 2; }

// A point of a bonus button's picture in window coordinates, (dx, dy) from
// its top left corner, from the panel's and the button's places in the
// shipped properties; (-1, -1) when they are not there.
Point on_button(const std::string& properties_file, int index, int dx, int dy) {
  pugi::xml_document doc;
  Point p{-1, -1};
  if (!doc.load_file(properties_file.c_str())) return p;
  const pugi::xml_node panel = doc.first_child().child("select_bonus_control");
  const pugi::xml_node button = panel.child(("b" + std::to_string(index)).c_str());
  int px = 0, py = 0, bx = 0, by = 0;
  if (!pair_of(panel.attribute("position").value(), px, py) || !pair_of(button.attribute("position").value(), bx, by))
    return p;
  return Point{px + bx + dx, py + by + dy};
}

// The middle of a button's 48 x 48 picture.
Point middle_of(const std::string& properties_file, int index) { return on_button(properties_file, index, 24, 24); }

std::string click(const Point& p) { return "click " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n"; }

// The built data folder with an adventure of two locations: "prehistory",
// which has no level and, once the player leaves its page, gives one of
// each of cut, heal all and whirl; then "spider_glen" with an untimed
// gather level on the shipped board.
std::string make_bonus_tree(const TempFolder& folder) {
  const std::string exe = make_tree(folder, MENUS_GAME_DATA, MENUS_GAME_HOST);
  EXPECT_TRUE(set_adventure(folder.file("game/xml/levels.xml"),
                            "\n    <prehistory map=\"prehistory\" enable=\"spider_glen\" enable_bonuses=\"cut;heal_all;whirl\"\n"
                            "                bonus_prize=\"cut;heal_all;whirl\"/>\n"
                            "    <spider_glen map=\"spider_glen\" money_prize=\"100\">\n"
                            "      <level mode=\"gather_flowers\" count=\"30\" dead_limit=\"10\"/>\n"
                            "    </spider_glen>\n  "))
      << "levels file";
  return exe;
}

}  // namespace

TEST(BonusButtonsRun, ClicksOnTheButtonPicturesUseTheBonuses) {
  if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  TempFolder folder;
  const std::string exe = make_bonus_tree(folder);
  const std::string properties = folder.file("game/xml/en/properties_en.xml");
  // The buttons in name order: b0 cut, b1 heal all, b2 whirl.
  const Point cut = middle_of(properties, 0), heal_all = middle_of(properties, 1);
  const Point whirl_corner = on_button(properties, 2, 6, 6);
  ASSERT_GE(cut.x, 0);
  ASSERT_GE(heal_all.x, 0);
  ASSERT_GE(whirl_corner.x, 0);

  const std::string script = std::string(
                                 "until new_user\n"
                                 "type Tester\n"
                                 "key enter\n"
                                 "until main_menu\n"
                                 "press /play\n"
                                 "until start_location\n"
                                 "skip on\n"
                                 // The map's camera comes to rest on the open location.
                                 "until global_map 150\n"
                                 "skip off\n"
                                 "press /spider_glen\n"
                                 "until game\n"
                                 // The board slides in; the balloons that explain the
                                 // buttons are clicked away.
                                 "skip on\n"
                                 "frames 400\n"
                                 "skip off\n"
                                 "bonuses\n") +
                             click(cut) + "frames 20\nbonuses\n" + click(heal_all) + "frames 100\nbonuses\n" +
                             // A triangle of the board: the armed cut takes its cells.
                             "click 390 290\nframes 100\nbonuses\n" + click(whirl_corner) +
                             "frames 20\nbonuses\nquit\n";
  const GameRun window = run(folder, exe, "window", script, "home-w", MENUS_WINDOW_DRIVER);
  ASSERT_EQ(window.code, 0) << window.out;

  const std::vector<std::string> armed = lines_after(window.out, "armed");
  EXPECT_EQ(armed, (std::vector<std::string>{"none", "cut", "cut", "none", "whirl"})) << window.out;
  // The counts at each look: one of each; the cut armed, not yet used; heal
  // all used at once; the cut used on the board; the whirl armed.
  const std::vector<std::string> counts = lines_after(window.out, "bonus");
  const std::vector<std::string> want = {
      "cut count 1", "heal_all count 1", "whirl count 1",  //
      "cut count 1", "heal_all count 1", "whirl count 1",  //
      "cut count 1", "heal_all count 0", "whirl count 1",  //
      "cut count 0", "heal_all count 0", "whirl count 1",  //
      "cut count 0", "heal_all count 0", "whirl count 1"};
  EXPECT_EQ(counts, want) << window.out;
}

#endif

}  // namespace bonus_buttons_run_test_cases
