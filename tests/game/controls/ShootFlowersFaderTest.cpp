// The end of the shoot level's rain: no more flowers arrive, every flower
// still falling fades at one alpha a second, and the fader answers false
// once all of them are invisible.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "corva/fw/gui/Control.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "game/board/Cell.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/controls/ShootFlowersFader.h"
#include "game/effects/ArriveCellForShootController.h"
#include "game/effects/FallCellForShootController.h"
#include "game/effects/ShootRainOwner.h"
#include "tests/game/controls/SaluteFixture.h"

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

struct Owner : ShootRainOwner {
  explicit Owner(const CellSkin* skin)
      : skin(skin), generator(std::vector<CellType>{CellType(0), CellType(3)}) {}
  corva::fw::Control* rain_control() override { return nullptr; }
  CellGenerator& cell_generator() override { return generator; }
  const CellSkin* cell_skin() override { return skin; }
  ControllerList& controllers() override { return list; }
  void add_points(int) override {}
  int64_t step_ms() override { return 10; }

  const CellSkin* skin;
  SimpleCellGenerator generator;
  ControllerList list;
};

struct Fader : salute_test::SaluteScopes {
  void SetUp() override {
    salute_test::SaluteScopes::SetUp();
    add(lang(), "root/levels/shoot_flowers/fall_settings", "start_from", "0");
    skin.reset(new CellSkin(board_test::flowers_set, board_test::size_set, Point2<int>(0, 0),
                            Dimensions2<int>(800, 600)));
    owner.reset(new Owner(skin.get()));
  }
  void TearDown() override {
    owner.reset();
    skin.reset();
    salute_test::SaluteScopes::TearDown();
  }
  std::unique_ptr<CellSkin> skin;
  std::unique_ptr<Owner> owner;
  corva::fw::Control board;
};

TEST_F(Fader, StopsTheRainAndFadesEveryFallingFlower) {
  boost::shared_ptr<ArriveCellForShootController> rain(new ArriveCellForShootController(*owner));
  // Two batches of three, a little fallen.
  rain->update(0.6f);
  rain->update(0.6f);
  update_controllers(owner->list, 0.125f);
  ASSERT_EQ(6u, rain->flowers().size());
  // One flower was hit: its fall is over and the fader leaves it alone.
  ArriveCellForShootController::FallingFlower& hit = rain->flowers().front();
  hit.controller->finish();
  const float hit_alpha = hit.view->alpha();

  std::map<const CellView*, float> alpha;
  for (const ArriveCellForShootController::FallingFlower& f : rain->flowers())
    alpha[f.view.get()] = f.view->alpha();
  const float most = std::max_element(alpha.begin(), alpha.end(), [](const auto& a, const auto& b) {
                       return a.second < b.second;
                     })->second;
  ASSERT_GT(most, 0.0f);

  ShootFlowersFader fader(&board, rain);
  EXPECT_FLOAT_EQ(1.0f, fader.speed());
  // Steps of 0.125 s take 0.125 of alpha; a flower at or below that goes to 0.
  int steps = 0;
  bool visible = true;
  while (visible && steps < 20) {
    visible = fader.update(0.125f);
    ++steps;
    bool any = false;
    for (const ArriveCellForShootController::FallingFlower& f : rain->flowers()) {
      if (&f == &hit) {
        EXPECT_EQ(hit_alpha, f.view->alpha());
        continue;
      }
      const float want = std::max(0.0f, alpha[f.view.get()] - 0.125f * steps);
      EXPECT_NEAR(want, f.view->alpha(), 1e-5) << "step " << steps;
      any = any || want > 1e-5f;
    }
    EXPECT_EQ(any, visible) << "step " << steps;
  }
  EXPECT_FALSE(visible);
  EXPECT_EQ(int(std::ceil(most / 0.125f - 1e-4f)), steps);
  EXPECT_FALSE(fader.update(0.125f));

  // No batch arrives any more, however long the rain runs.
  const size_t before = rain->flowers().size();
  for (int i = 0; i < 10; ++i) rain->update(0.6f);
  EXPECT_LE(rain->flowers().size(), before);
  EXPECT_LT(owner->list.size(), 7u);
}

TEST_F(Fader, AnEmptyRainIsFadedAtOnce) {
  boost::shared_ptr<ArriveCellForShootController> rain(new ArriveCellForShootController(*owner));
  ShootFlowersFader fader(&board, rain);
  EXPECT_FALSE(fader.update(0.01f));
  rain->update(1.0f);
  EXPECT_TRUE(rain->flowers().empty());
  EXPECT_FALSE(fader.update(0.01f));
}

}  // namespace
