// The one-balloon tutorial: the game paused for the screen's whole life, a
// click only on the balloon (dagger included) closing it, the id stored as
// the fade-out ends, and the balloon turning by itself near the top left
// unless its maker chose the sides.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <stdexcept>
#include <string>

#include "corva/fw/gui/ImageButtons.h"
#include "game/levels/TutorialPictures.h"
#include "game/tutorials/GameTutorialScreens.h"
#include "game/tutorials/TutorialSimpleScreen.h"
#include "tests/game/tutorials/TutorialScreensFixture.h"
#include "tests/support/WorkFolder.h"

namespace simple_tutorial_test_cases {

using namespace tutorials_test;

namespace {

const float dt = 0.25f;  // each fade takes 2 frames

struct SimpleTutorial : TutorialScene {
  void SetUp() override {
    TutorialScene::SetUp();
    set_step(dt);
  }
  void TearDown() override {
    screen.reset();
    TutorialScene::TearDown();
  }
  TutorialSimpleScreen& open(const Point2<int>& point, bool flip_h, bool flip_v,
                             const std::string& id = "ill_flower") {
    if (!level) make_level();
    picture.reset(new Pax::MemoryImage);
    picture->Create(800, 600);
    shade_image(*picture);
    screen = boost::make_shared<TutorialSimpleScreen>(session, picture, "An ill flower", point, id, flip_h, flip_v);
    system->push_popup(screen);
    return *screen;
  }
  boost::shared_ptr<Pax::MemoryImage> picture;
  boost::shared_ptr<TutorialSimpleScreen> screen;
};

// Paused from the constructor to the destructor, fade-out included; only a
// click on the balloon counts; the id comes as the fade-out ends.
TEST_F(SimpleTutorial, PausesForItsWholeLifeAndStoresItsIdLast) {
  TutorialSimpleScreen& s = open(Point2<int>(400, 300), false, false);
  EXPECT_TRUE(game->is_paused());
  frame(dt);
  EXPECT_EQ(0.5f, s.shade_alpha());
  frame(dt);
  EXPECT_EQ(1, s.mode());
  ASSERT_TRUE(s.balloon());
  left_click(Point2<int>(5, 595));
  frame(dt);
  EXPECT_EQ(1, s.mode());
  // The dagger is part of the balloon.
  corva::fw::Control* content = s.balloon()->content();
  const Point2<int> corner = content->absolute_position();
  left_click(Point2<int>(corner.x + content->dimensions().width - 2, corner.y + 2));
  frame(dt);
  EXPECT_EQ(2, s.mode());
  EXPECT_FALSE(s.balloon());
  EXPECT_TRUE(game->is_paused());
  EXPECT_TRUE(session.shown.empty());
  frame(dt);
  EXPECT_EQ(0.5f, s.shade_alpha());
  EXPECT_TRUE(session.shown.empty());
  EXPECT_TRUE(game->is_paused());
  frame(dt);
  EXPECT_EQ(3, s.mode());
  EXPECT_EQ(std::set<std::string>{"ill_flower"}, session.shown);
  EXPECT_TRUE(game->is_paused());
  frame(dt);
  EXPECT_NE(screen, system->top_screen());
  screen.reset();
  EXPECT_FALSE(game->is_paused());
}

// Without asked flips the balloon turns away from the left and top edges;
// asked flips stay as asked.
TEST_F(SimpleTutorial, TurnsByItselfOnlyWhenNoFlipWasAsked) {
  struct Case {
    Point2<int> point;
    bool ask_h, ask_v;
    bool want_h, want_v;
  } cases[] = {
      {{400, 300}, false, false, false, false},
      {{30, 300}, false, false, true, false},
      {{400, 10}, false, false, false, true},
      {{30, 10}, false, false, true, true},
      {{30, 10}, true, false, true, false},
      {{400, 300}, false, true, false, true},
  };
  for (const Case& c : cases) {
    screen.reset();
    system->clear();
    TutorialSimpleScreen& s = open(c.point, c.ask_h, c.ask_v);
    frame(dt);
    frame(dt);
    ASSERT_TRUE(s.balloon());
    EXPECT_EQ(c.want_h, s.balloon()->is_flipped_horizontal()) << c.point.x << "," << c.point.y;
    EXPECT_EQ(c.want_v, s.balloon()->is_flipped_vertical()) << c.point.x << "," << c.point.y;
  }
}

// The content places the balloon of each tutorial id: a tip of its own, an
// offset from the maker's point that turns with the balloon when the top
// edge turns it below the point (so a tail aimed at a cell's top reaches the
// cell's bottom), or the side it hangs on. Without a place the maker's point
// stands.
TEST_F(SimpleTutorial, TheContentPlacesTheBalloonByItsId) {
  make_level();
  add(lang(), "root/tutorial_baloons/moved", "position", "500; 400");
  add(lang(), "root/tutorial_baloons/raised", "offset", "0; -25");
  add(lang(), "root/tutorial_baloons/below", "flip_vertical", "true");
  struct Case {
    const char* id;
    Point2<int> point;
    Point2<int> tip;  // where the tail ends
    bool below;       // the balloon hangs below the tip
  } cases[] = {
      {"plain", {400, 300}, {400, 300}, false},
      {"moved", {100, 100}, {500, 400}, false},
      {"raised", {400, 300}, {400, 275}, false},
      {"raised", {400, 10}, {400, 35}, true},
      {"below", {400, 300}, {400, 300}, true},
  };
  for (const Case& c : cases) {
    screen.reset();
    system->clear();
    TutorialSimpleScreen& s = open(c.point, false, false, c.id);
    frame(dt);
    frame(dt);
    ASSERT_TRUE(s.balloon()) << c.id;
    const corva::fw::Tooltip& b = *s.balloon();
    const Dimensions2<int> size = b.dimensions();
    EXPECT_FALSE(b.is_flipped_horizontal()) << c.id;
    EXPECT_EQ(c.below, b.is_flipped_vertical()) << c.id;
    const Point2<int> want(c.tip.x - size.width + static_cast<int>(b.border_right()) / 2,
                           c.below ? c.tip.y : c.tip.y - size.height);
    EXPECT_EQ(want, b.position()) << c.id << " from " << c.point.x << "," << c.point.y;
  }
}

TEST_F(SimpleTutorial, UnknownModeThrowsItsText) {
  TutorialSimpleScreen& s = open(Point2<int>(400, 300), false, false);
  s.set_mode(4);
  try {
    frame(dt);
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ("Unknown mode in tutorial ill flower", e.what());
  }
}

// The session's screens make the simple tutorial with the maker's shade.
TEST_F(SimpleTutorial, SessionScreensMakeIt) {
  make_level();
  GameTutorialScreens screens;
  boost::shared_ptr<Pax::MemoryImage> shade(new Pax::MemoryImage);
  shade->Create(800, 600);
  EXPECT_FALSE(screens.simple(nullptr, shade, "x", Point2<int>(1, 1), "butterfly", false, false));
  const boost::shared_ptr<corva::fw::BasicScreen> made =
      screens.simple(&session, shade, "A butterfly", Point2<int>(400, 300), "butterfly", false, false);
  ASSERT_TRUE(dynamic_cast<TutorialSimpleScreen*>(made.get()));
  EXPECT_TRUE(game->is_paused());
}

}  // namespace

}  // namespace simple_tutorial_test_cases
