// The clock of the timed levels and the goal progress of the special-cell
// levels, against values worked out by hand.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/controls/RemovedSpecialCellsProgressControl.h"
#include "game/controls/TimeControl.h"
#include "tests/game/controls/LevelControlsFixture.h"

namespace goal_and_time_test_cases {

using namespace corva::lumbrel;
using corva::math::Point2;

namespace {

using Clock = level_controls_test::ControlsSkin;

// Whole minutes and whole seconds, m:ss.
TEST_F(Clock, ShowsMinutesAndSeconds) {
  struct Case {
    float time;
    const wchar_t* text;
    bool up;
  } cases[] = {{59.9f, L"0:59", false}, {0.5f, L"0:00", false}, {125.7f, L"2:05", false},
               {4500.0f, L"75:00", false}, {60.0f, L"1:00", false}, {0.0f, L"0:00", true},
               // Beyond the longest clock (100 hours) the text stops there; below
               // 0 it shows 0.
               {360000.0f, L"6000:00", false}, {1.0e30f, L"6000:00", false}, {-1.0e30f, L"0:00", true}};
  for (const Case& c : cases) {
    TimeControl clock("root/levels/test/time");
    clock.set_time(c.time);
    EXPECT_EQ(std::wstring(c.text), clock.text()) << c.time;
    EXPECT_EQ(c.up, clock.is_time_up()) << c.time;
    EXPECT_EQ(c.time, clock.time());
  }
  TimeControl clock("root/levels/test/time");
  clock.set_time(NAN);
  EXPECT_EQ(L"0:00", clock.text());
}

// Counting down: a step longer than the time left leaves exactly 0; once
// stopped, no update changes the time.
TEST_F(Clock, CountsDownToZeroAndStops) {
  TimeControl clock("root/levels/test/time");
  clock.set_time(1.5f);
  clock.update(0.5f);
  EXPECT_EQ(1.0f, clock.time());
  EXPECT_EQ(L"0:01", clock.text());
  clock.update(0.75f);
  EXPECT_EQ(0.25f, clock.time());
  EXPECT_EQ(L"0:00", clock.text());
  EXPECT_FALSE(clock.is_time_up());
  clock.update(2.0f);
  EXPECT_EQ(0.0f, clock.time());
  EXPECT_TRUE(clock.is_time_up());
  EXPECT_EQ(L"0:00", clock.text());
  clock.update(0.5f);
  EXPECT_EQ(0.0f, clock.time());

  clock.set_time(90.0f);
  clock.stop();
  clock.update(10.0f);
  EXPECT_EQ(90.0f, clock.time());
  EXPECT_EQ(L"1:30", clock.text());
}

// The text takes its colour, font and place from the control's properties;
// the back picture is drawn at (0, 0) under it.
TEST_F(Clock, PropertiesPlaceTheText) {
  const std::string path = "root/levels/test/time";
  add(lang(), path, "position", "300,20");
  add(lang(), path, "dimensions", "80,30");
  add(lang(), path, "time_text_color", "255,255,255");
  add(lang(), path, "time_text_font", "root/fonts/clock");
  add(lang(), path, "time_text_position", "6,9");
  add(lang(), path, "back_image", "root/levels/test/clock_back");
  TimeControl clock(path);
  clock.set_time(125.7f);
  EXPECT_EQ(300, clock.position().x);
  EXPECT_EQ(6, clock.text_spot().rect().left);
  EXPECT_EQ(9, clock.text_spot().rect().top);
  // "2:05" in the 8 x 12 test font, plus 20: the spot's size.
  EXPECT_EQ(4 * 8 + 20, clock.text_spot().dimensions().width);
  EXPECT_EQ(12, clock.text_spot().dimensions().height);
  EXPECT_EQ(Pax::Color(255, 255, 255, 255).ToInt(), clock.text_spot().color().ToInt());
  EXPECT_TRUE(clock.text_spot().font());

  Pax::MemoryImage picture(nullptr);
  picture.SetBits(std::vector<uint32_t>(100 * 50, 0xFF000000u).data(), 100, 50, true);
  {
    Pax::Graphics g(&picture);
    clock.on_draw(&g);
  }
  EXPECT_EQ(level_controls_test::clock_back_colour, picture.GetBits()[2 * 100 + 2]);
  EXPECT_EQ(0xFF000000u, picture.GetBits()[40 * 100 + 90]);
  // The digits in white from 10 pixels into the spot, no lower than its 12 rows.
  int white = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x)
      if (level_controls_test::near_argb(0xFFFFFFFFu, picture.GetBits()[y * 100 + x])) {
        ++white;
        EXPECT_GE(x, 6 + 10);
        EXPECT_LT(x, 6 + 10 + 32);
        EXPECT_GE(y, 9);
        EXPECT_LT(y, 9 + 12);
      }
  EXPECT_GT(white, 10) << "the digits";
}

struct Progress : level_controls_test::ControlsSkin {
  void SetUp() override {
    level_controls_test::ControlsSkin::SetUp();
    const std::string panel = "root/gathered_flowers_control";
    add(lang(), panel, "position", "0,0");
    add(lang(), panel, "dimensions", "400,60");
    add(lang(), panel, "flowers_dim", "20,16");
    add(lang(), panel + "/p0", "position", "5,10");
    for (int i = 1; i <= 7; ++i)
      add(lang(), panel + "/p" + std::to_string(i), "position", std::to_string(5 + 40 * i) + ",10");
  }
  std::vector<uint32_t> draw(RemoveSpecCellsProgressControl& c) {
    Pax::MemoryImage picture(nullptr);
    picture.SetBits(std::vector<uint32_t>(400 * 60, 0xFF000000u).data(), 400, 60, true);
    {
      Pax::Graphics g(&picture);
      c.on_draw(&g);
    }
    return std::vector<uint32_t>(picture.GetBits(), picture.GetBits() + 400 * 60);
  }
  // Rows of the fill colour in the fill picture's place.
  int filled(const std::vector<uint32_t>& bits) {
    int rows = 0;
    for (int y = 10; y < 10 + level_controls_test::fill_h; ++y) rows += bits[y * 400 + 5 + 2] == level_controls_test::fill_colour;
    return rows;
  }
};

// k = 40 x removed / total + 0.5 rows from the bottom; a total of 0 draws no
// fill (and divides by nothing), a count above the total fills the picture
// and no more, however far above (or below 0) it lies.
TEST_F(Progress, FillsFromTheBottom) {
  struct Case {
    int removed, total, rows;
  } cases[] = {{3, 3, 40},       {0, 3, 0},       {1, 3, 13},      {2, 3, 27},
               {0, 0, 0},        {4, 0, 0},       {5, 3, 40},      {-1, 3, 0},
               {INT_MAX, 1, 40}, {INT_MIN, 1, 0}, {INT_MAX, 3, 40}, {INT_MIN + 1, 7, 0}};
  for (const Case& c : cases) {
    RemoveSpecCellsProgressControl control("root/remove_spec_cell_progress");
    control.set_total(c.total);
    control.set_removed(c.removed);
    const std::vector<uint32_t> bits = draw(control);
    EXPECT_EQ(c.rows, filled(bits)) << c.removed << " of " << c.total;
    for (int y = 0; y < 10; ++y)
      EXPECT_EQ(0xFF000000u, bits[y * 400 + 7]) << "nothing above the picture: " << c.removed;
    if (c.rows > 0) {
      EXPECT_EQ(level_controls_test::fill_colour, bits[(50 - c.rows) * 400 + 7]) << c.removed << " of " << c.total;
      EXPECT_EQ(level_controls_test::fill_colour, bits[49 * 400 + 7]);
    }
    if (c.rows < 40) {
      EXPECT_EQ(level_controls_test::gag_colour, bits[(49 - c.rows) * 400 + 7]) << "the placeholder above";
    }
  }
  RemoveSpecCellsProgressControl control("root/remove_spec_cell_progress");
  control.set_total(3);
  control.add_removed();
  EXPECT_EQ(1, control.removed());
  EXPECT_EQ(13, filled(draw(control)));
}

// Without an icon the placeholder stands at p0 as it does at p1 to p7; an
// icon is stretched to flowers_dim about the fill picture's centre.
TEST_F(Progress, PlaceholdersAndIcon) {
  RemoveSpecCellsProgressControl control("root/remove_spec_cell_progress");
  EXPECT_EQ(20, control.icon_size().width);
  EXPECT_EQ(16, control.icon_size().height);
  EXPECT_EQ(5 + 15, control.center().x);
  EXPECT_EQ(10 + 20, control.center().y);
  EXPECT_EQ(400, control.dimensions().width);
  std::vector<uint32_t> bits = draw(control);
  for (int i = 0; i <= 7; ++i) {
    const int x = 5 + 40 * i;
    EXPECT_EQ(level_controls_test::gag_colour, bits[10 * 400 + x]) << "p" << i;
    EXPECT_EQ(level_controls_test::gag_colour, bits[49 * 400 + x + 29]) << "p" << i;
    EXPECT_EQ(0xFF000000u, bits[50 * 400 + x]) << "p" << i;
  }

  control.set_icon(board_test::make_picture(8, 8, level_controls_test::icon_colour, board_test::flat_pixel));
  bits = draw(control);
  // (5 + 15 - 10, 10 + 20 - 8): 20 x 16 from (10, 22).
  EXPECT_EQ(0xFF000000u, bits[10 * 400 + 5]) << "no placeholder at p0 under an icon";
  EXPECT_TRUE(level_controls_test::near_argb(level_controls_test::icon_colour, bits[22 * 400 + 10]));
  EXPECT_TRUE(level_controls_test::near_argb(level_controls_test::icon_colour, bits[37 * 400 + 29]));
  EXPECT_EQ(0xFF000000u, bits[21 * 400 + 10]);
  EXPECT_EQ(0xFF000000u, bits[22 * 400 + 30]);
  EXPECT_EQ(0xFF000000u, bits[38 * 400 + 29]);
  EXPECT_EQ(level_controls_test::gag_colour, bits[10 * 400 + 45]) << "p1";
}

}  // namespace

}  // namespace goal_and_time_test_cases
