// The game controls in one 800 x 600 picture: the bonus panel with counts 0,
// 1 and 3 and progress 0, 0.5 and 1, the clock at 2:05 and the goal progress
// at 1 of 3, all in the left half; the right half stays empty for the map
// controls and the level's salute. Each piece is first checked against
// colours worked out here, then the whole picture against the checked-in one.
//
// After a change that moves pixels: look at gamecontrols-golden.png in the
// test's run folder and, when it is right, copy it over the checked-in
// picture (or run with CORVA_WRITE_GOLDEN=1, which writes it in place and
// fails once).

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/controls/BoardControl.h"
#include "game/controls/RemovedSpecialCellsProgressControl.h"
#include "game/controls/SelectBonusControl.h"
#include "game/controls/TimeControl.h"
#include "game/levels/Bonus.h"
#include "game/levels/BonusCounts.h"
#include "game/levels/Level.h"
#include "game/session/Game.h"
#include "tests/game/boardplay/TestLevel.h"
#include "tests/support/GoldenPicture.h"
#include "tests/game/controls/LevelControlsFixture.h"
#include "tests/game/controls/PanelScene.h"

namespace level_controls_golden_test_cases {

using namespace corva::lumbrel;
using namespace level_controls_test;
using corva::math::Point2;

namespace {

const int kW = 800, kH = 600;
const uint32_t kBackground = 0xFF202020u;

struct Golden : ControlsSkin {
  void SetUp() override {
    ControlsSkin::SetUp();
    Pax::RegisterSoftwareTriangles();
    picture.SetBits(std::vector<uint32_t>(size_t(kW) * kH, kBackground).data(), kW, kH, true);

    const std::string clock = "root/levels/test/time";
    add(lang(), clock, "position", "200,40");
    add(lang(), clock, "dimensions", "80,30");
    add(lang(), clock, "time_text_color", "255,255,255");
    add(lang(), clock, "time_text_font", "root/fonts/clock");
    add(lang(), clock, "time_text_position", "6,9");
    add(lang(), clock, "back_image", "root/levels/test/clock_back");

    const std::string goal = "root/gathered_flowers_control";
    add(lang(), goal, "position", "130,500");
    add(lang(), goal, "dimensions", "262,60");
    add(lang(), goal, "flowers_dim", "20,16");
    for (int i = 0; i <= 7; ++i)
      add(lang(), goal + "/p" + std::to_string(i), "position", std::to_string(5 + 32 * i) + ",10");
  }
  uint32_t at(int x, int y) { return picture.GetBits()[y * kW + x]; }

  Pax::MemoryImage picture{nullptr};
};

TEST_F(Golden, PanelClockAndProgress) {
  PanelScene scene;
  {
    Pax::Graphics g(&picture);
    scene.draw(g);
  }
  const uint32_t* bits = picture.GetBits();
  ASSERT_TRUE(fontstest::write_png("gamecontrols-golden.png", bits, kW, kH));

  // The panel's back at (20, 100), 100 x 300, and the buttons 40 x 40 from
  // (30, 110), 80 apart: the disabled picture for the count 0.
  EXPECT_EQ(back_colour, at(20, 100));
  EXPECT_EQ(back_colour, at(119, 399));
  EXPECT_EQ(kBackground, at(120, 399));
  EXPECT_EQ(kBackground, at(119, 400));
  EXPECT_EQ(disabled_colours[0], at(31, 111));
  EXPECT_EQ(bonus_colours[1], at(31, 191));
  EXPECT_EQ(bonus_colours[2], at(31, 273));
  // The red lines, x 0 to 40 of each button: progress 0.5 at rows 20 and 21
  // of the picture, 1 at rows 0 and 1, 0 just below the picture.
  for (int x : {30, 35, 69, 70}) {
    EXPECT_EQ(red, at(x, 190 + 20)) << x;
    EXPECT_EQ(red, at(x, 190 + 21)) << x;
    EXPECT_EQ(x < 70 ? bonus_colours[1] : back_colour, at(x, 190 + 22)) << x;
    EXPECT_EQ(red, at(x, 270)) << x;
    EXPECT_EQ(red, at(x, 271)) << x;
    EXPECT_EQ(x < 70 ? bonus_colours[2] : back_colour, at(x, 272)) << x;
    EXPECT_EQ(red, at(x, 150)) << x;
    EXPECT_EQ(red, at(x, 151)) << x;
    EXPECT_EQ(x < 70 ? disabled_colours[0] : back_colour, at(x, 149)) << x;
    EXPECT_EQ(back_colour, at(x, 152)) << x;
  }
  // The counts in black in the middle of each target: one 8 x 12 digit from
  // (46, 124) (baseline (40 - 12) / 2 + 9 = 23 below the top).
  for (int i = 0; i < 3; ++i) {
    int dark = 0;
    for (int y = 110 + 80 * i + 14; y < 110 + 80 * i + 26; ++y)
      for (int x = 46; x < 54; ++x) dark += at(x, y) == 0xFF000000u;
    EXPECT_GT(dark, 4) << "digit of b" << i;
    EXPECT_EQ(i == 0 ? disabled_colours[0] : bonus_colours[i], at(45, 110 + 80 * i + 18)) << i;
  }

  // The clock: its back at (200, 40), 80 x 30, and "2:05" in white in the
  // text spot at (206, 49), whose text starts 10 pixels in: four 8 x 12 cells.
  EXPECT_EQ(clock_back_colour, at(200, 40));
  EXPECT_EQ(clock_back_colour, at(279, 69));
  EXPECT_EQ(kBackground, at(280, 69));
  int white = 0;
  for (int y = 40; y < 70; ++y)
    for (int x = 200; x < 280; ++x)
      if (near_argb(0xFFFFFFFFu, at(x, y))) {
        ++white;
        EXPECT_TRUE(x >= 216 && x < 248 && y >= 49 && y < 61) << x << ", " << y;
      }
  EXPECT_GT(white, 20);

  // The goal at (130, 500): the icon 20 x 16 about the fill picture's centre
  // (150, 530), so from (140, 522), under the bottom 13 rows of the fill
  // (40 / 3 + 0.5), and placeholders at p1 to p7.
  EXPECT_TRUE(near_argb(icon_colour, at(140, 522)));
  EXPECT_TRUE(near_argb(icon_colour, at(159, 536)));
  EXPECT_EQ(fill_colour, at(159, 537)) << "the fill over the icon";
  EXPECT_EQ(kBackground, at(139, 522));
  EXPECT_EQ(kBackground, at(135, 536));
  EXPECT_EQ(fill_colour, at(135, 537));
  EXPECT_EQ(fill_colour, at(164, 549));
  EXPECT_EQ(kBackground, at(135, 550));
  for (int i = 1; i <= 7; ++i) {
    EXPECT_EQ(gag_colour, at(135 + 32 * i, 510)) << i;
    EXPECT_EQ(gag_colour, at(164 + 32 * i, 549)) << i;
  }

  // The right half is untouched.
  int touched = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = kW / 2; x < kW; ++x) touched += at(x, y) != kBackground;
  EXPECT_EQ(0, touched);

  const std::string golden_path =
      std::string(CORVA_TEST_DATA_DIR) + "/gamecontrols/gamecontrols-golden.png";
  EXPECT_TRUE(golden_picture::matches(bits, kW, kH, golden_path, "gamecontrols-golden.png"));
}

}  // namespace

}  // namespace level_controls_golden_test_cases
