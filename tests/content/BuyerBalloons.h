#pragma once
// The buyers' speech balloons of a shipped level: every balloon a buyer can
// show (the order prompt, a bouquet of every kind the level can ask for, the
// gold it pays) at each of the three places, where the game puts it.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/fw/xml/Document.h"
#include "game/board/CellGenerator.h"
#include "game/controls/BouquetsControl.h"
#include "game/levels/Comb.h"
#include "game/levels/Level.h"
#include "game/levels/Levels.h"
#include "game/session/Game.h"
#include "tests/content/EveryLevel.h"
#include "tests/content/LevelPlaces.h"

namespace content_test {

// The shipped levels file, in the game folder.
inline const char* const shipped_levels_file = "xml/levels.xml";

// One balloon a buyer can show: what it holds, the record that shows it.
struct Showing {
  std::string what;
  corva::lumbrel::BouquetsControl::BuyerData record;
  bool text = false;
};

// Every balloon of one place, with what it shows.
typedef std::vector<std::pair<std::string, Rect>> Balloons;

struct ShippedBuyers : ShippedLevels {
  // The bouquet kinds a buyer may ask for on the level: those of its comb
  // set, and every kind of "root/comb_prob", which a buyer draws from once
  // the set is used up or when the level names none.
  std::set<std::string> comb_kinds(const corva::lumbrel::Level& level) {
    std::set<std::string> kinds;
    for (const auto& kind : level.record().comb_set) kinds.insert(kind.first);
    corva::fw::xml::Document document;
    EXPECT_TRUE(document.load(shipped_levels_file));
    if (const boost::shared_ptr<corva::fw::xml::Node> node = document.node("root/comb_prob"))
      for (const corva::fw::xml::Attribute& a : node->attributes()) kinds.insert(a.name());
    return kinds;
  }

  // Every balloon a buyer of the level can show.
  std::vector<Showing> showings(corva::lumbrel::Game& game, corva::lumbrel::Level& level) {
    std::vector<Showing> out;
    Showing prompt;
    prompt.what = "order prompt";
    prompt.record.picture = "root/buyers/buyer_0";
    prompt.text = true;
    out.push_back(prompt);
    std::vector<corva::lumbrel::CellType> types;
    if (level.cell_generator()) level.cell_generator()->cell_types(types);
    const corva::lumbrel::CombGenerator generator(game.holder());
    for (const std::string& kind : comb_kinds(level)) {
      const boost::shared_ptr<corva::lumbrel::Comb> comb = generator.make_comb(kind, types);
      EXPECT_TRUE(comb) << kind;
      if (!comb) continue;
      comb->update_image();
      EXPECT_GT(comb->width(), 0) << kind;
      Showing order;
      order.what = kind + " bouquet";
      order.record.picture = "root/buyers/buyer_0";
      order.record.comb = comb;
      out.push_back(order);
      Showing paid;
      paid.what = "gold for a " + kind + " bouquet";
      paid.record.picture = "root/buyers/buyer_0";
      paid.record.reward_kind = "points";
      paid.record.reward_value = comb->price();
      paid.text = true;
      out.push_back(paid);
    }
    return out;
  }

  template <typename Visit>
  void for_every_level_with_buyers(Visit visit) {
    int levels_with_buyers = 0;
    for_every_level(shipped_levels_file, [&](const std::string& mode, const std::string& location, int index,
                                             const corva::lumbrel::LevelRecord&) {
      corva::lumbrel::Game game(mode);
      corva::fw::Control screen;
      screen.set_dimensions(corva::math::Dimensions2<int>(800, 600));
      ASSERT_TRUE(game.start_level(location, index));
      corva::lumbrel::Level* level = game.level();
      level->create_controls(screen);
      if (corva::lumbrel::BouquetsControl* buyers = level->bouquets_control().get()) {
        ++levels_with_buyers;
        visit(game, *level, *buyers);
      }
      level->release_controls();
      game.drop_level();
    });
    EXPECT_GE(levels_with_buyers, 1);
  }

  // Every balloon of each place, as the game places it beside its buyer, with
  // what it shows: one for each showing of the level.
  std::vector<Balloons> balloons_of(corva::lumbrel::Game& game, corva::lumbrel::Level& level,
                                    corva::lumbrel::BouquetsControl& buyers) {
    const std::vector<Showing> shown = showings(game, level);
    std::vector<Balloons> places(corva::lumbrel::BouquetsControl::buyer_count);
    for (int place = 0; place < corva::lumbrel::BouquetsControl::buyer_count; ++place) {
      corva::lumbrel::BouquetsControl::Buyer* buyer = buyers.buyer(place);
      EXPECT_TRUE(buyer);
      if (!buyer) continue;
      for (const Showing& s : shown) {
        buyer->restore(s.record);
        EXPECT_TRUE(buyer->balloon()) << s.what;
        if (buyer->balloon()) places[place].push_back({s.what, rect_of(*buyer->balloon())});
      }
      buyer->restore(corva::lumbrel::BouquetsControl::BuyerData());
    }
    return places;
  }
};

}  // namespace content_test
