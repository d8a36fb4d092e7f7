// The buyers' speech balloons of the shipped game: on every level that has
// buyers, each of the three places shows each balloon a buyer can show (the
// order prompt, a bouquet of every kind the level can ask for, the gold it
// pays) inside the window, clear of the other places' balloons and of every
// place of the level's board, and the balloon's words stand out from the
// balloon they are written on. The balloons as a player meets them are
// written as content-buyer-balloons.png.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
#include "tests/content/ShippedContent.h"

using namespace content_test;

namespace buyer_balloons_content {

using corva::lumbrel::BouquetsControl;

const char* const levels_file = "xml/levels.xml";

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool overlaps(const Rect& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
  bool inside(const Rect& o) const { return left >= o.left && top >= o.top && right <= o.right && bottom <= o.bottom; }
};
std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

// A colour's relative luminance, as the web's accessibility guidelines define it.
double luminance(double r, double g, double b) {
  auto channel = [](double c) {
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}
// Their contrast ratio, 1 (none) to 21 (black on white).
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// One balloon a buyer can show: what it holds, the record that shows it.
struct Showing {
  std::string what;
  BouquetsControl::BuyerData record;
  bool text = false;
};

Rect rect_of(const corva::fw::Control& c) {
  const corva::math::Point2<int> at = c.absolute_position();
  return Rect{at.x, at.y, at.x + c.dimensions().width, at.y + c.dimensions().height};
}

// Every balloon of one place, with what it shows.
typedef std::vector<std::pair<std::string, Rect>> Balloons;

struct ShippedBuyers : ShippedSkin {
  void SetUp() override {
    ShippedSkin::SetUp();
    corva::fw::skin()->load_resources("Common");
    corva::lumbrel::set_game_sound_player([](const std::string&) {});
    Pax::RegisterSoftwareTriangles();
  }
  void TearDown() override {
    corva::lumbrel::set_game_sound_player(corva::lumbrel::GameSoundPlayer());
    ShippedSkin::TearDown();
  }

  // The bouquet kinds a buyer may ask for on the level: those of its comb
  // set, and every kind of "root/comb_prob", which a buyer draws from once
  // the set is used up or when the level names none.
  std::set<std::string> comb_kinds(const corva::lumbrel::Level& level) {
    std::set<std::string> kinds;
    for (const auto& kind : level.record().comb_set) kinds.insert(kind.first);
    corva::fw::xml::Document document;
    EXPECT_TRUE(document.load(levels_file));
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
    for (const char* mode : {"adventure", "survival"}) {
      corva::lumbrel::Levels levels(std::string("root/") + mode, levels_file);
      for (const auto& entry : levels.locations())
        for (int index = 0; index < levels.level_count(entry.first); ++index) {
          SCOPED_TRACE(std::string(mode) + " " + entry.first + " " + std::to_string(index));
          corva::lumbrel::Game game(mode);
          corva::fw::Control screen;
          screen.set_dimensions(corva::math::Dimensions2<int>(800, 600));
          ASSERT_TRUE(game.start_level(entry.first, index));
          corva::lumbrel::Level* level = game.level();
          level->create_controls(screen);
          if (BouquetsControl* buyers = level->bouquets_control().get()) {
            ++levels_with_buyers;
            visit(game, *level, *buyers);
          }
          level->release_controls();
          game.drop_level();
        }
    }
    EXPECT_GE(levels_with_buyers, 1);
  }

  // Every balloon of each place, as the game places it beside its buyer, with
  // what it shows: one for each showing of the level.
  std::vector<Balloons> balloons_of(corva::lumbrel::Game& game, corva::lumbrel::Level& level, BouquetsControl& buyers) {
    const std::vector<Showing> shown = showings(game, level);
    std::vector<Balloons> places(BouquetsControl::buyer_count);
    for (int place = 0; place < BouquetsControl::buyer_count; ++place) {
      BouquetsControl::Buyer* buyer = buyers.buyer(place);
      EXPECT_TRUE(buyer);
      if (!buyer) continue;
      for (const Showing& s : shown) {
        buyer->restore(s.record);
        EXPECT_TRUE(buyer->balloon()) << s.what;
        if (buyer->balloon()) places[place].push_back({s.what, rect_of(*buyer->balloon())});
      }
      buyer->restore(BouquetsControl::BuyerData());
    }
    return places;
  }
};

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

// The board's places as the board control lays them out once the board has
// come to rest at its position: cells of the cell skin's size, rows spaced by
// its spacing, odd rows shifted right by half a cell. Holes are no places.
std::vector<std::pair<std::string, Rect>> board_cells(corva::lumbrel::Level& level) {
  std::vector<std::pair<std::string, Rect>> cells;
  const corva::lumbrel::CellSkin* skin = level.cell_skin();
  EXPECT_TRUE(skin);
  if (!skin) return cells;
  const corva::math::Vector2<int> origin = skin->origin();
  const corva::math::Dimensions2<int> size = skin->cell_size();
  const corva::math::Vector2<int> spacing = skin->cell_spacing();
  const corva::lumbrel::Board& board = level.board();
  for (int y = 0; y < board.height(); ++y)
    for (int x = 0; x < board.width(); ++x) {
      if (board.cell(x, y).flags() == corva::lumbrel::place_none) continue;
      const int left = x * (size.width + spacing.x) + (y % 2 ? size.width / 2 : 0);
      const int top = y * (size.height + spacing.y);
      // The board's own views stand where this model puts them.
      if (level.board_manager())
        if (const auto& view = level.board_manager()->views().view(x, y)) {
          EXPECT_EQ(left, view->position_x()) << "cell " << x << ", " << y;
          EXPECT_EQ(top, view->position_y()) << "cell " << x << ", " << y;
        }
      cells.push_back({"cell " + std::to_string(x) + ", " + std::to_string(y),
                       Rect{origin.x + left, origin.y + top, origin.x + left + size.width,
                            origin.y + top + size.height}});
    }
  return cells;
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
      const corva::math::Point2<int> at = balloon.content()->position();
      double ink[3] = {0, 0, 0}, ground[3] = {0, 0, 0};
      int inks = 0, grounds = 0;
      for (int y = 0; y < words.GetHeight(); ++y)
        for (int x = 0; x < words.GetWidth(); ++x) {
          const uint32_t letter = words.GetBits()[y * words.GetWidth() + x];
          const int px = at.x + x, py = at.y + y;
          ASSERT_TRUE(px >= 0 && py >= 0 && px < w && py < h);
          const uint32_t seen = drawn.GetBits()[py * w + px];
          double* sum = nullptr;
          if ((letter >> 24) >= 0xF0)
            sum = ink, ++inks;
          else if ((letter >> 24) == 0)
            sum = ground, ++grounds;
          if (!sum) continue;
          EXPECT_GE(seen >> 24, 0xF0u) << "the balloon shows through at " << px << ", " << py;
          sum[0] += (seen >> 16) & 0xFF;
          sum[1] += (seen >> 8) & 0xFF;
          sum[2] += seen & 0xFF;
        }
      ASSERT_GT(inks, 0);
      ASSERT_GT(grounds, 0);
      const double ratio = contrast(luminance(ink[0] / inks, ink[1] / inks, ink[2] / inks),
                                    luminance(ground[0] / grounds, ground[1] / grounds, ground[2] / grounds));
      EXPECT_GE(ratio, 4.5) << "letters " << ink[0] / inks << ", " << ink[1] / inks << ", " << ink[2] / inks
                            << " on " << ground[0] / grounds << ", " << ground[1] / grounds << ", "
                            << ground[2] / grounds;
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
