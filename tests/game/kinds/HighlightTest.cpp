// The highlight of the last covered cells: a wave of animations over each
// cell with the control's cover a period after the start and after each wave
// ended, each animation of a variant drawn at random, centred on its cell's
// picture; any press ends the wave and restarts the wait.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corva/Rand.h"
#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/Input.h"
#include "game/controls/HighlightControls.h"
#include "tests/game/kinds/ClearFixture.h"

namespace highlight_test_cases {

using namespace clear_test;

namespace {

// The classic generator, worked here: x = x * 214013 + 2531011, value
// (x >> 16) & 0x7FFF.
struct Lcg {
  uint32_t x;
  int next() {
    x = x * 214013u + 2531011u;
    return int((x >> 16) & 0x7FFFu);
  }
};

struct Highlight : ClearScopes {
  // A highlight control of the kind over the shown level.
  HighlightCellsControl& make_control(bool web) {
    if (web)
      control.reset(new HighlightWebControl(&parent, clear.get()));
    else
      control.reset(new HighlightWeedControl(&parent, clear.get()));
    return *control;
  }
  void TearDown() override {
    control.reset();
    ClearScopes::TearDown();
  }
  // Steps until a wave starts; the number of the step that started it, or -1.
  int steps_to_wave(int limit = 200) {
    for (int step = 1; step <= limit; ++step) {
      control->update(dt);
      if (!control->spots().empty()) return step;
    }
    return -1;
  }
  // Steps until the wave is over; the steps taken, or -1.
  int steps_to_end(int limit = 200) {
    for (int step = 1; step <= limit; ++step) {
      control->update(dt);
      if (control->spots().empty()) return step;
    }
    return -1;
  }

