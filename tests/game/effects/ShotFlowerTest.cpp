// The shot flower's flight to the goal panel and the one-off particle
// effect: the flight's path and speed, its scale and alpha along the way,
// the trail and the arrival burst, and the end of both.

#include <gtest/gtest.h>

#include <unistd.h>

#include <boost/shared_ptr.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "corva/Rand.h"
#include "corva/fw/gui/ParticleSystem.h"
#include "corva/fw/gui/PositionsPath.h"
#include "framework/graphics/Graphics.h"
#include "game/board/Cell.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/effects/Controller2.h"
#include "game/effects/DrawParticlesController2.h"
#include "game/effects/GatherShootedFlowerController.h"
#include "tests/game/board/CellSkinFixture.h"
#include "tests/game/board/RecordingImage.h"
#include "tests/game/effects/ParticleRecord.h"
#include "tests/support/TempFolder.h"

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;
using particle_test::Record;

namespace {

// Works in a private folder, where the records are written under
// "data/particles/".
struct InPrivateFolder {
  InPrivateFolder() {
    char* here = getcwd(nullptr, 0);
    previous = here;
    free(here);
    EXPECT_EQ(0, chdir(temp.path().c_str()));
  }
  ~InPrivateFolder() { EXPECT_EQ(0, chdir(previous.c_str())); }
  TempFolder temp;
  std::string previous;
};

struct ShotFlower : board_test::CellSkinScopes {
  void SetUp() override {
    board_test::CellSkinScopes::SetUp();
    folder.reset(new InPrivateFolder);
    trail_image = board_test::make_picture(6, 6, 0xFFFFFFFFu, board_test::flat_pixel);
    loaders->images[GatherShootedFlowerController::trail_image_id] = trail_image;
    trail.emission = 100;
    trail.lifetime = 0.02f;
    trail.life_min = trail.life_max = 0.05f;
    trail.size_start = 2;
    trail.size_end = 1;
    trail.speed_min = trail.speed_max = 50;
    trail.color_end[3] = 0.5f;
    write_file(GatherShootedFlowerController::trail_path, trail.bytes());
    burst.emission = 2000;
    burst.lifetime = 0.015f;  // one step of emission
    burst.life_min = burst.life_max = 0.1f;
    write_file(GatherShootedFlowerController::burst_path, burst.bytes());
    skin.reset(new CellSkin(board_test::flowers_set, board_test::size_set, Point2<int>(0, 0),
                            Dimensions2<int>(720, 540)));
    cell.reset(new Cell(CellType(2), state_normal));
    corva::srand(9);
  }
  void TearDown() override {
    flight.reset();
    view.reset();
    skin.reset();
    folder.reset();
    board_test::CellSkinScopes::TearDown();
  }
  // A view of the flower (40 x 30) at (100, 400), scale and alpha as given.
  GatherShootedFlowerController* make(float scale, float alpha, Point2<int> target,
                                      Dimensions2<int> size, const CellSkin* with_skin) {
    view.reset(new CellView(cell.get(), with_skin));
    view->set_position(100, 400);
    view->set_scale(scale);
    view->set_alpha(alpha);
    flight.reset(new GatherShootedFlowerController(view, cell, nullptr, target, size));
    return flight.get();
  }
  static std::vector<Point2<int>> points(const corva::fw::PositionsPath& path) {
    std::vector<Point2<int>> out;
    for (int i = 0; i < path.size(); ++i) out.push_back(path.position(i));
    return out;
  }

