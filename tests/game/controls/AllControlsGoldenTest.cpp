// The game controls of a level's end in one 800 x 600 picture: the bonus
// panel (counts 0, 1, 3; progress 0, 0.5, 1), the clock at 2:05, the goal
// progress at 1 of 3 and the map navigator with three points and its total,
// then the salute over them all, fully darkened with the halves of its text
// met. Parts are first checked against colours worked out here, then the
// whole picture against the checked-in one (CORVA_WRITE_GOLDEN=1 writes it
// in place and fails once).

#include <gtest/gtest.h>

#include <algorithm>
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
#include "game/controls/LevelCompleteEffectControl.h"
#include "game/controls/MapNavigatorControl.h"
#include "game/controls/MoveCamera.h"
#include "game/controls/RemovedSpecialCellsProgressControl.h"
#include "game/controls/SelectBonusControl.h"
#include "game/controls/TimeControl.h"
#include "game/levels/Bonus.h"
#include "game/levels/BonusCounts.h"
#include "game/levels/Level.h"
#include "game/session/Game.h"
#include "tests/game/boardplay/TestLevel.h"
#include "game/stat/GameStat.h"
#include "tests/support/GoldenPicture.h"
#include "tests/game/controls/ControlsFixture.h"
#include "tests/game/controls/LevelControlsFixture.h"
#include "tests/game/controls/PanelScene.h"
#include "tests/game/controls/SaluteFixture.h"

