// The buyers' tutorial over level 0 of "polyana_06": it waits for every
// buyer, pauses and fades in; a click on a buyer lights it up and stores
// both ids at once, a click on the order balloon stores only the first.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <set>
#include <stdexcept>
#include <string>

#include "game/controls/BouquetsControl.h"
#include "game/levels/GameIds.h"
#include "game/tutorials/GameTutorialScreens.h"
#include "game/tutorials/TutorialBouquetsScreen.h"
#include "tests/game/gather/BuyerScene.h"
#include "tests/game/tutorials/TutorialScreensFixture.h"
#include "tests/support/WorkFolder.h"

namespace bouquets_tutorial_test_cases {

using namespace tutorials_test;

namespace {

const float dt = 0.125f;
typedef std::set<std::string> Ids;

struct BouquetsTutorial : TutorialScene {
  void SetUp() override {
    TutorialScene::SetUp();
    buyer_scene::add_buyer_skin(*this);
    buyer_scene::add_buyer_texts();
    record.location = "polyana_06";
    record.index = 0;
    record.combs = 3;
    set_step(dt);
  }
  void TearDown() override {
    screen.reset();
    TutorialScene::TearDown();
  }
  TutorialBouquetsScreen& open() {
    make_level();
    EXPECT_TRUE(level->bouquets_control());
    screen = boost::make_shared<TutorialBouquetsScreen>(session);
    system->push_popup(screen);
    frame(dt);
    return *screen;
  }
  BouquetsControl& buyers() { return *level->bouquets_control(); }
  // Buyer i (0 to 2) arrives and prompts for an order.
  void arrive(int i) {
    BouquetsControl::Buyer& b = *buyers().buyer(i);
    if (b.is_present()) return;
    b.arrive("root/buyers/buyer_" + std::to_string(i));
    b.show_order_prompt();
  }
  // The middle of buyer i's place at the counter.
  Point2<int> buyer_centre(int i) {
    const Point2<int> at = buyers().buyer(i)->absolute_position();
    return Point2<int>(at.x + buyer_scene::buyer_w / 2, at.y + buyer_scene::buyer_h - 5);
  }
  // Every buyer present, the order balloon shown.
  TutorialBouquetsScreen& open_at_order_balloon() {
    TutorialBouquetsScreen& s = open();
    for (int i = 0; i < 3; ++i) arrive(i);
    for (int i = 0; i < 10 && s.mode() != 2; ++i) frame(dt);
    EXPECT_EQ(2, s.mode());
    return s;
  }

  boost::shared_ptr<TutorialBouquetsScreen> screen;
};

// Nothing happens until the third buyer stands at the counter; then the
// game pauses and the shade fades in over 0.5 s before the order balloon,
// flipped to hang below (710, 360), shows.
TEST_F(BouquetsTutorial, WaitsForEveryBuyerThenFadesIn) {
  TutorialBouquetsScreen& s = open();
  arrive(0);
  arrive(1);
  for (int i = 0; i < 5; ++i) frame(dt);
  EXPECT_EQ(0, s.mode());
  EXPECT_FALSE(game->is_paused());
  EXPECT_EQ(0.0f, s.shade_alpha());
  arrive(2);
  frame(dt);
  EXPECT_EQ(1, s.mode());
  EXPECT_TRUE(game->is_paused());
  for (float a : {0.25f, 0.5f, 0.75f}) {
    frame(dt);
    EXPECT_EQ(a, s.shade_alpha());
  }
  EXPECT_FALSE(s.balloon());
  frame(dt);
  EXPECT_EQ(2, s.mode());
  EXPECT_EQ(1.0f, s.shade_alpha());
  ASSERT_TRUE(s.balloon());
  EXPECT_TRUE(s.balloon()->is_flipped_vertical());
  EXPECT_EQ(360, s.balloon()->position().y);
  // The roll shows through the shade at (611, 0).
  Pax::MemoryImage& shade = const_cast<Pax::MemoryImage&>(s.shade());
  EXPECT_EQ(0u, shade.GetBits()[5 * 800 + 615] >> 24);
  EXPECT_EQ(125u, shade.GetBits()[5 * 800 + 605] >> 24);
  EXPECT_TRUE(session.shown.empty());
}

// In the order step: a click on nothing changes nothing; a click on a buyer
// stores both ids at once and explains the comb; a click on the balloon
// stores only the first. Either way the game resumes when the last balloon
// is clicked and the screen fades out and pops.
TEST_F(BouquetsTutorial, BuyerClickStoresBothIdsBalloonClickOnlyTheFirst) {
  struct Case {
    const char* what;
    int click;  // 0 nothing, 1 a buyer, 2 the balloon
    int mode;
    Ids ids;
  } cases[] = {
      {"nothing", 0, 2, Ids{}},
      {"a buyer", 1, 3, Ids{tutorial_bouquets_buers_order, tutorial_bouquets_buers_comb}},
      {"the balloon", 2, 4, Ids{tutorial_bouquets_buers_order}},
  };
  for (const Case& c : cases) {
    if (level) level->release_controls();
    screen.reset();
    system->clear();
    session.shown.clear();
    TutorialBouquetsScreen& s = open_at_order_balloon();
    ASSERT_TRUE(s.balloon()) << c.what;
    const Point2<int> at =
        c.click == 0 ? Point2<int>(5, 595) : c.click == 1 ? buyer_centre(1) : content_centre(*s.balloon());
    ASSERT_EQ(c.click == 2, s.balloon()->content()->hit_test(at)) << c.what;
    left_click(at);
    frame(dt);
    EXPECT_EQ(c.mode, s.mode()) << c.what;
    EXPECT_EQ(c.ids, session.shown) << c.what;
    EXPECT_EQ(c.mode != 4, game->is_paused()) << c.what;
    if (c.click == 0) continue;
    if (c.click == 1) {
      // The comb balloon hangs below the buyer's order; a click beside it
      // changes nothing, one on it goes on.
      ASSERT_TRUE(s.balloon());
      EXPECT_TRUE(s.balloon()->is_flipped_vertical());
      EXPECT_EQ(1.0f, s.shade_alpha());
      left_click(Point2<int>(5, 595));
      frame(dt);
      EXPECT_EQ(3, s.mode());
      left_click(content_centre(*s.balloon()));
      frame(dt);
      EXPECT_EQ(4, s.mode());
      EXPECT_FALSE(game->is_paused());
    }
    for (int i = 0; i < 10 && s.mode() != 5; ++i) frame(dt);
    EXPECT_EQ(5, s.mode()) << c.what;
    EXPECT_EQ(c.ids, session.shown) << c.what;
    frame(dt);
    EXPECT_NE(screen, system->top_screen()) << c.what;
  }
}

TEST_F(BouquetsTutorial, UnknownModeThrowsItsText) {
  TutorialBouquetsScreen& s = open();
  s.set_mode(6);
  try {
    frame(dt);
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ("Unknown mode in tutorial bouquets screen", e.what());
  }
}

TEST_F(BouquetsTutorial, SessionScreensMakeIt) {
  make_level();
  GameTutorialScreens screens;
  EXPECT_FALSE(screens.bouquets(nullptr));
  const boost::shared_ptr<corva::fw::BasicScreen> made = screens.bouquets(&session);
  EXPECT_TRUE(dynamic_cast<TutorialBouquetsScreen*>(made.get()));
}

}  // namespace

}  // namespace bouquets_tutorial_test_cases