  std::unique_ptr<HighlightCellsControl> control;
  corva::fw::Input input;
};

TEST_F(Highlight, CoversTheBoard) {
  start("weed_field", {CellIndex(1, 1)});
  HighlightCellsControl& highlight = make_control(false);
  EXPECT_EQ(Point2<int>(gather_test::board_x, gather_test::board_y), highlight.position());
  const auto size = clear->cell_skin()->board_size();
  EXPECT_EQ(Dimensions2<int>(size.x, size.y), highlight.dimensions());
  EXPECT_FALSE(highlight.is_highlighting());
  EXPECT_FLOAT_EQ(1.0f, highlight.period());
}

// With a period of 3 s the first wave starts at the 24th step of 0.125 s,
// over every cell with the control's cover, with one sound.
TEST_F(Highlight, FirstWaveAtThe24thStep) {
  struct Case {
    const char* location;
    bool web;
  };
  for (const Case& c : {Case{"weed_field", false}, Case{"web_field", true}}) {
    start(c.location, {CellIndex(1, 1), CellIndex(4, 2)});
    HighlightCellsControl& highlight = make_control(c.web);
    highlight.start_highlight(3.0f);
    EXPECT_TRUE(highlight.is_highlighting());
    EXPECT_FLOAT_EQ(3.0f, highlight.period());
    EXPECT_FLOAT_EQ(3.0f, highlight.countdown());
    EXPECT_EQ(24, steps_to_wave()) << c.location;
    EXPECT_EQ(2u, highlight.spots().size());
    EXPECT_EQ(1, count(highlight_sound));
    EXPECT_FLOAT_EQ(3.0f, highlight.countdown());
  }
}

// Each cell's animation is a variant 0 to 3 of its own draw, centred on the
// cell's picture; the spots follow the rows.
TEST_F(Highlight, EachCellDrawsItsVariantAndIsCentred) {
  const std::vector<CellIndex> covered = {CellIndex(5, 0), CellIndex(0, 3), CellIndex(2, 3), CellIndex(3, 5)};
  start("weed_field", covered);
  HighlightCellsControl& highlight = make_control(false);
  highlight.start_highlight(3.0f);
  for (int i = 1; i < 24; ++i) highlight.update(dt);
  ASSERT_TRUE(highlight.spots().empty());
  Lcg lcg{corva::rand_state()};
  highlight.update(dt);
  ASSERT_EQ(covered.size(), highlight.spots().size());
  std::size_t i = 0;
  for (const auto& spot : highlight.spots()) {
    const CellIndex& at = covered[i++];
    const int variant = lcg.next() % 4;
    EXPECT_EQ(loaders->images["root/weed_highlight/t" + std::to_string(variant)], spot->image())
        << at.x << "," << at.y;
    const Point2<int> place = place_in_board(at.x, at.y);
    // The cell picture is 40 x 30, the animation 12 x 10.
    EXPECT_EQ(Point2<int>(place.x + 20 - spot_w / 2, place.y + 15 - spot_h / 2),
              Point2<int>(spot->rect().left, spot->rect().top))
        << at.x << "," << at.y;
    EXPECT_TRUE(spot->is_playing());
  }
}

// The next wave starts a period after the animations of the last one ended.
TEST_F(Highlight, NextWaveAPeriodAfterTheLastEnded) {
  start("web_field", {CellIndex(2, 2)});
  HighlightCellsControl& highlight = make_control(true);
  highlight.start_highlight(3.0f);
  ASSERT_EQ(24, steps_to_wave());
  const int playing = steps_to_end();
  ASSERT_GT(playing, 1);
  // 0.5 s of animation: ended within a step of it.
  EXPECT_LE(playing, 6);
  EXPECT_EQ(24, steps_to_wave());
  EXPECT_EQ(2, count(highlight_sound));
}

// Before the start nothing animates, but presses are still taken (and left
// to the board beneath).
TEST_F(Highlight, IdleUntilStartedButTakesPresses) {
  start("weed_field", {CellIndex(2, 2)});
  HighlightCellsControl& highlight = make_control(false);
  corva::fw::SelectPressEvent select(&input);
  corva::fw::ContextPressEvent context(&input);
  corva::fw::SelectReleaseEvent release(&input);
  corva::fw::PositionEvent move(&input, corva::math::Vector2<int>(1, 1));
  EXPECT_TRUE(highlight.test_event(select).accepted());
  EXPECT_TRUE(highlight.test_event(context).accepted());
  EXPECT_FALSE(highlight.test_event(release).accepted());
  EXPECT_FALSE(highlight.test_event(move).accepted());
  EXPECT_FALSE(highlight.process_event(select).handled());
  EXPECT_EQ(-1, steps_to_wave(400));
  EXPECT_TRUE(sounds.empty());
}

// A left or right press ends the wave, or restarts the wait, for a full period.
TEST_F(Highlight, PressRestartsTheWait) {
  for (bool right : {false, true}) {
    start("weed_field", {CellIndex(2, 2), CellIndex(3, 3)});
    HighlightCellsControl& highlight = make_control(false);
    std::unique_ptr<corva::fw::events::Event> press;
    if (right)
      press.reset(new corva::fw::ContextPressEvent(&input));
    else
      press.reset(new corva::fw::SelectPressEvent(&input));
    highlight.start_highlight(3.0f);
    // During the wait.
    for (int i = 0; i < 10; ++i) highlight.update(dt);
    EXPECT_FALSE(highlight.process_event(*press).handled());
    EXPECT_FLOAT_EQ(3.0f, highlight.countdown());
    ASSERT_EQ(24, steps_to_wave()) << right;
    // During a wave.
    highlight.update(dt);
    ASSERT_FALSE(highlight.spots().empty());
    EXPECT_FALSE(highlight.process_event(*press).handled());
    EXPECT_TRUE(highlight.spots().empty()) << right;
    EXPECT_FLOAT_EQ(3.0f, highlight.countdown());
    EXPECT_EQ(24, steps_to_wave()) << right;
  }
}

// A wave finds only the control's own cover; with none it adds nothing,
// plays no sound and waits another period.
TEST_F(Highlight, WaveWithoutItsCoverWaitsAgain) {
  struct Case {
    const char* location;
    bool web;
  };
  for (const Case& c : {Case{"weed_field", true}, Case{"web_field", false}}) {
    start(c.location, {CellIndex(2, 2)});
    HighlightCellsControl& highlight = make_control(c.web);
    highlight.start_highlight(3.0f);
    for (int i = 0; i < 24; ++i) highlight.update(dt);
    EXPECT_TRUE(highlight.spots().empty()) << c.location;
    EXPECT_FLOAT_EQ(3.0f, highlight.countdown()) << c.location;
    EXPECT_TRUE(sounds.empty()) << c.location;
  }
}

}  // namespace

}  // namespace highlight_test_cases
