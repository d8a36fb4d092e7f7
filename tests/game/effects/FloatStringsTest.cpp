// Floating numbers and strings, and the buzz of the heal bonuses: exact steps
// of 0.125 and 0.5 s against values worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "corva/Rand.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/Cell.h"
#include "game/board/CellView.h"
#include "game/effects/BuzzAllController.h"
#include "game/effects/DefferedAddFloatPoints.h"
#include "game/effects/EffectsBoard.h"
#include "game/effects/FloatPointsImage.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "game/effects/MoveImageController2.h"
#include "tests/framework/fonts/FontsTestSupport.h"
#include "tests/game/board/CellSkinFixture.h"

using namespace corva::lumbrel;
using corva::math::Point2;

namespace {

boost::shared_ptr<Pax::MemoryImage> solid(int w, int h) {
  return board_test::make_picture(w, h, 0xFFE0E040u, board_test::flat_pixel);
}

MoveImageController2& stage(const Controller2List& list, size_t i) {
  auto it = list.begin();
  std::advance(it, i);
  return dynamic_cast<MoveImageController2&>(**it);
}

// A picture with nowhere to go is there in its first update, whatever the
// step; it does not finish before its next update.
TEST(MoveImage, StartAtItsEndArrivesAtOnce) {
  for (float dt : {0.125f, 0.5f, 0.0f}) {
    MoveImageController2 m(solid(8, 8), Point2<int>(30, 40), Point2<int>(30, 40));
    m.set_scale_start(0.0f);
    m.update(dt);
    EXPECT_EQ(1.0f, m.progress()) << dt;
    EXPECT_EQ(30.0f, m.current().x) << dt;
    EXPECT_EQ(40.0f, m.current().y) << dt;
    ASSERT_TRUE(m.image()) << dt;
    EXPECT_EQ(8, m.image()->GetWidth()) << dt;
    EXPECT_FALSE(m.is_done()) << dt;
    m.update(dt);
    EXPECT_TRUE(m.is_done()) << dt;
  }
}

// Speed 100, acceleration -50, steps of 0.5 s over 1000 px: each step moves
// by the speed before it, and the speed stops at 10.
TEST(MoveImage, SlowingPictureKeepsTheFloorSpeed) {
  MoveImageController2 m(solid(8, 8), Point2<int>(0, 1000), Point2<int>(0, 0));
  m.set_speed(100.0f);
  m.set_acceleration(-50.0f);
  const float speeds[] = {75, 50, 25, 10, 10, 10};
  const float travelled[] = {50, 87.5f, 112.5f, 125, 130, 135};
  for (int i = 0; i < 6; ++i) {
    m.update(0.5f);
    EXPECT_FLOAT_EQ(speeds[i], m.speed()) << "update " << i + 1;
    EXPECT_NEAR(1000.0f - travelled[i], m.current().y, 1e-3) << "update " << i + 1;
  }
}

// Stage one grows the picture from scale 0 while it goes to the end point;
// stage two takes its place and rises 100 px more, fading out.
TEST(FloatStrings, StringGoesToItsTargetThenRises) {
  FloatStringForSubmitController runner;
  runner.add_string(solid(20, 10), Point2<int>(300, 400), Point2<int>(260, 330));
  ASSERT_EQ(1u, runner.controllers().size());
  EXPECT_FALSE(stage(runner.controllers(), 0).image()) << "scale 0 draws nothing";
  int updates = 0;
  while (stage(runner.controllers(), 0).progress() < 1.0f && updates < 100) {
    runner.update(0.125f);
    ++updates;
  }
  MoveImageController2& grown = stage(runner.controllers(), 0);
  EXPECT_EQ(260.0f, grown.current().x);
  EXPECT_EQ(330.0f, grown.current().y);
  ASSERT_TRUE(grown.image());
  EXPECT_EQ(20, grown.image()->GetWidth());
  runner.update(0.125f);  // stage one finishes
  runner.update(0.125f);  // stage two takes its entry and moves at once
  MoveImageController2& rising = stage(runner.controllers(), 0);
  EXPECT_NE(&grown, &rising);
  EXPECT_EQ(260.0f, rising.current().x);
  EXPECT_LT(rising.current().y, 330.0f);
  while (!runner.is_idle() && updates < 1000) {
    runner.update(0.125f);
    ++updates;
  }
  EXPECT_TRUE(runner.is_idle());
  EXPECT_TRUE(runner.ghosts().empty());
}

// Without a target the first stage ends 100 px from the start, at most 45
// degrees off straight up.
TEST(FloatStrings, UntargetedStringsRiseWithinFortyFiveDegrees) {
  corva::srand(11);
  FloatStringForSubmitController runner;
  for (int i = 0; i < 200; ++i) runner.add_string(solid(4, 4), Point2<int>(400, 300));
  for (const auto& c : runner.controllers()) {
    MoveImageController2& m = dynamic_cast<MoveImageController2&>(*c);
    while (m.progress() < 1.0f) m.update(0.5f);
    const float dx = m.current().x - 400.0f, dy = m.current().y - 300.0f;
    EXPECT_NEAR(100.0f, std::sqrt(dx * dx + dy * dy), 1.0f);
    EXPECT_LE(std::fabs(dx), -dy + 1.0f);
  }
}

struct Points : board_test::CellSkinScopes {
  void SetUp() override {
    board_test::CellSkinScopes::SetUp();
    font.reset(new Pax::ImageFont(&host, fontstest::test_font_path()));
  }
  void TearDown() override {
    font.reset();
    board_test::CellSkinScopes::TearDown();
  }
  // The number's picture that the string shows once it has grown.
  std::vector<uint32_t> grown_pixels(FloatStringForSubmitController& runner, size_t i) {
    MoveImageController2& m = stage(runner.controllers(), i);
    while (m.progress() < 1.0f) m.update(0.125f);
    Pax::MemoryImage* image = dynamic_cast<Pax::MemoryImage*>(m.image().get());
    const uint32_t* bits = image->GetBits();
    return std::vector<uint32_t>(bits, bits + image->GetWidth() * image->GetHeight());
  }
  std::vector<uint32_t> number_pixels(int points) {
    boost::shared_ptr<Pax::MemoryImage> image = make_float_points_image(font, points);
    const uint32_t* bits = image->GetBits();
    return std::vector<uint32_t>(bits, bits + image->GetWidth() * image->GetHeight());
  }
  fontstest::TestHost host;
  boost::shared_ptr<Pax::Font> font;
};

// Two additions for one cell float one number, their sum; another cell
// floats its own. Cells go column first, each number from the cell's centre
// to 50 px above it.
TEST_F(Points, OneNumberPerCellWithItsSum) {
  FloatStringForSubmitController runner;
  DefferedAddFloatPoints points(runner, font);
  points.add(10, Point2<int>(300, 100), CellIndex(1, 0));
  points.add(20, Point2<int>(100, 300), CellIndex(0, 1));
  points.add(5, Point2<int>(300, 100), CellIndex(1, 0));
  EXPECT_TRUE(runner.is_idle());
  points.update(0.125f);
  EXPECT_TRUE(points.is_done());
  EXPECT_TRUE(points.entries().empty());
  ASSERT_EQ(2u, runner.controllers().size());
  EXPECT_EQ(100.0f, stage(runner.controllers(), 0).current().x);
  EXPECT_EQ(300.0f, stage(runner.controllers(), 0).current().y);
  EXPECT_EQ(300.0f, stage(runner.controllers(), 1).current().x);
  EXPECT_EQ(number_pixels(20), grown_pixels(runner, 0));
  EXPECT_EQ(number_pixels(15), grown_pixels(runner, 1));
  EXPECT_NE(number_pixels(10), number_pixels(15));
  EXPECT_EQ(50.0f, stage(runner.controllers(), 1).current().y);
}

// Without the float-points font the numbers still float, as empty pictures:
// the points count and nothing is drawn from a font that is not there.
TEST_F(Points, WithoutAFontTheNumbersAreEmptyPictures) {
  const boost::shared_ptr<Pax::MemoryImage> image = make_float_points_image(boost::shared_ptr<Pax::Font>(), 25);
  ASSERT_TRUE(image);
  EXPECT_EQ(0, image->GetWidth());
  EXPECT_EQ(0, image->GetHeight());

  FloatStringForSubmitController runner;
  DefferedAddFloatPoints points(runner, boost::shared_ptr<Pax::Font>());
  points.add(10, Point2<int>(300, 100), CellIndex(1, 0));
  points.update(0.125f);
  EXPECT_TRUE(points.is_done());
  ASSERT_EQ(1u, runner.controllers().size());
  EXPECT_TRUE(grown_pixels(runner, 0).empty());
}

struct TestBoard : EffectsBoard {
  TestBoard(int w, int h, int32_t flags) {
    board.resize(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) board.cell(x, y).set_flags(flags);
    views = CellViewGrid(board, nullptr);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) views.view(x, y)->set_position(50 * x, 40 * y);
  }
  CellViewGrid& cell_views() override { return views; }
  corva::fw::Control* board_control() override { return nullptr; }
  Board board;
  CellViewGrid views;
};

