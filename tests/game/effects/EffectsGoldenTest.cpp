// The effects in one 800 x 600 picture: cell views in every row of the draw
// table, with covers and a local-bonus icon, drawn the way the board control
// draws them (moved to the board's origin). Each part is first checked
// against colours worked out here, then the whole picture against the
// checked-in one.
//
// To add an effect: give it a layer (draw it after the others, check it in
// its own region), run the test, look at effects-golden.png in the test's
// run folder and, when it is right, copy it over the checked-in picture (or
// run with CORVA_WRITE_GOLDEN=1, which writes it in place and fails once).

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
#include "game/board/Cell.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "corva/Rand.h"
#include "corva/fw/gui/ParticleSystem.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "tests/support/GoldenPicture.h"
#include "tests/framework/fonts/FontsTestSupport.h"
#include "tests/game/board/CellSkinFixture.h"
#include "tests/game/effects/ParticleRecord.h"

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

const int kW = 800, kH = 600;
const uint32_t kBackground = 0xFF202020u;
const int origin_x = 40, origin_y = 30;  // the board's origin: the context is moved there

int channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

// Source over destination with the source's alpha times an extra factor
// (0..255), per channel; the destination is opaque.
uint32_t over(uint32_t dst, uint32_t src, int extra = 255) {
  const int a = channel(src, 24) * extra / 255;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int v = (channel(src, shift) * a + channel(dst, shift) * (255 - a) + 127) / 255;
    out |= uint32_t(v) << shift;
  }
  return out;
}

bool near(uint32_t want, uint32_t got, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(channel(want, shift) - channel(got, shift)) > tolerance) return false;
  return true;
}

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

struct Box {
  int left = kW, top = kH, right = -1, bottom = -1;  // inclusive
};

struct EffectsGolden : board_test::CellSkinScopes {
  void SetUp() override {
    board_test::CellSkinScopes::SetUp();
    Pax::RegisterSoftwareTriangles();
    add(lang(), "root/bonuses/bomb", "icon_offset", "2,2");
    skin.reset(new CellSkin(board_test::flowers_set, board_test::size_set,
                            Point2<int>(origin_x, origin_y), Dimensions2<int>(720, 540)));
    picture.SetBits(std::vector<uint32_t>(size_t(kW) * kH, kBackground).data(), kW, kH, true);
  }
  void TearDown() override {
    views.clear();
    skin.reset();
    board_test::CellSkinScopes::TearDown();
  }
  uint32_t at(int x, int y) { return picture.GetBits()[y * kW + x]; }
  // The box of the pixels that differ from the background inside a region.
  Box changed(int left, int top, int right, int bottom) {
    Box b;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (at(x, y) != kBackground) {
          b.left = std::min(b.left, x);
          b.top = std::min(b.top, y);
          b.right = std::max(b.right, x);
          b.bottom = std::max(b.bottom, y);
        }
    return b;
  }

  // One view per row of the draw table, each in a 160 x 120 slot.
  struct ViewCase {
    const char* name;
    bool float_position;
    float alpha, scale;
    CellType type;
    CellState state;
    int32_t cover;
    const char* bonus;
  };
  static const ViewCase view_cases[8];
  static int slot_x(int i) { return 40 + 160 * (i % 4); }  // board coordinates
  static int slot_y(int i) { return 60 + 160 * (i / 4); }

  void draw_views(Pax::Graphics& g) {
    for (int i = 0; i < 8; ++i) {
      const ViewCase& c = view_cases[i];
      cells.push_back(std::unique_ptr<Cell>(new Cell(c.type, c.state)));
      Cell& cell = *cells.back();
      cell.set_cover(c.cover);
      cell.set_local_bonus(c.bonus);
      views.push_back(std::unique_ptr<CellView>(new CellView(&cell, skin.get())));
      CellView& view = *views.back();
      if (c.float_position)
        view.set_position_f(slot_x(i) + 0.5f, slot_y(i) + 0.25f);
      else
        view.set_position(slot_x(i), slot_y(i));
      view.set_alpha(c.alpha);
      view.set_scale(c.scale);
      view.draw(g);
    }
  }

