// The level-complete salute: the darkening, the two halves of the text that
// slide in and meet, the rockets that alternate from the sides and the
// middle, where a rocket bursts and when it is gone.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "corva/Rand.h"
#include "framework/graphics/Graphics.h"
#include "corva/fw/gui/ParticleSystem.h"
#include "framework/graphics/MemoryImage.h"
#include "game/controls/LevelCompleteEffectControl.h"
#include "tests/game/controls/SaluteFixture.h"

namespace salute_test_cases {

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

typedef LevelCompleteEffectControl::Salute Salute;

// The classic generator, written out again: x = x * 214013 + 2531011.
struct Lcg {
  uint32_t x;
  int next() {
    x = x * 214013u + 2531011u;
    return int((x >> 16) & 0x7FFF);
  }
};

struct SaluteControl : salute_test::SaluteScopes {
  void SetUp() override {
    salute_test::SaluteScopes::SetUp();
    screen.set_dimensions(Dimensions2<int>(800, 600));
  }
  corva::fw::Control screen;
};

TEST_F(SaluteControl, MadeHiddenWithTheHalvesJustOutside) {
  LevelCompleteEffectControl salute(&screen);
  EXPECT_FALSE(salute.is_visible());
  EXPECT_FALSE(salute.is_running());
  EXPECT_EQ(Point2<int>(0, 0), salute.position());
  EXPECT_EQ(Dimensions2<int>(800, 600), salute.dimensions());
  EXPECT_EQ(Point2<int>(salute_test::target_x, salute_test::target_y), salute.target());
  // The test font is 8 pixels a character; a string spot has 10 pixels on each side.
  EXPECT_EQ(L"Level", salute.text_1().text());
  EXPECT_EQ(L"complete!", salute.text_2().text());
  EXPECT_EQ(5 * 8 + 20, salute.text_1().dimensions().width);
  EXPECT_EQ(9 * 8 + 20, salute.text_2().dimensions().width);
  EXPECT_EQ(-60, salute.text_1().rect().left);
  EXPECT_EQ(800, salute.text_2().rect().left);
  EXPECT_EQ(salute_test::target_y, salute.text_1().rect().top);
  EXPECT_EQ(salute_test::target_y, salute.text_2().rect().top);
  EXPECT_EQ(0xFFFFFFFFu, salute.text_1().color().ToInt());
  // Nothing moves or sounds before start.
  for (int i = 0; i < 400; ++i) salute.update(0.01f);
  EXPECT_EQ(0.0f, salute.fade());
  EXPECT_EQ(-60, salute.text_1().rect().left);
  EXPECT_TRUE(salute.salutes().empty());
  EXPECT_TRUE(sounds.empty());
}

// The screen under the control darkens over one second to black at alpha
// 150, drawn over whatever lies below.
TEST_F(SaluteControl, DarkensToAlpha150InOneSecond) {
  LevelCompleteEffectControl salute(&screen);
  salute.start();
  EXPECT_TRUE(salute.is_visible());
  struct Case {
    int updates;  // of 0.01 s, in all
    int alpha;
  } cases[] = {{0, 0}, {20, 30}, {50, 75}, {100, 150}, {150, 150}};
  const uint32_t grey = 0xFF808080u;
  int done = 0;
  for (const Case& c : cases) {
    for (; done < c.updates; ++done) salute.update(0.01f);
    EXPECT_EQ(c.alpha, int(salute.fade() * 150 + 0.5f)) << c.updates << " updates";
    Pax::MemoryImage picture(nullptr);
    picture.SetBits(std::vector<uint32_t>(800 * 600, grey).data(), 800, 600, true);
    {
      Pax::Graphics g(&picture);
      screen.draw_at(&g, 0, 0);
    }
    const int want = (128 * (255 - c.alpha) + 127) / 255;
    for (const Point2<int> p : {Point2<int>(5, 595), Point2<int>(795, 595), Point2<int>(200, 590)}) {
      const uint32_t got = picture.GetBits()[p.y * 800 + p.x];
      EXPECT_NEAR(want, int(got & 0xFF), 1) << c.updates << " updates at " << p.x << "," << p.y;
      EXPECT_EQ(got & 0xFF, (got >> 8) & 0xFF);
      EXPECT_EQ(0xFFu, got >> 24);
    }
  }
  EXPECT_FLOAT_EQ(1.0f, salute.fade());
}

// The halves wait 2.5 s, then slide 5, 10, 15 ... pixels a frame. With the
// target at x 390, "Level" (60 wide, from -60) arrives after 12 moving frames
// (5 * 12 * 13 / 2 = 390) and "complete!" (from 800) after 13 (455 >= 410):
// the stop sound plays once, when both are there.
TEST_F(SaluteControl, HalvesSlideInAfterTheDelayAndMeet) {
  LevelCompleteEffectControl salute(&screen);
  salute.start();
  int x1 = -60, x2 = 800, offset = 0;
  bool moving = false, met = false;
  int fin_at = 0;
  for (int frame = 1; frame <= 40; ++frame) {
    salute.update(0.125f);
    // The model of this frame: the slide, then the delay.
    if (moving) {
      offset += 5;
      x1 += offset;
      x2 -= offset;
      const bool first = x1 + 60 >= salute_test::target_x;
      if (first) x1 = salute_test::target_x - 60;
      if (salute_test::target_x >= x2) {
        x2 = salute_test::target_x;
        if (first) {
          moving = false;
          met = true;
          fin_at = frame;
        }
      }
    }
    if (frame == 20) moving = true;  // 20 x 0.125 = 2.5
    EXPECT_EQ(frame >= 20 ? 1 : 0, played("/level_complete/move_text_start")) << "frame " << frame;
    EXPECT_EQ(met ? 1 : 0, played("/level_complete/move_text_fin")) << "frame " << frame;
    EXPECT_EQ(moving, salute.moving()) << "frame " << frame;
    EXPECT_EQ(x1, salute.text_1().rect().left) << "frame " << frame;
    EXPECT_EQ(x2, salute.text_2().rect().left) << "frame " << frame;
    EXPECT_EQ(salute_test::target_y, salute.text_2().rect().top);
  }
  EXPECT_EQ(33, fin_at);
  EXPECT_EQ(salute_test::target_x, salute.text_1().rect().right);
  EXPECT_EQ(salute_test::target_x, salute.text_2().rect().left);
}

// A pair from the sides at start, the middle one a second later, then a
// pair again: the middle rocket's frame starts the side timer and counts it
// down in the same frame, so the pair follows 7 frames of 0.125 s later and
// the next middle one 8 frames after that. Each rocket bursts in its sixth
// update (progress 0.1875 a frame), the first of which is its launch frame.
// The pair's targets come from four draws in order: the first rocket's y,
// its x, the second's y, its x.
TEST_F(SaluteControl, RocketsAlternateFromTheSidesAndTheMiddle) {
  corva::srand(42);
  Lcg model{42};
  LevelCompleteEffectControl salute(&screen);
  salute.start();
  ASSERT_EQ(2u, salute.salutes().size());
  {
    const int r1 = model.next(), r2 = model.next(), r3 = model.next(), r4 = model.next();
    const Salute& right = *salute.salutes().front();
    const Salute& left = *salute.salutes().back();
    EXPECT_EQ(Point2<int>(800, 300), right.start());
    EXPECT_EQ(float(150 + r2 % 100 - 800), right.vector_x());
    EXPECT_EQ(float(50 + r1 % 100 - 300), right.vector_y());
    EXPECT_EQ(Point2<int>(0, 300), left.start());
    EXPECT_EQ(float(550 + r4 % 100), left.vector_x());
    EXPECT_EQ(float(50 + r3 % 100 - 300), left.vector_y());
  }
  EXPECT_EQ(1, played("/level_complete/salute_shoot"));
  struct Step {
    int frame, shots, bursts;
  } steps[] = {{1, 1, 0},  {5, 1, 0},  {6, 1, 2},  {7, 1, 2},  {8, 2, 2},  {12, 2, 2},
               {13, 2, 3}, {14, 2, 3}, {15, 3, 3}, {19, 3, 3}, {20, 3, 5}, {22, 3, 5},
               {23, 4, 5}, {27, 4, 5}, {28, 4, 6}, {29, 4, 6}, {30, 5, 6}};
  int frame = 0;
  for (const Step& s : steps) {
    for (; frame < s.frame; ++frame) salute.update(0.125f);
    EXPECT_EQ(s.shots, played("/level_complete/salute_shoot")) << "frame " << frame;
    EXPECT_EQ(s.bursts, played("/level_complete/salute_explosion")) << "frame " << frame;
    if (frame == 8) {
      const Salute& centre = *salute.salutes().back();
      EXPECT_EQ(Point2<int>(400, 600), centre.start());
      EXPECT_EQ(0.0f, centre.vector_x());
    }
  }
  EXPECT_TRUE(salute.is_running());
}

// The effect is over after 2 s; the rockets go on.
TEST_F(SaluteControl, TheEffectIsOverAfterTwoSeconds) {
  LevelCompleteEffectControl salute(&screen);
  salute.start();
  for (int i = 1; i <= 24; ++i) {
    salute.update(0.125f);
    EXPECT_EQ(i >= 16, salute.is_over()) << "update " << i;
  }
  EXPECT_TRUE(salute.is_running());
  EXPECT_FALSE(salute.salutes().empty());
}

// The rocket's path bends down by 200 px/s each second of its flight, so the
// middle one, aimed at (400, -50), bursts well inside the screen, at the
// point where its progress reaches 1.
TEST_F(SaluteControl, AimedAboveTheScreenItBurstsLower) {
  struct Case {
    float dt;
  } cases[] = {{0.125f}, {0.01f}, {0.05f}, {1.0f}};
  for (const Case& c : cases) {
    sounds.clear();
    Salute rocket(Point2<int>(400, 600), Point2<int>(400, -50));
    // The model: progress and the bend in floats, as the rocket steps them.
    float progress = 0, vy = -650;
    int burst_frame = 0;
    for (int frame = 1; burst_frame == 0; ++frame) {
      progress = std::min(1.0f, progress + 1.5f * c.dt);
      vy += 200 * c.dt;
      if (progress == 1.0f) burst_frame = frame;
    }
    const float burst_y = 600 + vy;
    for (int frame = 1; frame <= burst_frame; ++frame) {
      EXPECT_TRUE(rocket.update(c.dt)) << "dt " << c.dt << " frame " << frame;
      EXPECT_EQ(frame == burst_frame ? 1 : 0, played("/level_complete/salute_explosion"))
          << "dt " << c.dt << " frame " << frame;
    }
    EXPECT_EQ(1.0f, rocket.progress());
    EXPECT_FLOAT_EQ(400.0f, rocket.position().x);
    EXPECT_NEAR(burst_y, rocket.position().y, 1e-3) << "dt " << c.dt;
    EXPECT_GT(rocket.position().y, -50.0f);
    if (c.dt == 0.125f) {
      EXPECT_EQ(100.0f, rocket.position().y);
    }
    rocket.update(c.dt);
    EXPECT_EQ(1, played("/level_complete/salute_explosion")) << "dt " << c.dt;
  }
}

// A rocket holds its trail and then its burst, and answers false once its
// particle manager holds no system. A trail spent before the rocket arrives
// ends the rocket there, without a burst; an empty trail record, at once.
TEST_F(SaluteControl, ARocketEndsWhenItsParticlesAreSpent) {
  struct Case {
    const char* name;
    float trail_lifetime;
    int true_through;  // updates of 0.125 s that surely answer true
    int false_by;      // the update by which it has answered false
    int bursts;
  } cases[] = {{"trail outlives the flight", 1.0f, 7, 24, 1},
               {"trail spent early", 0.1f, 1, 3, 0},
               {"no trail", 0.0f, 0, 1, 0}};
  for (const Case& c : cases) {
    sounds.clear();
    salute_test::write_psi("data/particles/salute_shoot.psi", salute_test::trail_record(c.trail_lifetime));
    Salute rocket(Point2<int>(0, 300), Point2<int>(600, 100));
    // The trail's particles live 0.1 to 0.2 s. The burst comes in the sixth
    // update (0.75 s), stops emitting 0.05 s later, and its particles live
    // 0.3 to 0.5 s.
    for (int frame = 1; frame <= c.true_through; ++frame)
      EXPECT_TRUE(rocket.update(0.125f)) << c.name << " frame " << frame;
    bool alive = true;
    for (int frame = c.true_through + 1; frame <= c.false_by && alive; ++frame) alive = rocket.update(0.125f);
    EXPECT_FALSE(alive) << c.name;
    EXPECT_FALSE(rocket.particles().has_systems()) << c.name;
    EXPECT_EQ(c.bursts, played("/level_complete/salute_explosion")) << c.name;
    // Stepped again after its end, the rocket touches no deleted trail.
    rocket.update(0.125f);
  }
}

}  // namespace

}  // namespace salute_test_cases
