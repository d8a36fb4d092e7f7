// Sparks over the map's highlighted locations: ten per location from the
// first update, their start direction and drift, the order in which the
// locations take their random draws and are drawn, renewal, and loops.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/Control.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/controls/HighlightLocations.h"
#include "tests/game/effects/DecorationsFixture.h"

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;
using decorations_test::Lcg;
using decorations_test::spark_h;
using decorations_test::spark_w;

namespace {

struct Highlight : decorations_test::Decorations {
  void SetUp() override {
    decorations_test::Decorations::SetUp();
    // Odd sizes: the centres are at integer halves.
    locations[0].set_position(Point2<int>(100, 200));
    locations[0].set_dimensions(Dimensions2<int>(61, 41));
    locations[1].set_position(Point2<int>(500, 120));
    locations[1].set_dimensions(Dimensions2<int>(30, 50));
  }
  Point2<int> centre(int i) const {
    return Point2<int>(i == 0 ? 130 : 515, i == 0 ? 220 : 145);
  }
  std::set<const corva::fw::AnimationSpot*> spots(const HighlightLocations& h) const {
    std::set<const corva::fw::AnimationSpot*> out;
    for (const HighlightLocations::Location& l : h.locations())
      for (const HighlightLocations::Spark& s : l.sparks) out.insert(s.animation.get());
    return out;
  }
  corva::fw::Control locations[2];
};

// One spark as the model makes it: the angle from r, then the variant.
struct ModelSpark {
  double vx, vy;
};
ModelSpark model_spark(Lcg& model) {
  const double r = model.next();
  const double angle = r / 32767.0 * 3.1415927 * 0.5 - 0.7853982;
  model.next();  // the animation's variant
  return ModelSpark{100 * std::sin(angle), -100 * std::cos(angle)};
}

// Every location gets ten sparks at the first update, in the order the
// locations were highlighted, not by where the controls lie in memory; each
// spark is placed at its location's centre plus age x velocity (the
// velocity already drifted by (0, 25) x dt), less the integer halves of its
// animation's size.
TEST_F(Highlight, TenSparksPerLocationInTheOrderHighlighted) {
  struct Case {
    const char* what;
    std::vector<int> order;
    float dt;
  } cases[] = {{"first then second, at rest", {0, 1}, 0.0f},
               {"second then first", {1, 0}, 0.0f},
               {"second then first, half a second", {1, 0}, 0.5f},
               {"one location, 0.1 s", {1}, 0.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    corva::srand(99);
    Lcg model{99};
    HighlightLocations h;
    for (int i : c.order) h.highlight(&locations[i]);
    h.update(c.dt);
    ASSERT_EQ(c.order.size(), h.locations().size());
    for (size_t n = 0; n < c.order.size(); ++n) {
      const HighlightLocations::Location& l = h.locations()[n];
      const int i = c.order[n];
      EXPECT_EQ(&locations[i], l.control);
      ASSERT_EQ(10u, l.sparks.size());
      int k = 0;
      for (const HighlightLocations::Spark& s : l.sparks) {
        const ModelSpark m = model_spark(model);
        const double vy = m.vy + 25.0 * c.dt;
        EXPECT_EQ(&locations[i], s.location);
        EXPECT_NEAR(m.vx, s.vx, 1e-3) << "spark " << k;
        EXPECT_NEAR(vy, s.vy, 1e-3) << "spark " << k;
        EXPECT_FLOAT_EQ(c.dt, s.age);
        const Point2<float> at = s.animation->position_f();
        EXPECT_NEAR(centre(i).x + c.dt * m.vx - spark_w / 2, at.x, 1e-3) << "spark " << k;
        EXPECT_NEAR(centre(i).y + c.dt * vy - spark_h / 2, at.y, 1e-3) << "spark " << k;
        EXPECT_TRUE(s.animation->is_playing());
        ++k;
      }
    }
    EXPECT_EQ(model.next(), corva::rand());
  }
}

// A draw of 0 turns straight up by 45 degrees to the left.
TEST_F(Highlight, ASparkOfTheLowestDrawGoesUpAndLeft) {
  uint32_t seed = 0;
  for (;; ++seed) {
    Lcg probe{seed};
    if (probe.next() == 0) break;
  }
  corva::srand(seed);
  HighlightLocations h;
  h.highlight(&locations[0]);
  h.update(0.0f);
  const HighlightLocations::Spark& s = h.locations()[0].sparks.front();
  EXPECT_NEAR(-70.7107, s.vx, 1e-3);
  EXPECT_NEAR(-70.7107, s.vy, 1e-3);
}

// Sparks move during their first second only, then stay until their
// animation ends; each ended one is replaced at the next update.
TEST_F(Highlight, SparksStopAfterASecondAndAreRenewedWhenTheyEnd) {
  set_animations(decorations_test::spark_prefix, "1.5", "false");
  HighlightLocations h;
  h.highlight(&locations[0]);
  h.update(0.0f);
  const std::set<const corva::fw::AnimationSpot*> first = spots(h);
  const HighlightLocations::Spark start = h.locations()[0].sparks.front();
  for (int i = 0; i < 4; ++i) h.update(0.375f);  // 1.5 s: still playing
  EXPECT_EQ(first, spots(h));
  const HighlightLocations::Spark& s = h.locations()[0].sparks.front();
  EXPECT_EQ(1.0f, s.age);
  // Ages 0.375, 0.75, 1 (the third step moved it), then no more.
  EXPECT_NEAR(start.vy + 3 * 25 * 0.375, s.vy, 1e-3);
  EXPECT_NEAR(centre(0).y + 1.0 * s.vy - spark_h / 2, s.animation->position_f().y, 1e-3);
  h.update(0.375f);  // past the end: all gone
  EXPECT_TRUE(h.locations()[0].sparks.empty());
  h.update(0.0f);
  ASSERT_EQ(10u, h.locations()[0].sparks.size());
  for (const corva::fw::AnimationSpot* a : spots(h)) EXPECT_EQ(0u, first.count(a));
}

TEST_F(Highlight, LoopingSparksStay) {
  set_animations(decorations_test::spark_prefix, "0.25", "true");
  HighlightLocations h;
  h.highlight(&locations[1]);
  h.update(0.0f);
  const std::set<const corva::fw::AnimationSpot*> first = spots(h);
  for (int i = 0; i < 20; ++i) h.update(0.125f);
  EXPECT_EQ(first, spots(h));
}

// Highlighting a location again drops its sparks (ten new ones come at the
// next update) and keeps its place in the order; clear drops every location.
TEST_F(Highlight, HighlightingAgainRenewsClearForgets) {
  HighlightLocations h;
  h.highlight(&locations[1]);
  h.highlight(&locations[0]);
  h.update(0.01f);
  const std::set<const corva::fw::AnimationSpot*> before = spots(h);
  h.highlight(&locations[1]);
  ASSERT_EQ(2u, h.locations().size());
  EXPECT_EQ(&locations[1], h.locations()[0].control);
  EXPECT_TRUE(h.locations()[0].sparks.empty());
  EXPECT_EQ(10u, h.locations()[1].sparks.size());
  h.update(0.01f);
  EXPECT_EQ(10u, h.locations()[0].sparks.size());
  for (const HighlightLocations::Spark& s : h.locations()[0].sparks)
    EXPECT_EQ(0u, before.count(s.animation.get()));
  h.clear();
  EXPECT_TRUE(h.locations().empty());
  h.update(0.01f);
  EXPECT_TRUE(spots(h).empty());
}

// The sparks are drawn at their places.
TEST_F(Highlight, SparksAreDrawnAtTheirLocations) {
  HighlightLocations h;
  h.highlight(&locations[0]);
  h.highlight(&locations[1]);
  h.update(0.0f);
  Pax::MemoryImage target;
  target.Create(800, 600);
  target.Clear();
  {
    Pax::Graphics g(&target);
    h.draw(&g);
  }
  const uint32_t* bits = target.GetBits();
  for (int i = 0; i < 2; ++i) {
    const Point2<int> c = centre(i);
    // At rest every spark covers [c - 4, c + 5) x [c - 5, c + 6).
    EXPECT_PRED2(decorations_test::close_pixel, decorations_test::spark_colour, bits[(c.y - 5) * 800 + c.x - 4]) << i;
    EXPECT_PRED2(decorations_test::close_pixel, decorations_test::spark_colour, bits[(c.y + 5) * 800 + c.x + 4]) << i;
    EXPECT_EQ(0u, bits[(c.y - 6) * 800 + c.x]) << i;
    EXPECT_EQ(0u, bits[c.y * 800 + c.x + 5]) << i;
  }
}

}  // namespace