  // The box of each view and the colour near its picture's centre, at
  // (21.5, 13.5) scaled, where neither web lines nor weed reach: the flower
  // over the background, then a flat cover over that, both at the view's
  // alpha.
  void check_views() {
    for (int i = 0; i < 8; ++i) {
      const ViewCase& c = view_cases[i];
      const float s = c.scale;
      const int w = int(board_test::cell_w * s + 0.5f), h = int(board_test::cell_h * s + 0.5f);
      const double x = origin_x + slot_x(i) + (c.float_position ? 0.5 : 0.0) + (40 - w) / 2.0;
      const double y = origin_y + slot_y(i) + (c.float_position ? 0.25 : 0.0) + (30 - h) / 2.0;
      const Box b = changed(origin_x + slot_x(i) - 30, origin_y + slot_y(i) - 30,
                            origin_x + slot_x(i) + 100, origin_y + slot_y(i) + 80);
      EXPECT_NEAR(x, b.left, 1.0) << c.name;
      EXPECT_NEAR(y, b.top, 1.0) << c.name;
      EXPECT_NEAR(x + w - 1, b.right, 1.0) << c.name;
      EXPECT_NEAR(y + h - 1, b.bottom, 1.0) << c.name;

      // A memory image's stretched blit takes no colour (the framework's
      // software path): there the scaled, faded rows show at full opacity.
      const bool stretched_blit = c.alpha != 1.0f && c.scale != 1.0f;
      const int alpha = stretched_blit ? 255 : int(c.alpha * 255 + 0.5f);
      uint32_t want = over(kBackground, board_test::cell_colour(c.type, c.state), alpha);
      if (c.cover == cover_ice) want = over(want, board_test::ice_colour, alpha);
      if (c.cover == cover_born_ice) want = over(want, board_test::born_ice_colour, alpha);
      const int cx = int(x + 21.5 * s), cy = int(y + 13.5 * s);
      EXPECT_TRUE(near(want, at(cx, cy), 3)) << c.name << ": want " << hex(want) << ", got "
                                             << hex(at(cx, cy));
    }
    // The icon's first frame at the view's position plus its offset (2, 2):
    // its square from (4, 4) to (15, 15) of the cell.
    const int ix = origin_x + slot_x(4), iy = origin_y + slot_y(4);
    EXPECT_EQ(board_test::bomb_colour, at(ix + 8, iy + 8));
    EXPECT_EQ(board_test::bomb_colour, at(ix + 15, iy + 15));
    EXPECT_NE(board_test::bomb_colour, at(ix + 16, iy + 16));
  }

