#pragma once
// The generated skin of the game-control tests: the cell skin of the board
// tests, flat location pictures, a navigator bar, the test image font under
// "root/fonts/test", the texts the controls read, and cursor events made
// from a private input state.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/Skin.h"
#include "framework/d3d/D3dImages.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/MemoryImage.h"
#include "game/controls/MoveCamera.h"
#include "tests/framework/fonts/FontsTestSupport.h"
#include "tests/game/board/CellSkinFixture.h"
#include "tests/support/TempFolder.h"

namespace controls_test {

const uint32_t background = 0xFF202020u;
const uint32_t bar_colour = 0xFF3050A0u;
const uint32_t bar_frame_colour = 0xFFA0B0E0u;
const char* const font_id = "root/fonts/test";

// A map name, the colour and size of its picture.
struct Location {
  const char* map;
  uint32_t colour;
  int width, height;
};
const Location locations[] = {
    {"fairy_wood", 0xFFE04040u, 40, 30},
    {"polyana_01", 0xFF40C040u, 60, 60},
    {"river", 0xFF4060E0u, 30, 20},
    {"tall_hill", 0xFFE0C040u, 25, 50},
    {"meadow", 0xFFC040C0u, 30, 40},
    {"long_road", 0xFF40C0C0u, 400, 10},
};

inline uint32_t frame_pixel(int x, int y, uint32_t colour, int w, int h) {
  return x == 0 || y == 0 || x == w - 1 || y == h - 1 ? bar_frame_colour : colour;
}

// The map screen's camera: a view centre kept in, and a clamp into
// [100, 700] x [100, 500] that records what it was asked.
struct FakeMapScreen : corva::lumbrel::CameraScreen {
  corva::math::Point2<int> camera() const override { return view; }
  corva::math::Point2<int> clamp_camera(const corva::math::Point2<int>& p) const override {
    asked.push_back(p);
    return corva::math::Point2<int>(std::min(700, std::max(100, p.x)), std::min(500, std::max(100, p.y)));
  }
  void set_camera(const corva::math::Point2<int>& p) override {
    view = corva::math::Point2<int>(std::min(700, std::max(100, p.x)), std::min(500, std::max(100, p.y)));
  }
  corva::math::Point2<int> view{400, 300};
  mutable std::vector<corva::math::Point2<int>> asked;
};

struct Controls : board_test::CellSkinScopes {
  void SetUp() override {
    board_test::CellSkinScopes::SetUp();
    Pax::RegisterSoftwareTriangles();
    font.reset(new Pax::ImageFont(&host, fontstest::test_font_path()));
    loaders->fonts[font_id] = font;
    for (const Location& l : locations)
      loaders->images[std::string("root/global_map/locations/") + l.map] =
          board_test::make_picture(l.width, l.height, l.colour, board_test::flat_pixel);
    boost::shared_ptr<Pax::MemoryImage> bar(new Pax::MemoryImage);
    bar->Create(bar_w, bar_h);
    for (int y = 0; y < bar_h; ++y)
      for (int x = 0; x < bar_w; ++x)
        bar->GetBits()[y * bar_w + x] = frame_pixel(x, y, bar_colour, bar_w, bar_h);
    bar->OnBitsChanged();
    loaders->images["root/map_navigator/bar"] = bar;
    write_file(folder + "/en.xml",
               "<root><tooltips points_hint=\"Points: %points%\" game_menu_button=\"Game menu\"/>"
               "<locations><tooltips fairy_wood=\"Fairy wood\" river=\"The river\"/></locations>"
               "<level_fin press_any_key=\"Press any key\"/>"
               "<buttons><menu label=\"Menu\"/></buttons></root>");
    make_skin(skin_xml());
  }
  void TearDown() override {
    font.reset();
    board_test::CellSkinScopes::TearDown();
  }
  // The cell skin of the board tests, the navigator's band of points and a
  // list with its scroll bar.
  static std::string skin_xml() {
    std::string xml = board_test::cell_skin_xml();
    xml.erase(xml.size() - std::string("</root>").size());
    return xml +
           "<map_navigator><locations position=\"10,5\" dimensions=\"300,40\"/></map_navigator>"
           "<list position=\"0,0\" dimensions=\"200,100\"><scrollbar dimensions=\"16,100\"/></list>"
           "<thumb_list position=\"0,0\" dimensions=\"200,100\"><scrollbar dimensions=\"16,100\">"
           "<thumb dimensions=\"16,20\"/></scrollbar></thumb_list></root>";
  }

  // Cursor events at a window point.
  corva::fw::Input& at(int x, int y) {
    input.set_cursor(x, y);
    return input;
  }

  static const int bar_w = 380, bar_h = 70;
  fontstest::TestHost host;
  boost::shared_ptr<Pax::Font> font;
  corva::fw::Input input;
};

inline bool near(uint32_t want, uint32_t got, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = int((want >> shift) & 0xFF), b = int((got >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

// The box of the pixels of one colour inside a region of a picture, or an
// empty box (left > right) when none has it. Stretched pictures are drawn
// through the triangle path, which modulates by white in integer steps: a
// channel may come out a step or two darker, which the tolerance allows.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  bool empty() const { return right < left; }
};
inline Box find_colour(const uint32_t* bits, int w, int left, int top, int right, int bottom,
                       uint32_t colour, int tolerance = 0) {
  Box b;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (near(colour, bits[y * w + x], tolerance)) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

}  // namespace controls_test
