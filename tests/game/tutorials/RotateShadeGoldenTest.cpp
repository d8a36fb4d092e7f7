// The first tutorial's rotate-1 shade as the player sees it the moment its
// balloon comes: the window darkened by black at alpha 125 with the three
// flowers to turn showing through. Pixels are first checked against colours
// worked out here, then the whole picture against the checked-in one.
//
// After a change that moves pixels: look at tutorials-rotate-1-shade.png in
// the test build folder and, when it is right, run with CORVA_WRITE_GOLDEN=1
// (which writes the checked-in picture and fails once).

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "game/tutorials/TutorialFirstScreen.h"
#include "tests/game/tutorials/TutorialScreensFixture.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/PngFiles.h"
#include "tests/support/WorkFolder.h"

namespace rotate_shade_golden_test_cases {

using namespace tutorials_test;

namespace {

const int kW = 800, kH = 600;
const uint32_t background = 0xFF406080u;

// Black of alpha 125 over an opaque colour, worked in exact arithmetic.
uint32_t shaded(uint32_t c) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const double v = double((c >> shift) & 0xFF) * (255 - 125) / 255.0;
    out |= uint32_t(std::lround(v)) << shift;
  }
  return out;
}

struct RotateShade : TutorialScene {
  void SetUp() override {
    TutorialScene::SetUp();
    Pax::RegisterSoftwareTriangles();
    ::mkdir("data", 0700);
    ::mkdir("data/tutorial", 0700);
    write_board_file("data/tutorial/board.dat", tutorial_board());
    set_step(0.125f);
  }
  void TearDown() override {
    screen.reset();
    TutorialScene::TearDown();
  }
  boost::shared_ptr<TutorialFirstScreen> screen;
};

TEST_F(RotateShade, ThreeFlowersShowThrough) {
  make_level();
  screen = boost::make_shared<TutorialFirstScreen>(session);
  system->push_popup(screen);
  for (int i = 0; i < 10 && screen->mode() != 2; ++i) frame(0.125f);
  ASSERT_EQ(2, screen->mode());
  ASSERT_EQ(0.0f, screen->highlight_alpha());
  std::vector<uint32_t> bits(size_t(kW) * kH, background);
  Pax::MemoryImage picture(nullptr);
  picture.SetBits(bits.data(), kW, kH, true);
  {
    Pax::Graphics g(&picture);
    screen->on_draw(&g);
  }
  const uint32_t* out = picture.GetBits();
  const std::string copy = std::string(CORVA_TEST_BINARY_DIR) + "/tutorials-rotate-1-shade.png";
  ASSERT_TRUE(corva_test::write_png(copy, out, kW, kH));

  // Away from the holes the shade; in the middle of each flower the window.
  for (const Point2<int>& p : {Point2<int>(0, 0), Point2<int>(799, 599), Point2<int>(400, 100)})
    EXPECT_TRUE(panels_test::near_argb(shaded(background), out[p.y * kW + p.x], 1)) << p.x << "," << p.y;
  for (const CellIndex& c : {CellIndex(4, 7), CellIndex(5, 7), CellIndex(5, 8)}) {
    const Point2<int> m = centre_of({c});
    EXPECT_EQ(background, out[m.y * kW + m.x]) << c;
  }
  // A flower that is not taught stays in the shade.
  const Point2<int> other = centre_of({CellIndex(3, 8)});
  EXPECT_TRUE(panels_test::near_argb(shaded(background), out[other.y * kW + other.x], 1));

  const std::string golden = std::string(CORVA_TEST_DATA_DIR) + "/tutorials/tutorials-rotate-1-shade.png";
  EXPECT_TRUE(golden_picture::matches(out, kW, kH, golden, copy));
}

}  // namespace

}  // namespace rotate_shade_golden_test_cases
