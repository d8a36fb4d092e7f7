// The map navigator in one 800 x 600 picture: its bar, three points and the
// point total, in the right half. Each part is first checked against colours
// worked out here, then the whole picture against the checked-in one.
//
// After a deliberate change of the picture: run the test, look at
// gamecontrols-map-golden.png in the test's run folder and, when it is right,
// copy it over the checked-in picture (or run with CORVA_WRITE_GOLDEN=1,
// which writes it in place and fails once).

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "game/controls/MapNavigatorControl.h"
#include "game/controls/MoveCamera.h"
#include "game/stat/GameStat.h"
#include "tests/support/GoldenPicture.h"
#include "tests/game/controls/ControlsFixture.h"

namespace golden_test_cases {

using namespace corva::lumbrel;
using controls_test::Box;
using controls_test::find_colour;
using controls_test::near;

namespace {

const int kW = 800, kH = 600;
const int nav_x = 410, nav_y = 500;

struct MapGolden : controls_test::Controls {
  void SetUp() override {
    controls_test::Controls::SetUp();
    add(lang(), "root/map_navigator", "position", "410,500");
    add(lang(), "root/map_navigator", "dimensions", "380,70");
    add(lang(), "root/map_navigator/points", "font", controls_test::font_id);
    add(lang(), "root/map_navigator/points", "position", "330,25");
    add(lang(), "root/map_navigator/points", "color", "255,255,0,255");
    picture.SetBits(std::vector<uint32_t>(size_t(kW) * kH, controls_test::background).data(), kW, kH,
                    true);
  }
  uint32_t at(int x, int y) { return picture.GetBits()[y * kW + x]; }
  Pax::MemoryImage picture{nullptr};
};

TEST_F(MapGolden, NavigatorWithThreePoints) {
  controls_test::FakeMapScreen screen;
  MoveCamera camera(&screen);
  GameStat stat;
  stat.add_points(1234);
  MapNavigatorControl navigator("root/map_navigator", &camera, [](const std::string&) {}, &stat);
  for (const char* name : {"polyana_01", "river", "fairy_wood"})
    navigator.add_point(name, name, corva::math::Point2<int>(), [] {}, [] {});
  ASSERT_EQ(nav_x, navigator.position().x);
  {
    Pax::Graphics g(&picture);
    navigator.draw_at(&g, nav_x, nav_y);
  }
  const uint32_t* bits = picture.GetBits();
  ASSERT_TRUE(fontstest::write_png("gamecontrols-map-golden.png", bits, kW, kH));

  // The left half is untouched.
  EXPECT_TRUE(find_colour(bits, kW, 0, 0, 400, kH, controls_test::bar_colour).empty());
  EXPECT_EQ(controls_test::background, at(399, nav_y + 10));
  // The bar: its frame and its inside.
  const int bw = controls_test::Controls::bar_w, bh = controls_test::Controls::bar_h;
  EXPECT_EQ(controls_test::bar_frame_colour, at(nav_x, nav_y));
  EXPECT_EQ(controls_test::bar_frame_colour, at(nav_x + bw - 1, nav_y + bh - 1));
  EXPECT_EQ(controls_test::bar_colour, at(nav_x + 1, nav_y + 1));
  EXPECT_EQ(controls_test::bar_colour, at(nav_x + 360, nav_y + 60));
  EXPECT_EQ(controls_test::background, at(nav_x + bw, nav_y + bh));

  // The points in name order from (10, 5) of the bar, in a band 40 high:
  // fairy_wood 40 x 30, polyana_01 60 x 60 shown 40 x 40, river 30 x 20,
  // each stretched into its place.
  struct Point {
    uint32_t colour;
    int x, y, w, h;
  } points[] = {
      {0xFFE04040u, 10, 10, 40, 30},
      {0xFF40C040u, 50, 5, 40, 40},
      {0xFF4060E0u, 90, 15, 30, 20},
  };
  for (const Point& p : points) {
    const Box b = find_colour(bits, kW, nav_x, nav_y, nav_x + bw, nav_y + bh, p.colour, 2);
    EXPECT_EQ(nav_x + p.x, b.left) << std::hex << p.colour;
    EXPECT_EQ(nav_y + p.y, b.top) << std::hex << p.colour;
    EXPECT_EQ(nav_x + p.x + p.w - 1, b.right) << std::hex << p.colour;
    EXPECT_EQ(nav_y + p.y + p.h - 1, b.bottom) << std::hex << p.colour;
  }

  // "1234" in yellow: a text 52 wide centred on x 330, its glyphs 10 px in,
  // four cells of 8 from the top at y 25. Nothing else on the bar changed.
  const int tx = nav_x + 330 - 26 + 10, ty = nav_y + 25;
  const int th = font->GetHeight();
  Box text;
  bool yellow = false;
  for (int y = nav_y + 1; y < nav_y + bh - 1; ++y)
    for (int x = nav_x + 1; x < nav_x + bw - 1; ++x) {
      const uint32_t c = at(x, y);
      if (c == controls_test::bar_colour) continue;
      bool in_point = false;
      for (const Point& p : points)
        in_point |= x >= nav_x + p.x && x < nav_x + p.x + p.w && y >= nav_y + p.y && y < nav_y + p.y + p.h;
      if (in_point) continue;
      text.left = std::min(text.left, x);
      text.top = std::min(text.top, y);
      text.right = std::max(text.right, x);
      text.bottom = std::max(text.bottom, y);
      yellow |= near(0xFFFFFF00u, c, 8);
    }
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(yellow);
  EXPECT_LE(tx, text.left);
  EXPECT_GE(tx + 4 * 8 - 1, text.right);
  EXPECT_LE(ty, text.top);
  EXPECT_GE(ty + th - 1, text.bottom);
  EXPECT_GT(text.right - text.left, 3 * 8) << "four digits";

  const std::string golden_path =
      std::string(CORVA_TEST_DATA_DIR) + "/gamecontrols/gamecontrols-map-golden.png";
  EXPECT_TRUE(golden_picture::matches(bits, kW, kH, golden_path, "gamecontrols-map-golden.png"));
}

}  // namespace

}  // namespace golden_test_cases
