// The game-over popup in one 400 x 300 picture: its dark background, the
// header and the six rows of a game's statistics. Each text is first found
// inside the box worked out here from the layout and the 8 x 12 test font,
// then the whole picture is compared with the checked-in one.
//
// After a deliberate change of the picture: run the test, look at
// playing-game-over-golden.png in the test's run folder and, when it is
// right, copy it over the checked-in picture (or run with
// CORVA_WRITE_GOLDEN=1, which writes it in place and fails once).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "corva/fw/gui/ScreenImage.h"
#include "framework/graphics/MemoryImage.h"
#include "game/screens/GameOverScreen.h"
#include "game/stat/GameStat.h"
#include "game/stat/LevelStat.h"
#include "tests/game/playing/PopupsFixture.h"
#include "tests/support/GoldenPicture.h"

namespace game_over_golden_test_cases {

using namespace popups_test;
using corva::lumbrel::GameOverScreen;
using corva::lumbrel::GameStat;
using corva::lumbrel::LevelStat;

namespace {

const int kW = 400, kH = 300;
const uint32_t backdrop = 0xFF203040u;

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  bool empty() const { return right < left; }
};

typedef Popups GameOverGolden;

TEST_F(GameOverGolden, HeaderAndStatisticsTable) {
  loaders->images["root/game_over/background"] =
      board_test::make_picture(kW, kH, backdrop, board_test::flat_pixel);
  add(lang(), "root/game_over", "row_height", "14");
  add(lang(), "root/game_over", "col_0_width", "120");
  add(lang(), "root/game_over", "col_1_width", "80");
  // The OK button lies out of the picture's way.
  add(lang(), "root/game_over/ok", "position", "-200,-200");

  GameStat stat;
  LevelStat level;
  level.points = 1250;
  level.turns = 48;
  level.max_avalanche = 4;
  level.combs = 3;
  level.butterflies = 2;
  stat.add_level(level);
  stat.add_time(75.5f);
  GameOverScreen screen(*app, stat);
  ASSERT_EQ(Dimensions2<int>(kW, kH), screen.control()->dimensions());
  boost::shared_ptr<Pax::MemoryImage> picture = corva::fw::create_screen_image(&screen);
  ASSERT_TRUE(picture);
  ASSERT_EQ(kW, picture->GetWidth());
  ASSERT_EQ(kH, picture->GetHeight());
  const uint32_t* bits = picture->GetBits();
  ASSERT_TRUE(fontstest::write_png("playing-game-over-golden.png", bits, kW, kH));

  // Where each text may draw: the header's 9 characters centred on x 200
  // (a 92-pixel string, its glyphs 10 pixels in) from y 20; each row 14
  // high from y 60, its label from x 40, its value ending at 40 + 120 + 80.
  struct Text {
    const char* what;
    int left, top, width;
  };
  std::vector<Text> texts = {{"Game over", 200 - 92 / 2 + 10, 20, 9 * 8}};
  const char* labels[6] = {"Points", "Turns", "Avalanche", "Combs", "Butterflies", "Time"};
  const char* values[6] = {"1250", "48", "4", "3", "2", "01:15"};
  for (int r = 0; r < 6; ++r) {
    const int y = 60 + 14 * r;
    texts.push_back({labels[r], 40, y, int(std::string(labels[r]).size()) * 8});
    const int w = int(std::string(values[r]).size()) * 8;
    texts.push_back({values[r], 240 - w, y, w});
  }
  // The backdrop is drawn through the image path, which modulates by white
  // in integer steps: a channel may come out a step darker.
  const uint32_t drawn_backdrop = bits[0];
  for (int shift = 0; shift < 32; shift += 8)
    EXPECT_LE(int((backdrop >> shift) & 0xFF) - int((drawn_backdrop >> shift) & 0xFF), 2) << shift;
  std::vector<Box> found(texts.size());
  int outside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t c = bits[y * kW + x];
      if (c == drawn_backdrop) continue;
      bool inside = false;
      for (size_t i = 0; i < texts.size(); ++i) {
        const Text& t = texts[i];
        if (x < t.left || x >= t.left + t.width || y < t.top || y >= t.top + 12) continue;
        inside = true;
        Box& b = found[i];
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x);
        b.bottom = std::max(b.bottom, y);
      }
      outside += !inside;
    }
  EXPECT_EQ(0, outside) << "pixels drawn outside every text's box";
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i].what);
    const Box& b = found[i];
    ASSERT_FALSE(b.empty());
    // Every text fills most of its box: its first and last glyphs are there.
    EXPECT_LT(b.left, texts[i].left + 8);
    EXPECT_GE(b.right, texts[i].left + texts[i].width - 8);
    // White glyphs over the backdrop: the brightest pixel of each text is
    // white, but for the same step or two.
    int brightest = 0;
    for (int y = b.top; y <= b.bottom; ++y)
      for (int x = b.left; x <= b.right; ++x) {
        const uint32_t c = bits[y * kW + x];
        brightest = std::max(brightest, std::min({int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)}));
      }
    EXPECT_GE(brightest, 0xFD);
  }

  const std::string golden_path = std::string(CORVA_TEST_DATA_DIR) + "/playing/playing-game-over-golden.png";
  EXPECT_TRUE(golden_picture::matches(bits, kW, kH, golden_path, "playing-game-over-golden.png"));
}

}  // namespace

}  // namespace game_over_golden_test_cases
