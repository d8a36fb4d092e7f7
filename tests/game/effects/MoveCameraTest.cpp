// The map camera's glide over a 1600 x 1200 map seen through an 800 x 600
// view: every step against a model of the glide, the end exactly on the
// target (also where the speed falls back to 0 short of it), the clamp, a
// move of no distance and a move started during another.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/controls/MoveCamera.h"
#include "tests/game/effects/DecorationsFixture.h"

using namespace corva::lumbrel;
using corva::math::Point2;
using decorations_test::MapHost;

namespace {

// The glide written out again: speed grows by the acceleration each step
// (never below 0), the progress by speed x dt; past half way the
// acceleration turns negative once. `stalled` tells whether the speed fell
// back to 0 before the progress reached 1.
struct GlideModel {
  std::vector<Point2<int>> cameras;
  bool stalled = false;

  GlideModel(Point2<int> start, Point2<int> target, float dt, int max_steps) {
    const float dx = float(target.x) - float(start.x), dy = float(target.y) - float(start.y);
    float acceleration = 25.0f / std::sqrt(dx * dx + dy * dy);
    float speed = 0, progress = 0;
    for (int i = 0; i < max_steps; ++i) {
      speed = std::max(0.0f, speed + acceleration);
      progress += speed * dt;
      if (progress >= 1) return;
      if (acceleration < 0 && speed == 0) {
        stalled = true;
        return;
      }
      if (progress > 0.5f && acceleration > 0) acceleration = -acceleration;
      cameras.push_back(Point2<int>(start.x + int(dx * progress + 0.5f), start.y + int(dy * progress + 0.5f)));
    }
  }
};

// Steps until the move is over (at most `limit` steps); the cameras set.
std::vector<Point2<int>> run(MapHost& host, MoveCamera& camera, float dt, int limit = 100000) {
  for (int i = 0; i < limit && camera.data(); ++i) camera.update(dt);
  return host.sets;
}

TEST(MoveCamera, EveryMoveEndsExactlyOnItsTarget) {
  struct Case {
    const char* what;
    Point2<int> start, target;
    float dt;
    bool stalls;  // the glide's speed falls back to 0 short of the target
  } cases[] = {
      {"50 px at 0.01 s", {600, 500}, {650, 500}, 0.01f, true},
      {"200 px at 0.01 s", {600, 500}, {600, 700}, 0.01f, true},
      {"200 px back, diagonally", {800, 600}, {680, 440}, 0.01f, true},
      {"500 px at 0.02 s", {400, 300}, {700, 700}, 0.02f, false},
      {"across the map at 0.01 s", {400, 300}, {1200, 900}, 0.01f, true},
      {"3 px at 0.005 s", {700, 700}, {703, 700}, 0.005f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapHost host;
    host.view = c.start;
    MoveCamera camera(&host);
    camera.start(c.target);
    ASSERT_TRUE(camera.data());
    EXPECT_EQ(0.0f, camera.data()->speed);
    EXPECT_EQ(0.0f, camera.data()->progress);
    const GlideModel model(c.start, c.target, c.dt, 100000);
    EXPECT_EQ(c.stalls, model.stalled);
    const std::vector<Point2<int>> sets = run(host, camera, c.dt);
    EXPECT_FALSE(camera.data());
    ASSERT_EQ(model.cameras.size() + 1, sets.size());
    for (size_t i = 0; i < model.cameras.size(); ++i) {
      EXPECT_EQ(model.cameras[i].x, sets[i].x) << "step " << i + 1;
      EXPECT_EQ(model.cameras[i].y, sets[i].y) << "step " << i + 1;
    }
    EXPECT_EQ(c.target.x, host.view.x);
    EXPECT_EQ(c.target.y, host.view.y);
    // Nothing more happens once the move is over.
    camera.update(c.dt);
    EXPECT_EQ(sets.size(), host.sets.size());
  }
}

// A move of no distance ends at its first step, whatever the step.
TEST(MoveCamera, AMoveOfNoDistanceEndsAtItsFirstStep) {
  struct Case {
    const char* what;
    Point2<int> target;
    float dt;
  } cases[] = {{"the same point", {700, 500}, 0.01f},
               {"the same point, step 0", {700, 500}, 0.0f},
               {"a point the clamp brings back to it", {1200, 900}, 0.01f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapHost host;
    host.view = MapHost::clamp(c.target);
    MoveCamera camera(&host);
    camera.start(c.target);
    camera.update(c.dt);
    EXPECT_FALSE(camera.data());
    ASSERT_EQ(1u, host.sets.size());
    EXPECT_EQ(host.view.x, host.sets[0].x);
    EXPECT_EQ(host.view.y, host.sets[0].y);
  }
}

TEST(MoveCamera, TheTargetIsClampedIntoTheMap) {
  struct Case {
    Point2<int> target, clamped;
  } cases[] = {{{5000, -100}, {1200, 300}}, {{0, 0}, {400, 300}}, {{-70000, 70000}, {400, 900}},
               {{900, 1000}, {900, 900}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.target.x) + "," + std::to_string(c.target.y));
    MapHost host;
    host.view = Point2<int>(800, 600);
    MoveCamera camera(&host);
    camera.start(c.target);
    EXPECT_EQ(c.clamped.x, camera.data()->target.x);
    EXPECT_EQ(c.clamped.y, camera.data()->target.y);
    run(host, camera, 0.01f);
    EXPECT_EQ(c.clamped.x, host.view.x);
    EXPECT_EQ(c.clamped.y, host.view.y);
  }
}

// A new move replaces the running one, from where the camera is, at rest.
TEST(MoveCamera, ANewMoveStartsFromTheCurrentCameraAtRest) {
  MapHost host;
  host.view = Point2<int>(400, 300);
  MoveCamera camera(&host);
  camera.start(Point2<int>(1200, 300));
  for (int i = 0; i < 30; ++i) camera.update(0.01f);
  const Point2<int> midway = host.view;
  ASSERT_GT(midway.x, 400);
  ASSERT_LT(midway.x, 1200);
  camera.start(Point2<int>(400, 900));
  ASSERT_TRUE(camera.data());
  EXPECT_EQ(midway.x, camera.data()->start.x);
  EXPECT_EQ(midway.y, camera.data()->start.y);
  EXPECT_EQ(0.0f, camera.data()->speed);
  const GlideModel model(midway, Point2<int>(400, 900), 0.01f, 100000);
  host.sets.clear();
  const std::vector<Point2<int>> sets = run(host, camera, 0.01f);
  ASSERT_EQ(model.cameras.size() + 1, sets.size());
  for (size_t i = 0; i < model.cameras.size(); ++i) {
    EXPECT_EQ(model.cameras[i].x, sets[i].x) << "step " << i + 1;
    EXPECT_EQ(model.cameras[i].y, sets[i].y) << "step " << i + 1;
  }
  EXPECT_EQ(400, host.view.x);
  EXPECT_EQ(900, host.view.y);
}

TEST(MoveCamera, NothingHappensWithoutAMove) {
  MapHost host;
  MoveCamera camera(&host);
  camera.update(0.01f);
  EXPECT_TRUE(host.sets.empty());
}

}  // namespace
