// The shoot level's rain: where flowers start, how they fall and fade, how
// batches arrive, what a hit scores and floats, hit-testing, and the bounded
// rain run before the screen opens.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "corva/Rand.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/Cell.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/effects/ArriveCellForShootController.h"
#include "game/effects/FallCellForShootController.h"
#include "game/effects/FloatPointsImage.h"
#include "game/effects/ShootRainOwner.h"
#include "tests/framework/fonts/FontsTestSupport.h"
#include "tests/game/board/CellSkinFixture.h"
#include "tests/game/board/RecordingImage.h"

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

const char* const fall_settings = "root/levels/shoot_flowers/fall_settings";

// The classic generator, written out again: x = x * 214013 + 2531011.
struct Lcg {
  uint32_t x;
  int next() {
    x = x * 214013u + 2531011u;
    return int((x >> 16) & 0x7FFF);
  }
};

struct Owner : ShootRainOwner {
  Owner(const CellSkin* skin) : skin(skin), generator(std::vector<CellType>{CellType(0), CellType(3)}) {}
  corva::fw::Control* rain_control() override { return nullptr; }
  CellGenerator& cell_generator() override { return generator; }
  const CellSkin* cell_skin() override { return skin; }
  ControllerList& controllers() override { return list; }
  void add_points(int points) override { points_log.push_back(points); }
  int64_t step_ms() override { return step; }

  const CellSkin* skin;
  SimpleCellGenerator generator;
  ControllerList list;
  std::vector<int> points_log;
  int64_t step = 10;
};

struct ShootRain : board_test::CellSkinScopes {
  void SetUp() override {
    board_test::CellSkinScopes::SetUp();
    font.reset(new Pax::ImageFont(&host, fontstest::test_font_path()));
    loaders->fonts["root/float_points/font"] = font;
    skin.reset(new CellSkin(board_test::flowers_set, board_test::size_set, Point2<int>(0, 0),
                            Dimensions2<int>(800, 600)));
    owner.reset(new Owner(skin.get()));
    corva::srand(7);
  }
  void TearDown() override {
    owner.reset();
    skin.reset();
    font.reset();
    board_test::CellSkinScopes::TearDown();
  }
  void set(const std::string& name, const std::string& value) {
    corva::properties::Properties* settings = lang()->properties(fall_settings);
    corva::properties::Property* p = settings ? settings->own_property(name) : nullptr;
    if (p)
      p->set_value(value);
    else
      add(lang(), fall_settings, name, value);
  }

  fontstest::TestHost host;
  boost::shared_ptr<Pax::Font> font;
  std::unique_ptr<CellSkin> skin;
  std::unique_ptr<Owner> owner;
};

TEST_F(ShootRain, TenThousandStartsLieAboveTheScreenWithinTheirRanges) {
  Cell cell(CellType(2));
  CellView view(&cell, skin.get());
  FallCellForShootController fall(&view);
  Lcg model{0};
  for (int i = 0; i < 10000; ++i) {
    corva::srand(uint32_t(i) * 2654435761u);
    model.x = uint32_t(i) * 2654435761u;
    fall.start();
    EXPECT_FALSE(fall.fading());
    ASSERT_GE(view.position_x(), 50);
    ASSERT_LE(view.position_x(), 749);
    ASSERT_EQ(-75, view.position_y());
    ASSERT_GE(view.scale(), 0.2f);
    ASSERT_LE(view.scale(), 1.0f);
    const float s = view.scale();
    ASSERT_NEAR(s < 0.4f ? s : 0.8f + (s - 0.4f) / 3, view.alpha(), 1e-5);
    ASSERT_GE(view.alpha(), 0.2f);
    ASSERT_LE(view.alpha(), 1.0f);
    // Speeds between the defaults, smaller flowers slower by the cube.
    ASSERT_GE(fall.speed(), 100 * s * s * s * 0.9999f);
    ASSERT_LE(fall.speed(), 150 * s * s * s * 1.0001f);
    ASSERT_GE(fall.acceleration(), 75 * s * s * s * 0.9999f);
    ASSERT_LE(fall.acceleration(), 100 * s * s * s * 1.0001f);
    // The draws in order: column, speed, acceleration, scale.
    const int column = model.next() % 700 + 50;
    const double r1 = model.next() / 32767.0, r2 = model.next() / 32767.0, r3 = model.next() / 32767.0;
    ASSERT_EQ(column, view.position_x());
    const double scale = 1 - r3 * 0.8;
    ASSERT_NEAR(scale, view.scale(), 1e-6);
    ASSERT_NEAR((100 + 50 * r1) * scale * scale * scale, fall.speed(), 1e-3);
    ASSERT_NEAR((75 + 25 * r2) * scale * scale * scale, fall.acceleration(), 1e-3);
  }
}

