// Damaged level blocks of a gather-flowers level with buyers and combs: cut
// at every offset, each count and length made huge, and names that are not
// ours. Every read fails with an error, and nothing is allocated beyond what
// the bytes could hold.

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "corva/io/Stream.h"
#include "game/levels/LevelFactory.h"
#include "tests/game/gather/GatherFixture.h"
#include "tests/game/gather/ReadLevelFailures.h"
#include "tests/support/AllocationWatch.h"

namespace level_damage_test_cases {

using namespace corva::lumbrel;

namespace {

struct LevelDamage : gather_test::GatherScopes {
  std::string block() {
    return written([this](corva::io::OStream& s) { write_level(s, level.get()); });
  }
  // Where the dead count lies in the block, followed by the threshold of
  // the ill rule and the turns counted towards its lowering.
  std::size_t counters_at() {
    const std::size_t board_at = 4 + 1 + 4 + 10 + 4 + 4 + 4;
    return board_at + written([&](corva::io::OStream& s) { level->board().write(s); }).size() +
           written([&](corva::io::OStream& s) { level->combs_manager().save(s); }).size() + 28 + 16;
  }
};

// Where the counts and lengths of a block lie.
struct Layout {
  std::size_t location_length = 5;
  std::size_t board_count = 0, combs_count = 0, born_ice_count = 0, comb_set_count = 0;
  std::size_t buyers_count = 0, wanted_count = 0, generator_count = 0;
  std::size_t first_bonus_name = 0;  // the length word of the first cell bonus name
};

TEST_F(LevelDamage, DamagedBlocksFailClearlyWithoutHugeAllocations) {
  play_polyana();
  const std::string bytes = block();
  GatherFlowersLevel& saved = *level;

  // The block's parts, written alone, give their sizes.
  const std::size_t board_at = 4 + 1 + 4 + 10 + 4 + 4 + 4;
  const std::size_t board_size = written([&](corva::io::OStream& s) { saved.board().write(s); }).size();
  const std::size_t combs_size = written([&](corva::io::OStream& s) { saved.combs_manager().save(s); }).size();
  const std::size_t born_ice_size =
      written([&](corva::io::OStream& s) { write_born_ice(s, saved.born_ice_manager()); }).size();
  const std::size_t generator_size =
      written([&](corva::io::OStream& s) { saved.generator().save(s); }).size();
  Layout at;
  at.board_count = board_at + 4;
  at.first_bonus_name = at.board_count + 4 + 24;
  at.combs_count = board_at + board_size + 4;
  const std::size_t born_ice_at = board_at + board_size + combs_size + 28 + 16 + 12;
  at.born_ice_count = born_ice_at + 4;
  at.comb_set_count = born_ice_at + born_ice_size;
  std::size_t set_size = 4;
  for (const auto& entry : saved.comb_set()) set_size += 4 + entry.first.size() + 4;
  at.buyers_count = at.comb_set_count + set_size + 4 + 1;
  at.generator_count = bytes.size() - generator_size + 4;
  at.wanted_count = bytes.size() - generator_size - 4 - 8 * saved.wanted().size();
  // The layout is right: the words found there are the counts.
  auto word = [&](std::size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[offset + std::size_t(i)]);
    return v;
  };
  ASSERT_EQ(10u, word(at.location_length));
  ASSERT_EQ(144u, word(at.board_count));
  ASSERT_EQ(2u, word(at.combs_count));
  ASSERT_EQ(2u, word(at.born_ice_count));
  ASSERT_EQ(3u, word(at.comb_set_count));
  ASSERT_EQ(1, bytes[at.buyers_count - 1]);
  ASSERT_EQ(3u, word(at.buyers_count));
  ASSERT_EQ(5u, word(at.wanted_count));
  ASSERT_EQ(5u, word(at.generator_count));
  ASSERT_EQ(0u, word(at.first_bonus_name));  // the first cell has no local bonus
  const std::size_t counters_at = this->counters_at();
  level->release_controls();
  level.reset();

