// The buyers' speech balloons of the shipped game: on every level that has
// buyers, each of the three places shows each balloon a buyer can show (the
// order prompt, a bouquet of every kind the level can ask for, the gold it
// pays) inside the window, clear of the other places' balloons and of every
// place of the level's board, and the balloon's words stand out from the
// balloon they are written on. The balloons as a player meets them are
// written as content-buyer-balloons.png.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/fw/xml/Document.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/board/Cell.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/board/GameSound.h"
#include "game/controls/BouquetsControl.h"
#include "game/levels/Comb.h"
#include "game/levels/Level.h"
#include "game/levels/Levels.h"
#include "game/session/Game.h"
#include "tests/content/BuyerBalloons.h"

using namespace content_test;

namespace buyer_balloons_content {

// Other tests of this program keep rectangles of their own.
using content_test::Rect;
using content_test::rect_of;

using corva::lumbrel::BouquetsControl;

// Each place shows each balloon where the game places it beside its buyer:
// inside the 800 by 600 window, and never over a balloon of another place.
TEST_F(ShippedBuyers, EveryBalloonLiesInsideTheWindowApartFromTheOthers) {
  const Rect window{0, 0, 800, 600};
  for_every_level_with_buyers([&](corva::lumbrel::Game& game, corva::lumbrel::Level& level, BouquetsControl& buyers) {
    const std::vector<Balloons> places = balloons_of(game, level, buyers);
    for (int place = 0; place < BouquetsControl::buyer_count; ++place)
      for (const auto& balloon : places[place])
        EXPECT_TRUE(balloon.second.inside(window)) << "place " << place + 1 << ", " << balloon.first << ": "
                                                   << balloon.second;
    for (int a = 0; a < BouquetsControl::buyer_count; ++a)
      for (int b = a + 1; b < BouquetsControl::buyer_count; ++b)
        for (const auto& first : places[a])
          for (const auto& second : places[b])
            EXPECT_FALSE(first.second.overlaps(second.second))
                << "place " << a + 1 << " " << first.first << " " << first.second << " and place " << b + 1 << " "
                << second.first << " " << second.second;
  });
}

// No balloon of any place, whatever it shows, lies over a place of the
// level's board, nor does the counter with its buyers: the player sees and
// clicks every flower while buyers wait.
TEST_F(ShippedBuyers, NoBalloonLiesOverTheBoard) {
  for_every_level_with_buyers([&](corva::lumbrel::Game& game, corva::lumbrel::Level& level, BouquetsControl& buyers) {
    const std::vector<std::pair<std::string, Rect>> cells = board_cells(level);
    ASSERT_FALSE(cells.empty());
    for (const auto& cell : cells) EXPECT_FALSE(rect_of(buyers).overlaps(cell.second)) << "counter over " << cell.first;
    const std::vector<Balloons> places = balloons_of(game, level, buyers);
    for (int place = 0; place < BouquetsControl::buyer_count; ++place)
      for (const auto& balloon : places[place])
        for (const auto& cell : cells)
          EXPECT_FALSE(balloon.second.overlaps(cell.second)) << "place " << place + 1 << ", " << balloon.first << " "
                                                             << balloon.second << " over " << cell.first << " "
                                                             << cell.second;
  });
}

// The balloons with words (the order prompt and the gold) drawn as the
// player sees them: the letters' colour against the balloon's ground around
// them reaches a contrast of 4.5, the guidelines' level for text.
TEST_F(ShippedBuyers, BalloonWordsStandOutFromTheirGround) {
  Pax::MemoryImage sheet;
  sheet.Create(800, 600);
  sheet.Clear();
  bool drawn_sheet = false;
  for_every_level_with_buyers([&](corva::lumbrel::Game& game, corva::lumbrel::Level& level, BouquetsControl& buyers) {
    const std::vector<Showing> shown = showings(game, level);
    BouquetsControl::Buyer* buyer = buyers.buyer(0);
    ASSERT_TRUE(buyer);
    for (const Showing& s : shown) {
      if (!s.text) continue;
      SCOPED_TRACE(s.what);
      buyer->restore(s.record);
      ASSERT_TRUE(buyer->balloon());
      ASSERT_TRUE(buyer->balloon_image());
      corva::fw::Tooltip& balloon = *buyer->balloon();
      const int w = balloon.dimensions().width, h = balloon.dimensions().height;
      Pax::MemoryImage drawn;
      drawn.Create(w, h);
      drawn.Clear();
      {
        Pax::Graphics g(&drawn);
        balloon.draw_at(&g, 0, 0);
      }
      // The words' picture marks which pixels of the content are letters.
      Pax::MemoryImage& words = *buyer->balloon_image();
      expect_words_stand_out(drawn, words, Rect{0, 0, words.GetWidth(), words.GetHeight()},
                             balloon.content()->position());
    }
    // The sheet: the first level's counter with all three buyers asking at once.
    if (drawn_sheet) return;
    drawn_sheet = true;
    ASSERT_GE(shown.size(), 3u);
    const Showing* pick[3] = {&shown[0], &shown[1], &shown[2]};
    for (int place = 0; place < BouquetsControl::buyer_count; ++place) buyers.buyer(place)->restore(pick[place]->record);
    Pax::Graphics g(&sheet);
    const boost::shared_ptr<Pax::Image> background =
        corva::fw::skin()->find_image("root/game/background/" + level.record().background);
    if (background) g.DrawImage(background.get(), 0, 0);
    const corva::math::Point2<int> counter = buyers.absolute_position();
    buyers.draw_at(&g, counter.x, counter.y);
    for (int place = 0; place < BouquetsControl::buyer_count; ++place) {
      const boost::shared_ptr<corva::fw::Tooltip>& balloon = buyers.buyer(place)->balloon();
      const corva::math::Point2<int> b = balloon->absolute_position();
      balloon->draw_at(&g, b.x, b.y);
    }
  });
  fontstest::write_png(previous + "/content-buyer-balloons.png", sheet.GetBits(), 800, 600);
}

}  // namespace buyer_balloons_content
