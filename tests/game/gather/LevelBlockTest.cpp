// Level creation from the levels file and the level block of a saved game:
// no level, the modes, the indexes at and past the ends, a location the
// levels file lost, and a gather-flowers level with buyers, combs, born ice
// and butterflies written, read and written again byte for byte.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "corva/io/Stream.h"
#include "game/board/BornIceManager.h"
#include "game/board/ButterflyManager.h"
#include "game/controls/GatheredFlowersControl.h"
#include "game/levels/Comb.h"
#include "game/levels/GatherFlowersLevel.h"
#include "game/levels/LevelFactory.h"
#include "tests/game/board/StreamBytes.h"
#include "tests/game/gather/GatherFixture.h"

namespace level_block_test_cases {

using namespace corva::lumbrel;

namespace {

// The text of whatever the call throws: a standard exception or a bare text.
std::string thrown_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

// Equal bytes, or where they first differ.
::testing::AssertionResult same_bytes(const std::string& want, const std::string& got) {
  if (want == got) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  return ::testing::AssertionFailure() << "sizes " << want.size() << " and " << got.size()
                                       << ", first difference at " << at;
}

std::string block_of(Level* level) {
  return written([&](corva::io::OStream& s) { write_level(s, level); });
}

// Reads a level block into a new level, or null.
std::unique_ptr<Level> read_block(const std::string& bytes, Game* game) {
  std::unique_ptr<Level> level;
  std::stringbuf buffer(bytes, std::ios::in | std::ios::binary);
  corva::io::IStream stream(&buffer);
  level.reset(read_level(stream, game));
  EXPECT_TRUE(stream.good());
  return level;
}

struct LevelBlocks : gather_test::GatherScopes {};

TEST_F(LevelBlocks, NoLevelIsFiveBytesAndReadsBackAsNone) {
  const std::string bytes = block_of(nullptr);
  EXPECT_EQ(std::string("\0\0\0\0\0", 5), bytes);
  Game other;
  EXPECT_FALSE(read_block(bytes, &other));
}

// The location, index and mode decide the kind; the registry's texts pass.
TEST_F(LevelBlocks, CreateLevelByLocationIndexAndMode) {
  write_levels(gather_test::levels_xml(
      "<odd_modes flowers_count=\"5\">\n<level mode=\"Gather_flowers\"/>\n<level mode=\"gather_flowers \"/>\n"
      "<level mode=\"\"/>\n<level mode=\"gather_flowers\" count=\"3\"/>\n</odd_modes>\n"));
  struct Case {
    const char* location;
    int index;
    const char* outcome;  // "gather", "null" or the thrown text
  };
  const Case cases[] = {
      {"fairy_wood", 0, "gather"},       {"fairy_wood", 1, "gather"},
      {"polyana_06", 0, "gather"},       {"fairy_wood", 2, "null"},  // the level count
      {"polyana_06", 1, "null"},         {"fairy_wood", 1000, "null"},
      {"fairy_wood", -1, "Level not exist"}, {"nowhere", 0, "Location not exist"},
      {"odd_modes", 0, "null"},  // letter case
      {"odd_modes", 1, "null"},  // a trailing blank
      {"odd_modes", 2, "null"},  // no mode
      {"odd_modes", 3, "gather"},
  };
  for (const Case& c : cases) {
    Game game;
    std::string outcome;
    const std::string text = thrown_text([&] {
      std::unique_ptr<Level> level(create_level(&game, c.location, c.index));
      outcome = !level ? "null" : dynamic_cast<GatherFlowersLevel*>(level.get()) ? "gather" : "other";
    });
    EXPECT_EQ(c.outcome, outcome.empty() ? text : outcome) << c.location << " " << c.index;
  }
  // The record's values reach the level.
  Game game;
  std::unique_ptr<Level> made(create_level(&game, "fairy_wood", 1));
  GatherFlowersLevel& level = dynamic_cast<GatherFlowersLevel&>(*made);
  EXPECT_EQ(12, level.target());
  EXPECT_EQ(6u, level.generator().types().size());
  EXPECT_EQ("fairy_wood", level.location_name());
  EXPECT_EQ(1, level.index());
  EXPECT_EQ(3, level.dec_turns());
  EXPECT_EQ(corva::math::Vector2<int>(gather_test::board_x, gather_test::board_y), level.cell_skin()->origin());
}

// A saved game whose level the levels file no longer has fails with the
// location and index named, whatever went: the location, the level, or
// its kind.
TEST_F(LevelBlocks, LevelTheLevelsFileLostFailsTheRead) {
  make("polyana_06", 0).init();
  const std::string saved = block_of(level.get());
  struct Case {
    const char* why;
    std::string levels;
  };
  std::string no_level = gather_test::levels_xml();
  no_level.replace(no_level.find("<polyana_06>"), std::string("<polyana_06>").size(), "<polyana_06>\n</polyana_06>\n<gone>");
  no_level.replace(no_level.find("</polyana_06>\n</adventure>"), std::string("</polyana_06>").size(), "</gone>");
  std::string other_kind = gather_test::levels_xml();
  other_kind.replace(other_kind.find("<level combs"), std::string("<level").size(), "<level mode=\"no_such_mode\"");
  const Case cases[] = {
      {"location gone", gather_test::levels_xml()},  // rewritten below without "polyana_06"
      {"level gone", no_level},
      {"unknown kind", other_kind},
  };
  for (const Case& c : cases) {
    std::string xml = c.levels;
    if (std::string(c.why) == "location gone") {
      const std::size_t from = xml.find("<polyana_06>");
      const std::size_t to = xml.find("</polyana_06>") + std::string("</polyana_06>\n").size();
      xml.erase(from, to - from);
    }
    write_levels(xml);
    Game game;
    std::stringbuf buffer(saved, std::ios::in | std::ios::binary);
    corva::io::IStream stream(&buffer);
    const std::string text = thrown_text([&] { delete read_level(stream, &game); });
    EXPECT_NE(std::string::npos, text.find("polyana_06")) << c.why << ": " << text;
    EXPECT_NE(std::string::npos, text.find("level 0")) << c.why << ": " << text;
  }
}

// The level's fields that a save keeps.
struct Snapshot {
  std::string board, generator, stat, butterflies, born_ice, combs;
  WantedFlowers wanted;
  CombSet comb_set;
  int dead_count, turns_to_ill, dec_turns_counter;
  std::size_t buyers;

