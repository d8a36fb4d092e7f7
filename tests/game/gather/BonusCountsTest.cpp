// The player's bonus counts: the pieces one more bonus needs, gathering and
// spending, the increments from their properties, and the saved block, whole
// and damaged.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "corva/Factory.h"
#include "corva/RefPtrIo.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/io/Stream.h"
#include "game/levels/BonusCounts.h"
#include "game/levels/Bonuses.h"
#include "game/levels/BonusKinds.h"
#include "tests/game/board/StreamBytes.h"
#include "tests/game/gather/BonusFixture.h"
#include "tests/support/AllocationWatch.h"

namespace bonus_counts_test {
// A stored object of another class than a bonus.
class NotABonus : public corva::io::Object {
 public:
  void save(corva::io::OStream& stream) const override {
    stream.write_4(static_cast<int32_t>(0));
    corva::io::write_string(stream, "cut");
  }
  void load(corva::io::IStream& stream) override {
    int32_t v = 0;
    std::string name;
    stream.read_4(v);
    corva::io::read_string(stream, name);
  }
};
}  // namespace bonus_counts_test
CORVA_TYPE_NAME(bonus_counts_test::NotABonus, "class bonus_counts_test::NotABonus");

using namespace corva::lumbrel;

namespace {

corva::Factory<bonus_counts_test::NotABonus> not_a_bonus_factory(
    corva::type_name<bonus_counts_test::NotABonus>());

const CutBonus cut;
const WhirlBonus whirl;
const HealAllBonus heal_all;
const HealAllIllBonus heal_all_ill;

const Bonus& by_name(const std::string& name) {
  if (name == "cut") return cut;
  if (name == "whirl") return whirl;
  if (name == "heal_all") return heal_all;
  return heal_all_ill;
}

// With the defaults: cut 5, heal_all 10, whirl 20, 10 bonuses without
// penalty; each one owned from the tenth on asks one piece more.
TEST(BonusCounts, PiecesNeededGrowPastTheCountWithoutPenalty) {
  const int none = INT_MIN;  // no entry
  struct Case {
    const char* name;
    int owned;
    int needed;
  } cases[] = {
      {"whirl", 9, 20},       {"whirl", 10, 21},   {"whirl", 0, 20},     {"whirl", none, 1},
      {"cut", 10, 6},         {"cut", 12, 8},      {"cut", 0, 5},        {"cut", -40, 5},
      {"heal_all", 11, 12},   {"heal_all_ill", 0, 1}, {"heal_all_ill", 14, 5},
      {"cut", INT_MAX, INT_MAX - 4},
      {"heal_all", INT_MAX, INT_MAX},  // saturates rather than wrapping
  };
  for (const Case& c : cases) {
    BonusCounts counts;
    if (c.owned != none) counts.add_count(by_name(c.name), c.owned);
    EXPECT_EQ(c.needed, counts.pieces_needed(c.name)) << c.name << " " << c.owned;
  }
}

// Gathered pieces show as progress, k of n; the n-th makes one more bonus.
TEST(BonusCounts, GatheredPiecesTurnIntoBonuses) {
  struct Case {
    const char* name;
    int owned;  // -1: no entry before
    std::vector<float> progress;  // after each piece
    int count_after;
  } cases[] = {
      {"cut", 0, {0.2f, 0.4f, 0.6f, 0.8f, 0.0f}, 1},
      {"cut", 10, {1.0f / 6, 2.0f / 6, 3.0f / 6, 4.0f / 6, 5.0f / 6, 0.0f, 1.0f / 7}, 11},
      {"whirl", 0, {0.05f, 0.1f}, 0},
      {"heal_all", -1, {0.0f, 0.1f}, 1},  // without an entry one piece is a bonus
  };
  for (const Case& c : cases) {
    BonusCounts counts;
    if (c.owned >= 0) {
      counts.set_progress(by_name(c.name), 0.0f);
      counts.add_count(by_name(c.name), c.owned);
    }
    for (std::size_t i = 0; i < c.progress.size(); ++i) {
      counts.on_piece_gathered(by_name(c.name));
      EXPECT_FLOAT_EQ(c.progress[i], counts.counts()[c.name].progress) << c.name << " piece " << i + 1;
    }
    EXPECT_EQ(c.count_after, counts.counts()[c.name].count) << c.name;
  }
  // The worked example, exactly: 0.2, 0.4, 0.6, 0.8, then one bonus.
  BonusCounts counts;
  counts.set_progress(cut, 0.0f);
  const float want[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  for (float w : want) {
    counts.on_piece_gathered(cut);
    EXPECT_EQ(w, counts.counts()["cut"].progress);
    EXPECT_EQ(0, counts.counts()["cut"].count);
  }
  counts.on_piece_gathered(cut);
  EXPECT_EQ(1, counts.counts()["cut"].count);
  EXPECT_EQ(0.0f, counts.counts()["cut"].progress);
  EXPECT_EQ(0, counts.pieces()["cut"]);
}

// Each whole one of the progress is a bonus owned; a new entry holds a clone
// of the bonus.
TEST(BonusCounts, SetProgressAndAddCount) {
  struct Case {
    int owned;  // -1: no entry
    float value;
    int count;
    float progress;
  } cases[] = {
      {-1, 2.5f, 2, 0.5f}, {-1, 0.0f, 0, 0.0f}, {-1, 0.75f, 0, 0.75f}, {-1, 1.0f, 1, 0.0f},
      {3, 1.25f, 4, 0.25f}, {3, 0.0f, 3, 0.0f},  {0, 1e30f, INT_MAX, 0.0f},
  };
  for (const Case& c : cases) {
    BonusCounts counts;
    if (c.owned >= 0) counts.add_count(whirl, c.owned);
    counts.set_progress(whirl, c.value);
    const BonusCount& e = counts.counts()["whirl"];
    EXPECT_EQ(c.count, e.count) << c.value;
    EXPECT_EQ(c.progress, e.progress) << c.value;
    ASSERT_TRUE(e.prototype);
    EXPECT_NE(&whirl, e.prototype.get());
    EXPECT_EQ(typeid(WhirlBonus), typeid(*e.prototype));
  }
  BonusCounts counts;
  counts.add_count(cut, 1);
  counts.add_count(cut, 1);
  EXPECT_EQ(2, counts.counts()["cut"].count);
  EXPECT_EQ(0.0f, counts.counts()["cut"].progress);
  ASSERT_TRUE(counts.counts()["cut"].prototype);
  EXPECT_EQ(typeid(CutBonus), typeid(*counts.counts()["cut"].prototype));
}

// Spending lowers the count; pieces not below the new requirement wrap
// below it. A bonus without an entry has nothing to spend and gets no entry.
TEST(BonusCounts, TakeSpendsAndWrapsThePieces) {
  struct Case {
    int owned, pieces, taken;
    int count_after, pieces_after;
  } cases[] = {
      {11, 6, 1, 10, 0},   // needs 7, then 6
      {11, 5, 1, 10, 5},   // below the new 6
      {3, 4, 1, 2, 4},     // requirement unchanged at 5
      {20, 14, 5, 15, 3},  // needs 16, then 11
      {12, 20, 2, 10, 2},  // needs 6: 20 wraps to 2
  };
  for (const Case& c : cases) {
    BonusCounts counts;
    counts.add_count(cut, c.owned);
    counts.pieces()["cut"] = c.pieces;
    counts.take(cut, c.taken);
    EXPECT_EQ(c.count_after, counts.counts()["cut"].count) << c.owned << " " << c.pieces;
    EXPECT_EQ(c.pieces_after, counts.pieces()["cut"]) << c.owned << " " << c.pieces;
  }
  BonusCounts counts;
  counts.pieces()["whirl"] = 3;
  counts.take(whirl, 1);
  EXPECT_TRUE(counts.counts().empty());
  EXPECT_EQ(3, counts.pieces()["whirl"]);
}

// The increments and the count without penalty are properties of
// "root/bonuses/inc_bonuses", read when the counts are made and followed
// afterwards, also by counts that were moved.
struct BonusCountsProperties : board_test::CellSkinScopes {};

TEST_F(BonusCountsProperties, IncrementsFollowTheirProperties) {
  const std::string path = "root/bonuses/inc_bonuses";
  add(lang(), path, "cut", "3");
  BonusCounts counts;
  counts.add_count(cut, 10);
  counts.add_count(whirl, 0);
  EXPECT_EQ(3 + 1, counts.pieces_needed("cut"));
  EXPECT_EQ(20, counts.pieces_needed("whirl"));
  corva::properties::Properties* set = lang()->properties(path);
  ASSERT_TRUE(set);
  // The missing ones are made with their defaults; heal_all_ill has none.
  ASSERT_TRUE(set->property("whirl"));
  EXPECT_EQ("20", set->property("whirl")->value());
  ASSERT_TRUE(set->property("heal_all"));
  EXPECT_EQ("10", set->property("heal_all")->value());
  ASSERT_TRUE(set->property("bonus_count_without_penalty"));
  EXPECT_EQ("10", set->property("bonus_count_without_penalty")->value());
  EXPECT_FALSE(set->property("heal_all_ill"));

  BonusCounts moved(std::move(counts));
  set->property("cut")->set_value("7");
  set->property("bonus_count_without_penalty")->set_value("5");
  EXPECT_EQ(7 + 6, moved.pieces_needed("cut"));
  EXPECT_EQ(20, moved.pieces_needed("whirl"));
  EXPECT_EQ(5, moved.bonus_count_without_penalty());
}

// {cut: 3, 0.4; whirl: 0, 0} with 2 cut pieces.
void fill(BonusCounts& counts) {
  counts.set_progress(cut, 0.4f);
  counts.add_count(cut, 3);
  counts.set_progress(whirl, 0.0f);
  counts.pieces()["cut"] = 2;
}

std::string saved(const BonusCounts& counts) {
  return written([&](corva::io::OStream& s) { counts.save(s); });
}

TEST(BonusCountsBlock, ReadsBackWhatItWrote) {
  BonusCounts counts;
  fill(counts);
  const std::string bytes = saved(counts);
  // Version, two entries in name order: "cut", its version, 3, 0.4 ...
  EXPECT_EQ(Bytes().i32(0).u32(2).text("cut").i32(0).i32(3).data, bytes.substr(0, 23));
  float progress = 0.0f;
  std::memcpy(&progress, bytes.data() + 23, 4);
  EXPECT_EQ(0.4f, progress);
  // ... and ends with the pieces.
  const std::string pieces = Bytes().u32(1).text("cut").i32(2).data;
  EXPECT_EQ(pieces, bytes.substr(bytes.size() - pieces.size()));

  // Also with the marked counts of older writers.
  std::string marked = bytes;
  marked.insert(bytes.size() - pieces.size(), Bytes().u32(0xFFFFFFFEu).data);
  marked.insert(4, Bytes().u32(0xFFFFFFFEu).data);
  for (const std::string& b : {bytes, marked}) {
    BonusCounts loaded;
    loaded.add_count(heal_all, 9);
    loaded.pieces()["whirl"] = 4;
    ASSERT_EQ(0, read_back(b, [&](corva::io::IStream& s) { loaded.load(s); }));
    ASSERT_EQ(2u, loaded.counts().size());
    const BonusCount& c = loaded.counts()["cut"];
    EXPECT_EQ(3, c.count);
    EXPECT_EQ(0.4f, c.progress);
    ASSERT_TRUE(c.prototype);
    EXPECT_EQ(typeid(CutBonus), typeid(*c.prototype));
    EXPECT_EQ("cut", c.prototype->name());
    const BonusCount& w = loaded.counts()["whirl"];
    EXPECT_EQ(0, w.count);
    EXPECT_EQ(0.0f, w.progress);
    ASSERT_TRUE(w.prototype);
    EXPECT_EQ(typeid(WhirlBonus), typeid(*w.prototype));
    EXPECT_EQ((BonusCounts::Pieces{{"cut", 2}}), loaded.pieces());
    EXPECT_EQ(bytes, saved(loaded));
  }
}

// Damaged blocks fail the stream, leave the counts and pieces as they were
// and allocate nothing beyond what the bytes could hold.
TEST(BonusCountsBlock, DamagedBlocksAreRefused) {
  BonusCounts counts;
  fill(counts);
  const std::string block = saved(counts);
  std::vector<std::pair<std::string, std::string>> cases;
  for (std::size_t cut_at = 0; cut_at < block.size(); ++cut_at)
    cases.push_back({"cut at " + std::to_string(cut_at), block.substr(0, cut_at)});
  const std::size_t pieces_at = block.size() - 15;
  for (uint32_t count : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u, 3u}) {
    std::string entries = block, pieces = block;
    entries.replace(4, 4, Bytes().u32(count).data);
    pieces.replace(pieces_at, 4, Bytes().u32(count).data);
    cases.push_back({"entries " + std::to_string(count), entries});
    cases.push_back({"pieces " + std::to_string(count), pieces});
    cases.push_back({"marked entries " + std::to_string(count),
                     block.substr(0, 4) + Bytes().u32(0xFFFFFFFEu).u32(count).data + block.substr(8)});
  }
  // Names: the entry's, its bonus's and the pieces'.
  const std::string cut_text = Bytes().text("cut").data;
  const std::size_t key = block.find(cut_text), own = block.find(cut_text, key + 1);
  const std::size_t piece = block.rfind(cut_text);
  ASSERT_TRUE(key != std::string::npos && own != std::string::npos && piece > own);
  for (const char* name : {"../", "bom", "CUT", "cu\0"}) {
    const std::string crafted = Bytes().text(std::string(name, 3)).data;
    for (std::size_t at : {key, own, piece}) {
      std::string bytes = block;
      bytes.replace(at, crafted.size(), crafted);
      cases.push_back({"name " + std::string(name) + " at " + std::to_string(at), bytes});
    }
  }
  // A progress that is no part of a bonus: the button's fill is drawn from it.
  for (float progress : {std::nanf(""), 1.0e30f, -1.0e30f, -0.25f, 1.5f, HUGE_VALF}) {
    uint32_t bits = 0;
    std::memcpy(&bits, &progress, 4);
    std::string bytes = block;
    bytes.replace(23, 4, Bytes().u32(bits).data);
    cases.push_back({"progress " + std::to_string(progress), bytes});
  }
  // An entry holding another bonus, none, or an object of another class.
  {
    BonusCounts other;
    other.counts()["cut"].prototype.reset(new WhirlBonus);
    cases.push_back({"another bonus", saved(other)});
    BonusCounts none;
    none.counts()["cut"].count = 1;
    cases.push_back({"no bonus", saved(none)});
    cases.push_back({"another class", written([](corva::io::OStream& s) {
                       s.write_4(static_cast<int32_t>(0));
                       s.write_4(static_cast<uint32_t>(1));
                       corva::io::write_string(s, "cut");
                       s.write_4(static_cast<int32_t>(0));
                       s.write_4(static_cast<int32_t>(1));
                       s.write_4(0.0f);
                       corva::io::write_shared(
                           s, boost::shared_ptr<bonus_counts_test::NotABonus>(new bonus_counts_test::NotABonus));
                       s.write_4(static_cast<uint32_t>(0));
                     })});
  }
  for (const auto& c : cases) {
    BonusCounts loaded;
    loaded.add_count(heal_all, 9);
    loaded.pieces()["whirl"] = 4;
    corva_test::largest_allocation = 0;
    corva_test::allocation_tracking = true;
    const int state = read_back(c.second, [&](corva::io::IStream& s) { loaded.load(s); });
    corva_test::allocation_tracking = false;
    EXPECT_NE(0, state & (corva::io::Stream::fail | corva::io::Stream::bad)) << c.first;
    EXPECT_LT(corva_test::largest_allocation.load(), std::size_t(64 * 1024)) << c.first;
    ASSERT_EQ(1u, loaded.counts().size()) << c.first;
    EXPECT_EQ(9, loaded.counts()["heal_all"].count) << c.first;
    EXPECT_EQ((BonusCounts::Pieces{{"whirl", 4}}), loaded.pieces()) << c.first;
  }
  // A thrown failure when the stream asks for one.
  BonusCounts loaded;
  EXPECT_THROW(read_back(block.substr(0, block.size() / 2), [&](corva::io::IStream& s) { loaded.load(s); },
                         corva::io::Stream::fail),
               std::exception);
}

// The set's block, damaged: cut anywhere or with a huge count, it fails and
// keeps the enabled names.
TEST(BonusSetBlock, DamagedBlocksAreRefused) {
  Bonuses bonuses;
  bonuses.enable("cut");
  bonuses.enable("whirl");
  const std::string block = written([&](corva::io::OStream& s) { bonuses.save(s); });
  std::vector<std::pair<std::string, std::string>> cases;
  for (std::size_t cut_at = 0; cut_at < block.size(); ++cut_at)
    cases.push_back({"cut at " + std::to_string(cut_at), block.substr(0, cut_at)});
  for (uint32_t count : {0xFFFFFFFFu, 0x7FFFFFFFu, 3u}) {
    std::string bytes = block;
    bytes.replace(4, 4, Bytes().u32(count).data);
    cases.push_back({"count " + std::to_string(count), bytes});
  }
  std::string long_name = block;
  long_name.replace(8, 4, Bytes().u32(0x7FFFFFF0u).data);
  cases.push_back({"name length", long_name});
  for (const auto& c : cases) {
    Bonuses loaded;
    loaded.enable("heal_all");
    corva_test::largest_allocation = 0;
    corva_test::allocation_tracking = true;
    const int state = read_back(c.second, [&](corva::io::IStream& s) { loaded.load(s); });
    corva_test::allocation_tracking = false;
    EXPECT_NE(0, state & (corva::io::Stream::fail | corva::io::Stream::bad)) << c.first;
    EXPECT_LT(corva_test::largest_allocation.load(), std::size_t(64 * 1024)) << c.first;
    EXPECT_EQ(std::set<std::string>{"heal_all"}, loaded.enabled()) << c.first;
  }
}

}  // namespace