  // A string in its first stage, from (400, 500) to (400, 400) with no
  // translation, after two steps of 0.125 s. At 150 px/s, 750 px/s/s it went
  // 18.75 px, then 30.46875 more: progress 0.4921875, so a 20 x 10 picture
  // centred on (400, 450.78125). The ghost of the step before lies under it:
  // 8 x 4 (scale 0.1875), centred on (400, 481.25), alpha 0.75 less 3 x 0.125.
  void draw_string(Pax::Graphics& g) {
    runner.add_string(board_test::make_picture(40, 20, string_colour, board_test::flat_pixel),
                      Point2<int>(400, 500), Point2<int>(400, 400));
    runner.update(0.125f);
    runner.update(0.125f);
    runner.draw(&g);
  }
  void check_string() {
    const Box b = changed(300, 380, 500, 560);
    EXPECT_NEAR(390, b.left, 1);
    EXPECT_NEAR(409, b.right, 1);
    EXPECT_NEAR(445.78, b.top, 1);
    EXPECT_NEAR(479.25 + 4 - 1, b.bottom, 1);
    EXPECT_TRUE(near(string_colour, at(400, 450), 3)) << hex(at(400, 450));
    const uint32_t ghost = over(kBackground, string_colour, int(0.375f * 255 + 0.5f));
    EXPECT_TRUE(near(ghost, at(400, 481), 3)) << "want " << hex(ghost) << ", got " << hex(at(400, 481));
  }
  // A burst in the lower-right quarter: 100 red particles fired at
  // (600, 450) in all directions at 50 to 150 px/s, with a fixed seed,
  // drawn after 50 steps (0.5 s), spinning and shrinking from 1 to 0.5 as
  // they fade from alpha 1 to 0.25 over their life of 0.6 to 1 s. The system
  // is a plain one (not additive: a memory image's triangle fill draws the
  // normal mode only); tinted red, a particle darkens green and blue alike.
  void draw_burst(Pax::Graphics& g) {
    corva::srand(20240);
    particle_test::Record r;
    r.emission = 10000;  // the whole burst in the first step
    r.lifetime = 0.015f;
    r.life_min = 0.6f;
    r.life_max = 1.0f;
    r.spread = 6.2831853f;
    r.speed_min = 50;
    r.speed_max = 150;
    r.size_start = 1;
    r.size_end = 0.5f;
    r.spin_start = 0;
    r.spin_end = 6;
    const float red_start[4] = {1, 0, 0, 1}, red_end[4] = {1, 0, 0, 0.25f};
    for (int i = 0; i < 4; ++i) {
      r.color_start[i] = red_start[i];
      r.color_end[i] = red_end[i];
    }
    corva::fw::ParticleSystemInfo info = r.info();
    info.image = board_test::make_picture(8, 8, 0xFFFFFFFFu, board_test::flat_pixel);
    burst.reset(new corva::fw::ParticleSystem(info, 0));
    burst->fire_at(600, 450);
    for (int k = 0; k < 50; ++k) burst->update(0.01f);
    burst->render(&g);
  }
  void check_burst() {
    EXPECT_EQ(100, burst->particle_count());
    // 150 px/s for 0.5 s, plus the 2 px of the start and half a picture.
    const Box b = changed(420, 300, kW, kH);
    EXPECT_GE(b.left, 600 - 85);
    EXPECT_LE(b.right, 600 + 85);
    EXPECT_GE(b.top, 450 - 85);
    EXPECT_LE(b.bottom, 450 + 85);
    EXPECT_LE(b.left, 600 - 20) << "the burst spreads";
    EXPECT_GE(b.right, 600 + 20) << "the burst spreads";
    int drawn = 0;
    for (int y = 300; y < kH; ++y)
      for (int x = 420; x < kW; ++x) {
        const uint32_t c = at(x, y);
        if (c == kBackground) continue;
        ++drawn;
        EXPECT_EQ(channel(c, 0), channel(c, 8)) << x << "," << y << " " << hex(c);
        EXPECT_LE(channel(c, 8), channel(kBackground, 8)) << x << "," << y << " " << hex(c);
        EXPECT_GT(channel(c, 16), channel(kBackground, 16)) << x << "," << y << " " << hex(c);
      }
    EXPECT_GT(drawn, 500);
  }
  std::unique_ptr<corva::fw::ParticleSystem> burst;

  static const uint32_t string_colour = 0xFFE0E040u;
  FloatStringForSubmitController runner;

  Pax::MemoryImage picture{nullptr};
  std::unique_ptr<CellSkin> skin;
  std::vector<std::unique_ptr<Cell>> cells;
  std::vector<std::unique_ptr<CellView>> views;
};

const EffectsGolden::ViewCase EffectsGolden::view_cases[8] = {
    {"float a1 s1", true, 1.0f, 1.0f, CellType(0), state_normal, cover_web, ""},
    {"float a1 s1.5", true, 1.0f, 1.5f, CellType(1), state_normal, cover_weed, ""},
    {"float a.5 s1", true, 0.5f, 1.0f, CellType(2), state_normal, cover_ice, ""},
    {"float a.5 s1.5", true, 0.5f, 1.5f, CellType(3), state_ill, cover_born_ice, ""},
    {"int a1 s1", false, 1.0f, 1.0f, CellType(4), state_normal, cover_butterfly, "bomb"},
    {"int a1 s.5", false, 1.0f, 0.5f, CellType(5), state_dead, cover_web, ""},
    {"int a.5 s1", false, 0.5f, 1.0f, CellType(6), state_ill, cover_none, ""},
    {"int a.5 s.5", false, 0.5f, 0.5f, CellType(7), state_normal, cover_ice, ""},
};

TEST_F(EffectsGolden, ViewsMatchThePicture) {
  {
    Pax::Graphics g(&picture);
    g.Translate(origin_x, origin_y);
    draw_views(g);
  }
  {
    Pax::Graphics g(&picture);
    draw_string(g);
  }
  {
    Pax::Graphics g(&picture);
    draw_burst(g);
  }
  const uint32_t* bits = picture.GetBits();
  ASSERT_TRUE(fontstest::write_png("effects-golden.png", bits, kW, kH));
  check_views();
  check_string();
  check_burst();

  const std::string golden_path = std::string(CORVA_TEST_DATA_DIR) + "/effects/effects-golden.png";
  EXPECT_TRUE(golden_picture::matches(bits, kW, kH, golden_path, "effects-golden.png"));
}

}  // namespace