  std::vector<std::pair<std::string, std::string>> cases;
  for (std::size_t n = 0; n < bytes.size(); ++n) cases.push_back({"cut at " + std::to_string(n), bytes.substr(0, n)});
  const std::pair<const char*, std::size_t> counts[] = {
      {"location length", at.location_length}, {"board count", at.board_count},
      {"combs count", at.combs_count},         {"born ice count", at.born_ice_count},
      {"comb set count", at.comb_set_count},   {"buyers count", at.buyers_count},
      {"wanted count", at.wanted_count},       {"generator count", at.generator_count},
      {"bonus name length", at.first_bonus_name}};
  for (const auto& count : counts)
    for (uint32_t huge : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x00100000u}) {
      // A string length of 0xFFFFFFFF is the empty string: the cell simply
      // has no bonus.
      if (count.second == at.first_bonus_name && huge == 0xFFFFFFFFu) continue;
      std::string damaged = bytes;
      damaged.replace(count.second, 4, Bytes().u32(huge).data);
      cases.push_back({std::string(count.first) + " " + std::to_string(huge), damaged});
      // Behind the marker that may precede a count.
      damaged = bytes.substr(0, count.second) + Bytes().u32(0xFFFFFFFEu).u32(huge).data +
                bytes.substr(count.second + 4);
      cases.push_back({std::string(count.first) + " marked " + std::to_string(huge), damaged});
    }
  // Names that are none of ours: a cell's bonus, a wanted type, a location.
  for (const char* name : {"../../x", "bomb ", "Cut", "heal_all_illl"}) {
    std::string damaged = bytes;
    damaged.replace(at.first_bonus_name, 4, Bytes().text(name).data);
    cases.push_back({std::string("cell bonus ") + name, damaged});
  }
  for (int32_t type : {8, 9, 10, -1, 1000000}) {
    std::string damaged = bytes;
    damaged.replace(at.wanted_count + 4, 4, Bytes().i32(type).data);
    cases.push_back({"wanted type " + std::to_string(type), damaged});
  }
  for (const char* location : {"polyana_6", "", "../polyana_06"}) {
    std::string damaged = bytes;
    damaged.replace(at.location_length, 4 + 10, Bytes().text(location).data);
    cases.push_back({std::string("location \"") + location + "\"", damaged});
  }
  {
    std::string damaged = bytes;
    damaged.replace(at.location_length + 4 + 10, 4, Bytes().i32(-1).data);
    cases.push_back({"index -1", damaged});
  }
  // Counters of the ill and dead rules that play could not leave: more dead
  // cells than the 144 places or fewer than none, a threshold that is neither
  // the record's 8 nor lowered to 1 and more, turns counted below 0, and
  // values at the int limits, which the next turn would carry over.
  ASSERT_EQ(born_ice_at - 12, counters_at);
  ASSERT_EQ(1u, word(counters_at));
  ASSERT_EQ(8u, word(counters_at + 4));
  ASSERT_EQ(0u, word(counters_at + 8));
  const struct {
    const char* what;
    std::size_t offset;
    int32_t value;
  } counters[] = {{"dead count", 0, INT_MIN},         {"dead count", 0, -1},
                  {"dead count", 0, 145},             {"dead count", 0, INT_MAX},
                  {"turns to ill", 4, INT_MIN},       {"turns to ill", 4, 0},
                  {"turns to ill", 4, -8},            {"turns to ill", 4, INT_MAX},
                  {"turns counted", 8, INT_MAX},      {"turns counted", 8, -1},
                  {"turns counted", 8, INT_MIN}};
  for (const auto& c : counters) {
    std::string damaged = bytes;
    damaged.replace(counters_at + c.offset, 4, Bytes().i32(c.value).data);
    cases.push_back({std::string(c.what) + " " + std::to_string(c.value), damaged});
  }
  // A born-ice source's place, countdown and births beyond what play leaves:
  // the place off every board, the counts past max_play_count either way.
  const std::size_t first_source = at.born_ice_count + 4 + 4;
  const struct {
    const char* what;
    std::size_t offset;
    int32_t value;
  } sources[] = {{"x", 0, INT_MAX},          {"x", 0, -1},
                 {"y", 4, Board::max_side},  {"countdown", 8, INT_MIN},
                 {"countdown", 8, INT_MAX},  {"countdown", 8, -max_play_count - 1},
                 {"births", 12, INT_MAX},    {"births", 12, max_play_count + 1},
                 {"births", 12, -1}};
  for (const auto& c : sources) {
    std::string damaged = bytes;
    damaged.replace(first_source + c.offset, 4, Bytes().i32(c.value).data);
    cases.push_back({std::string("born ice ") + c.what + " " + std::to_string(c.value), damaged});
  }
  // The statistics' turns, combs and butterflies, counted up from 0.
  const std::size_t stat_at = counters_at - 16 - 28;
  ASSERT_EQ(77u, word(stat_at + 12));
  for (const auto& c : {std::make_pair("turns", 12), std::make_pair("combs", 20), std::make_pair("butterflies", 24)})
    for (int32_t value : {INT_MAX, -1}) {
      std::string damaged = bytes;
      damaged.replace(stat_at + std::size_t(c.second), 4, Bytes().i32(value).data);
      cases.push_back({std::string("statistics ") + c.first + " " + std::to_string(value), damaged});
    }
  // A cell's moves, which every rotation raises.
  const std::size_t first_moves = at.board_count + 4 + 12;
  for (int32_t moves : {INT_MAX, -1, INT_MIN}) {
    std::string damaged = bytes;
    damaged.replace(first_moves, 4, Bytes().i32(moves).data);
    cases.push_back({"moves " + std::to_string(moves), damaged});
  }

