// The salute in one 800 x 600 picture: the screen fully darkened and the two
// halves of the text met at the target, drawn with the test font. Coloured
// bands lie below so the darkening shows over every colour. The parts are
// first checked against colours worked out here, then the whole picture
// against the checked-in one (CORVA_WRITE_GOLDEN=1 writes it in place and
// fails once). The rockets' records emit nothing here, so the picture does
// not depend on the particles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "game/controls/LevelCompleteEffectControl.h"
#include "tests/support/GoldenPicture.h"
#include "tests/game/controls/SaluteFixture.h"

namespace salute_golden_test_cases {

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

const int kW = 800, kH = 600;
const uint32_t bands[4] = {0xFF2060C0u, 0xFFC04020u, 0xFF40A040u, 0xFFE0E0E0u};

uint32_t band_at(int x) { return bands[x / 200]; }

// Black at alpha a over an opaque colour, per channel.
uint32_t darkened(uint32_t c, int a) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int v = int((c >> shift) & 0xFF);
    out |= uint32_t((v * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

bool near(uint32_t want, uint32_t got, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((want >> shift) & 0xFF) - int((got >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

struct SaluteGolden : salute_test::SaluteScopes {
  void SetUp() override {
    salute_test::SaluteScopes::SetUp();
    salute_test::PsiRecord quiet;  // no emission
    quiet.lifetime = 0.01f;
    salute_test::write_psi("data/particles/salute_shoot.psi", quiet);
    salute_test::write_psi("data/particles/salute_explosion.psi", quiet);
    screen.set_dimensions(Dimensions2<int>(kW, kH));
    std::vector<uint32_t> bits(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) bits[size_t(y) * kW + x] = band_at(x);
    picture.SetBits(bits.data(), kW, kH, true);
  }
  uint32_t at(int x, int y) { return picture.GetBits()[y * kW + x]; }
  corva::fw::Control screen;
  Pax::MemoryImage picture{nullptr};
};

TEST_F(SaluteGolden, SaluteDarkeningWithHalvesMet) {
  LevelCompleteEffectControl salute(&screen);
  salute.start();
  for (int i = 0; i < 33; ++i) salute.update(0.125f);
  ASSERT_EQ(1, played("/level_complete/move_text_fin"));
  {
    Pax::Graphics g(&picture);
    screen.draw_at(&g, 0, 0);
  }
  const uint32_t* bits = picture.GetBits();
  ASSERT_TRUE(fontstest::write_png(run_folder + "/gamecontrols-salute-golden.png", bits, kW, kH));

  // Outside the text every pixel is its band under black at alpha 150.
  // "Level" lies in 330..389 and "complete!" in 390..481 (10 pixels of
  // margin each side), from the target's y down the font's 12 rows.
  const int top = salute_test::target_y, bottom = top + 14;
  int wrong = 0;
  int lit_left = 0, lit_right = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t want = darkened(band_at(x), 150);
      const uint32_t got = at(x, y);
      const bool in_text = y >= top && y < bottom && ((x >= 340 && x < 380) || (x >= 400 && x < 472));
      if (!in_text) {
        wrong += !near(want, got, 1);
        continue;
      }
      // Glyph pixels are white, or white blended over the darkened band.
      if (!near(want, got, 1)) {
        const int lowest = int(std::min({got & 0xFF, (got >> 8) & 0xFF, (got >> 16) & 0xFF}));
        const int darkest = int(std::min({want & 0xFF, (want >> 8) & 0xFF, (want >> 16) & 0xFF}));
        EXPECT_GE(lowest, darkest) << x << "," << y;
        (x < salute_test::target_x ? lit_left : lit_right) += lowest > 200;
      }
    }
  EXPECT_EQ(0, wrong) << "pixels outside the text that are not the darkened bands";
  EXPECT_GT(lit_left, 20) << "white pixels of \"Level\"";
  EXPECT_GT(lit_right, 40) << "white pixels of \"complete!\"";

  const std::string golden_path = std::string(CORVA_TEST_DATA_DIR) + "/gamecontrols/gamecontrols-salute-golden.png";
  EXPECT_TRUE(golden_picture::matches(bits, kW, kH, golden_path, "gamecontrols-salute-golden.png"));
}

}  // namespace

}  // namespace salute_golden_test_cases