// The flower falls with the speed of the previous frame and starts fading
// once it is deeper than 600 times its scale.
TEST_F(ShootRain, FlowersFadeBelowADepthByTheirScale) {
  set("min_start_speed", "200");
  set("max_start_speed", "200");
  set("min_delta_speed", "0");
  set("max_delta_speed", "0");
  struct Case {
    float scale, depth;
  } cases[] = {{0.5f, 300.0f}, {1.0f, 600.0f}, {0.25f, 150.0f}};
  for (const Case& c : cases) {
    Cell cell(CellType(1));
    CellView view(&cell, skin.get());
    FallCellForShootController fall(&view);
    const float speed = fall.speed();
    EXPECT_FLOAT_EQ(0.0f, fall.acceleration());
    view.set_scale(c.scale);
    view.set_alpha(1.0f);
    float y = -75.0f, last = y;
    int updates = 0;
    while (!fall.fading() && updates < 100000) {
      last = y;
      fall.update(0.125f);
      y += speed * 0.125f;
      ++updates;
      ASSERT_FLOAT_EQ(y, view.position_fy());
    }
    EXPECT_LE(last, c.depth) << c.scale;
    EXPECT_GT(y, c.depth) << c.scale;
    // Fading: 2 per second from the alpha it had; it finishes at 0 or below,
    // leaving the alpha as it was.
    EXPECT_FLOAT_EQ(0.75f, view.alpha());
    fall.update(0.125f);
    EXPECT_FLOAT_EQ(0.5f, view.alpha());
    fall.update(0.125f);
    EXPECT_FLOAT_EQ(0.25f, view.alpha());
    EXPECT_FALSE(fall.is_done());
    fall.update(0.125f);
    EXPECT_TRUE(fall.is_done());
    EXPECT_FLOAT_EQ(0.25f, view.alpha());
  }
}

TEST_F(ShootRain, BatchesArriveEveryDelayAndLoseTheOvershoot) {
  set("start_from", "0");
  ArriveCellForShootController rain(*owner);
  EXPECT_TRUE(owner->list.empty());
  EXPECT_EQ(3, rain.arrive_at_once());
  EXPECT_FLOAT_EQ(0.5f, rain.arrive_delay());
  // Frames of 0.3 s: batches in the first, third and fifth frames.
  const size_t flowers[] = {3, 3, 6, 6, 9, 9};
  for (size_t want : flowers) {
    rain.update(0.3f);
    EXPECT_EQ(want, owner->list.size());
  }
  // Smaller flowers first.
  float last = 0;
  for (const auto& flower : rain.flowers()) {
    EXPECT_GE(flower.view->scale(), last);
    last = flower.view->scale();
    EXPECT_EQ(skin->cell_image(*flower.cell), flower.view->image());
  }
  rain.stop_arrivals();
  for (int i = 0; i < 4; ++i) rain.update(0.3f);
  EXPECT_EQ(9u, owner->list.size());
}

TEST_F(ShootRain, SettingsComeFromTheProperties) {
  set("start_from", "0");
  set("arrive_at_once", "2");
  set("arrive_delay", "0.25");
  ArriveCellForShootController rain(*owner);
  rain.update(0.125f);
  rain.update(0.125f);
  EXPECT_EQ(2u, owner->list.size());
  rain.update(0.125f);
  EXPECT_EQ(4u, owner->list.size());
  // An edit applies at once.
  lang()->properties(fall_settings)->property("arrive_at_once")->set_value("0");
  for (int i = 0; i < 4; ++i) rain.update(0.125f);
  EXPECT_EQ(4u, owner->list.size());
}