  std::unique_ptr<InPrivateFolder> folder;
  boost::shared_ptr<Pax::MemoryImage> trail_image;
  Record trail, burst;
  std::unique_ptr<CellSkin> skin;
  boost::shared_ptr<Cell> cell;
  boost::shared_ptr<CellView> view;
  std::unique_ptr<GatherShootedFlowerController> flight;
};

// Scale 0.2: S = 80, so the drop is (0, 0), (0, 80), (-20, 120), (-50, 160)
// from (100, 400). The slot's corner T is the target less half the size; a
// corner more than 200 px from (50, 560) gets the points a quarter of the way
// 50 px higher and three quarters of the way 50 px lower.
TEST_F(ShotFlower, PathDropsThenArcsToTheSlot) {
  struct Case {
    const char* name;
    Point2<int> target;
    std::vector<Point2<int>> tail;  // after the four points of the drop
  };
  const Case cases[] = {
      {"far", Point2<int>(700, 100), {{210, 393}, {530, 259}, {690, 92}}},
      {"near", Point2<int>(150, 660), {{140, 652}}},
      {"exactly 200 px", Point2<int>(180, 728), {{170, 720}}},
  };
  for (const Case& c : cases) {
    make(0.2f, 0.5f, c.target, Dimensions2<int>(20, 16), skin.get());
    std::vector<Point2<int>> want = {{100, 400}, {100, 480}, {80, 520}, {50, 560}};
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(want, points(flight->path())) << c.name;
    EXPECT_FLOAT_EQ(0.5f, flight->end_scale()) << c.name;
    EXPECT_EQ(cell, flight->cell());
  }
}

TEST_F(ShotFlower, StartSpeedFollowsTheScale) {
  struct Case {
    float scale, speed;
  };
  for (const Case& c : {Case{0.2f, 150.0f}, Case{1.0f, 550.0f}}) {
    make(c.scale, 1.0f, Point2<int>(700, 100), Dimensions2<int>(20, 16), skin.get());
    EXPECT_FLOAT_EQ(c.speed, flight->walker().speed()) << c.scale;
  }
}

// On the first half of the way the flower grows from its scale and alpha to
// full size and opacity; on the second its scale goes straight to the slot's
// (20 / 40 = 0.5). Each flying update spawns a trail at the flower's centre,
// sized and sped by its scale, its alpha by its alpha. The walker gains 1500
// px/s each second.
TEST_F(ShotFlower, GrowsThenShrinksToTheSlotWithATrail) {
  make(0.2f, 0.5f, Point2<int>(700, 100), Dimensions2<int>(20, 16), skin.get());
  int updates = 0;
  while (!flight->walker().is_finished() && updates < 1000) {
    const float speed = flight->walker().speed();
    const int systems = flight->particles().system_count();
    flight->update(0.01f);
    ++updates;
    EXPECT_FLOAT_EQ(speed + 15.0f, flight->walker().speed());
    const float p = flight->walker().progress();
    const float want_scale = p < 0.5f ? 0.2f + 0.8f * 2 * p : 1.0f + (0.5f - 1.0f) * (p - 0.5f) * 2;
    const float want_alpha = p < 0.5f ? 0.5f + 0.5f * 2 * p : 1.0f;
    EXPECT_NEAR(want_scale, view->scale(), 1e-5) << "update " << updates;
    EXPECT_NEAR(want_alpha, view->alpha(), 1e-5) << "update " << updates;
    const Point2<float> at = flight->walker().position();
    EXPECT_FLOAT_EQ(at.x, view->position_fx());
    EXPECT_FLOAT_EQ(at.y, view->position_fy());

    // The newest system is this update's trail (older ones may have gone).
    const int now = flight->particles().system_count();
    ASSERT_GE(now, 1);
    EXPECT_LE(now, systems + 1);
    const corva::fw::ParticleSystem& t = *flight->particles().system(now - 1);
    EXPECT_FLOAT_EQ(at.x + 20.0f, t.x());
    EXPECT_FLOAT_EQ(at.y + 15.0f, t.y());
    EXPECT_EQ(trail_image, t.info().image);
    EXPECT_FLOAT_EQ(2.0f * view->scale(), t.info().size_start);
    EXPECT_FLOAT_EQ(1.0f * view->scale(), t.info().size_end);
    EXPECT_FLOAT_EQ(0.5f * view->scale(), t.info().speed_max);
    EXPECT_FLOAT_EQ(1.0f * view->alpha(), t.info().color_start[3]);
    EXPECT_FLOAT_EQ(0.5f * view->alpha(), t.info().color_end[3]);
    EXPECT_FALSE(flight->has_arrived());
  }
  ASSERT_TRUE(flight->walker().is_finished());
  EXPECT_FLOAT_EQ(0.5f, view->scale());
  EXPECT_FLOAT_EQ(1.0f, view->alpha());
}

// The update after the walker arrives bursts once at the target point with
// the flower's picture and stops drawing the flower; the controller finishes
// when the last particle is gone.
TEST_F(ShotFlower, BurstsOnArrivalThenFinishesWhenTheParticlesAreGone) {
  make(1.0f, 1.0f, Point2<int>(300, 200), Dimensions2<int>(40, 30), skin.get());
  while (!flight->walker().is_finished()) flight->update(0.01f);
  {
    board_test::RecordingImage dest;
    Pax::Graphics g(&dest);
    flight->draw(&g);
    int flower = 0;
    for (const board_test::Blit& b : dest.blits) flower += b.source == view->image().get();
    EXPECT_EQ(1, flower) << "the flower is drawn while it flies";
  }
  flight->update(0.01f);
  ASSERT_TRUE(flight->has_arrived());
  int bursts = 0;
  for (int i = 0; i < flight->particles().system_count(); ++i) {
    const corva::fw::ParticleSystem& s = *flight->particles().system(i);
    if (s.info().image == view->image()) {
      ++bursts;
      EXPECT_EQ(300.0f, s.x());
      EXPECT_EQ(200.0f, s.y());
    }
  }
  EXPECT_EQ(1, bursts);
  {
    board_test::RecordingImage dest;
    Pax::Graphics g(&dest);
    flight->draw(&g);
    for (const board_test::Blit& b : dest.blits)
      EXPECT_NE(view->image().get(), b.source) << "no plain draw of the flower after arrival";
  }
  int updates = 0;
  while (!flight->is_done() && updates < 1000) {
    EXPECT_TRUE(flight->particles().has_systems());
    flight->update(0.01f);
    ++updates;
  }
  EXPECT_TRUE(flight->is_done());
  EXPECT_FALSE(flight->particles().has_systems());
  EXPECT_GE(updates, 10) << "the burst's particles live 0.1 s";
}

// A flower picture 0 pixels wide (or none) gives no end scale to divide by:
// the flower keeps scale 1 on the second half of the way.
TEST_F(ShotFlower, ZeroWidePictureKeepsAFiniteScale) {
  loaders->images[board_test::flower_id(2, 0)] =
      board_test::make_picture(0, 30, 0xFFFFFFFFu, board_test::flat_pixel);
  CellSkin zero_skin(board_test::flowers_set, board_test::size_set, Point2<int>(0, 0),
                     Dimensions2<int>(720, 540));
  for (const CellSkin* s : {static_cast<const CellSkin*>(&zero_skin), static_cast<const CellSkin*>(nullptr)}) {
    make(0.5f, 1.0f, Point2<int>(700, 100), Dimensions2<int>(20, 16), s);
    EXPECT_FLOAT_EQ(1.0f, flight->end_scale());
    int updates = 0;
    while (!flight->is_done() && updates < 1000) {
      flight->update(0.01f);
      ++updates;
      EXPECT_TRUE(std::isfinite(view->scale()));
    }
    EXPECT_TRUE(flight->is_done());
    EXPECT_FLOAT_EQ(1.0f, view->scale());
  }
}

// Missing records emit nothing: the flight still arrives and finishes.
TEST_F(ShotFlower, MissingRecordsStillFinish) {
  std::remove(GatherShootedFlowerController::trail_path);
  std::remove(GatherShootedFlowerController::burst_path);
  make(1.0f, 1.0f, Point2<int>(300, 200), Dimensions2<int>(40, 30), skin.get());
  int updates = 0;
  while (!flight->is_done() && updates < 1000) {
    flight->update(0.01f);
    ++updates;
  }
  EXPECT_TRUE(flight->has_arrived());
  EXPECT_TRUE(flight->is_done());
}

struct OneEffect : ShotFlower {};

// One system fired at the point with the picture; the controller finishes in
// the update in which the manager has no system left, and draws its
// particles until then. A record that cannot be read finishes after the first
// 0.01 s step.
TEST_F(OneEffect, PlaysOutThenFinishes) {
  Record r;
  r.emission = 100;
  r.lifetime = 0.05f;
  r.life_min = r.life_max = 0.03f;
  write_file("data/particles/sparks.psi", r.bytes());
  boost::shared_ptr<Pax::MemoryImage> image =
      board_test::make_picture(4, 4, 0xFFFFFFFFu, board_test::flat_pixel);
  DrawParticlesController2 effect(image, "data/particles/sparks.psi", Point2<int>(120, 80));
  ASSERT_EQ(1, effect.particles().system_count());
  EXPECT_EQ(120.0f, effect.particles().system(0)->x());
  EXPECT_EQ(80.0f, effect.particles().system(0)->y());
  EXPECT_EQ(image, effect.particles().system(0)->info().image);
  int updates = 0, drawn = 0;
  while (!effect.is_done() && updates < 1000) {
    effect.update(0.01f);
    ++updates;
    EXPECT_EQ(effect.is_done(), !effect.particles().has_systems());
    if (!effect.is_done()) {
      const int live = effect.particles().system(0)->particle_count();
      struct Counter : Pax::MemoryImage {
        Counter() { Create(200, 200); }
        void BltThroughMatrix(Pax::Image*, float, float, const Pax::Matrix3&, const Pax::Rect&,
                              const Pax::Color&, int, const Pax::Rect&, bool) override {
          ++n;
        }
        int n = 0;
      } dest;
      Pax::Graphics g(&dest);
      effect.draw(&g);
      EXPECT_EQ(live, dest.n);
      drawn += dest.n;
    }
  }
  EXPECT_TRUE(effect.is_done());
  EXPECT_GT(drawn, 0);
  // Emits for 4 or 5 steps (the float sum of 0.01 reaching 0.05), each
  // particle lives 3 or 4: gone within 10 steps.
  EXPECT_LE(updates, 10);
  EXPECT_GE(updates, 7);

  DrawParticlesController2 missing(image, "data/particles/none.psi", Point2<int>(0, 0));
  missing.update(0.005f);
  EXPECT_FALSE(missing.is_done());
  missing.update(0.005f);
  EXPECT_TRUE(missing.is_done());

  // Played out in a Controller2 list: erased on the walk after it is done.
  Controller2List list;
  list.push_back(boost::shared_ptr<Controller2>(
      new DrawParticlesController2(image, "data/particles/sparks.psi", Point2<int>(10, 10))));
  for (int k = 0; k < 20; ++k) update_controllers2(list, 0.01f);
  EXPECT_TRUE(list.empty());
}

}  // namespace