  Game game;
  game.levels();  // read once, outside the watch
  gather_test::expect_read_level_fails(cases, game);
  // With the stream's exceptions on, the stream's own failure is thrown.
  std::stringbuf buffer(bytes.substr(0, bytes.size() / 2), std::ios::in | std::ios::binary);
  corva::io::IStream stream(&buffer);
  stream.exceptions(corva::io::Stream::fail);
  EXPECT_THROW(delete read_level(stream, &game), std::exception);
}

// The counters at the edges of what play leaves load as they were saved.
TEST_F(LevelDamage, CountersPlayCanLeaveLoad) {
  play_polyana();
  const std::string bytes = block();
  const std::size_t at = counters_at();
  level->release_controls();
  level.reset();
  const struct {
    int32_t dead, turns_to_ill, counted;
  } cases[] = {{0, 8, 0}, {144, 1, 0}, {3, 1 << 30, 1 << 30}, {144, 8, 119}};
  for (const auto& c : cases) {
    std::string edited = bytes;
    edited.replace(at, 12, Bytes().i32s({c.dead, c.turns_to_ill, c.counted}).data);
    game.reset(new Game);
    std::stringbuf buffer(edited, std::ios::in | std::ios::binary);
    corva::io::IStream stream(&buffer);
    std::unique_ptr<Level> read(read_level(stream, game.get()));
    ASSERT_TRUE(read) << c.dead;
    EXPECT_TRUE(stream.good());
    EXPECT_EQ(c.dead, read->dead_count());
    EXPECT_EQ(c.turns_to_ill, read->turns_to_ill());
    EXPECT_EQ(c.counted, read->dec_turns_counter());
  }
}

// Counts that play raises one at a time, loaded at the highest value a load
// accepts: the statistics' turns, the turns counted towards lowering the ill
// threshold and a cell's moves. A turn played on the loaded level and one
// more move of that cell hold them there, and the next save loads again.
TEST_F(LevelDamage, CountsAtTheirLimitLoadAgainAfterATurn) {
  // Away from the born-ice places 8 and 20 of the board.
  const std::vector<CellIndex> turned = {CellIndex(3, 1), CellIndex(4, 1), CellIndex(3, 2)};
  const CellIndex aged(0, 0);
  GatherFlowersLevel& made = make("fairy_wood", 1);  // dec_turns 3
  made.init();
  made.level_stat().turns = max_play_count;
  made.board().cell(aged).set_moves(max_play_count);
  std::string bytes = block();
  bytes.replace(counters_at() + 8, 4, Bytes().i32(max_play_count).data);
  level.reset();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "loaded at the limit" : "saved after a turn");
    game.reset(new Game);
    std::stringbuf buffer(bytes, std::ios::in | std::ios::binary);
    corva::io::IStream stream(&buffer);
    Level* read = nullptr;
    EXPECT_NO_THROW(read = read_level(stream, game.get()));
    level.reset(dynamic_cast<GatherFlowersLevel*>(read));
    ASSERT_TRUE(level);
    EXPECT_TRUE(stream.good());
    EXPECT_EQ(max_play_count, level->level_stat().turns);
    EXPECT_EQ(max_play_count, level->dec_turns_counter());
    EXPECT_EQ(max_play_count, level->board().cell(aged).moves());
    if (round == 1) break;
    const int32_t threshold = level->turns_to_ill();
    BoardManager& manager = show();
    ASSERT_TRUE(manager.rotate(turned));
    for (int i = 0; i < 40; ++i) level->update(0.125f);
    // The rules of one more moved cell, as a turn applies them to each.
    level->on_cell_rotated(manager, aged);
    EXPECT_EQ(threshold, level->turns_to_ill()) << "the counter is past any lowering";
    bytes = block();
    level->release_controls();
    level.reset();
  }
}

}  // namespace

}  // namespace level_damage_test_cases