TEST_F(ShootRain, HitsScoreFiveTenFifteenAndAMissResets) {
  set("start_from", "0");
  set("arrive_at_once", "5");
  ArriveCellForShootController rain(*owner);
  rain.update(0.125f);
  ASSERT_EQ(5u, rain.flowers().size());

  std::vector<ArriveCellForShootController::FallingFlower*> flowers;
  for (auto& f : rain.flowers()) flowers.push_back(&f);
  auto hit = [&](size_t i) {
    flowers[i]->controller->finish();
    rain.shoot(*flowers[i]);
  };
  hit(0);
  hit(1);
  hit(2);
  rain.reset_shot_count();
  hit(3);
  EXPECT_EQ((std::vector<int>{5, 10, 15, 5}), owner->points_log);
  EXPECT_EQ(1, rain.shot_count());

  // The floating number: "+10" in the float-points font, centred on the view.
  const ArriveCellForShootController::FallingFlower& second = *flowers[1];
  ASSERT_TRUE(second.points);
  const ArriveCellForShootController::FloatPoints& p = *second.points;
  ASSERT_TRUE(p.image);
  EXPECT_EQ(font->StringWidth(L"+10"), p.image->GetWidth());
  EXPECT_EQ(font->GetHeight(), p.image->GetHeight());
  const CellView& view = *second.view;
  EXPECT_EQ(view.position_x() + board_test::cell_w / 2, p.x);
  EXPECT_EQ(view.position_y() + board_test::cell_h / 2, p.y);
  EXPECT_EQ(p.y, p.start_y);
  EXPECT_EQ(p.start_y - 100, p.end_y);
  EXPECT_EQ(p.start_y - int(view.scale() * 100 + 0.5f), p.full_size_y);
  EXPECT_FLOAT_EQ(view.scale(), p.scale);
  EXPECT_FLOAT_EQ(view.scale(), p.start_scale);
  EXPECT_FALSE(flowers[4]->points);
}

// A hit flower's number rises 100 pixels a second (steps rounded half up),
// grows to full size over its first start-scale hundred pixels, and goes
// once it has risen 100.
TEST_F(ShootRain, ShotPointsRiseGrowAndGo) {
  set("start_from", "0");
  set("arrive_at_once", "1");
  ArriveCellForShootController rain(*owner);
  rain.update(0.125f);
  rain.stop_arrivals();
  auto& flower = rain.flowers().front();
  flower.view->set_scale(0.5f);
  flower.controller->finish();
  rain.shoot(flower);
  const boost::shared_ptr<ArriveCellForShootController::FloatPoints> p = flower.points;
  const int start = p->y;
  // Steps of 13 (12.5 rounded up): scale (start - y) * 0.5 / 50 + 0.5, at most 1.
  const int rise[] = {13, 26, 39, 52, 65, 78, 91};
  for (int r : rise) {
    rain.update(0.125f);
    ASSERT_EQ(1u, rain.flowers().size());
    EXPECT_EQ(start - r, p->y);
    EXPECT_FLOAT_EQ(std::min(1.0f, r * 0.5f / 50 + 0.5f), p->scale) << r;
  }
  rain.update(0.125f);  // risen 104: gone
  EXPECT_TRUE(rain.flowers().empty());
}

TEST_F(ShootRain, FlowersThatFadedOrWereMissedLeaveTheList) {
  set("start_from", "0");
  set("arrive_at_once", "3");
  ArriveCellForShootController rain(*owner);
  rain.update(0.125f);
  rain.stop_arrivals();
  ASSERT_EQ(3u, rain.flowers().size());
  rain.flowers().front().controller->finish();  // a hit on an unwanted flower
  rain.update(0.125f);
  EXPECT_EQ(2u, rain.flowers().size());
  // The rest fall out of sight and fade.
  for (int i = 0; i < 2000 && !rain.flowers().empty(); ++i) {
    update_controllers(owner->list, 0.125f);
    rain.update(0.125f);
  }
  EXPECT_TRUE(rain.flowers().empty());
  update_controllers(owner->list, 0.125f);
  EXPECT_TRUE(owner->list.empty());
}

TEST_F(ShootRain, HitTestingFindsTheLargestFlowerUnderThePoint) {
  set("start_from", "0");
  set("arrive_at_once", "3");
  ArriveCellForShootController rain(*owner);
  rain.update(0.125f);
  rain.stop_arrivals();
  auto& flowers = rain.flowers();
  auto it = flowers.begin();
  ArriveCellForShootController::FallingFlower& small = *it++;
  ArriveCellForShootController::FallingFlower& large = *it++;
  ArriveCellForShootController::FallingFlower& far = *it;
  // Two overlapping, the larger later in the list as the sort keeps them.
  small.view->set_scale(0.5f);  // 20 x 15 box from (80 + 10, 100 + 7)
  small.view->set_position(80, 100);
  large.view->set_scale(1.0f);  // 40 x 30 box from (105, 104)
  large.view->set_position(105, 104);
  far.view->set_scale(1.0f);
  far.view->set_position(600, 400);

  struct Case {
    int x, y;
    const ArriveCellForShootController::FallingFlower* want;
  } cases[] = {
      {107, 110, &large},  // in both boxes
      {90, 107, &small},   // the small box's top-left pixel
      {89, 107, nullptr},  // left of it
      {90, 106, nullptr},  // above it
      {104, 121, &small},  // the small box's last row, left of the large one
      {109, 122, &large},  // below the small box
      {144, 133, &large},  // the large box's last pixel
      {144, 134, nullptr}, // below it
      {145, 133, nullptr}, // right of it
      {600, 400, &far},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.want, rain.flower_at(Point2<int>(c.x, c.y))) << c.x << "," << c.y;

  // A finished flower is no longer hit.
  large.controller->finish();
  EXPECT_EQ(&small, rain.flower_at(Point2<int>(107, 110)));
}