  explicit Snapshot(GatherFlowersLevel& level) {
    board = written([&](corva::io::OStream& s) { level.board().write(s); });
    generator = written([&](corva::io::OStream& s) { level.generator().save(s); });
    stat = written([&](corva::io::OStream& s) { level.level_stat().write(s); });
    butterflies = written([&](corva::io::OStream& s) { write_butterflies(s, level.butterfly_manager()); });
    born_ice = written([&](corva::io::OStream& s) { write_born_ice(s, level.born_ice_manager()); });
    combs = std::to_string(level.combs_manager().combs().size()) + "/" +
            std::to_string(level.combs_manager().remaining());
    wanted = level.wanted();
    comb_set = level.comb_set();
    dead_count = level.dead_count();
    turns_to_ill = level.turns_to_ill();
    dec_turns_counter = level.dec_turns_counter();
    std::list<BouquetsControl::BuyerData> list;
    if (level.bouquets_control()) level.bouquets_control()->save_buyers(list);
    buyers = level.saved_buyers() ? level.saved_buyers()->size() : list.size();
  }
};

void expect_same(const Snapshot& a, const Snapshot& b) {
  EXPECT_TRUE(same_bytes(a.board, b.board));
  EXPECT_EQ(a.generator, b.generator);
  EXPECT_EQ(a.stat, b.stat);
  EXPECT_EQ(a.butterflies, b.butterflies);
  EXPECT_EQ(a.born_ice, b.born_ice);
  EXPECT_EQ(a.combs, b.combs);
  EXPECT_EQ(a.wanted, b.wanted);
  EXPECT_EQ(a.comb_set, b.comb_set);
  EXPECT_EQ(a.dead_count, b.dead_count);
  EXPECT_EQ(a.turns_to_ill, b.turns_to_ill);
  EXPECT_EQ(a.dec_turns_counter, b.dec_turns_counter);
  EXPECT_EQ(a.buyers, b.buyers);
}

TEST_F(LevelBlocks, GatherLevelReadsBackWhatItWroteByteForByte) {
  play_polyana();
  ASSERT_EQ(1, level->dead_count());
  ASSERT_EQ(5u, level->wanted().size());
  const std::string bytes = block_of(level.get());
  const Snapshot before(*level);

  // The block begins with the location and index, then the kind's version.
  const std::string head = Bytes().u32(0).data + std::string(1, '\1') + Bytes().text("polyana_06").i32(0).u32(0).data;
  EXPECT_EQ(head, bytes.substr(0, head.size()));
  // It ends with the wanted map, in type order, and the generator.
  Bytes tail;
  tail.u32(static_cast<uint32_t>(level->wanted().size()));
  for (const auto& entry : level->wanted()) tail.i32(entry.first).i32(entry.second);
  const std::string want_tail = tail.data + before.generator;
  EXPECT_EQ(want_tail, bytes.substr(bytes.size() - want_tail.size()));

  level->release_controls();
  level.reset();
  game.reset(new Game);
  std::unique_ptr<Level> read = read_block(bytes, game.get());
  ASSERT_TRUE(read);
  level.reset(dynamic_cast<GatherFlowersLevel*>(read.release()));
  ASSERT_TRUE(level);
  expect_same(before, Snapshot(*level));
  ASSERT_TRUE(level->saved_buyers());
  ASSERT_EQ(3u, level->saved_buyers()->size());
  const BouquetsControl::BuyerData& back = level->saved_buyers()->front();
  EXPECT_EQ("root/buyers/buyer_2", back.picture);
  EXPECT_EQ("points", back.reward_kind);
  EXPECT_EQ(40, back.reward_value);
  EXPECT_EQ(1.5f, back.order_timer);
  EXPECT_EQ(0.25f, back.wait_timer);
  ASSERT_TRUE(back.comb);
  EXPECT_EQ(level->combs_manager().combs().front(), back.comb);  // one object in one stream
  EXPECT_EQ("cut", level->board().cell(7, 6).local_bonus());
  EXPECT_EQ(state_dead, level->board().cell(4, 4).state());
  ASSERT_EQ(2u, level->born_ice_manager().sources().size());
  EXPECT_EQ(-3, level->born_ice_manager().sources().front().countdown);

  // Shown again, the buyers come back and the block is the same bytes.
  show();
  EXPECT_FALSE(level->saved_buyers());
  EXPECT_TRUE(same_bytes(bytes, block_of(level.get())));
}

// The buyers read with a level wait for its board to arrive; a save before
// then (the level not shown yet, its board still sliding in, or its screen
// closed while it slides) writes them as they were read.
TEST_F(LevelBlocks, BuyersReadBackAreSavedAsReadUntilTheBoardArrives) {
  play_polyana();
  const std::string bytes = block_of(level.get());
  const auto read_again = [&] {
    if (level) level->release_controls();
    level.reset();
    game.reset(new Game);
    level.reset(dynamic_cast<GatherFlowersLevel*>(read_block(bytes, game.get()).release()));
    ASSERT_TRUE(level);
    ASSERT_TRUE(level->saved_buyers());
  };

  read_again();
  EXPECT_TRUE(same_bytes(bytes, block_of(level.get()))) << "before its controls are made";

  read_again();
  level->create_controls(parent);
  EXPECT_TRUE(same_bytes(bytes, block_of(level.get()))) << "with its controls, before the board comes";
  level->start_board_arrival();
  level->update(0.125f);
  ASSERT_TRUE(level->board_arriving());
  EXPECT_TRUE(same_bytes(bytes, block_of(level.get()))) << "while the board slides in";

  // The game screen closed while the board slid in: its controls are gone.
  level->release_controls();
  EXPECT_TRUE(same_bytes(bytes, block_of(level.get()))) << "its controls released before the board came";
}

// A saved count above the target restores the type as complete.
TEST_F(LevelBlocks, GatheredCountsComeBackIntoTheGoalPanel) {
  make("fairy_wood", 0).init();
  show();
  const WantedFlowers wanted = level->wanted();
  ASSERT_EQ(5u, wanted.size());
  const CellType a = wanted.begin()->first, b = std::next(wanted.begin())->first;
  std::string bytes = block_of(level.get());
  // Rewrite the wanted map: a 4 of 10, b 13 of 10 (more arrived than wanted).
  const std::string generator = written([&](corva::io::OStream& s) { level->generator().save(s); });
  const std::size_t map_at = bytes.size() - generator.size() - (4 + 8 * wanted.size());
  Bytes map;
  map.u32(static_cast<uint32_t>(wanted.size()));
  for (const auto& entry : wanted) map.i32(entry.first).i32(entry.first == a ? 4 : entry.first == b ? 13 : 0);
  bytes.replace(map_at, 4 + 8 * wanted.size(), map.data);
  level->release_controls();
  level.reset();
  game.reset(new Game);
  level.reset(dynamic_cast<GatherFlowersLevel*>(read_block(bytes, game.get()).release()));
  ASSERT_TRUE(level);
  EXPECT_EQ(13, level->wanted().at(b));
  show();
  const boost::shared_ptr<GatheredFlowersControl>& panel = level->gathered_flowers_control();
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->is_complete(a));
  EXPECT_EQ(4, panel->gathered(a));
  EXPECT_TRUE(panel->is_complete(b));
  EXPECT_FALSE(level->is_level_complete());
}

// Cells carrying a piece of a player bonus load; other names fail the board.
TEST(CellBonusPieces, PlayerBonusPiecesLoadOtherNamesFail) {
  struct Case {
    std::string name;
    bool loads;
  };
  const Case cases[] = {{"cut", true},     {"whirl", true},  {"heal_all", true}, {"heal_all_ill", true},
                        {"bomb", true},    {"x2", true},     {"", true},         {"Cut", false},
                        {"cut ", false},   {"heal", false},  {"../x", false},
                        {std::string("whirl\0", 6), false}};
  for (const Case& c : cases) {
    Board board;
    board.resize(2, 1);
    board.cell(1, 0).set_local_bonus(c.name);
    const std::string bytes = written([&](corva::io::OStream& s) { board.write(s); });
    Board back;
    const int state = read_back(bytes, [&](corva::io::IStream& s) { back.read(s); });
    EXPECT_EQ(c.loads, state == 0) << c.name;
    if (c.loads) {
      EXPECT_EQ(c.name, back.cell(1, 0).local_bonus());
    } else {
      EXPECT_EQ(0, back.width()) << c.name;
    }
  }
}

}  // namespace

}  // namespace level_block_test_cases
