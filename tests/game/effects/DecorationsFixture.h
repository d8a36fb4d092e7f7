#pragma once
// The pieces of the menu and map decoration tests: the generated cell skin
// with star and spark animations made in memory, the classic generator
// written out again as an independent model of the random draws, a scripted
// pointer and a map host.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "corva/Rand.h"
#include "corva/fw/properties/Property.h"
#include "game/controls/CursorControl.h"
#include "game/controls/MoveCamera.h"
#include "tests/game/board/CellSkinFixture.h"

namespace decorations_test {

// x = x * 214013 + 2531011, the result (x >> 16) & 0x7FFF.
struct Lcg {
  uint32_t x;
  int next() {
    x = x * 214013u + 2531011u;
    return int((x >> 16) & 0x7FFF);
  }
};

const char* const star_prefix = "root/main_menu/cursor_menu_star/t";
const char* const spark_prefix = "root/highlight_location/t";
// Odd sizes, so that the integer halves differ from the true halves.
const int star_w = 7, star_h = 5;
const int spark_w = 9, spark_h = 11;
const uint32_t star_colour = 0xFFFFFF60u;
const uint32_t spark_colour = 0xFF60A0FFu;

// Whether two pixels differ by at most 1 in every channel (the blend's
// rounding onto a clear target).
inline bool close_pixel(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d < -1 || d > 1) return false;
  }
  return true;
}

// A pointer that is wherever the test puts it, in an 800 x 600 area.
struct ScriptedCursor : corva::lumbrel::CursorSource {
  corva::math::Point2<int> cursor() override { return at; }
  corva::math::Dimensions2<int> area() override { return size; }
  corva::math::Point2<int> at{400, 300};
  corva::math::Dimensions2<int> size{800, 600};
};

// The map screen of a 1600 x 1200 map seen through an 800 x 600 view: the
// view centre stays in [400, 1200] x [300, 900]. Every camera set is kept.
struct MapHost : corva::lumbrel::CameraScreen {
  static corva::math::Point2<int> clamp(const corva::math::Point2<int>& p) {
    return corva::math::Point2<int>(std::min(1200, std::max(400, p.x)), std::min(900, std::max(300, p.y)));
  }
  corva::math::Point2<int> camera() const override { return view; }
  corva::math::Point2<int> clamp_camera(const corva::math::Point2<int>& p) const override { return clamp(p); }
  void set_camera(const corva::math::Point2<int>& p) override {
    view = clamp(p);
    sets.push_back(view);
  }
  corva::math::Point2<int> view{400, 300};
  std::vector<corva::math::Point2<int>> sets;
};

struct Decorations : board_test::CellSkinScopes {
  void SetUp() override {
    board_test::CellSkinScopes::SetUp();
    for (int i = 0; i < 4; ++i) {
      loaders->images[star_prefix + std::to_string(i)] =
          board_test::make_picture(star_w, star_h, star_colour, board_test::flat_pixel);
      loaders->images[spark_prefix + std::to_string(i)] =
          board_test::make_picture(spark_w, spark_h, spark_colour, board_test::flat_pixel);
    }
    set_animations(star_prefix, "10", "false");
    set_animations(spark_prefix, "10", "false");
    corva::srand(17);
  }
  // The play time and loop flag of the four variants of an animation.
  void set_animations(const std::string& prefix, const char* play_time, const char* loop) {
    corva::properties::PropertyManager* common = selecter->manager(corva::fw::common_property_manager_id);
    for (int i = 0; i < 4; ++i) {
      const std::string id = prefix + std::to_string(i);
      set(common, id, "play_time", play_time);
      set(common, id, "loop", loop);
    }
  }
  static void set(corva::properties::PropertyManager* m, const std::string& id, const std::string& name,
                  const std::string& value) {
    corva::properties::Properties* p = m->properties(id);
    if (p && p->own_property(name))
      p->own_property(name)->set_value(value);
    else
      add(m, id, name, value);
  }
};

}  // namespace decorations_test
