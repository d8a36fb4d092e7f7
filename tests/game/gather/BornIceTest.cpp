// Born ice: sources counting rotations, the choice between plain ice and a
// new source, the free neighbours a birth may take, removed sources and the
// saved block.

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "game/board/BornIceManager.h"
#include "game/board/CellView.h"
#include "tests/game/board/StreamBytes.h"
#include "tests/game/gather/ManagersFixture.h"

namespace born_ice_test_cases {

using namespace corva::lumbrel;
using managers_test::CommaLocale;

namespace {

const CellType flower = CellType(2);

struct BornIce : managers_test::Managers {
  // A board of flowers (or the given types) whose place `source` is a source
  // of born ice.
  TestLevel& start_with_source(int width, int height, const CellIndex& source,
                               std::vector<CellType> types = {}) {
    LevelRecord r = test_level_record(width, height);
    r.board.cells[static_cast<std::size_t>(source.x + source.y * width)] = place_field | place_born_ice;
    if (types.empty()) types.assign(static_cast<std::size_t>(width * height), flower);
    return start(r, types);
  }
  BornIceManager& born() { return level().born_ice_manager(); }
  void rotation() { born().on_rotation_finished(*manager, {}); }
  int covered(int cover) {
    int n = 0;
    for (const Cell& c : level().board().cells()) n += c.cover() == cover;
    return n;
  }
};

// With plain ice only, the source freezes a neighbour after 5 rotations, the
// next one 6 rotations later, then 7: rotations 5, 11 and 18.
TEST_F(BornIce, BirthsAfterFiveSixThenSevenRotations) {
  set_property("root/born_ice", "born_ice_prc", "0");
  start_with_source(5, 5, CellIndex(2, 2));
  ASSERT_EQ(1u, born().sources().size());
  EXPECT_EQ(5, born().sources().front().countdown);
  std::vector<int> births;
  for (int rotation = 1; rotation <= 25; ++rotation) {
    const int before = covered(cover_ice);
    this->rotation();
    if (covered(cover_ice) != before) births.push_back(rotation);
  }
  EXPECT_EQ((std::vector<int>{5, 11, 18}), births);
  ASSERT_EQ(1u, born().sources().size());
  const BornIceManager::Source& source = born().sources().front();
  EXPECT_EQ(3, source.births);
  EXPECT_EQ(1, source.countdown);  // 1 x 3 + 5 = 8 after the 18th, less 7
  EXPECT_EQ(3, count_sounds("data/sounds/board/born_snowflake"));
  EXPECT_EQ(0, count_sounds("data/sounds/board/born_ice"));
}

// The source at (0, 0) of a 2 x 1 board has one neighbour, (1, 0): the fifth
// rotation draws its index (rand() % 1), then r = rand() / 32767, and a new
// source comes when born_ice_prc > r. The fraction is read from the property
// file also under a decimal-comma locale.
TEST_F(BornIce, ShareChoosesNewSourceOrPlainIce) {
  struct Case {
    const char* prc;
    int draw;
    bool comma_locale;
    int cover, flags;
    const char* sound;
    std::size_t sources;
  } cases[] = {
      {"0", 0, false, cover_ice, 0x9, "data/sounds/board/born_snowflake", 1},
      {"1", 32766, false, cover_born_ice, 0x21, "data/sounds/board/born_ice", 2},
      {"1", 32767, false, cover_ice, 0x9, "data/sounds/board/born_snowflake", 1},  // r = 1 is not below 1
      {"0.5", 16383, false, cover_born_ice, 0x21, "data/sounds/board/born_ice", 2},
      {"0.5", 16384, false, cover_ice, 0x9, "data/sounds/board/born_snowflake", 1},
      {"0.5", 16383, true, cover_born_ice, 0x21, "data/sounds/board/born_ice", 2},
      {"0.5", 16384, true, cover_ice, 0x9, "data/sounds/board/born_snowflake", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prc) + " draw " + std::to_string(c.draw) +
                 (c.comma_locale ? " de_DE" : ""));
    std::unique_ptr<CommaLocale> locale;
    if (c.comma_locale) locale.reset(new CommaLocale);
    lang()->remove_properties("root/born_ice");
    set_property("root/born_ice", "born_ice_prc", c.prc);
    sounds.clear();
    start_with_source(2, 1, CellIndex(0, 0));
    for (int i = 0; i < 4; ++i) rotation();
    corva::set_rand_state(managers_test::state_one_before(managers_test::state_before(c.draw)));
    rotation();
    const Cell& target = level().board().cell(1, 0);
    EXPECT_EQ(c.cover, target.cover());
    EXPECT_EQ(c.flags, target.flags());
    EXPECT_EQ(std::vector<std::string>{c.sound}, sounds);
    ASSERT_EQ(c.sources, born().sources().size());
    EXPECT_EQ(CellIndex(0, 0), born().sources().front().place);
    EXPECT_EQ(6, born().sources().front().countdown);
    EXPECT_EQ(1, born().sources().front().births);
    if (c.sources == 2) {
      EXPECT_EQ(CellIndex(1, 0), born().sources().back().place);
      EXPECT_EQ(5, born().sources().back().countdown);
      EXPECT_EQ(0, born().sources().back().births);
    }
  }
}

// A new source makes its first countdown step at the next rotation: with
// every birth a source, the source born at rotation 5 gives birth itself at
// rotation 10, one before its parent's second birth at 11.
TEST_F(BornIce, NewSourceStartsCountingAtTheNextRotation) {
  set_property("root/born_ice", "born_ice_prc", "1");
  start_with_source(1, 3, CellIndex(0, 0));
  for (int i = 0; i < 5; ++i) rotation();
  ASSERT_EQ(2u, born().sources().size());
  EXPECT_EQ(cover_born_ice, level().board().cell(0, 1).cover());
  for (int i = 0; i < 5; ++i) rotation();
  ASSERT_EQ(3u, born().sources().size());
  EXPECT_EQ(CellIndex(0, 2), born().sources().back().place);
  EXPECT_EQ(CellIndex(0, 1), (++born().sources().begin())->place);
  EXPECT_EQ(1, (++born().sources().begin())->births);
  EXPECT_EQ(1, born().sources().front().countdown);
}

// Only a plain idle normal flower without cover or bonus is taken; a source
// without one keeps counting below 0 and freezes the neighbour the rotation
// after it qualifies.
TEST_F(BornIce, OnlyFreeNeighboursAreFrozen) {
  struct Case {
    const char* what;
    void (*spoil)(Cell&, CellView&);
  } cases[] = {
      {"grass", [](Cell& c, CellView&) { c.set_type(cell_grass); }},
      {"empty", [](Cell& c, CellView&) { c.set_type(cell_empty); }},
      {"ill", [](Cell& c, CellView&) { c.set_state(state_ill); }},
      {"dead", [](Cell& c, CellView&) { c.set_state(state_dead); }},
      {"bonus", [](Cell& c, CellView&) { c.set_local_bonus("bomb"); }},
      {"web", [](Cell& c, CellView&) { c.set_cover(cover_web); }},
      {"ice place", [](Cell& c, CellView&) { c.set_flags(place_field | place_ice); }},
      {"arrival place", [](Cell& c, CellView&) { c.set_flags(place_field | place_arrival); }},
      {"busy", [](Cell&, CellView& v) { v.add_busy(); }},
  };
  set_property("root/born_ice", "born_ice_prc", "0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_with_source(2, 1, CellIndex(0, 0));
    Cell& neighbour = level().board().cell(1, 0);
    CellView& view = *manager->views().view(1, 0);
    const Cell saved = neighbour;
    c.spoil(neighbour, view);
    for (int i = 0; i < 7; ++i) rotation();
    EXPECT_EQ(-2, born().sources().front().countdown);
    EXPECT_EQ(0, born().sources().front().births);
    EXPECT_NE(cover_ice, neighbour.cover());
    neighbour = saved;
    while (view.is_busy()) view.release_busy();
    rotation();
    EXPECT_EQ(cover_ice, neighbour.cover());
    EXPECT_EQ(1, born().sources().front().births);
    EXPECT_EQ(6, born().sources().front().countdown);
  }
}

TEST_F(BornIce, RemovingASourcePlaceDropsOnlyThatSource) {
  set_property("root/born_ice", "born_ice_prc", "1");
  start_with_source(1, 3, CellIndex(0, 0));
  for (int i = 0; i < 5; ++i) rotation();
  ASSERT_EQ(2u, born().sources().size());
  born().on_cell_removed(*manager, CellIndex(0, 2));  // no source there
  EXPECT_EQ(2u, born().sources().size());
  born().on_cell_removed(*manager, CellIndex(0, 0));
  ASSERT_EQ(1u, born().sources().size());
  EXPECT_EQ(CellIndex(0, 1), born().sources().front().place);
}

// A source that waited in vain has a negative countdown; the saved block
// keeps it, and reading it back gives the same sources and the same bytes.
TEST_F(BornIce, SavedBlockKeepsNegativeCountdowns) {
  set_property("root/born_ice", "born_ice_prc", "0");
  start_with_source(2, 2, CellIndex(1, 1), {flower, cell_grass, cell_grass, flower});
  for (int i = 0; i < 8; ++i) rotation();
  ASSERT_EQ(1u, born().sources().size());
  ASSERT_EQ(-3, born().sources().front().countdown);
  const std::string bytes = written([&](corva::io::OStream& s) { write_born_ice(s, born()); });
  EXPECT_EQ(Bytes().u32(0).u32(1).u32(0).i32s({1, 1, -3, 0}).data, bytes);

  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> want;  // x, y, countdown, births per source
    bool written_back_same;
  } cases[] = {
      {"written", bytes, {1, 1, -3, 0}, true},
      {"two", Bytes().u32(0).u32(2).u32(0).i32s({4, 5, -7, 2}).u32(0).i32s({0, 3, 6, 0}).data,
       {4, 5, -7, 2, 0, 3, 6, 0}, true},
      {"count after the marker", Bytes().u32(0).u32(0xFFFFFFFEu).u32(1).u32(0).i32s({2, 0, -1, 9}).data,
       {2, 0, -1, 9}, false},
      {"none", Bytes().u32(0).u32(0).data, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BornIceManager other(&level());
    EXPECT_EQ(0, read_back(c.bytes, [&](corva::io::IStream& s) { read_born_ice(s, other); }));
    std::vector<int> got;
    for (const BornIceManager::Source& s : other.sources())
      got.insert(got.end(), {s.place.x, s.place.y, s.countdown, s.births});
    EXPECT_EQ(c.want, got);
    if (c.written_back_same)
      EXPECT_EQ(c.bytes, written([&](corva::io::OStream& s) { write_born_ice(s, other); }));
  }
}

// A block cut short fails the stream and keeps the sources read before.
TEST_F(BornIce, ShortBlockKeepsWhatWasRead) {
  start_with_source(2, 1, CellIndex(0, 0));
  const std::string whole =
      Bytes().u32(0).u32(2).u32(0).i32s({4, 5, -7, 2}).u32(0).i32s({0, 3, 6, 0}).data;
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    BornIceManager other(&level());
    const int state = read_back(whole.substr(0, cut), [&](corva::io::IStream& s) { read_born_ice(s, other); });
    EXPECT_NE(0, state);
    EXPECT_EQ(cut >= 8 + 20 ? 1u : 0u, other.sources().size());
  }
}

