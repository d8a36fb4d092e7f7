// The fading picture: every step moves it, drawn or not, it stops at 0 or 1
// with done,
// its alpha is clamped, and it lands at the top-left corner of the target
// with the alpha it has.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/controls/FadeImageControl.h"
#include "tests/game/effects/DecorationsFixture.h"

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

const uint32_t picture_colour = 0xFFC02040u;

struct Fade : decorations_test::Decorations {
  void SetUp() override {
    decorations_test::Decorations::SetUp();
    parent.set_position(Point2<int>(30, 20));
    parent.set_dimensions(Dimensions2<int>(800, 600));
    picture = board_test::make_picture(20, 10, picture_colour, board_test::flat_pixel);
    target.Create(64, 48);
    target.Clear();
  }
  void draw(FadeImageControl& fade) {
    Pax::Graphics g(&target);
    fade.on_draw(&g);
  }
  uint32_t at(int x, int y) { return target.GetBits()[y * 64 + x]; }
  corva::fw::Control parent;
  boost::shared_ptr<Pax::MemoryImage> picture;
  Pax::MemoryImage target;
};

TEST_F(Fade, CoversItsParentFromItsCorner) {
  FadeImageControl fade(&parent, picture);
  EXPECT_EQ(&parent, fade.parent());
  EXPECT_EQ(0, fade.position().x);
  EXPECT_EQ(0, fade.position().y);
  EXPECT_EQ(800, fade.dimensions().width);
  EXPECT_EQ(600, fade.dimensions().height);
  EXPECT_EQ(0.0f, fade.alpha());
  EXPECT_EQ(1.0f, fade.speed());
  EXPECT_FALSE(fade.is_done());
}

// Each step follows a draw; done comes with the step that reaches the end.
TEST_F(Fade, StepsAfterDrawsReachTheEndAndAreDone) {
  struct Case {
    const char* what;
    float alpha, speed, dt;
    std::vector<float> alphas;  // after each draw and step
    size_t done_from;           // the first step that is done (1-based)
  } cases[] = {
      {"out in a second", 1.0f, -1.0f, 0.25f, {0.75f, 0.5f, 0.25f, 0.0f, 0.0f}, 4},
      {"in in half a second", 0.0f, 2.0f, 0.125f, {0.25f, 0.5f, 0.75f, 1.0f}, 4},
      {"out past the end", 0.5f, -1.0f, 0.75f, {0.0f}, 1},
      {"held", 0.5f, 0.0f, 0.25f, {0.5f, 0.5f}, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FadeImageControl fade(&parent, picture);
    fade.set_alpha(c.alpha);
    fade.set_speed(c.speed);
    for (size_t i = 0; i < c.alphas.size(); ++i) {
      draw(fade);
      fade.update(c.dt);
      EXPECT_EQ(c.alphas[i], fade.alpha()) << "step " << i + 1;
      EXPECT_EQ(i + 1 >= c.done_from, fade.is_done()) << "step " << i + 1;
    }
  }
}

// Which steps are followed by a drawn frame depends on the machine: a step
// moves the fade whether the picture was drawn since the last one or not,
// and drawing moves nothing.
TEST_F(Fade, EveryStepMovesDrawnOrNot) {
  FadeImageControl fade(&parent, picture);
  fade.set_alpha(1.0f);
  fade.set_speed(-1.0f);
  fade.update(0.25f);
  EXPECT_EQ(0.75f, fade.alpha());
  draw(fade);
  draw(fade);
  EXPECT_EQ(0.75f, fade.alpha());
  fade.update(0.25f);
  fade.update(0.25f);
  EXPECT_EQ(0.25f, fade.alpha());
  EXPECT_FALSE(fade.is_done());
  fade.update(0.25f);
  EXPECT_EQ(0.0f, fade.alpha());
  EXPECT_TRUE(fade.is_done());
}

TEST_F(Fade, SetAlphaClampsAndKeepsDone) {
  struct Case {
    float given, kept;
  } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.3f, 0.3f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
  FadeImageControl fade(&parent, picture);
  for (const Case& c : cases) {
    fade.set_alpha(c.given);
    EXPECT_EQ(c.kept, fade.alpha()) << c.given;
    EXPECT_FALSE(fade.is_done());
  }
  draw(fade);
  fade.update(1.0f);
  ASSERT_TRUE(fade.is_done());
  fade.set_alpha(0.5f);
  EXPECT_TRUE(fade.is_done());
  // A later step still moves and clamps the alpha.
  fade.set_speed(-4.0f);
  draw(fade);
  fade.update(0.0625f);
  EXPECT_EQ(0.25f, fade.alpha());
  EXPECT_TRUE(fade.is_done());
}

// Onto a clear target the drawn pixels take the fade's alpha, rounded to the
// nearest of 0..255: 0.5 gives 128. The context's translation and clipping
// are not applied: the picture is at the target's corner.
TEST_F(Fade, DrawsTheWholePictureAtTheCornerWithItsAlpha) {
  struct Case {
    float alpha;
    uint32_t a;
  } cases[] = {{0.5f, 128}, {1.0f, 255}, {0.25f, 64}, {0.1f, 26}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.alpha));
    target.Clear();
    FadeImageControl fade(&parent, picture);
    fade.set_alpha(c.alpha);
    {
      Pax::Graphics g(&target);
      g.Translate(30, 20);
      g.ClipRect(10, 10, 20, 20);
      fade.on_draw(&g);
    }
    EXPECT_EQ(c.a, at(0, 0) >> 24);
    EXPECT_EQ(c.a, at(19, 9) >> 24);
    EXPECT_EQ(0u, at(20, 0));
    EXPECT_EQ(0u, at(0, 10));
    EXPECT_EQ(0u, at(40, 35));
  }
  // The step follows that draw.
  FadeImageControl fade(&parent, picture);
  fade.set_alpha(1.0f);
  fade.set_speed(-1.0f);
  draw(fade);
  fade.update(0.5f);
  EXPECT_EQ(0.5f, fade.alpha());
}

}  // namespace
