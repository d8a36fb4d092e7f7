// Star bursts: how many stars a burst adds, their rate and direction, where
// each star is drawn as it flies, and when it goes.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "corva/Rand.h"
#include "corva/fw/gui/AnimationSpot.h"
#include "game/controls/StarExplosionControl.h"
#include "tests/game/controls/SaluteFixture.h"

using namespace corva::lumbrel;
using corva::math::Point2;

namespace {

// The classic generator, written out again: x = x * 214013 + 2531011.
struct Lcg {
  uint32_t x;
  int next() {
    x = x * 214013u + 2531011u;
    return int((x >> 16) & 0x7FFF);
  }
};

struct StarBursts : salute_test::SaluteScopes {
  corva::fw::Control parent;
  void set_star_animation(const char* play_time, const char* loop) {
    corva::properties::PropertyManager* common =
        selecter->manager(corva::fw::common_property_manager_id);
    for (int i = 0; i < 4; ++i) {
      const std::string id = salute_test::star_prefix + std::to_string(i);
      common->properties(id)->own_property("play_time")->set_value(play_time);
      add(common, id, "loop", loop);
    }
  }
};

TEST_F(StarBursts, CountsBelowOneAddNothing) {
  StarExplosionControl stars(&parent, salute_test::star_prefix, 4);
  struct Case {
    int count;
    size_t total;  // stars held after the burst
  } cases[] = {{0, 0}, {-5, 0}, {3, 3}, {0, 3}, {-1, 3}, {10, 13}};
  for (const Case& c : cases) {
    stars.explode(Point2<int>(400, 300), c.count, 100, 0.1f, 400);
    EXPECT_EQ(c.total, stars.stars().size()) << "count " << c.count;
    EXPECT_EQ(int(c.total), stars.star_count()) << "count " << c.count;
  }
}

TEST_F(StarBursts, UpdateAnswersFalseWithoutStars) {
  StarExplosionControl stars(&parent, salute_test::star_prefix, 4);
  EXPECT_FALSE(stars.update(0.125f));
  stars.explode(Point2<int>(400, 300), 0, 100, 0, 400);
  EXPECT_FALSE(stars.update(0.125f));
  stars.explode(Point2<int>(400, 300), 2, 100, 0, 400);
  EXPECT_TRUE(stars.update(0.125f));
}

// The draws in order per star: rate, direction, animation. With spread 0
// every star gains exactly speed / distance a second; it flies along
// (0, -distance) turned by the drawn angle, centred on its path.
TEST_F(StarBursts, StarsFlyOutAtTheirRateCentredOnTheirPath) {
  struct Case {
    const char* name;
    float speed, spread, distance;
  } cases[] = {{"finish burst", 300, 0, 800}, {"special cell", 100, 0.1f, 400}, {"wide", 50, 1.0f, 100}};
  for (const Case& c : cases) {
    corva::srand(5);
    Lcg model{5};
    StarExplosionControl stars(&parent, salute_test::star_prefix, 4);
    stars.explode(Point2<int>(300, 200), 20, c.speed, c.spread, c.distance);
    ASSERT_EQ(20u, stars.stars().size()) << c.name;
    std::vector<double> rate, dx, dy;
    for (int i = 0; i < 20; ++i) {
      const double f = model.next() / 32767.0, g = model.next() / 32767.0;
      model.next();  // the animation
      rate.push_back((f * c.spread + 1 - c.spread / 2) * c.speed / c.distance);
      const double a = g * 2 * 3.14159265358979;
      dx.push_back(c.distance * std::sin(a));
      dy.push_back(-c.distance * std::cos(a));
    }
    int i = 0;
    for (const StarExplosionControl::Star& s : stars.stars()) {
      if (c.spread == 0) {
        EXPECT_EQ(c.speed / c.distance, s.speed) << c.name;
      }
      EXPECT_NEAR(rate[i], s.speed, 1e-6) << c.name << " star " << i;
      EXPECT_NEAR(dx[i], s.vector_x, 1e-3 * c.distance) << c.name << " star " << i;
      EXPECT_NEAR(dy[i], s.vector_y, 1e-3 * c.distance) << c.name << " star " << i;
      EXPECT_EQ(0.0f, s.progress);
      ++i;
    }
    // Two steps of 0.125 s.
    for (int step = 1; step <= 2; ++step) {
      EXPECT_TRUE(stars.update(0.125f));
      i = 0;
      for (const StarExplosionControl::Star& s : stars.stars()) {
        const double p = std::min(1.0, rate[i] * 0.125 * step);
        EXPECT_NEAR(p, s.progress, 1e-5) << c.name << " star " << i;
        const Point2<float> at = s.spot->position_f();
        EXPECT_NEAR(300 + dx[i] * p - salute_test::star_size / 2.0, at.x, 0.02) << c.name << " star " << i;
        EXPECT_NEAR(200 + dy[i] * p - salute_test::star_size / 2.0, at.y, 0.02) << c.name << " star " << i;
        ++i;
      }
    }
  }
}

// A star at its end point stays there while its animation plays; one whose
// animation does not loop goes when the animation ends, wherever it is; a
// looping one stays.
TEST_F(StarBursts, StarsGoWhenTheirAnimationEnds) {
  struct Case {
    const char* name;
    const char* loop;
    float speed;                // pixels a second over 100 px
    std::vector<size_t> after;  // stars held after each update of 0.125 s
  } cases[] = {
      {"slow, once", "false", 10, {4, 4, 0}},
      {"fast, once", "false", 10000, {4, 4, 0}},
      {"slow, looping", "true", 10, {4, 4, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    set_star_animation("0.25", c.loop);
    StarExplosionControl stars(&parent, salute_test::star_prefix, 4);
    stars.explode(Point2<int>(400, 300), 4, c.speed, 0, 100);
    for (size_t i = 0; i < c.after.size(); ++i) {
      EXPECT_TRUE(stars.update(0.125f)) << c.name << " update " << i + 1;
      EXPECT_EQ(c.after[i], stars.stars().size()) << c.name << " update " << i + 1;
      if (c.speed > 1000) {
        for (const StarExplosionControl::Star& s : stars.stars()) EXPECT_EQ(1.0f, s.progress) << c.name;
      }
    }
    if (stars.stars().empty()) {
      EXPECT_FALSE(stars.update(0.125f)) << c.name;
    }
  }
}

}  // namespace