// A source's place, countdown and births as play can leave them: a place of
// a board, a countdown that play keeps within max_play_count either way, and
// births from 0 up to max_play_count. A value one past fails the stream like
// a damaged block; the values at the bound load as they were.
TEST_F(BornIce, SavedCountsBeyondWhatPlayLeavesAreRefused) {
  start_with_source(2, 1, CellIndex(0, 0));
  const int32_t most = max_play_count;
  const struct {
    const char* what;
    int32_t x, y, countdown, births;
    bool loads;
  } cases[] = {
      {"ordinary", 1, 0, 6, 1, true},
      {"countdown at the top", 0, 0, most, 0, true},
      {"countdown one past the top", 0, 0, most + 1, 0, false},
      {"countdown at the bottom", 0, 0, -most, 0, true},
      {"countdown one past the bottom", 0, 0, -most - 1, 0, false},
      {"countdown INT_MAX", 0, 0, INT_MAX, 0, false},
      {"countdown INT_MIN", 0, 0, INT_MIN, 0, false},
      {"births at the top", 0, 0, 3, most, true},
      {"births one past the top", 0, 0, 3, most + 1, false},
      {"births INT_MAX", 0, 0, 3, INT_MAX, false},
      {"births below none", 0, 0, 3, -1, false},
      {"births INT_MIN", 0, 0, 3, INT_MIN, false},
      {"place at the largest board's corner", Board::max_side - 1, Board::max_side - 1, 3, 0, true},
      {"x past the largest board", Board::max_side, 0, 3, 0, false},
      {"y past the largest board", 0, Board::max_side, 3, 0, false},
      {"x below 0", -1, 0, 3, 0, false},
      {"x INT_MAX", INT_MAX, 0, 3, 0, false},
      {"y INT_MIN", 0, INT_MIN, 3, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = Bytes().u32(0).u32(2).u32(0).i32s({1, 0, 4, 2}).u32(0)
                                  .i32s({c.x, c.y, c.countdown, c.births}).data;
    BornIceManager other(&level());
    const int state = read_back(bytes, [&](corva::io::IStream& s) { read_born_ice(s, other); });
    EXPECT_EQ(c.loads, state == 0);
    ASSERT_EQ(c.loads ? 2u : 1u, other.sources().size());
    if (c.loads) {
      EXPECT_EQ(c.countdown, other.sources().back().countdown);
      EXPECT_EQ(c.births, other.sources().back().births);
      EXPECT_EQ(bytes, written([&](corva::io::OStream& s) { write_born_ice(s, other); }));
    }
  }
}

// Sources loaded at the bounds and played: a source with the most births
// gives birth again and keeps its births and the longest wait; one that
// waits at the lowest countdown without a free neighbour stays there. What
// play then saves loads again, and a second round of play keeps it so.
TEST_F(BornIce, CountsAtTheirBoundsPlayAndLoadAgain) {
  set_property("root/born_ice", "born_ice_prc", "0");
  const int32_t most = max_play_count;
  const struct {
    const char* what;
    int32_t countdown, births;
    bool neighbour_free;
    int32_t countdown_after, births_after;
  } cases[] = {
      {"the most births", 1, most, true, most, most},
      {"the longest wait", most, 0, true, most - 1, 0},
      {"the lowest countdown", -most, 4, false, -most, 4},
      {"the lowest countdown, then a birth", -most, 4, true, 1 * 5 + 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start_with_source(2, 1, CellIndex(0, 0), {flower, c.neighbour_free ? flower : cell_grass});
    const Cell neighbour = level().board().cell(1, 0);
    std::string bytes = Bytes().u32(0).u32(1).u32(0).i32s({0, 0, c.countdown, c.births}).data;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "loaded" : "saved after play");
      ASSERT_EQ(0, read_back(bytes, [&](corva::io::IStream& s) { read_born_ice(s, born()); }));
      ASSERT_EQ(1u, born().sources().size());
      rotation();
      const BornIceManager::Source& source = born().sources().front();
      if (round == 0) {
        EXPECT_EQ(c.countdown_after, source.countdown);
        EXPECT_EQ(c.births_after, source.births);
      }
      bytes = written([&](corva::io::OStream& s) { write_born_ice(s, born()); });
      // Put the neighbour back for the next round.
      level().board().cell(1, 0) = neighbour;
    }
    BornIceManager again(&level());
    EXPECT_EQ(0, read_back(bytes, [&](corva::io::IStream& s) { read_born_ice(s, again); }));
  }
}

