// The map in one 800 x 600 picture: the map picture's window under the
// camera, the talk icon of prehistory and the level icon left at
// fairy_wood, the navigator bar with the locations' small pictures and the
// menu button's back. A model of the picture is worked out here from the
// layout and the generated pictures and compared region by region, then the
// whole picture is compared with the checked-in one.
//
// After a deliberate change of the picture: run the test, look at
// playing-map-golden.png in the test's run folder and, when it is right,
// copy it over the checked-in picture (or run with CORVA_WRITE_GOLDEN=1,
// which writes it in place and fails once).

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "corva/fw/gui/ScreenImage.h"
#include "framework/graphics/MemoryImage.h"
#include "tests/game/playing/MapFixture.h"
#include "tests/support/GoldenPicture.h"

namespace map_golden_test_cases {

using namespace map_test;

namespace {

const int kW = 800, kH = 600;

typedef MapScene MapGolden;

// Each channel within two steps: pictures drawn through the image path are
// modulated by white in integer steps.
bool near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
  return true;
}

TEST_F(MapGolden, CameraWindowIconsNavigatorAndMenuButton) {
  session_test::add_property(lang_manager(), "root/global_map/map_navigator/locations", "position", "10,5");
  session_test::add_property(lang_manager(), "root/global_map/map_navigator/locations", "dimensions", "300,30");
  const boost::shared_ptr<GlobalMapScreen> map = new_adventure();
  map->set_start_location("");
  game().open_location("fairy_wood");
  game().location_levels()["fairy_wood"] = 1;
  map->rebuild_locations();
  const Point2<int> camera(600, 450);
  map->set_camera(camera);
  ASSERT_EQ(camera, map->camera());

  boost::shared_ptr<Pax::MemoryImage> picture = corva::fw::create_screen_image(map.get());
  ASSERT_TRUE(picture);
  ASSERT_EQ(kW, picture->GetWidth());
  ASSERT_EQ(kH, picture->GetHeight());
  const uint32_t* bits = picture->GetBits();
  // The fixture works in a private folder: the copy goes to the run folder.
  ASSERT_TRUE(fontstest::write_png(run_folder + "/playing-map-golden.png", bits, kW, kH));

  // The model: the map's window, then each opaque region where the layout
  // puts it.
  std::vector<uint32_t> model(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) model[size_t(y) * kW + x] = map_pixel(x + camera.x - 400, y + camera.y - 300, 0);
  struct Region {
    const char* what;
    int x, y, w, h;
    uint32_t colour;
  };
  // Locations at (q - camera + half the screen): fairy_wood (100, 50)
  // 120 x 90, prehistory (500, 350) 100 x 80. One icon each, centred under
  // the location, its bottom on the location's bottom. The navigator at
  // (200, 560): its bar, then the points in name order from (10, 5), 30
  // high: fairy_wood 40 x 30, prehistory 38 x 30 (37.5 rounded).
  const Region regions[] = {
      {"level icon", 100 + 60 - 8, 50 + 90 - 12, icon_w, icon_h, level_icon_colour},
      {"talk icon", 500 + 50 - 8, 350 + 80 - 12, icon_w, icon_h, talk_icon_colour},
      {"menu back", 700, 10, 60, 20, 0xFF402010u},
      {"navigator bar", 200, 560, 400, 40, 0xFF102040u},
      {"fairy_wood point", 210, 565, 40, 30, fairy_place.colour},
      {"prehistory point", 250, 565, 38, 30, prehistory_place.colour},
  };
  for (const Region& p : regions)
    for (int y = p.y; y < p.y + p.h; ++y)
      for (int x = p.x; x < p.x + p.w; ++x) model[size_t(y) * kW + x] = p.colour;
  for (const Region& p : regions) {
    SCOPED_TRACE(p.what);
    int off = 0;
    for (int y = p.y; y < p.y + p.h; ++y)
      for (int x = p.x; x < p.x + p.w; ++x) off += !near(bits[size_t(y) * kW + x], model[size_t(y) * kW + x]);
    EXPECT_EQ(0, off);
    // The region's middle shows its own colour.
    EXPECT_TRUE(near(p.colour, bits[size_t(p.y + p.h / 2) * kW + p.x + p.w / 2]));
  }
  int off = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (!near(bits[size_t(y) * kW + x], model[size_t(y) * kW + x])) {
        if (!off) first_x = x, first_y = y;
        ++off;
      }
  EXPECT_EQ(0, off) << "first at " << first_x << "," << first_y;

  const std::string golden_path = std::string(CORVA_TEST_DATA_DIR) + "/playing/playing-map-golden.png";
  EXPECT_TRUE(golden_picture::matches(bits, kW, kH, golden_path, "playing-map-golden.png"));
}

}  // namespace

}  // namespace map_golden_test_cases
