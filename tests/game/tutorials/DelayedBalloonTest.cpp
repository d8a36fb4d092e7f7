// The delayed hint balloon: shown in the first frame whose summed time
// reaches the delay, kept until reset, a delay changed by the factory taken
// for the next wait, and a factory that makes nothing stopping the count.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <vector>

#include "corva/fw/gui/Control.h"
#include "framework/widgets/WidgetManager.h"
#include "game/tutorials/BaloonTimeDelayShower.h"
#include "tests/game/controls/LevelControlsFixture.h"

namespace delayed_balloon_test_cases {

namespace {

using corva::lumbrel::BaloonTimeDelayShower;

struct DelayedBalloon : level_controls_test::ControlsSkin {
  void SetUp() override {
    level_controls_test::ControlsSkin::SetUp();
    start_app();
  }
  void TearDown() override {
    shower.reset();  // before the application
    level_controls_test::ControlsSkin::TearDown();
  }
  // A new control per call; empty while `empty` is set.
  BaloonTimeDelayShower::Factory factory() {
    return [this]() -> boost::shared_ptr<corva::fw::Control> {
      ++made;
      if (next_delay > 0) shower->set_delay(next_delay);
      if (empty) return boost::shared_ptr<corva::fw::Control>();
      controls.push_back(boost::shared_ptr<corva::fw::Control>(new corva::fw::Control));
      return controls.back();
    };
  }
  bool in_manager(const boost::shared_ptr<corva::fw::Control>& c) {
    return c && app->mWidgetManager->HasWidget(c->widget());
  }
  // Frames of dt until something is shown (at most `limit`); the frame
  // number that showed it, or 0.
  int frames_until_shown(float dt, int limit) {
    for (int i = 1; i <= limit; ++i) {
      shower->update(dt);
      if (shower->shown()) return i;
    }
    return 0;
  }

  std::unique_ptr<BaloonTimeDelayShower> shower;
  std::vector<boost::shared_ptr<corva::fw::Control>> controls;
  int made = 0;
  bool empty = false;
  float next_delay = 0;
};

// The frame of 0.01 s steps in which the float sum first reaches 2.0.
int reaching_frame(float delay, float dt) {
  float sum = 0;
  int frame = 0;
  while (sum < delay) {
    sum += dt;
    ++frame;
  }
  return frame;
}

TEST_F(DelayedBalloon, ShowsInTheFrameTheSumReachesTheDelay) {
  ASSERT_EQ(201, reaching_frame(2.0f, 0.01f));
  struct Case {
    float delay, dt;
    int frame;
  } cases[] = {{2.0f, 0.01f, 201}, {2.0f, 0.5f, 4}, {2.0f, 0.25f, 8}, {1.0f, 0.125f, 8}, {0.0f, 0.5f, 0}};
  for (const Case& c : cases) {
    controls.clear();
    made = 0;
    shower.reset(new BaloonTimeDelayShower(*app, c.delay, factory()));
    EXPECT_EQ(c.frame, frames_until_shown(c.dt, 400)) << c.delay << " " << c.dt;
    if (c.frame == 0) {
      // Nothing counts once the delay is behind: shown only when asked.
      EXPECT_EQ(0, made);
      shower->show();
      EXPECT_TRUE(shower->shown());
    }
    EXPECT_EQ(1, made) << c.delay;
    EXPECT_TRUE(in_manager(shower->shown())) << c.delay;
    // While shown, frames change nothing.
    for (int i = 0; i < 50; ++i) shower->update(c.dt);
    EXPECT_EQ(1, made) << c.delay;
  }
}

// Reset hides and counts from 0; the delay the factory set applies to the
// next wait; show replaces what is shown; the destructor hides.
TEST_F(DelayedBalloon, ResetRestartsWithTheFactorysDelay) {
  next_delay = 3.0f;
  shower.reset(new BaloonTimeDelayShower(*app, 1.0f, factory()));
  EXPECT_EQ(2, frames_until_shown(0.5f, 20));
  const boost::shared_ptr<corva::fw::Control> first = shower->shown();
  EXPECT_EQ(3.0f, shower->delay());
  shower->reset();
  EXPECT_FALSE(shower->shown());
  EXPECT_FALSE(in_manager(first));
  EXPECT_EQ(0.0f, shower->elapsed());
  EXPECT_EQ(6, frames_until_shown(0.5f, 20));
  const boost::shared_ptr<corva::fw::Control> second = shower->shown();
  shower->show();
  EXPECT_FALSE(in_manager(second));
  EXPECT_TRUE(in_manager(shower->shown()));
  EXPECT_NE(second, shower->shown());
  const boost::shared_ptr<corva::fw::Control> third = shower->shown();
  shower.reset();
  EXPECT_FALSE(in_manager(third));
}

// A factory that makes nothing leaves nothing shown and the count stops
// until a reset.
TEST_F(DelayedBalloon, EmptyFactoryStopsTheCount) {
  empty = true;
  shower.reset(new BaloonTimeDelayShower(*app, 1.0f, factory()));
  EXPECT_EQ(0, frames_until_shown(0.25f, 40));
  EXPECT_EQ(1, made);
  shower->reset();
  empty = false;
  EXPECT_EQ(4, frames_until_shown(0.25f, 40));
  EXPECT_EQ(2, made);
}

}  // namespace

}  // namespace delayed_balloon_test_cases
