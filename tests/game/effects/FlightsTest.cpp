// Comb and gather flights: where the picture is after each exact step, when
// the completion runs, and what the flight leaves behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corva/Rand.h"
#include "corva/fw/gui/PositionsPath.h"
#include "game/effects/FlyControllers.h"
#include "tests/game/board/CellSkinFixture.h"

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

using board_test::row_path;

struct Flights : board_test::CellSkinScopes {
  void SetUp() override {
    board_test::CellSkinScopes::SetUp();
    loaders->images["root/buyers/comb_path"] = row_path({0, 100}, 101);
    loaders->images["root/gathered_flowers_control/star_path"] = row_path({0, 10}, 11);
    corva::properties::PropertyManager* common =
        selecter->manager(corva::fw::common_property_manager_id);
    for (int i = 0; i < 4; ++i) {
      const std::string id = "root/gather_effect/t" + std::to_string(i);
      loaders->images[id] = board_test::make_picture(8, 8, 0xFFFFFF00u, board_test::flat_pixel);
      add(common, id, "play_time", "10");
    }
    picture = board_test::make_picture(20, 10, 0xFF00FF00u, board_test::flat_pixel);
    corva::srand(3);
  }
  boost::shared_ptr<Pax::MemoryImage> picture;
  std::vector<int> completed;
};

// From speed 0, 4000 px/s more each second, along the comb path (100 px)
// and on to the buyer (200 px more). The walker places the comb at the time
// spent in its segment times its current speed: 0, then 62.5 px into the
// first segment, then 150 px into the second (0.15 s left over at 1000 px/s),
// then past the end. The completion runs one update after the arrival.
TEST_F(Flights, CombFlightStartsStillThenAccelerates) {
  FlyCombController comb(nullptr);
  comb.fly(picture, Point2<int>(100, 200), Point2<int>(400, 200), Dimensions2<int>(10, 5),
           [this] { completed.push_back(1); });
  struct Step {
    float x;
    bool finished;
  };
  const Step steps[] = {{100.0f, false}, {162.5f, false}, {350.0f, false}, {400.0f, true}};
  int n = 0;
  for (const Step& s : steps) {
    comb.update(0.125f);
    ++n;
    ASSERT_EQ(1u, comb.flights().size()) << "update " << n;
    EXPECT_NEAR(s.x, comb.flights().front().x, 1e-3) << "update " << n;
    EXPECT_FLOAT_EQ(200.0f, comb.flights().front().y) << "update " << n;
    EXPECT_EQ(s.finished, comb.flights().front().walker->is_finished()) << "update " << n;
  }
  EXPECT_TRUE(completed.empty());
  comb.update(0.125f);
  EXPECT_TRUE(comb.flights().empty());
  EXPECT_EQ(std::vector<int>{1}, completed);
  EXPECT_FALSE(comb.is_done());
}

TEST_F(Flights, CompleteAllCallsEveryCompletionInOrder) {
  FlyCombController comb(nullptr);
  comb.complete_all();
  for (int i = 1; i <= 3; ++i)
    comb.fly(picture, Point2<int>(0, 0), Point2<int>(50 * i, 0), Dimensions2<int>(10, 5),
             [this, i] { completed.push_back(i); });
  comb.fly(picture, Point2<int>(0, 0), Point2<int>(10, 0), Dimensions2<int>(10, 5), boost::function<void()>());
  comb.update(0.125f);
  comb.complete_all();
  EXPECT_EQ((std::vector<int>{1, 2, 3}), completed);
  EXPECT_TRUE(comb.flights().empty());
}

// 800 px/s over 400 px: a quarter per 0.125 s; it arrives in the 4th update
// and its completion runs in the 5th. A flight already at its target arrives
// in its first update, whatever the step.
TEST_F(Flights, GatherFlightArrivesThenCompletes) {
  struct Case {
    const char* name;
    Point2<int> target;
    float dt;
    std::vector<float> progress;  // after each update while the flight is there
  };
  const Case cases[] = {
      {"400 px", Point2<int>(400, 300), 0.125f, {0.25f, 0.5f, 0.75f, 1.0f}},
      {"400 px, diagonal", Point2<int>(240, 620), 0.125f, {0.25f, 0.5f, 0.75f, 1.0f}},
      {"at its target", Point2<int>(0, 300), 0.125f, {1.0f}},
      {"at its target, no time", Point2<int>(0, 300), 0.0f, {1.0f}},
  };
  for (const Case& c : cases) {
    completed.clear();
    GatherEffectController gather(nullptr);
    gather.launch(picture, Point2<int>(0, 300), c.target, Dimensions2<int>(10, 5),
                  [this] { completed.push_back(1); });
    for (size_t i = 0; i < c.progress.size(); ++i) {
      gather.update(c.dt);
      ASSERT_EQ(1u, gather.flights().size()) << c.name << " update " << i + 1;
      const GatherEffectController::Flight& f = gather.flights().front();
      EXPECT_FLOAT_EQ(c.progress[i], f.progress) << c.name << " update " << i + 1;
      EXPECT_FLOAT_EQ(c.progress[i] * float(c.target.x), f.x) << c.name;
      EXPECT_FLOAT_EQ(300.0f + c.progress[i] * float(c.target.y - 300), f.y) << c.name;
      EXPECT_EQ(i + 1, gather.stars().size()) << c.name << ": one star per moving update";
      EXPECT_TRUE(completed.empty()) << c.name;
    }
    gather.update(c.dt);
    EXPECT_TRUE(gather.flights().empty()) << c.name;
    EXPECT_EQ(std::vector<int>{1}, completed) << c.name;
  }
}

TEST_F(Flights, StopAllDropsFlightsWithoutCompletions) {
  GatherEffectController gather(nullptr);
  gather.launch(picture, Point2<int>(0, 0), Point2<int>(400, 0), Dimensions2<int>(10, 5),
                [this] { completed.push_back(1); });
  gather.update(0.125f);
  gather.stop_all();
  EXPECT_TRUE(gather.flights().empty());
  EXPECT_TRUE(gather.stars().empty());
  gather.update(0.125f);
  EXPECT_TRUE(completed.empty());
}

TEST(PositionsPathWalk, TwoPointsAtSpeed100) {
  corva::fw::PositionsPath path;
  path.push_back(Point2<int>(0, 0));
  path.push_back(Point2<int>(100, 0));
  corva::fw::PositionsPathController walker(path);
  EXPECT_TRUE(walker.is_finished());
  walker.set_speed(100.0f);
  walker.reset(false);
  walker.update(0.25f);
  walker.update(0.25f);
  EXPECT_FLOAT_EQ(50.0f, walker.position().x);
  EXPECT_FLOAT_EQ(0.5f, walker.progress());
  walker.update(0.5f);
  walker.update(0.125f);  // past the end: the walker stops on the last point
  EXPECT_TRUE(walker.is_finished());
  EXPECT_FLOAT_EQ(100.0f, walker.position().x);
  EXPECT_FLOAT_EQ(1.0f, walker.progress());
}

}  // namespace
