// Butterflies: the wait between arrivals, where one may settle, catching one
// in a gathered chain (paid once), losing one with its cell, the points
// text, the saved counters and the bouquet prizes of the levels file.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/ButterflyManager.h"
#include "game/board/CellView.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "tests/game/board/StreamBytes.h"
#include "tests/game/gather/ManagersFixture.h"

namespace butterfly_test_cases {

using namespace corva::lumbrel;
using managers_test::CommaLocale;
using managers_test::state_before;

namespace {

const CellType flower = CellType(3);

struct Butterflies : managers_test::Managers {
  // A level of `width` x `height` flowers (or the given types) waiting for
  // `count` butterflies.
  TestLevel& start_with(int width, int height, int count, std::vector<CellType> types = {}) {
    LevelRecord r = test_level_record(width, height);
    r.butterfly = count;
    if (types.empty()) types.assign(static_cast<std::size_t>(width * height), flower);
    return start(r, types);
  }
  ButterflyManager& butterflies() { return level().butterfly_manager(); }
  int covered() {
    int n = 0;
    for (const Cell& c : level().board().cells()) n += c.cover() == cover_butterfly;
    return n;
  }
  corva::properties::Property* property(const std::string& name) {
    return lang()->properties("root/common/butterlfy")->property(name);
  }
};

// The first wait is 5 + rand() % 5 from the built-in bounds, even when the
// property file gives other bounds; later waits take the properties.
TEST_F(Butterflies, FirstWaitIsFiveToNine) {
  struct Case {
    int draw, wait;
  } cases[] = {{0, 5}, {4, 9}, {5, 5}, {13, 8}, {32767, 7}};
  for (const Case& c : cases) {
    corva::set_rand_state(state_before(c.draw));
    Game game;
    ButterflyManager manager(&game, 3);
    EXPECT_EQ(c.wait, manager.turns_to_next()) << c.draw;
    EXPECT_EQ(3, manager.remaining());
    EXPECT_EQ(0, manager.present());
  }
  set_property("root/common/butterlfy", "min_turns_to_next", "2");
  set_property("root/common/butterlfy", "max_turns_to_next", "4");
  corva::set_rand_state(state_before(9));
  Game game;
  ButterflyManager manager(&game, 1);
  EXPECT_EQ(9, manager.turns_to_next());
  EXPECT_EQ(2, manager.min_turns_to_next());
  EXPECT_EQ(4, manager.max_turns_to_next());
}

// Each gathered chain counts down the wait; at 0 a new wait is drawn from
// the properties (min 2, max 4: 2 + rand() % 2) and a butterfly tries to
// arrive. A min of 0 makes every wait 0, so every chain tries.
TEST_F(Butterflies, ChainsCountDownToAnArrival) {
  set_property("root/common/butterlfy", "min_turns_to_next", "2");
  set_property("root/common/butterlfy", "max_turns_to_next", "4");
  corva::set_rand_state(state_before(0));  // first wait 5
  start_with(1, 1, 5);
  for (int chain = 1; chain <= 4; ++chain) {
    butterflies().on_chain_submitted(*manager, {});
    EXPECT_EQ(5 - chain, butterflies().turns_to_next());
  }
  EXPECT_EQ(0, butterflies().present());
  butterflies().on_chain_submitted(*manager, {});
  EXPECT_EQ(1, butterflies().present());
  EXPECT_EQ(cover_butterfly, level().board().cell(0, 0).cover());
  EXPECT_GE(butterflies().turns_to_next(), 2);
  EXPECT_LE(butterflies().turns_to_next(), 3);
  EXPECT_EQ(1, count_sounds("data/sounds/board/butterfly_arrive"));
  EXPECT_EQ(CellIndex(0, 0), level().butterfly_cell());  // announced to the listeners

  property("min_turns_to_next")->set_value("0");
  for (int chain = 0; chain < 3; ++chain) butterflies().on_chain_submitted(*manager, {});
  for (int chain = 0; chain < 3; ++chain) {
    butterflies().on_chain_submitted(*manager, {});
    EXPECT_EQ(0, butterflies().turns_to_next());
  }
}

// An arrival takes only a normal idle flower without cover, and none while
// as many butterflies are present as remain; on a board without places it
// draws nothing at all.
TEST_F(Butterflies, ArrivalTakesOnlyFreeFlowers) {
  struct Case {
    const char* what;
    void (*spoil)(Cell&, CellView&);
    bool arrives;
  } cases[] = {
      {"flower", [](Cell&, CellView&) {}, true},
      {"grass", [](Cell& c, CellView&) { c.set_type(cell_grass); }, false},
      {"empty", [](Cell& c, CellView&) { c.set_type(cell_empty); }, false},
      {"ill", [](Cell& c, CellView&) { c.set_state(state_ill); }, false},
      {"dead", [](Cell& c, CellView&) { c.set_state(state_dead); }, false},
      {"web", [](Cell& c, CellView&) { c.set_cover(cover_web); }, false},
      {"busy", [](Cell&, CellView& v) { v.add_busy(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sounds.clear();
    start_with(1, 1, 1);
    c.spoil(level().board().cell(0, 0), *manager->views().view(0, 0));
    butterflies().try_arrive(*manager);
    EXPECT_EQ(c.arrives ? 1 : 0, butterflies().present());
    EXPECT_EQ(c.arrives ? 1 : 0, count_sounds("data/sounds/board/butterfly_arrive"));
  }
  // Two places, two butterflies: the second never lands on the first.
  start_with(2, 1, 2);
  butterflies().try_arrive(*manager);
  butterflies().try_arrive(*manager);
  EXPECT_EQ(2, butterflies().present());
  EXPECT_EQ(2, covered());
  // Present equals remaining: no third.
  start_with(2, 1, 1);
  butterflies().try_arrive(*manager);
  butterflies().try_arrive(*manager);
  EXPECT_EQ(1, butterflies().present());
  EXPECT_EQ(1, covered());
}

TEST_F(Butterflies, BoardWithoutPlacesBringsNoButterfly) {
  for (const std::pair<int, int>& size : {std::make_pair(0, 3), std::make_pair(3, 0), std::make_pair(0, 0)}) {
    start_with(size.first, size.second, 2);
    butterflies().try_arrive(*manager);
    EXPECT_EQ(0, butterflies().present());
    butterflies().on_chain_submitted(*manager, {});  // counts the wait down without a butterfly
  }
  EXPECT_EQ(0, count_sounds("data/sounds/board/butterfly_arrive"));
}

// A caught butterfly pays 1000 to the level's and the game's statistics,
// floats its points and counts one butterfly; the same cells reported again
// before they are removed (as the whirl does) pay nothing more. The removal
// then lowers both counters.
TEST_F(Butterflies, CaughtButterflyPaysBothStatisticsOncePerCell) {
  start_with(3, 1, 2);
  butterflies().try_arrive(*manager);
  butterflies().try_arrive(*manager);
  ASSERT_EQ(2, butterflies().present());
  const std::set<CellIndex> chain{CellIndex(0, 0), CellIndex(1, 0), CellIndex(2, 0)};
  for (int report = 0; report < 3; ++report) butterflies().on_chain_submitted(*manager, chain);
  EXPECT_EQ(2000, level().level_stat().points);
  EXPECT_EQ(2000, game->game_stat().points());
  EXPECT_EQ(2, level().level_stat().butterflies);
  EXPECT_EQ(2, count_sounds("data/sounds/board/butterfly_submit"));
  EXPECT_EQ(2u, manager->float_strings()->controllers().size());
  EXPECT_EQ(2, covered());  // the removal clears the cover
  for (const CellIndex& at : chain) butterflies().on_cell_removed(*manager, at);
  EXPECT_EQ(0, covered());
  EXPECT_EQ(0, butterflies().present());
  EXPECT_EQ(0, butterflies().remaining());
  EXPECT_EQ(2000, game->game_stat().points());
}

// Without a running level the butterfly is heard but not paid.
TEST_F(Butterflies, NoLevelNoPay) {
  start_with(1, 1, 1);
  butterflies().try_arrive(*manager);
  ASSERT_EQ(1, butterflies().present());
  Level& kept = level();
  boost::shared_ptr<Level> held = game->level_ptr();
  game->set_level(boost::shared_ptr<Level>());
  kept.butterfly_manager().on_chain_submitted(*manager, {CellIndex(0, 0)});
  EXPECT_EQ(0, game->game_stat().points());
  EXPECT_EQ(0, kept.level_stat().points);
  EXPECT_EQ(1, count_sounds("data/sounds/board/butterfly_submit"));
  game->set_level(held);
}

// A removal outside a chain loses the butterfly for good; a death lets it
// fly off, so another may come.
TEST_F(Butterflies, RemovalAndDeathEndAButterfly) {
  struct Case {
    bool died;
    int remaining;
  } cases[] = {{false, 1}, {true, 2}};
  for (const Case& c : cases) {
    start_with(1, 1, 2);
    butterflies().try_arrive(*manager);
    ASSERT_EQ(1, butterflies().present());
    if (c.died)
      butterflies().on_cell_died(*manager, CellIndex(0, 0));
    else
      butterflies().on_cell_removed(*manager, CellIndex(0, 0));
    EXPECT_EQ(cover_none, level().board().cell(0, 0).cover());
    EXPECT_EQ(0, butterflies().present());
    EXPECT_EQ(c.remaining, butterflies().remaining());
    EXPECT_EQ(0, level().level_stat().points);
  }
}

// "points" applies from the property file and, changed while playing, to
// the next catch with a new picture.
TEST_F(Butterflies, PointsFollowTheirProperty) {
  set_property("root/common/butterlfy", "points", "250");
  start_with(2, 1, 2);
  butterflies().try_arrive(*manager);
  butterflies().try_arrive(*manager);
  butterflies().on_chain_submitted(*manager, {CellIndex(0, 0)});
  EXPECT_EQ(250, level().level_stat().points);
  const boost::shared_ptr<Pax::MemoryImage> first = butterflies().points_image();
  ASSERT_TRUE(first);
  property("points")->set_value("300");
  EXPECT_FALSE(butterflies().points_image());
  butterflies().on_chain_submitted(*manager, {CellIndex(1, 0)});
  EXPECT_EQ(550, level().level_stat().points);
  EXPECT_EQ(550, game->game_stat().points());
  EXPECT_TRUE(butterflies().points_image());
  EXPECT_NE(first, butterflies().points_image());
}

// Without its font the points picture is one empty pixel; with it, the text
// of "root/bonus_float_string/@butterfly" with the points, in one line.
TEST_F(Butterflies, PointsPicture) {
  start_with(1, 1, 1);
  butterflies().make_points_image();
  ASSERT_TRUE(butterflies().points_image());
  EXPECT_EQ(1, butterflies().points_image()->GetWidth());
  EXPECT_EQ(1, butterflies().points_image()->GetHeight());

  loaders->fonts["root/butterfly/font"] = font;
  corva::fw::skin()->set_text("root/bonus_float_string/@butterfly", L"+%points%");
  butterflies().make_points_image();
  EXPECT_EQ(font->StringWidth(L"+1000"), butterflies().points_image()->GetWidth());
  EXPECT_EQ(font->GetHeight(), butterflies().points_image()->GetHeight());
}

// The saved block: version 0, present, remaining, turns to the next arrival.
TEST_F(Butterflies, SavedCounters) {
  corva::set_rand_state(state_before(2));  // first wait 7
  start_with(2, 1, 3);
  butterflies().try_arrive(*manager);
  const std::string bytes = written([&](corva::io::OStream& s) { write_butterflies(s, butterflies()); });
  EXPECT_EQ(Bytes().u32(0).i32s({1, 3, 7}).data, bytes);
  Game other_game;
  ButterflyManager other(&other_game, 0);
  EXPECT_EQ(0, read_back(Bytes().u32(0).i32s({2, 5, -1}).data,
                         [&](corva::io::IStream& s) { read_butterflies(s, other); }));
  EXPECT_EQ(2, other.present());
  EXPECT_EQ(5, other.remaining());
  EXPECT_EQ(-1, other.turns_to_next());
}

// Bouquet prizes: every attribute of "root/bouquet_prizes" in name order,
// read with a decimal point also under a decimal-comma locale; none without
// the element.
TEST_F(Butterflies, BouquetPrizesFromTheLevelsFile) {
  struct Case {
    const char* body;
    bool comma_locale;
    std::vector<std::pair<std::string, float>> want;
  } cases[] = {
      {"<bouquet_prizes zeta=\"2.5\" alpha=\"10\" mid=\"0.125\"/>", false,
       {{"alpha", 10.0f}, {"mid", 0.125f}, {"zeta", 2.5f}}},
      {"<bouquet_prizes zeta=\"2.5\" alpha=\"10\" mid=\"0.125\"/>", true,
       {{"alpha", 10.0f}, {"mid", 0.125f}, {"zeta", 2.5f}}},
      {"<bonuses none=\"1\"/>", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::unique_ptr<CommaLocale> locale;
    if (c.comma_locale) locale.reset(new CommaLocale);
    write_levels(c.body);
    Game game;
    std::vector<std::pair<std::string, float>> got;
    for (const BouquetPrize& p : game.bouquet_prizes()) got.emplace_back(p.name, p.value);
    EXPECT_EQ(c.want, got);
  }
  // No levels file at all.
  std::remove((folder + "/xml/levels.xml").c_str());
  Game game;
  EXPECT_TRUE(game.bouquet_prizes().empty());
}

}  // namespace

}  // namespace butterfly_test_cases
