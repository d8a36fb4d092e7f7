// Which level-start tutorial a poll of the game screen gets, and what its
// screen is given: the first-level and bouquets screens by place, the buyers'
// tests, the first comb, and the ill, butterfly and dead events in order.

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "game/effects/FlyFlowersEffectLayer.h"
#include "game/levels/Comb.h"
#include "game/levels/GameIds.h"
#include "tests/game/gather/TutorialFixture.h"

using namespace tutorial_test;

namespace {

struct Tutorials : LevelScene {
  // Polls as the game screen does and returns the keys asked for.
  std::vector<std::string> poll() {
    const std::size_t before = asked().size();
    EXPECT_FALSE(level->make_tutorial(&session));
    std::vector<std::string> keys;
    for (std::size_t i = before; i < asked().size(); ++i)
      keys.push_back(asked()[i].kind == "simple" ? asked()[i].key : asked()[i].kind);
    return keys;
  }
  uint32_t alpha_at(const Asked& a, const Point2<int>& p) {
    return a.picture->GetBits()[p.y * a.picture->GetWidth() + p.x] >> 24;
  }
  typedef std::vector<std::string> Keys;
};

// The first-level screen comes for level 0 of "fairy_wood" only, the
// bouquets screen for level 0 of "polyana_06" only, each at the first poll
// only, and not once the user has seen it.
TEST_F(Tutorials, PlaceScreensComeAtTheFirstPollOnly) {
  struct Case {
    const char* location;
    int index;
    const char* seen;
    const char* want;
  } cases[] = {
      {"fairy_wood", 0, "", "first"},
      {"fairy_wood", 1, "", ""},
      {"fairy_wood", 0, "first_screen", ""},
      {"fairy_wood", 0, "bouquets_buers_order", "first"},
      {"Fairy_wood", 0, "", ""},
      {"fairy_wood ", 0, "", ""},
      {"polyana_06", 0, "", "bouquets"},
      {"polyana_06", 1, "", ""},
      {"polyana_06", 0, "bouquets_buers_order", ""},
      {"meadow", 0, "", ""},
  };
  for (const Case& c : cases) {
    record.location = c.location;
    record.index = c.index;
    session.shown = {c.seen};
    make();
    const Keys want = *c.want ? Keys{c.want} : Keys{};
    EXPECT_EQ(want, poll()) << c.location << " " << c.index << " " << c.seen;
    // Later polls, though the user never closed the screen.
    EXPECT_EQ(Keys{}, poll()) << c.location;
    EXPECT_EQ(Keys{}, poll()) << c.location;
    EXPECT_TRUE(level->first_screen_checked());
    EXPECT_TRUE(level->buyers_order_checked());
  }
}

// Without a session's screens nothing is decided.
TEST_F(Tutorials, NothingWithoutScreens) {
  record.location = "fairy_wood";
  make();
  struct NoScreens : RecordingSession {
    TutorialScreens* tutorial_screens() const override { return nullptr; }
  } bare;
  EXPECT_FALSE(level->make_tutorial(&bare));
  EXPECT_FALSE(level->make_tutorial(nullptr));
  EXPECT_EQ(Keys{"first"}, poll());
}

// Without buyers both buyer tests are settled at the first poll; with
// buyers none of whom has ordered yet, they wait.
TEST_F(Tutorials, BuyerTestsSettleWithoutBuyers) {
  struct Case {
    int combs;
    bool settled;
  } cases[] = {{0, true}, {3, false}};
  for (const Case& c : cases) {
    record.combs = c.combs;
    make();
    level->create_controls(parent);
    ASSERT_EQ(c.combs != 0, bool(level->bouquets_control())) << c.combs;
    EXPECT_FALSE(level->buyers_comb_checked());
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Keys{}, poll()) << c.combs;
      EXPECT_EQ(c.settled, level->buyers_comb_checked()) << c.combs;
      EXPECT_EQ(c.settled, level->buyers_gold_checked()) << c.combs;
    }
  }
}

// A buyer tutorial the user has seen settles its test even with buyers.
TEST_F(Tutorials, SeenBuyerTutorialsSettleTheirTests) {
  record.combs = 3;
  session.shown = {tutorial_bouquets_buers_comb, tutorial_bouquets_gold};
  make();
  level->create_controls(parent);
  EXPECT_EQ(Keys{}, poll());
  EXPECT_TRUE(level->buyers_comb_checked());
  EXPECT_TRUE(level->buyers_gold_checked());
}

