// The find-pairs control: clicks turn cards through their animations (or at
// once for a kind without one), a mismatch turns back after half a second,
// hits exclude the right and bottom edges, Alt without cheats does nothing,
// the rules never reach a control that is gone, and the picture of the
// cards (closed, open with decor, turning, a selected card and the band).
//
// After a change that moves pixels: look at find-pairs-control-golden.png
// in the test's run folder and, when it is right, copy it over the
// checked-in picture (or run with CORVA_WRITE_GOLDEN=1, which writes it in
// place and fails once).

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "tests/game/kinds/FindPairsFixture.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/PngFiles.h"

namespace find_pairs_control_test_cases {

using namespace corva::lumbrel;
using corva::math::Point2;
using pairs_test::PairsScopes;

namespace {

struct FindPairsControlTest : PairsScopes {
  // Two places of the kind, and one place of another kind.
  std::pair<int, int> place_of(int kind, int nth = 0) {
    int seen = 0;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        if (pairs->spots().at(x, y)->kind == kind && seen++ == nth) return {x, y};
    ADD_FAILURE() << "no card of kind " << kind;
    return {0, 0};
  }
  int state(const std::pair<int, int>& at) { return pairs->spots().at(at.first, at.second)->state; }
  bool turning(const std::pair<int, int>& at) { return control().is_turning(at.first, at.second); }
  void click(const std::pair<int, int>& at) { click_card(at.first, at.second); }
};

TEST_F(FindPairsControlTest, ACardOpensWhenItsTurnEnds) {
  FindPairsLevel& level = play();
  const int turns = level.level_stat().turns;
  const std::pair<int, int> card = place_of(2);
  click(card);
  EXPECT_EQ(turns + 1, level.level_stat().turns);
  ASSERT_TRUE(control().animation(card.first, card.second));
  EXPECT_EQ(std::vector<std::string>{"data/sounds/board/find_pairs/open_spot"},
            std::vector<std::string>(sounds.end() - 1, sounds.end()));
  // Steps of the level, whether the card is still turning and its state.
  const struct {
    float dt;
    bool turning;
    int state;
  } steps[] = {{0.05f, true, 0}, {0.1f, true, 0}, {0.1f, false, 1}, {0.5f, false, 1}};
  for (const auto& s : steps) {
    level.update(s.dt);
    EXPECT_EQ(s.turning, turning(card)) << s.dt;
    EXPECT_EQ(s.state, state(card)) << s.dt;
  }
  EXPECT_EQ(turns + 1, level.level_stat().turns);
}

TEST_F(FindPairsControlTest, AKindWithoutAnimationTurnsAtTheNextUpdate) {
  FindPairsLevel& level = play();
  const std::pair<int, int> card = place_of(4);
  loaders->images.erase("root/find_pairs_skin/simple/rotate/n4");
  // Opening: the rules hear of it at the next update; closing again the same.
  click(card);
  EXPECT_TRUE(turning(card));
  EXPECT_FALSE(control().animation(card.first, card.second));
  EXPECT_EQ(0, state(card));
  level.update(0.01f);
  EXPECT_FALSE(turning(card));
  EXPECT_EQ(1, state(card));
  click(card);
  EXPECT_TRUE(turning(card));
  EXPECT_EQ(1, state(card));
  level.update(0.01f);
  EXPECT_EQ(0, state(card));
  // Its pair found: both stay open.
  click(card);
  level.update(0.01f);
  const int points = level.level_stat().points;
  click(place_of(4, 1));
  level.update(0.01f);
  EXPECT_EQ(points + 100, level.level_stat().points);
  EXPECT_EQ(1, state(card));
  EXPECT_EQ(1, state(place_of(4, 1)));
}

TEST_F(FindPairsControlTest, AMismatchTurnsBackAfterHalfASecond) {
  FindPairsLevel& level = play();
  const std::pair<int, int> a = place_of(0), b = place_of(1), c = place_of(2);
  click(a);
  level.update(0.25f);
  click(b);
  level.update(0.25f);
  ASSERT_EQ(1, state(a));
  ASSERT_EQ(1, state(b));
  // Time after the mismatch, then whether the pair is turning and its state;
  // a click on a third card in between is ignored.
  const struct {
    float dt;
    bool turning;
    int state;
  } steps[] = {{0.2f, false, 1}, {0.25f, false, 1}, {0.1f, true, 1}, {0.05f, true, 1}, {0.15f, false, 0}};
  for (const auto& s : steps) {
    click(c);
    EXPECT_FALSE(turning(c)) << s.dt;
    level.update(s.dt);
    EXPECT_EQ(s.turning, turning(a)) << s.dt;
    EXPECT_EQ(s.turning, turning(b)) << s.dt;
    EXPECT_EQ(s.state, state(a)) << s.dt;
    EXPECT_EQ(s.state, state(b)) << s.dt;
  }
  // Then a new move starts.
  click(c);
  EXPECT_TRUE(turning(c));
}

TEST_F(FindPairsControlTest, HitsLeaveOutTheRightAndBottomEdges) {
  play();
  // Window point, the card hit (-1 for none).
  const struct {
    int x, y;
    int cx, cy;
  } cases[] = {
      {200, 120, 0, 0}, {239, 120, 0, 0}, {240, 120, 1, 0}, {200, 169, 0, 0}, {200, 170, 0, 1},
      {199, 120, -1, -1}, {200, 119, -1, -1}, {359, 319, 3, 3}, {360, 319, -1, -1}, {359, 320, -1, -1},
  };
  for (const auto& c : cases) {
    click_at(c.x, c.y);
    EXPECT_EQ(c.cx, control().last_spot_x()) << c.x << "," << c.y;
    EXPECT_EQ(c.cy, control().last_spot_y()) << c.x << "," << c.y;
  }
}

TEST_F(FindPairsControlTest, AltWithoutCheatsLeavesTheCardsAlone) {
  play();
  const std::pair<int, int> card = place_of(3);
  alt(true);
  EXPECT_TRUE(control().edit_key_held());
  click(card);
  EXPECT_FALSE(turning(card));
  EXPECT_TRUE(DragManager::instance().selection().empty());
  alt(false);
  EXPECT_FALSE(control().edit_key_held());
  click(card);
  EXPECT_TRUE(turning(card));
}

TEST_F(FindPairsControlTest, TheRulesNeverReachAReleasedControl) {
  FindPairsLevel& level = play();
  const std::pair<int, int> card = place_of(6);
  FindPairsSpot* spot = level.spots().at(card.first, card.second);
  level.release_controls();
  // The rules have nothing to call: the click changes nothing.
  level.logic().click(spot);
  level.logic().update(1.0f);
  EXPECT_EQ(0, spot->state);
  // Shown again, the cards play as before.
  level.create_controls(parent);
  level.start_board_arrival();
  for (int i = 0; i < 40 && level.board_arriving(); ++i) level.update(0.125f);
  click(card);
  EXPECT_TRUE(turning(card));
}

// The decor offset follows its property.
TEST_F(FindPairsControlTest, DecorOffsetComesFromItsProperty) {
  play();
  EXPECT_EQ(pairs_test::decor_dx, control().decor_offset().x);
  EXPECT_EQ(pairs_test::decor_dy, control().decor_offset().y);
}

TEST_F(FindPairsControlTest, PictureOfTheCards) {
  const int kW = 800, kH = 600;
  const uint32_t background = 0xFF202020u;
  Pax::RegisterSoftwareTriangles();
  pairs_test::set_cheats(true);
  FindPairsLevel& level = play();
  // Card (1, 0) open, card (2, 0) a quarter into its opening turn, card
  // (3, 3) selected by a band dragged from outside the cards, Alt held.
  level.spots().at(1, 0)->kind = 3;
  level.spots().at(1, 0)->state = 1;
  level.spots().at(2, 0)->kind = 5;
  click_card(2, 0);
  level.update(0.05f);
  alt(true);
  press_at(420, 380);
  move_to(330, 300);
  ASSERT_TRUE(level.drag_objects().is_selected(level.spots().at(3, 3)));

  Pax::MemoryImage picture(nullptr);
  picture.SetBits(std::vector<uint32_t>(size_t(kW) * kH, background).data(), kW, kH, true);
  {
    Pax::Graphics g(&picture);
    control().draw_at(&g, 0, 0);
  }
  const uint32_t* bits = picture.GetBits();
  // The copy goes to the run folder (the test works inside its own).
  ASSERT_TRUE(corva_test::write_png(run_folder + "/find-pairs-control-golden.png", bits, kW, kH));

  // The model: cards in row order, each its decor and picture in the order
  // the card's state asks, the selected card's outline one pixel past its
  // right and bottom, then the band's outline.
  std::vector<uint32_t> want(size_t(kW) * kH, background);
  auto put = [&](int x, int y, uint32_t colour) {
    if (x >= 0 && x < kW && y >= 0 && y < kH) want[size_t(y) * kW + x] = colour;
  };
  auto decor = [&](const Point2<int>& p) {
    for (int j = 0; j < pairs_test::decor_h; ++j)
      for (int i = 0; i < pairs_test::decor_w; ++i)
        if (pairs_test::in_decor_ring(i, j))
          put(p.x + pairs_test::decor_dx + i, p.y + pairs_test::decor_dy + j, pairs_test::decor_colour);
  };
  auto card = [&](const Point2<int>& p, uint32_t colour) {
    for (int j = 0; j < pairs_test::card_h; ++j)
      for (int i = 0; i < pairs_test::card_w; ++i) put(p.x + i, p.y + j, colour);
  };
  auto outline = [&](int left, int top, int right, int bottom, uint32_t colour) {
    for (int x = left; x <= right; ++x) {
      put(x, top, colour);
      put(x, bottom, colour);
    }
    for (int y = top; y <= bottom; ++y) {
      put(left, y, colour);
      put(right, y, colour);
    }
  };
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const Point2<int> p = card_at(x, y);
      if (x == 2 && y == 0) {
        decor(p);
        card(p, pairs_test::turn_colour(5, 0));
      } else if (x == 1 && y == 0) {
        card(p, pairs_test::opened_colour(3));
        decor(p);
      } else {
        decor(p);
        card(p, pairs_test::closed_colour);
      }
      if (x == 3 && y == 3) outline(p.x, p.y, p.x + pairs_test::card_w, p.y + pairs_test::card_h, 0xFFFF0000u);
    }
  outline(330, 300, 420, 380, 0xFF000000u);

  int wrong = 0;
  for (int i = 0; i < kW * kH; ++i)
    if (!level_controls_test::near_argb(want[size_t(i)], bits[i], 1)) {
      if (++wrong < 10) ADD_FAILURE() << "pixel " << i % kW << "," << i / kW << std::hex << " want " << want[size_t(i)] << " got " << bits[i];
    }
  EXPECT_EQ(0, wrong);

  const std::string golden_path = std::string(CORVA_TEST_DATA_DIR) + "/levels/find-pairs-control-golden.png";
  EXPECT_TRUE(golden_picture::matches(bits, kW, kH, golden_path, "find-pairs-control-golden.png"));
  release();
  alt(false);
}

}  // namespace

}  // namespace find_pairs_control_test_cases