struct Healer : BuzzCompleteHandler {
  void on_buzz_complete(EffectsBoard&, const CellIndex& cell) override { calmed.push_back(cell); }
  std::vector<CellIndex> calmed;
};

TEST(Buzz, BoardWithoutPlacesFinishesInItsFirstUpdate) {
  TestBoard board(3, 2, 0);
  boost::shared_ptr<Healer> healer(new Healer);
  BuzzAllController buzz(board, healer);
  EXPECT_TRUE(buzz.effect().records().empty());
  buzz.update(0.125f);
  EXPECT_TRUE(buzz.is_done());
  EXPECT_TRUE(healer->calmed.empty());
}

// Amplitude 0.1 towards (30, 30), speed 15, bounce 3, decay 0.05, steps of
// 0.125 s: out 3 px (phase 1), back (speed -12), out the other way 1.5 px
// (speed 9), back a quarter (speed -6), back home, then the amplitude is
// spent. The second row waits 0.05 s, which the first step covers.
TEST(Buzz, WholeBoardSwingsAndCalmsDown) {
  TestBoard board(2, 2, 1);
  boost::shared_ptr<Healer> healer(new Healer);
  BuzzAllController buzz(board, healer);
  for (const auto& v : board.views.views()) EXPECT_TRUE(v->is_busy());
  const float offsets[] = {3.0f, 0.0f, -1.5f, -0.375f, 0.0f};
  for (int i = 0; i < 5; ++i) {
    buzz.update(0.125f);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        const CellView& v = *board.views.view(x, y);
        EXPECT_FLOAT_EQ(50.0f * x + offsets[i], v.position_fx()) << "update " << i + 1;
        EXPECT_FLOAT_EQ(40.0f * y + offsets[i], v.position_fy()) << "update " << i + 1;
      }
    EXPECT_FALSE(buzz.is_done());
  }
  EXPECT_TRUE(healer->calmed.empty());
  buzz.update(0.125f);
  EXPECT_TRUE(buzz.is_done());
  ASSERT_EQ(4u, healer->calmed.size());
  for (const auto& v : board.views.views()) EXPECT_FALSE(v->is_busy());
  EXPECT_EQ(50, board.views.view(1, 1)->position_x());
  EXPECT_EQ(40, board.views.view(1, 1)->position_y());
}

}  // namespace