// A flower falls ill and a butterfly arrives in one frame: the ill tutorial
// first, pointing at the ill flower shown through the shade, then the
// butterfly's at the next poll, then nothing.
TEST_F(Tutorials, IllThenButterflyFromOneFrame) {
  record.turns_to_ill = 1;
  make();
  put(1, 1, 3);
  BoardManager& manager = show();
  const CellIndex ill(1, 1), butterfly(3, 2);
  level->on_cell_rotated(manager, ill);
  game->listeners().butterfly_arrived(manager, butterfly);
  ASSERT_TRUE(level->ill_appeared());
  ASSERT_TRUE(level->butterfly_appeared());

  EXPECT_EQ(Keys{tutorial_ill_flower}, poll());
  EXPECT_FALSE(level->ill_appeared());
  EXPECT_TRUE(level->butterfly_appeared());
  const Asked& first = asked().back();
  EXPECT_EQ("This flower is ill", first.text);
  EXPECT_EQ(cell_centre(1, 1), first.point);
  EXPECT_FALSE(first.flip_horizontal);
  EXPECT_FALSE(first.flip_vertical);
  ASSERT_TRUE(first.picture);
  EXPECT_EQ(800, first.picture->GetWidth());
  EXPECT_EQ(600, first.picture->GetHeight());
  // Opaque middle, the half-transparent top row, a transparent corner, and
  // the shade beside the cell.
  const Point2<int> c = cell_centre(1, 1);
  EXPECT_EQ(0u, alpha_at(first, c));
  EXPECT_EQ(shaded_alpha(0x80), alpha_at(first, Point2<int>(c.x, c.y - 15)));
  EXPECT_EQ(125u, alpha_at(first, Point2<int>(c.x - 20, c.y - 15)));
  EXPECT_EQ(125u, alpha_at(first, Point2<int>(c.x - 21, c.y)));
  EXPECT_EQ(0x7D000000u, first.picture->GetBits()[0]);

  session.shown.insert(tutorial_ill_flower);  // the screen closed
  EXPECT_EQ(Keys{tutorial_butterfly}, poll());
  EXPECT_EQ("A butterfly", asked().back().text);
  EXPECT_EQ(cell_centre(3, 2), asked().back().point);
  EXPECT_FALSE(level->butterfly_appeared());
  EXPECT_EQ(Keys{}, poll());
}

// An event whose tutorial was seen has its flag cleared and the next test
// follows in the same poll.
TEST_F(Tutorials, SeenEventTutorialsClearTheirFlags) {
  struct Case {
    std::set<std::string> seen;
    const char* want;
    bool butterfly_left, died_left;
  } cases[] = {
      {{}, "ill_flower", true, true},
      {{"ill_flower"}, "butterfly", false, true},
      {{"ill_flower", "butterfly"}, "dead_flower", false, false},
      {{"butterfly"}, "ill_flower", true, true},
      {{"ill_flower", "butterfly", "dead_flower"}, "", false, false},
  };
  for (const Case& c : cases) {
    record.turns_to_ill = 1;
    record.dead_limit = 5;
    session.shown = c.seen;
    make();
    put(1, 1, 3);
    put(2, 3, 4, state_ill);
    BoardManager& manager = show();
    level->on_cell_rotated(manager, CellIndex(1, 1));
    level->on_cell_rotated(manager, CellIndex(2, 3));
    game->listeners().butterfly_arrived(manager, CellIndex(3, 3));
    ASSERT_TRUE(level->ill_appeared() && level->butterfly_appeared() && level->cell_died());
    const Keys want = *c.want ? Keys{c.want} : Keys{};
    EXPECT_EQ(want, poll()) << c.want;
    EXPECT_FALSE(level->ill_appeared()) << c.want;
    EXPECT_EQ(c.butterfly_left, level->butterfly_appeared()) << c.want;
    EXPECT_EQ(c.died_left, level->cell_died()) << c.want;
  }
}

