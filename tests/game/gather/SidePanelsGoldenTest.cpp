// The side panels of a level in one 800 x 600 picture: the dead-limit
// spider with 3 left, the points, the goal panel with a slot filling at
// 1 of 3 beside a complete one, and the buyers' roll with a buyer prompting
// for an order in its balloon. Every pixel of each panel is first checked
// against colours worked out here, then the whole picture against the
// checked-in one.
//
// After a change that moves pixels: look at levels-side-panels-golden.png in
// the test's run folder and, when it is right, copy it over the checked-in
// picture (or run with CORVA_WRITE_GOLDEN=1, which writes it in place and
// fails once).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "tests/game/gather/BuyerScene.h"
#include "tests/game/gather/PanelsSkin.h"
#include "tests/game/gather/SidePanelsScene.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/PngFiles.h"

using namespace panels_test;
using corva::math::Point2;

namespace {

const int kW = 800, kH = 600;
const uint32_t kBackground = 0xFF202020u;

struct SidePanels : PanelsSkin {
  void SetUp() override {
    PanelsSkin::SetUp();
    Pax::RegisterSoftwareTriangles();
    add_side_panels_skin(*this);
    buyer_scene::add_buyer_skin(*this);
    picture.SetBits(std::vector<uint32_t>(size_t(kW) * kH, kBackground).data(), kW, kH, true);
  }
  uint32_t at(int x, int y) { return picture.GetBits()[y * kW + x]; }

