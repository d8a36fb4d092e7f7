#pragma once
// The buyers' counter in a generated skin: a flat roll, three flat buyer
// pictures, the gold picture, the test image font for the balloon texts and
// the float points, the counter's places and the balloon's border; and a
// scene of the counter with one buyer prompting for an order, drawn at its
// screen place together with its speech balloon. Needs the level controls'
// skin (tests/game/controls/LevelControlsFixture.h).

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/Tooltip.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "game/controls/BouquetsControl.h"
#include "game/session/Game.h"
#include "tests/game/board/CellSkinFixture.h"
#include "tests/game/boardplay/TestLevel.h"
#include "tests/game/controls/LevelControlsFixture.h"

namespace buyer_scene {

// The counter at (560, 300), 200 by 150; its places 40 by 50 at x 20, 80
// and 140, y 80 inside it.
const int roll_x = 560, roll_y = 300, roll_w = 200, roll_h = 150;
const int place_x[3] = {20, 80, 140};
const int place_y = 80;
const int buyer_w = 40, buyer_h = 50;
const uint32_t roll_colour = 0xFF806040u;
const uint32_t buyer_colours[3] = {0xFF2080E0u, 0xFFE08020u, 0xFF20C080u};
const uint32_t gold_colour = 0xFFF0D000u;
// The balloon's right border, which its right padding follows.
const int balloon_border_right = 10;
const wchar_t* const order_text = L"Order?";

// The pictures, fonts, places and texts of the counter. With `pictures`
// false the skin has no buyer picture at all.
inline void add_buyer_skin(level_controls_test::ControlsSkin& skin, bool pictures = true) {
  board_test::TestSkinLoaders& loaders = *skin.loaders;
  loaders.images["root/bouquets/roll"] =
      board_test::make_picture(roll_w, roll_h, roll_colour, board_test::flat_pixel);
  loaders.images["root/buyers/gold"] = board_test::make_picture(20, 20, gold_colour, board_test::flat_pixel);
  if (pictures)
    for (int i = 0; i < 3; ++i)
      loaders.images["root/buyers/buyer_" + std::to_string(i)] =
          board_test::make_picture(buyer_w, buyer_h, buyer_colours[i], board_test::flat_pixel);
  loaders.fonts["root/buyers/font"] = skin.font;
  loaders.fonts["root/float_points/font"] = skin.font;
  loaders.fonts["root/tooltips/tooltip/font"] = skin.font;
  skin.add(skin.lang(), "root/bouquets", "position", std::to_string(roll_x) + "," + std::to_string(roll_y));
  skin.add(skin.lang(), "root/bouquets", "dimensions", std::to_string(roll_w) + "," + std::to_string(roll_h));
  for (int i = 0; i < 3; ++i) {
    const std::string place = "root/bouquets/buyer_" + std::to_string(i + 1);
    skin.add(skin.lang(), place, "position", std::to_string(place_x[i]) + "," + std::to_string(place_y));
    skin.add(skin.lang(), place, "dimensions", std::to_string(buyer_w) + "," + std::to_string(buyer_h));
  }
  corva::properties::PropertyManager* common =
      skin.selecter->manager(corva::fw::common_property_manager_id);
  skin.add(common, "root/tooltips/buyer_baloon/border", "right", std::to_string(balloon_border_right));
}

// The texts the buyers show; the skin must exist.
inline void add_buyer_texts() {
  corva::fw::Skin* skin = corva::fw::skin();
  skin->set_text("root/tooltips/@bouquet_order", order_text);
  skin->set_text("root/tooltips/@bouquet_comb_hint", L"Build this");
  skin->set_text("root/tooltips/@bouquet_order_hint", L"Click me");
}

// A one-place test level with a counter made as the level makes it; buyer 1
// stands at the counter with picture 1 and prompts for an order.
struct BuyerScene {
  BuyerScene() {
    add_buyer_texts();
    control.reset(new corva::lumbrel::BouquetsControl("root/bouquets", &level, nullptr));
    corva::lumbrel::BouquetsControl::Buyer& buyer = *control->buyer(0);
    buyer.arrive("root/buyers/buyer_1");
    buyer.show_order_prompt();
  }
  // The counter with its buyers at its screen place, then the balloon at its
  // own.
  void draw(Pax::Graphics& g) {
    const corva::math::Point2<int> at = control->absolute_position();
    control->draw_at(&g, at.x, at.y);
    corva::lumbrel::BouquetsControl::Buyer* buyer = control->buyer(0);
    if (buyer && buyer->balloon()) {
      const corva::math::Point2<int> b = buyer->balloon()->absolute_position();
      buyer->balloon()->draw_at(&g, b.x, b.y);
    }
  }

  corva::lumbrel::Game game;
  const corva::lumbrel::LevelRecord record = corva::lumbrel::test_level_record(1, 1);
  corva::lumbrel::TestLevel level{&game, record};
  std::unique_ptr<corva::lumbrel::BouquetsControl> control;
};

}  // namespace buyer_scene