namespace all_controls_golden_test_cases {

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;
namespace lc = level_controls_test;
namespace nav = controls_test;

namespace {

const int kW = 800, kH = 600;
const int nav_x = 410, nav_y = 500;

// Black at alpha a over an opaque colour, per channel.
uint32_t darkened(uint32_t c, int a) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int v = int((c >> shift) & 0xFF);
    out |= uint32_t((v * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

// The salute's scopes with the pictures, fonts, texts and properties of the
// panel, the clock, the goal and the navigator added.
struct AllGolden : salute_test::SaluteScopes {
  void SetUp() override {
    salute_test::SaluteScopes::SetUp();
    Pax::RegisterSoftwareTriangles();
    salute_test::PsiRecord quiet;  // rockets that emit nothing
    quiet.lifetime = 0.01f;
    salute_test::write_psi("data/particles/salute_shoot.psi", quiet);
    salute_test::write_psi("data/particles/salute_explosion.psi", quiet);

    // Panel, clock and goal.
    for (const char* id : {"root/bonuses/select/font", "root/tooltips/tooltip/font", "root/fonts/clock", nav::font_id})
      loaders->fonts[id] = font;
    loaders->images["root/select_bonus_control/back"] =
        board_test::make_picture(100, 300, lc::back_colour, board_test::flat_pixel);
    for (int i = 0; i < 3; ++i) {
      const std::string path = std::string("root/bonuses/select/") + lc::bonus_names[i];
      loaders->images[path] =
          board_test::make_picture(lc::bonus_w, lc::bonus_h, lc::bonus_colours[i], board_test::flat_pixel);
      loaders->images[path + "/disabled"] =
          board_test::make_picture(lc::bonus_w, lc::bonus_h, lc::disabled_colours[i], board_test::flat_pixel);
      const std::string b = "root/select_bonus_control/b" + std::to_string(i);
      add(lang(), b, "position", "10," + std::to_string(10 + 80 * i));
      add(lang(), b + "/target", "position", "30," + std::to_string(110 + 80 * i));
      add(lang(), b + "/target", "dimensions", "40,40");
    }
    add(lang(), "root/select_bonus_control", "position", "20,100");
    add(lang(), "root/select_bonus_control", "dimensions", "100,300");
    loaders->images["root/gathered_flowers_control/fill"] =
        board_test::make_picture(lc::fill_w, lc::fill_h, lc::fill_colour, board_test::flat_pixel);
    loaders->images["root/gathered_flowers_control/gag"] =
        board_test::make_picture(lc::fill_w, lc::fill_h, lc::gag_colour, board_test::flat_pixel);
    loaders->images["root/levels/test/clock_back"] =
        board_test::make_picture(80, 30, lc::clock_back_colour, board_test::flat_pixel);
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

    // Navigator.
    for (const nav::Location& l : nav::locations)
      loaders->images[std::string("root/global_map/locations/") + l.map] =
          board_test::make_picture(l.width, l.height, l.colour, board_test::flat_pixel);
    boost::shared_ptr<Pax::MemoryImage> bar(new Pax::MemoryImage);
    const int bw = nav::Controls::bar_w, bh = nav::Controls::bar_h;
    bar->Create(bw, bh);
    for (int y = 0; y < bh; ++y)
      for (int x = 0; x < bw; ++x) bar->GetBits()[y * bw + x] = nav::frame_pixel(x, y, nav::bar_colour, bw, bh);
    bar->OnBitsChanged();
    loaders->images["root/map_navigator/bar"] = bar;
    add(lang(), "root/map_navigator", "position", "410,500");
    add(lang(), "root/map_navigator", "dimensions", "380,70");
    add(lang(), "root/map_navigator/points", "font", nav::font_id);
    add(lang(), "root/map_navigator/points", "position", "330,25");
    add(lang(), "root/map_navigator/points", "color", "255,255,0,255");

    write_file(folder + "/en.xml",
               "<root><level_complete text_1=\"Level\" text_2=\"complete!\"/>"
               "<tooltips points_hint=\"Points: %points%\"/>"
               "<locations><tooltips fairy_wood=\"Fairy wood\" river=\"The river\"/></locations></root>");
    std::string xml = nav::Controls::skin_xml();
    xml.insert(xml.rfind("</root>"), "<level_complete_text position=\"" + std::to_string(salute_test::target_x) +
                                          "," + std::to_string(salute_test::target_y) + "\"/>");
    make_skin(xml);

    screen.set_dimensions(Dimensions2<int>(kW, kH));
    picture.SetBits(std::vector<uint32_t>(size_t(kW) * kH, nav::background).data(), kW, kH, true);
  }
  uint32_t at(int x, int y) { return picture.GetBits()[y * kW + x]; }
  corva::fw::Control screen;
  Pax::MemoryImage picture{nullptr};
};

TEST_F(AllGolden, PanelClockProgressNavigatorAndSalute) {
  lc::PanelScene scene;

  nav::FakeMapScreen map;
  MoveCamera camera(&map);
  GameStat stat;
  stat.add_points(1234);
  MapNavigatorControl navigator("root/map_navigator", &camera, [](const std::string&) {}, &stat);
  for (const char* name : {"polyana_01", "river", "fairy_wood"})
    navigator.add_point(name, name, Point2<int>(), [] {}, [] {});

  LevelCompleteEffectControl salute(&screen);
  salute.start();
  for (int i = 0; i < 33; ++i) salute.update(0.125f);
  ASSERT_EQ(1, played("/level_complete/move_text_fin"));

  {
    Pax::Graphics g(&picture);
    scene.draw(g);
    navigator.draw_at(&g, nav_x, nav_y);
    screen.draw_at(&g, 0, 0);
  }
  const uint32_t* bits = picture.GetBits();
  ASSERT_TRUE(fontstest::write_png(run_folder + "/gamecontrols-all-golden.png", bits, kW, kH));

  // Every control lies under black at alpha 150: the background, the
  // panel's back, the clock's back and the navigator's bar and frame.
  EXPECT_EQ(darkened(nav::background, 150), at(5, 5));
  EXPECT_EQ(darkened(nav::background, 150), at(799, 599));
  EXPECT_TRUE(lc::near_argb(darkened(lc::back_colour, 150), at(21, 101)));
  EXPECT_TRUE(lc::near_argb(darkened(lc::clock_back_colour, 150), at(201, 68)));
  EXPECT_TRUE(lc::near_argb(darkened(nav::bar_frame_colour, 150), at(nav_x, nav_y)));
  EXPECT_TRUE(lc::near_argb(darkened(nav::bar_colour, 150), at(nav_x + 360, nav_y + 60)));
  // The owned bonus shows its own picture, the one of count 0 the disabled one.
  // Buttons at (30, 110 + 80 i), 40 x 40; their counts are written in the
  // middle, so a corner is looked at.
  EXPECT_TRUE(lc::near_argb(darkened(lc::disabled_colours[0], 150), at(33, 113)));
  EXPECT_TRUE(lc::near_argb(darkened(lc::bonus_colours[1], 150), at(33, 193)));
  EXPECT_TRUE(lc::near_argb(darkened(lc::bonus_colours[2], 150), at(33, 273)));
  // The halves of the text, near white over the darkening, on both sides
  // of the meeting point.
  int lit_left = 0, lit_right = 0;
  for (int y = salute_test::target_y; y < salute_test::target_y + 14; ++y)
    for (int x = 300; x < 500; ++x) {
      const uint32_t c = at(x, y);
      const uint32_t lowest = std::min({c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF});
      (x < salute_test::target_x ? lit_left : lit_right) += lowest > 200;
    }
  EXPECT_GT(lit_left, 0);
  EXPECT_GT(lit_right, 0);

  const std::string golden_path = std::string(CORVA_TEST_DATA_DIR) + "/gamecontrols/gamecontrols-all-golden.png";
  EXPECT_TRUE(golden_picture::matches(bits, kW, kH, golden_path, "gamecontrols-all-golden.png"));
}

}  // namespace

}  // namespace all_controls_golden_test_cases
