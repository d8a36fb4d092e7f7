// Bonus pieces on the board: a removed cell carrying the name of one of the
// game's bonuses flies its icon to that bonus's button, and the piece counts
// when it arrives.

#include <gtest/gtest.h>

#include <boost/pointer_cast.hpp>

#include <string>
#include <vector>

#include "corva/fw/gui/AnimationSpot.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "game/effects/FlyGatherBonusController2.h"
#include "tests/game/gather/BonusFixture.h"

namespace bonus_flight_test_cases {

using namespace corva::lumbrel;
using corva::math::Point2;
using namespace bonus_test;

namespace {

std::vector<boost::shared_ptr<FlyGatherBonusController2>> flights(BoardManager& manager) {
  std::vector<boost::shared_ptr<FlyGatherBonusController2>> out;
  for (const boost::shared_ptr<Controller2>& c : manager.float_strings()->controllers())
    if (auto flight = boost::dynamic_pointer_cast<FlyGatherBonusController2>(c)) out.push_back(flight);
  return out;
}

TEST_F(BonusLevel, RemovedBonusPieceFliesToItsButtonAndCountsOnArrival) {
  struct Case {
    std::vector<std::string> buttons;
    const char* carried;
    bool flies;
  } cases[] = {
      {{"cut"}, "cut", true},
      {{}, "cut", false},  // no bonus buttons on the level
      {{"cut", "whirl"}, "whirl", true},
      {{"cut", "heal_all"}, "heal_all", true},
      {{"cut"}, "bomb", false},          // a local bonus, no piece
      {{"cut"}, "heal_all_ill", false},  // no bonus of the game's set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.carried) + (c.buttons.empty() ? " without buttons" : ""));
    make(c.buttons);
    BoardManager& manager = show();
    ASSERT_EQ(!c.buttons.empty(), static_cast<bool>(level->select_bonus_control()));
    const CellIndex at(2, 3);
    level->board().cell(at).set_local_bonus(c.carried);
    CellView& view = *manager.views().view(at);
    view.update_bonus_icon();
    const Point2<int> icon_start(origin_x + view.position_x() + icon_size / 2,
                                 origin_y + view.position_y() + icon_size / 2);
    const int pieces_before = static_cast<int>(game->bonus_counts().pieces().size());

    ASSERT_TRUE(manager.remove_cells(at.x, at.y, 0));
    const auto flying = flights(manager);
    ASSERT_EQ(c.flies ? 1u : 0u, flying.size());
    if (c.flies) {
      // At once, the icon leaves the cell and heads for the button.
      EXPECT_FALSE(view.bonus_icon());
      Point2<int> button;
      ASSERT_TRUE(level->bonus_button_position(c.carried, button));
      ASSERT_EQ(2, flying[0]->path().size());
      EXPECT_EQ(icon_start, flying[0]->path().position(0));
      EXPECT_EQ(Point2<int>(button.x - icon_size / 2, button.y - icon_size / 2), flying[0]->path().position(1));
      EXPECT_TRUE(game->bonus_counts().pieces().empty());
      EXPECT_EQ(0.0f, game->bonus_counts().counts()[c.carried].progress);
    }
    run(40);
    EXPECT_TRUE(flights(manager).empty());
    if (c.flies) {
      // One piece of those the first bonus needs (5 cut, 20 whirl, 10 heal_all).
      const float needed = std::string(c.carried) == "cut" ? 5.0f : std::string(c.carried) == "whirl" ? 20.0f : 10.0f;
      EXPECT_EQ(1, game->bonus_counts().pieces()[c.carried]);
      EXPECT_EQ(1.0f / needed, game->bonus_counts().counts()[c.carried].progress);
      EXPECT_EQ(0, game->bonus_counts().counts()[c.carried].count);
    } else {
      EXPECT_EQ(pieces_before, static_cast<int>(game->bonus_counts().pieces().size()));
      EXPECT_EQ(c.buttons.size(), game->bonus_counts().counts().size());
    }
    // The cell went as any removed cell does.
    EXPECT_EQ("", level->board().cell(at).local_bonus());
  }
}

}  // namespace

}  // namespace bonus_flight_test_cases