// The dead tutorial tells how many more may die, points at (100, 200) with
// both flips, and shows the dead-limit panel's fader through the shade.
TEST_F(Tutorials, DeadTutorialTellsHowManyMayStillDie) {
  struct Case {
    int limit, dead;
    const char* text;
  } cases[] = {{10, 3, "Only 7 more may die"}, {4, 1, "Only 3 more may die"}, {2, 2, "Only 0 more may die"}};
  for (const Case& c : cases) {
    record.turns_to_ill = 1;
    record.dead_limit = c.limit;
    make();
    for (int i = 0; i < c.dead; ++i) put(i, 4, 1 + 2 * i, state_ill);  // no chain among them
    BoardManager& manager = show();
    for (int i = 0; i < c.dead; ++i) level->on_cell_rotated(manager, CellIndex(i, 4));
    ASSERT_EQ(c.dead, level->dead_count());
    EXPECT_EQ(Keys{tutorial_dead_flower}, poll()) << c.limit;
    const Asked& a = asked().back();
    EXPECT_EQ(c.text, a.text);
    EXPECT_EQ(Point2<int>(100, 200), a.point);
    EXPECT_TRUE(a.flip_horizontal);
    EXPECT_TRUE(a.flip_vertical);
    EXPECT_EQ(0u, alpha_at(a, Point2<int>(50, 70)));
    EXPECT_EQ(0u, alpha_at(a, Point2<int>(50 + fader_w - 1, 70 + fader_h - 1)));
    EXPECT_EQ(125u, alpha_at(a, Point2<int>(50 + fader_w, 70)));
    EXPECT_EQ(125u, alpha_at(a, Point2<int>(49, 70)));
    EXPECT_EQ(125u, alpha_at(a, Point2<int>(50, 70 + fader_h)));
    EXPECT_EQ(Keys{}, poll());
  }
}

// The first comb's balloon points at the middle of the comb's top edge, or,
// flipped down in the upper half, at its bottom edge; it flips right in the
// left half. Small comb apex up at (1, 0), (0, 1), (1, 1): pictures at
// x 42, 20, 62 and y 0, 26, 26 from the origin, 40 x 30 each, so the comb
// spans 20..102 by 0..56 and its middle is at 61. No buyer holds the comb:
// none is shown, the tutorial still is, at every poll until it was seen.
TEST_F(Tutorials, FirstCombPointsAtTheCombAndFlipsByQuarter) {
  struct Case {
    int ox, oy;
    Point2<int> point;
    bool flip_horizontal, flip_vertical;
  } cases[] = {
      {100, 50, Point2<int>(100 + 61, 50 + 56), true, true},
      {500, 400, Point2<int>(500 + 61, 400), false, false},
      {100, 400, Point2<int>(100 + 61, 400), true, false},
      {500, 50, Point2<int>(500 + 61, 50 + 56), false, true},
      {339, 244, Point2<int>(400, 244 + 56), false, true},  // x exactly half the window
      {100, 300, Point2<int>(161, 300), true, false},       // y exactly half the window
  };
  for (const Case& c : cases) {
    level.reset();  // off the old skin first
    make_cell_skin(c.ox, c.oy);
    record.combs = 3;
    session.shown = {tutorial_bouquets_buers_comb, tutorial_bouquets_gold};
    make();
    put(1, 0, 3);
    put(0, 1, 3);
    put(1, 1, 3);
    BoardManager& manager = show();
    corva::fw::Control screen;
    screen.set_dimensions(Dimensions2<int>(800, 600));
    FlyFlowersEffectLayer layer(&screen);
    level->attach_effect_layer(&layer);
    const boost::shared_ptr<Comb> comb(new SmallComb(CellType(3), game->holder()));
    level->combs_manager().add(comb);
    const std::list<CellIndex> cells = {CellIndex(1, 0), CellIndex(0, 1), CellIndex(1, 1)};
    level->on_comb_submitted(manager, comb, cells);
    ASSERT_EQ(cells, level->last_comb_cells());

    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(Keys{tutorial_bouquets_first_comb}, poll()) << c.ox << "," << c.oy;
      const Asked& a = asked().back();
      EXPECT_EQ("Your first bouquet", a.text);
      EXPECT_EQ(c.point, a.point) << c.ox << "," << c.oy;
      EXPECT_EQ(c.flip_horizontal, a.flip_horizontal) << c.ox << "," << c.oy;
      EXPECT_EQ(c.flip_vertical, a.flip_vertical) << c.ox << "," << c.oy;
      for (const CellIndex& at : cells)
        EXPECT_EQ(0u, alpha_at(a, cell_centre(at.x, at.y, c.ox, c.oy))) << at;
      EXPECT_EQ(125u, alpha_at(a, cell_centre(2, 2, c.ox, c.oy)));
    }
    session.shown.insert(tutorial_bouquets_first_comb);
    EXPECT_EQ(Keys{}, poll());
    EXPECT_TRUE(level->last_comb_cells().empty());
    EXPECT_FALSE(level->last_comb());
    level->release_controls();
  }
}

}  // namespace
