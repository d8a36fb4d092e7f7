// The end screens: the play time as text, the six rows of a game's
// statistics with their layout properties, the headers, and the ways the
// popups close.

#include <gtest/gtest.h>

#include <functional>

#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/StringSpot.h"
#include "game/screens/AdventureCompleteScreen.h"
#include "game/screens/GameOverScreen.h"
#include "game/screens/GameStatTable.h"
#include "game/stat/GameStat.h"
#include "game/stat/LevelStat.h"
#include "tests/game/playing/PopupsFixture.h"

namespace end_screens_test_cases {

using namespace popups_test;
using corva::fw::StringSpot;
using corva::fw::StringTableSpot;
using corva::lumbrel::AdventureCompleteScreen;
using corva::lumbrel::GameOverScreen;
using corva::lumbrel::GameStat;
using corva::lumbrel::LevelStat;
using corva::lumbrel::format_play_time;

namespace {

// Fractions are cut, not rounded: 0.99 s is still 00:00 and 3599.5 s stays 59:59. The hours field
// appears from 3600 s on, so 3725 s (1 x 3600 + 2 x 60 + 5) reads 01:02:05. Hours do not wrap at a
// day and may take a third digit, as 360000 s shows.
TEST(PlayTime, WholeSecondsAsMinutesOrHours) {
  struct Case {
    float seconds;
    const char* text;
  } cases[] = {
      {0.0f, "00:00"},        {0.99f, "00:00"},     {9.0f, "00:09"},         {75.5f, "01:15"},
      {599.0f, "09:59"},      {3599.5f, "59:59"},   {3600.0f, "01:00:00"},   {3725.0f, "01:02:05"},
      {40000.0f, "11:06:40"}, {360000.0f, "100:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, format_play_time(c.seconds)) << c.seconds;
}

// Adds key input to the popups fixture, so that a test can close a screen by the same event
// dispatch that any other key press takes.
struct EndScreens : Popups {
  // A key press through the screen system's dispatch.
  void press(int key) {
    corva::fw::KeyPressEvent e(&input, key);
    system->dispatch_event(e);
  }
  // Each event from press() carries a pointer to this object, so it lives as long as the fixture.
  corva::fw::Input input;
};

// Two finished levels, and points and time of the running game.
void fill(GameStat& stat) {
  LevelStat first;
  first.points = 120;
  // Differs from points on purpose: the expected 205 is 120 + 85, so a table that mixed in this 7
  // would fail.
  first.points_2 = 7;
  first.turns = 14;
  // With 5 in the second level the table must show 5, the larger of the two, not the sum 8.
  first.max_avalanche = 3;
  first.combs = 2;
  first.butterflies = 1;
  // combs is left at its default here, and the expected total of 2 relies on that default being
  // zero.
  LevelStat second;
  second.points = 85;
  second.turns = 9;
  second.max_avalanche = 5;
  second.butterflies = 4;
  stat.add_level(first);
  stat.add_level(second);
  stat.add_points(999);  // the running total is not shown
  // The time is given to the game as a whole, not to a level; the table shows it as 01:02:05.
  stat.add_time(3725.0f);
}

// The expected texts of one table row, label first and then value.
struct Row {
  const wchar_t* label;
  const wchar_t* value;
};

// Rows are compared by position, so their order counts too. A failed ASSERT leaves only this
// helper, not the calling test; the size checks come first so that no missing row or cell is
// indexed.
void expect_rows(const StringTableSpot& table, const std::vector<Row>& want) {
  ASSERT_EQ(want.size(), table.rows().size());
  for (size_t r = 0; r < want.size(); ++r) {
    SCOPED_TRACE(r);
    const StringTableSpot::Row& row = table.rows()[r];
    ASSERT_EQ(2u, row.size());
    EXPECT_EQ(std::wstring(want[r].label), row[0].text);
    EXPECT_EQ(std::wstring(want[r].value), row[1].text);
  }
}

TEST_F(EndScreens, GameOverTableShowsTheFinishedLevels) {
  GameStat stat;
  fill(stat);
  GameOverScreen screen(*app, stat);
  // Levels' points 120 + 85, turns 14 + 9, the larger avalanche, combs 2 + 0,
  // butterflies 1 + 4, and 3725 s.
  expect_rows(screen.table(), {{L"Points", L"205"},
                               {L"Turns", L"23"},
                               {L"Avalanche", L"5"},
                               {L"Combs", L"2"},
                               {L"Butterflies", L"5"},
                               {L"Time", L"01:02:05"}});
  // Labels left, numbers right; every cell 10 by 10 by default, white, in
  // the table's font, at the skin position.
  for (const StringTableSpot::Row& row : screen.table().rows()) {
    EXPECT_EQ(0, row[0].alignment);
    EXPECT_EQ(2, row[1].alignment);
    for (const StringTableSpot::Cell& cell : row) {
      EXPECT_EQ(10, cell.width);
      EXPECT_EQ(10, cell.height);
      EXPECT_EQ(font, cell.font);
      EXPECT_EQ(0xFFFFFFFFu, cell.color.ToInt());
    }
  }
  EXPECT_EQ(40, screen.table().rect().left);
  EXPECT_EQ(60, screen.table().rect().top);
}

// The properties are added before either screen is built; a change made while a screen exists is
// not covered here.
TEST_F(EndScreens, TableAndHeadersFollowTheirProperties) {
  for (const char* path : {"root/game_over", "root/adventure_complete_screen"}) {
    add(lang(), path, "row_height", "16");
    add(lang(), path, "col_0_width", "120");
    add(lang(), path, "col_1_width", "80");
    add(lang(), path, "table_pos", "30,70");
  }
  // Only the second header of the adventure screen gets a property. The first one has none and is
  // expected at 200, 10 below.
  add(lang(), "root/game_over", "header_pos", "400,5");
  add(lang(), "root/adventure_complete_screen", "header_2_pos", "410,50");
  GameStat stat;
  GameOverScreen over(*app, stat);
  AdventureCompleteScreen complete(*session);
  for (const StringTableSpot* table : {&over.table(), &complete.table()}) {
    EXPECT_EQ(30, table->rect().left);
    EXPECT_EQ(70, table->rect().top);
    for (const StringTableSpot::Row& row : table->rows()) {
      EXPECT_EQ(120, row[0].width);
      EXPECT_EQ(80, row[1].width);
      EXPECT_EQ(16, row[0].height);
      EXPECT_EQ(16, row[1].height);
    }
  }
  // Holds pointers to the headers inside the two screens above, which therefore have to outlive
  // this table.
  struct Header {
    const char* what;
    const StringSpot* spot;
    const wchar_t* text;
    Point2<int> at;
  } headers[] = {
      {"game over", &over.header(), L"Game over", {400, 5}},
      {"complete 1", &complete.header_1(), L"Well done", {200, 10}},
      {"complete 2", &complete.header_2(), L"All done", {410, 50}},
  };
  for (const Header& h : headers) {
    SCOPED_TRACE(h.what);
    EXPECT_EQ(std::wstring(h.text), h.spot->text());
    EXPECT_EQ(h.at.x, h.spot->rect().left);
    EXPECT_EQ(h.at.y, h.spot->rect().top);
    EXPECT_TRUE(h.spot->is_centered());
    EXPECT_EQ(font, h.spot->font());
    EXPECT_EQ(0xFFFFFFFFu, h.spot->color().ToInt());
    // 8 pixels a character and 10 on each side; the font's 12-pixel height.
    const int chars = int(std::wstring(h.text).size());
    // For example, "Game over" has 9 characters: 9 x 8 + 20 = 92 pixels wide. "All done" has 8 and
    // comes to 84.
    EXPECT_EQ(Dimensions2<int>(chars * 8 + 20, 12), h.spot->dimensions());
  }
}

// No layout property is added here, so the places differ from those in the test above: the game
// over header is at 200, 20 instead of 400, 5.
TEST_F(EndScreens, HeadersAtTheirSkinPositions) {
  GameStat stat;
  GameOverScreen over(*app, stat);
  EXPECT_EQ(200, over.header().rect().left);
  EXPECT_EQ(20, over.header().rect().top);
  AdventureCompleteScreen complete(*session);
  EXPECT_EQ(200, complete.header_2().rect().left);
  EXPECT_EQ(30, complete.header_2().rect().top);
  EXPECT_EQ(50, complete.table().rect().left);
  EXPECT_EQ(70, complete.table().rect().top);
  EXPECT_EQ(Dimensions2<int>(800, 600), over.control()->dimensions());
  EXPECT_EQ(Dimensions2<int>(800, 600), complete.control()->dimensions());
  EXPECT_EQ(L"OK", over.ok_button().text());
  EXPECT_EQ(L"OK", complete.ok_button().text());
  // A button's name is its screen's property path followed by "/ok".
  EXPECT_EQ("root/game_over/ok", over.ok_button().name());
  EXPECT_EQ("root/adventure_complete_screen/ok", complete.ok_button().name());
  EXPECT_EQ(Point2<int>(160, 250), over.ok_button().position());
}

// The session holds no game: the adventure's table shows nothing counted.
TEST_F(EndScreens, AdventureCompleteWithoutAGameShowsZeros) {
  // This screen is given the session instead of a GameStat. Without a game it still has all six
  // rows, and the time reads 00:00.
  AdventureCompleteScreen complete(*session);
  expect_rows(complete.table(), {{L"Points", L"0"},
                                 {L"Turns", L"0"},
                                 {L"Avalanche", L"0"},
                                 {L"Combs", L"0"},
                                 {L"Butterflies", L"0"},
                                 {L"Time", L"00:00"}});
}

// Runs each of the three ways to close on each of the two screens, with a new screen every time.
// After one frame the opener must be on top again.
TEST_F(EndScreens, OkEscapeAndEnterCloseBothScreens) {
  GameStat stat;
  typedef std::function<void(BasicScreen&)> Close;
  struct Case {
    const char* how;
    Close close;
  } cases[] = {
      {"ok",
       [](BasicScreen& s) {
         // The cast that does not match the screen's real type gives null and is skipped, so one
         // entry serves both screens.
         if (auto* over = dynamic_cast<GameOverScreen*>(&s)) over->ok_button().set_selected(true);
         if (auto* done = dynamic_cast<AdventureCompleteScreen*>(&s)) done->ok_button().set_selected(true);
       }},
      {"escape", [this](BasicScreen&) { press(27); }},
      {"enter", [this](BasicScreen&) { press(13); }},
  };
  for (bool game_over : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(game_over ? "game over " : "adventure complete ") + c.how);
      boost::shared_ptr<BasicScreen> screen;
      if (game_over)
        screen = boost::make_shared<GameOverScreen>(*app, stat);
      else
        screen = boost::make_shared<AdventureCompleteScreen>(*session);
      // Read before show() because the count keeps growing over the six rounds; showing and
      // closing a screen together must add exactly one activation.
      const int before = opener->activations;
      show(screen);
      // Stops the test if the popup did not come up, since a key press would then not reach the
      // screen under test.
      ASSERT_EQ(screen, top());
      c.close(*screen);
      frame();
      EXPECT_EQ(opener, top());
      EXPECT_EQ(before + 1, opener->activations);
    }
  }
}

}  // namespace

}  // namespace end_screens_test_cases