  Pax::MemoryImage picture{nullptr};
};

// A rectangle of the picture whose pixels the test has worked out.
struct Area {
  int left, top, width, height;
  bool contains(int x, int y) const { return x >= left && x < left + width && y >= top && y < top + height; }
};

// The string's pixels as the test font draws them in one colour from the
// cell corner, or 0 where no glyph pixel lies. Texts are drawn through a
// cached picture, so a glyph pixel may come out a step or two darker.
uint32_t text_pixel(const std::wstring& text, int corner_x, int corner_y, uint32_t colour, int x, int y) {
  const int dx = x - corner_x, dy = y - corner_y;
  if (dx < 0 || dy < 0 || dy >= glyph_h || dx >= glyph_w * int(text.size())) return 0;
  return glyph_pixel(text[dx / glyph_w], dx % glyph_w, dy) ? colour : 0;
}

TEST_F(SidePanels, SpiderPointsAndGoalSlots) {
  SidePanelsScene scene(cell_skin.get());
  ASSERT_TRUE(scene.turned);
  ASSERT_EQ(2, scene.play.level->dead_count());
  buyer_scene::BuyerScene buyers;
  {
    Pax::Graphics g(&picture);
    scene.draw(g);
    buyers.draw(g);
  }
  const uint32_t* bits = picture.GetBits();
  ASSERT_TRUE(corva_test::write_png("levels-side-panels-golden.png", bits, kW, kH));

  std::vector<Area> known;

  // The spider, 50 x 40 at the panel's corner, and "3" centred on the
  // number's point: its 28-pixel cell from 14 left of the point, the glyph
  // 10 pixels in.
  const Area spider{spider_at.x, spider_at.y, level_controls_test::spider_w, level_controls_test::spider_h};
  known.push_back(spider);
  const Point2<int> three(spider_at.x + spider_number.x - (glyph_w + 20) / 2 + 10, spider_at.y + spider_number.y);
  int spider_wrong = 0, number_pixels = 0;
  for (int y = spider.top; y < spider.top + spider.height; ++y)
    for (int x = spider.left; x < spider.left + spider.width; ++x) {
      const uint32_t glyph = text_pixel(L"3", three.x, three.y, spider_number_colour, x, y);
      number_pixels += glyph != 0;
      spider_wrong += glyph ? !near_argb(glyph, at(x, y)) : at(x, y) != level_controls_test::spider_colour;
    }
  EXPECT_EQ(0, spider_wrong);
  EXPECT_GT(number_pixels, 20);

  // "1250" from the points point less half its 52-pixel cell, 10 in.
  const std::wstring points = std::to_wstring(scene_points);
  const int points_cell = glyph_w * int(points.size()) + 20;
  const Point2<int> points_corner(stat_at.x + points_point.x - points_cell / 2 + 10, stat_at.y + points_point.y);
  const Area points_area{points_corner.x, points_corner.y, glyph_w * int(points.size()), glyph_h};
  known.push_back(points_area);
  int points_wrong = 0;
  for (int y = points_area.top; y < points_area.top + points_area.height; ++y)
    for (int x = points_area.left; x < points_area.left + points_area.width; ++x) {
      const uint32_t glyph = text_pixel(points, points_corner.x, points_corner.y, points_colour, x, y);
      points_wrong += glyph ? !near_argb(glyph, at(x, y)) : at(x, y) != kBackground;
    }
  EXPECT_EQ(0, points_wrong);

  // The filling slot: the flower 20 x 16 about the fill picture's centre,
  // then trunc(50 / 3 + 0.5) = 17 rows of fill at the slot's bottom.
  const Point2<int> filling(goal_at.x + goal_slots[0].x, goal_at.y + goal_slots[0].y);
  const int rows = int(double(goal_fill_h) * filling_count / scene_max + 0.5);
  ASSERT_EQ(17, rows);
  const Area fill{filling.x, filling.y + goal_fill_h - rows, goal_fill_w, rows};
  known.push_back(fill);
  for (int y = fill.top; y < fill.top + fill.height; ++y)
    for (int x = fill.left; x < fill.left + fill.width; ++x)
      ASSERT_EQ(goal_fill_colour, at(x, y)) << x << "," << y;
  const Area flower{filling.x + goal_fill_w / 2 - goal_flower_w / 2, filling.y + goal_fill_h / 2 - goal_flower_h / 2,
                    goal_flower_w, goal_flower_h};
  known.push_back(flower);
  const uint32_t flower_colour = board_test::cell_colour(filling_type, 0);
  // The scaled cell picture: its inner part in the flower's colour.
  for (int y = flower.top + 2; y < flower.top + flower.height - 2; ++y)
    for (int x = flower.left + 2; x < flower.left + flower.width - 2; ++x)
      ASSERT_TRUE(near_argb(flower_colour, at(x, y))) << x << "," << y;
  ASSERT_LE(flower.top + flower.height, fill.top) << "the flower lies above the fill";

  // The complete slot: the opening animation's first frame.
  const Area open{goal_at.x + goal_slots[1].x, goal_at.y + goal_slots[1].y, goal_fill_w, goal_fill_h};
  known.push_back(open);
  for (int y = open.top; y < open.top + open.height; ++y)
    for (int x = open.left; x < open.left + open.width; ++x)
      ASSERT_EQ(level_controls_test::open_colour(0), at(x, y)) << x << "," << y;

  // The roll, 200 x 150, with buyer 1's picture at the first place; opaque
  // pictures come out at most a step darker through the blend.
  using namespace buyer_scene;
  const Area roll{roll_x, roll_y, roll_w, roll_h};
  const Area buyer{roll_x + place_x[0], roll_y + place_y, buyer_w, buyer_h};
  // The balloon: the order text in white, its right border's half right of
  // the buyer's left edge, its bottom at the buyer's middle.
  const std::wstring order = order_text;
  const int tw = font->StringWidth(order), th = font->GetHeight();
  const Area balloon{buyer.left + balloon_border_right / 2 - (tw + balloon_border_right),
                     buyer.top + buyer_w / 2 - th, tw, th};
  Pax::MemoryImage want;
  want.Create(tw, th);
  want.Clear();
  {
    Pax::Graphics g(&want);
    font->DrawString(&g, 0, font->GetAscent(), order, Pax::Color(255, 255, 255), Pax::Rect());
  }
  int roll_wrong = 0, white = 0;
  for (int y = roll.top; y < roll.top + roll.height; ++y)
    for (int x = roll.left; x < roll.left + roll.width; ++x) {
      if (balloon.contains(x, y)) continue;
      const uint32_t colour = buyer.contains(x, y) ? buyer_colours[1] : roll_colour;
      roll_wrong += !level_controls_test::near_argb(colour, at(x, y), 1);
    }
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) {
      const uint32_t w = want.GetBits()[y * tw + x];
      const int px = balloon.left + x, py = balloon.top + y;
      const uint32_t under = roll.contains(px, py) ? roll_colour : kBackground;
      if ((w >> 24) == 0xFF) {
        ++white;
        roll_wrong += !level_controls_test::near_argb(w, at(px, py), 1);
      } else if ((w >> 24) == 0) {
        roll_wrong += !level_controls_test::near_argb(under, at(px, py), 1);
      }
    }
  EXPECT_EQ(0, roll_wrong);
  EXPECT_GT(white, 0);
  known.push_back(roll);
  known.push_back(balloon);

  // Nothing else is drawn.
  int stray = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      bool inside = false;
      for (const Area& a : known) inside = inside || a.contains(x, y);
      if (!inside) stray += at(x, y) != kBackground;
    }
  EXPECT_EQ(0, stray);

  const std::string golden_path = std::string(CORVA_TEST_DATA_DIR) + "/levels/levels-side-panels-golden.png";
  EXPECT_TRUE(golden_picture::matches(bits, kW, kH, golden_path, "levels-side-panels-golden.png"));
}

}  // namespace