// Settings that make a wait beyond the int range, or below it, are held at
// the bounds a saved source may hold, so the next save loads.
TEST_F(BornIce, WaitsFromExtremeSettingsStayWithinTheSavedBounds) {
  set_property("root/born_ice", "born_ice_prc", "0");
  const int32_t most = max_play_count;
  const struct {
    const char* swaps, *inc;
    int32_t first_countdown, countdown_after_birth;
  } cases[] = {
      {"2147483647", "2147483647", most, most},
      {"-2147483648", "-2147483648", -most, -most},
      {"5", "2147483647", 5, most},
      {"-2147483648", "1", -most, -most},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.swaps) + " " + c.inc);
    lang()->remove_properties("root/born_ice");
    set_property("root/born_ice", "born_ice_prc", "0");
    set_property("root/born_ice", "swaps_to_born", c.swaps);
    set_property("root/born_ice", "inc_swaps_per_born", c.inc);
    start_with_source(2, 1, CellIndex(0, 0));
    ASSERT_EQ(1u, born().sources().size());
    EXPECT_EQ(c.first_countdown, born().sources().front().countdown);
    // A source one rotation before a birth, which sets the next wait.
    std::string bytes = Bytes().u32(0).u32(1).u32(0).i32s({0, 0, 1, 0}).data;
    ASSERT_EQ(0, read_back(bytes, [&](corva::io::IStream& s) { read_born_ice(s, born()); }));
    rotation();
    EXPECT_EQ(1, born().sources().front().births);
    EXPECT_EQ(c.countdown_after_birth, born().sources().front().countdown);
    rotation();
    bytes = written([&](corva::io::OStream& s) { write_born_ice(s, born()); });
    BornIceManager again(&level());
    EXPECT_EQ(0, read_back(bytes, [&](corva::io::IStream& s) { read_born_ice(s, again); }));
  }
}

}  // namespace

}  // namespace born_ice_test_cases