// Falling flowers draw their views in list order; a shot one draws its
// number stretched by its scale about its centre; a faded one draws nothing.
TEST_F(ShootRain, DrawsFallingFlowersAndFloatingNumbers) {
  set("start_from", "0");
  set("arrive_at_once", "3");
  ArriveCellForShootController rain(*owner);
  rain.update(0.125f);
  rain.stop_arrivals();
  auto it = rain.flowers().begin();
  ArriveCellForShootController::FallingFlower& first = *it++;
  ArriveCellForShootController::FallingFlower& shot = *it++;
  ArriveCellForShootController::FallingFlower& faded = *it;
  for (auto& f : rain.flowers()) {
    f.view->set_alpha(1.0f);
    f.view->set_scale(1.0f);
  }
  first.view->set_position(100, 200);
  shot.view->set_position(300, 200);
  shot.view->set_scale(0.5f);
  shot.controller->finish();
  rain.shoot(shot);
  faded.controller->finish();

  board_test::RecordingImage dest;
  {
    Pax::Graphics g(&dest);
    rain.draw(&g);
  }
  ASSERT_EQ(2u, dest.blits.size());
  EXPECT_EQ("blt", dest.blits[0].kind);
  EXPECT_EQ(first.view->image().get(), dest.blits[0].source);
  EXPECT_FLOAT_EQ(100.0f, dest.blits[0].x);
  EXPECT_FLOAT_EQ(200.0f, dest.blits[0].y);
  // "+5" at half size, centred on the shot view's centre (320, 215).
  const ArriveCellForShootController::FloatPoints& p = *shot.points;
  const int sw = int(p.image->GetWidth() * 0.5f + 0.5f), sh = int(p.image->GetHeight() * 0.5f + 0.5f);
  EXPECT_EQ("scaled", dest.blits[1].kind);
  EXPECT_EQ(p.image.get(), dest.blits[1].source);
  EXPECT_EQ(Pax::Rect(320 - sw / 2, 215 - sh / 2, sw, sh), dest.blits[1].dest);
}

// The screen opens with "start_from" seconds of rain in steps of the
// application's update step; the run is held to 0..60 s.
TEST_F(ShootRain, TheRainBeforeTheStartIsBounded) {
  struct Case {
    const char* start_from;
    int64_t step_ms;
    size_t flowers;  // controllers pushed: 3 per batch
  } cases[] = {
      {"0", 10, 0},
      {"-5", 10, 0},
      {"nan", 10, 0},
      {"0.25", 100, 3},   // three rounds, one batch
      {"1", 100, 6},      // batches in rounds 1 and 6
      {"60", 100, 0},     // filled in below
      {"1e9", 100, 0},
      {"inf", 100, 0},
      {"5", 0, 0},        // no step: no run
  };
  size_t at_60 = 0;
  for (const Case& c : cases) {
    set("start_from", c.start_from);
    owner.reset(new Owner(skin.get()));
    owner->step = c.step_ms;
    corva::srand(7);
    { ArriveCellForShootController rain(*owner); }
    const std::string s = c.start_from;
    if (s == "60") {
      at_60 = owner->list.size();
      EXPECT_GE(at_60, 3u * 100);  // a batch every 5 or 6 steps of 0.1 s over 60 s
      EXPECT_LE(at_60, 3u * 121);
    } else if (s == "1e9" || s == "inf") {
      EXPECT_EQ(at_60, owner->list.size()) << s;
    } else {
      EXPECT_EQ(c.flowers, owner->list.size()) << s;
    }
    // The flowers' controllers end with the rain.
    for (const auto& controller : owner->list) EXPECT_TRUE(controller->is_done());
  }
}

TEST_F(ShootRain, ThePreRunStepsEachFlowerOncePerRound) {
  // Each round steps the rain and then every live flower; the level's own
  // walk has not run yet, so each flower moved once per round.
  set("start_from", "0.5");
  set("min_start_speed", "100");
  set("max_start_speed", "100");
  set("min_delta_speed", "0");
  set("max_delta_speed", "0");
  owner->step = 125;
  ArriveCellForShootController rain(*owner);
  ASSERT_EQ(3u, rain.flowers().size());
  for (const auto& flower : rain.flowers()) {
    const float s = flower.view->scale();
    EXPECT_NEAR(-75 + 4 * 0.125f * 100 * s * s * s, flower.view->position_fy(), 1e-3);
  }
}

}  // namespace
