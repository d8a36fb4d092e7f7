// The whirl bonus's effect on a shown test level: which flowers it takes and
// how often, the way it walks, its stars and when it draws.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "corva/fw/gui/AnimationSpot.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/effects/FlyFlowersEffectLayer.h"
#include "game/effects/WhirlEffect.h"
#include "tests/game/gather/TutorialFixture.h"

using namespace tutorial_test;

namespace {

// The one-cell chains announced to the game's listeners.
struct Chains : GameEventsListener {
  std::vector<std::set<CellIndex>> chains;
  void on_chain_submitted(BoardManager&, const std::set<CellIndex>& chain) override {
    chains.push_back(chain);
  }
};

struct Whirl : LevelScene {
  // A shown level of grass with the type at (2, 2).
  BoardManager& show_one(int type) {
    make();
    put(2, 2, type);
    BoardManager& manager = show();
    game->listeners().add(&chains);
    return manager;
  }
  void TearDown() override {
    if (game) game->listeners().remove(&chains);
    LevelScene::TearDown();
  }
  Chains chains;
};

// The distance is truncated before it is compared with 60: a centre 59.94
// pixels away is taken, one at exactly 60 or at 60.1 is not.
TEST_F(Whirl, TakesFlowersWhoseTruncatedDistanceIsBelowSixty) {
  struct Case {
    int dx, dy;  // whirl centre less the cell's centre
    bool taken;
  } cases[] = {
      {0, 0, true},    {53, 28, true},   // sqrt(3593) = 59.94
      {-42, 42, true},                   // sqrt(3528) = 59.40
      {60, 0, false},  {36, 48, false},  {-48, -36, false},  {0, -60, false},
      {43, 42, false},                   // sqrt(3613) = 60.11
  };
  for (const Case& c : cases) {
    BoardManager& manager = show_one(3);
    chains.chains.clear();
    const Point2<int> centre = cell_centre(2, 2);
    level->start_whirl(Point2<int>(centre.x + c.dx, centre.y + c.dy));
    level->update(dt);
    const std::vector<std::set<CellIndex>> want =
        c.taken ? std::vector<std::set<CellIndex>>{{CellIndex(2, 2)}} : std::vector<std::set<CellIndex>>{};
    EXPECT_EQ(want, chains.chains) << c.dx << "," << c.dy;
    EXPECT_EQ(c.taken ? 1 : 0, manager.removals_pending()) << c.dx << "," << c.dy;
    game->listeners().remove(&chains);
  }
}

// A flower stays under the slow start of the whirl for several frames while
// it fades out: it is announced, and so paid, once. Grass, the unused type 8
// and an empty place are never taken.
TEST_F(Whirl, TakesEachFlowerOnceAndNothingElse) {
  struct Case {
    int type;
    int announced;
  } cases[] = {{0, 1}, {3, 1}, {7, 1}, {8, 0}, {cell_empty, 0}, {cell_grass, 0}};
  for (const Case& c : cases) {
    show_one(c.type);
    chains.chains.clear();
    level->start_whirl(cell_centre(2, 2));
    for (int i = 0; i < 60 && level->whirl_effect().is_active(); ++i) level->update(dt);
    EXPECT_FALSE(level->whirl_effect().is_active());
    EXPECT_EQ(c.announced, int(chains.chains.size())) << c.type;
    if (c.announced) EXPECT_EQ(cell_grass, level->board().cell(2, 2).type()) << c.type;
    game->listeners().remove(&chains);
  }
}

// The walk: the start, the walk path moved to begin at (400, 300), then the
// corner (800, 600). The whirl walks it from speed 0, 100 pixels per second
// faster every second, as a plain walker along the same segments does.
TEST_F(Whirl, WalksFromItsStartThroughTheWalkPathToTheCorner) {
  make();
  show();
  WhirlEffect& whirl = level->whirl_effect();
  EXPECT_FALSE(whirl.walk());
  whirl.start(Point2<int>(100, 100));
  ASSERT_TRUE(whirl.walk());
  const std::vector<Point2<int>> want = {Point2<int>(100, 100), Point2<int>(400, 300),
                                         Point2<int>(450, 300), Point2<int>(800, 600)};
  ASSERT_EQ(int(want.size()), whirl.walk()->size());
  for (int i = 0; i < int(want.size()); ++i) EXPECT_EQ(want[i], whirl.walk()->position(i)) << i;

  // Where along the polyline a point lies, or -1 when it is off it.
  const auto along = [&want](const Point2<float>& p) {
    double before = 0;
    for (std::size_t i = 0; i + 1 < want.size(); ++i) {
      const double dx = want[i + 1].x - want[i].x, dy = want[i + 1].y - want[i].y;
      const double length = std::sqrt(dx * dx + dy * dy);
      const double t = ((p.x - want[i].x) * dx + (p.y - want[i].y) * dy) / length;
      const double off = std::fabs((p.x - want[i].x) * dy - (p.y - want[i].y) * dx) / length;
      if (t >= -0.01 && t <= length + 0.01 && off < 0.05) return before + t;
      before += length;
    }
    return -1.0;
  };

  int frames = 0;
  double last = 0;
  bool on_walk_path = false;
  Point2<float> p(0, 0);
  while (whirl.is_active() && frames < 100) {
    p = whirl.walker()->position();
    if (frames == 0) EXPECT_EQ(Point2<float>(100, 100), p);
    const double s = along(p);
    EXPECT_GE(s, last - 0.01) << "frame " << frames << " at " << p.x << "," << p.y;
    last = s;
    on_walk_path = on_walk_path || (p.y == 300.0f && p.x >= 400.0f && p.x <= 450.0f);
    // From 0, 100 pixels per second faster every second.
    EXPECT_EQ(12.5f * float(frames), whirl.walker()->speed());
    level->update(dt);
    ++frames;
  }
  EXPECT_TRUE(on_walk_path);
  EXPECT_GT(p.x, 450.0f);  // last seen on the way to the corner
  EXPECT_LT(frames, 100);
  EXPECT_FALSE(whirl.is_active());
  EXPECT_FALSE(whirl.walk());
  EXPECT_FALSE(whirl.walker());
}

// Ten stars a frame, each 400 pixels per second out along its own turned
// copy of the whirl path from the whirl's centre; drawn only while the
// whirl is active, even when stars remain after it stopped.
TEST_F(Whirl, StarsTrailTheWhirlAndShowOnlyWhileItIsActive) {
  // Star paths of 200 pixels keep each star for half a second.
  loaders->images["root/bonuses/whirl_path"] = board_test::row_path({0, 200}, 201);
  make();
  show();
  corva::fw::Control screen;
  screen.set_dimensions(Dimensions2<int>(800, 600));
  FlyFlowersEffectLayer layer(&screen);
  level->attach_effect_layer(&layer);
  WhirlEffect& whirl = level->whirl_effect();

  // Stars stand at sub-pixel places; they reach a memory picture through
  // the software triangles, as on the device.
  Pax::RegisterSoftwareTriangles();
  const auto drawn_pixels = [&layer]() {
    Pax::MemoryImage image;
    image.Create(800, 600);
    image.Clear();
    Pax::Graphics g(&image);
    layer.on_draw(&g);
    int n = 0;
    for (int i = 0; i < 800 * 600; ++i) n += image.GetBits()[i] != 0;
    return n;
  };
  EXPECT_EQ(0, drawn_pixels());

  whirl.start(Point2<int>(300, 200));
  level->update(dt);
  ASSERT_EQ(10u, whirl.stars().size());
  for (const WhirlEffect::Star& star : whirl.stars()) {
    const Point2<float> p = star.animation->position_f();
    // The star's centre 50 pixels out (400 x 0.125), its path's turned end
    // rounded to whole pixels.
    EXPECT_NEAR(50.0, std::hypot(p.x + 4.0f - 300.0f, p.y + 4.0f - 200.0f), 0.5);
  }
  EXPECT_GT(drawn_pixels(), 0);
  level->update(dt);
  EXPECT_EQ(20u, whirl.stars().size());
  for (int i = 0; i < 100 && whirl.is_active(); ++i) level->update(dt);
  ASSERT_FALSE(whirl.is_active());
  EXPECT_FALSE(whirl.stars().empty());
  EXPECT_EQ(0, drawn_pixels());
}

}  // namespace
