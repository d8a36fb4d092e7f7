// The level screen half a second into a failure, in one 800 x 600 picture:
// the level's background under the decor at half alpha, the board of grass,
// the menu button 40 pixels on its way out and a warning balloon at the top.
// Each piece is first found where the layout puts it, in the colours worked
// out here, then the whole picture is compared with the checked-in one.
//
// After a deliberate change of the picture: run the test, look at
// playing-game-screen-golden.png in the test's run folder and, when it is
// right, copy it over the checked-in picture (or run with
// CORVA_WRITE_GOLDEN=1, which writes it in place and fails once).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/controls/MenuButton.h"
#include "tests/game/playing/GameScreenFixture.h"
#include "tests/support/GoldenPicture.h"

namespace game_screen_golden_test_cases {

using namespace game_screen_test;

namespace {

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  bool empty() const { return right < left; }
  void add(int x, int y) {
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
  }
  bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

int channel(uint32_t c, int shift) { return int(c >> shift & 0xFF); }

// `over` laid on `under` with the weight alpha / 255, channel by channel.
uint32_t mix(uint32_t under, uint32_t over, int alpha) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const double v = channel(under, shift) + (channel(over, shift) - channel(under, shift)) * alpha / 255.0;
    out |= uint32_t(int(v + 0.5)) << shift;
  }
  return out;
}

bool near(uint32_t want, uint32_t got, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(channel(want, shift) - channel(got, shift)) > tolerance) return false;
  return true;
}

typedef GameScreenScene GameScreenGolden;

TEST_F(GameScreenGolden, WarningOverHalfFadedDecor) {
  FlagLevel& level = put_flag_level();
  push_screen();
  GameScreen::Impl& d = state();
  level.failed = true;
  frame();
  ASSERT_TRUE(d.failing);
  screen->show_warning("Careful!");
  // Four frames of 0.125 s: the decor at alpha 0.5, the menu button 40
  // pixels to the right, the balloon (less than 50 pixels high) in place.
  frames(4);
  ASSERT_EQ(0.5f, d.decor_alpha);
  ASSERT_TRUE(screen->has_warning());
  ASSERT_EQ(0, d.warning_balloon->tooltip()->position().y);
  ASSERT_EQ(740, d.menu_button->position().x);
  ASSERT_FALSE(d.failed_message);

  const uint32_t* bits = canvas.GetBits();
  ASSERT_TRUE(fontstest::write_png(run_folder + "/playing-game-screen-golden.png", bits, W, H));

  // The decor's alpha byte: 0.5 x 255 + 0.5, truncated.
  const uint32_t backdrop = mix(background_colour, decor_colour, 128);
  EXPECT_TRUE(near(backdrop, bits[580 * W + 20], 2)) << std::hex << bits[580 * W + 20];
  EXPECT_TRUE(near(backdrop, bits[300 * W + 100], 2));

  // The pieces: the menu button's back picture from (740, 10), 60 x 40; the
  // board's grass inside its 400 x 300 box from the origin (200, 150); the
  // balloon's black text centred on x 400 at the top.
  Box menu, grass, text, other;
  const Box board_area = [] {
    Box b;
    b.add(150, 100);
    b.add(650, 500);
    return b;
  }();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint32_t c = bits[y * W + x];
      if (near(c, backdrop, 2)) continue;
      if (near(c, 0xFF806040u, 2)) {
        menu.add(x, y);
      } else if (near(c, board_test::grass_colour, 2) && board_area.contains(x, y)) {
        grass.add(x, y);
      } else if ((c & 0xFFFFFFu) == 0 && y < 40) {
        text.add(x, y);
      } else {
        other.add(x, y);
      }
    }
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(740, menu.left);
  EXPECT_EQ(10, menu.top);
  EXPECT_EQ(799, menu.right);
  EXPECT_EQ(49, menu.bottom);
  ASSERT_FALSE(grass.empty());
  EXPECT_GE(grass.left, 200 - 50);
  EXPECT_GE(grass.top, 150 - 50);
  EXPECT_LE(grass.right, 200 + 400);
  EXPECT_LE(grass.bottom, 150 + 300);
  ASSERT_FALSE(text.empty());
  // "Careful!": 8 glyphs of 8 pixels, each drawn from 1 pixel in.
  EXPECT_NEAR(400, (text.left + text.right + 1) / 2, 4);
  EXPECT_LE(text.right - text.left + 1, 8 * 8);
  EXPECT_GE(text.right - text.left + 1, 7 * 8);
  // Anything else lies inside the board's box (cell edges blended over the
  // backdrop) or the balloon's band.
  if (!other.empty()) {
    EXPECT_TRUE(board_area.contains(other.left, other.top) || other.top < 40);
    EXPECT_TRUE(board_area.contains(other.right, other.bottom));
  }

  const std::string golden_path = std::string(CORVA_TEST_DATA_DIR) + "/playing/playing-game-screen-golden.png";
  EXPECT_TRUE(golden_picture::matches(bits, W, H, golden_path, "playing-game-screen-golden.png"));
}

}  // namespace

}  // namespace game_screen_golden_test_cases
