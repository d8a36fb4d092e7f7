// The ".game" file: its bytes, a fresh load of what was saved (between
// levels and in the middle of a level with combs that name the game's
// holder), saving switched off, a failed save that keeps the old file and
// the game, and damaged files (cut at every offset, huge counts and lengths,
// newer versions, foreign files, another game's file, a holder of another
// kind) that fail cleanly, are kept aside byte for byte and allocate no more
// than their bytes justify.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/board/Cell.h"
#include "game/levels/Comb.h"
#include "game/levels/GatherFlowersLevel.h"
#include "game/session/Game.h"
#include "game/state/GameLoader.h"
#include "platform/Debugger.h"
#include "platform/Files.h"
#include "tests/game/gather/GatherFixture.h"
#include "tests/support/AllocationWatch.h"

using namespace corva::lumbrel;

namespace {

uint32_t word_at(const std::string& bytes, std::size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[offset + std::size_t(i)]);
  return v;
}

std::string with_word(std::string bytes, std::size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::size_t count_of(const std::string& bytes, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = bytes.find(part); at != std::string::npos; at = bytes.find(part, at + 1)) ++n;
  return n;
}

bool file_there(const std::string& path) { return std::filesystem::exists(path); }

struct GameFile : gather_test::GatherScopes {
  void SetUp() override {
    gather_test::GatherScopes::SetUp();
    user = folder + "/profiles/0";
    std::filesystem::create_directories(user);
    platform::set_debug_output_sink(
        [](const char* text, std::size_t length, void* self) {
          static_cast<GameFile*>(self)->lines.emplace_back(text, length);
        },
        this);
    loader.reset(new GameLoader(user, nullptr));
  }
  void TearDown() override {
    loader.reset();
    platform::set_debug_output_sink(nullptr, nullptr);
    gather_test::GatherScopes::TearDown();
  }
  std::string path(const std::string& name = "adventure") const { return game_file_path(user, name); }

  // The game between levels: "prehistory" open and one of its levels won,
  // the camera at (123, -45), "b" then "a" waiting to open.
  Game& progress(const std::string& name = "adventure") {
    loader->new_game(name);
    Game& game = *loader->game();
    game.open_location("prehistory");
    game.advance_location_level("prehistory");
    game.set_camera_position(corva::math::Point2<int>(123, -45));
    game.pending_locations() = {"b", "a"};
    return game;
  }
  // The same game in the middle of "polyana_06" 0, with two listed combs
  // that name the game's holder, points, bonuses and a local bonus.
  Game& mid_level() {
    Game& game = progress();
    EXPECT_TRUE(game.start_level("polyana_06", 0));
    Level& level = *game.level();
    level.combs_manager().add(boost::shared_ptr<Comb>(new QuadroComb(CellType(1), CellType(3), game.holder())));
    level.combs_manager().add(boost::shared_ptr<Comb>(new SmallComb(CellType(4), game.holder())));
    level.level_stat().points = 321;
    level.board().cell(2, 3).set_local_bonus("bomb");
    game.stat().add_points(4321);
    game.stat().add_time(12.5f);
    game.bonuses().enable("cut");
    game.bonus_counts().add_count(*game.bonuses().get("cut"), 2);
    game.set_bonuses_enabled(true);
    game.enabled_local_bonuses() = {"bomb", "x2"};
    return game;
  }
  bool reported(const std::string& prefix) const {
    for (const std::string& line : lines)
      if (line.rfind(prefix + path(), 0) == 0) return true;
    return false;
  }

  std::string user;
  std::unique_ptr<GameLoader> loader;
  std::vector<std::string> lines;
};

TEST_F(GameFile, BytesOfAGameBetweenLevels) {
  progress();
  ASSERT_TRUE(loader->save());
  const std::string bytes = read_file(path());
  ASSERT_GT(bytes.size(), 41u);
  EXPECT_EQ("corva::io::Stream", bytes.substr(0, 17));
  EXPECT_EQ(1u, word_at(bytes, 21)) << "the version";
  EXPECT_EQ(1u, count_of(bytes, "class corva::lumbrel::GameHolder"));
  const std::size_t count_record = bytes.find("long");
  ASSERT_NE(std::string::npos, count_record);

  // After the holder: the names, the open set and the statistics block.
  const std::string names = Bytes()
                                .text("root")
                                .text("adventure")
                                .text("root/adventure")
                                .u32(1)
                                .text("prehistory")
                                .u32(0)
                                .i32s({0, 0, 0, 0, 0, 0, 0, 0})
                                .u32(0)
                                .data;
  const std::size_t at = bytes.find(names);
  ASSERT_NE(std::string::npos, at);
  EXPECT_GT(at, count_record);
  // The end: location levels, camera, the bonuses-enabled byte, the local
  // bonuses, the pending list in its order and the level block without a
  // level.
  const std::string tail = Bytes().u32(1).text("prehistory").i32(1).i32(123).i32(-45).data + std::string(1, '\0') +
                           Bytes().u32(0).u32(2).text("b").text("a").u32(0).data + std::string(1, '\0');
  ASSERT_GE(bytes.size(), tail.size());
  EXPECT_EQ(tail, bytes.substr(bytes.size() - tail.size()));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(user), std::filesystem::directory_iterator()))
      << "no temporary file stays";
}

// A fresh loader reads back what was saved; the combs of the level find the
// loaded game through the one holder.
TEST_F(GameFile, FreshLoadGivesTheSavedGame) {
  for (bool in_level : {false, true}) {
    SCOPED_TRACE(in_level ? "in a level" : "between levels");
    loader.reset(new GameLoader(user, nullptr));
    if (in_level)
      mid_level();
    else
      progress();
    ASSERT_TRUE(loader->save());
    const std::string saved = read_file(path());

    GameLoader fresh(user, nullptr);
    ASSERT_TRUE(fresh.exists("adventure"));
    ASSERT_TRUE(fresh.load("adventure"));
    ASSERT_TRUE(fresh.has_game());
    EXPECT_EQ("adventure", fresh.name());
    Game& game = *fresh.game();
    EXPECT_EQ(std::set<std::string>{"prehistory"}, game.open_locations());
    EXPECT_EQ((std::map<std::string, int>{{"prehistory", 1}}), game.location_levels());
    EXPECT_EQ(corva::math::Point2<int>(123, -45), game.camera_position());
    EXPECT_EQ((std::vector<std::string>{"b", "a"}), game.pending_locations());
    EXPECT_EQ("root/adventure", game.path());
    EXPECT_TRUE(game.saving_enabled());
    EXPECT_EQ(&game, game.holder()->game());
    EXPECT_NE(loader->game()->holder(), game.holder());
    if (in_level) {
      ASSERT_TRUE(game.level());
      EXPECT_EQ("polyana_06", game.level()->location_name());
      EXPECT_EQ(321, game.level()->level_stat().points);
      EXPECT_EQ("bomb", game.level()->board().cell(2, 3).local_bonus());
      const auto& combs = game.level()->combs_manager().combs();
      ASSERT_EQ(2u, combs.size());
      for (const boost::shared_ptr<Comb>& comb : combs) EXPECT_EQ(game.holder(), comb->holder().lock());
      EXPECT_EQ(4321, game.stat().points());
      EXPECT_EQ(12.5f, game.stat().time());
      EXPECT_TRUE(game.bonuses().is_enabled("cut"));
      EXPECT_EQ(2, game.bonus_counts().counts().at("cut").count);
      EXPECT_TRUE(game.bonuses_enabled());
      EXPECT_EQ((std::set<std::string>{"bomb", "x2"}), game.enabled_local_bonuses());
    } else {
      EXPECT_EQ(nullptr, game.level());
    }
    // Saved again, the same bytes.
    ASSERT_TRUE(fresh.save());
    EXPECT_TRUE(saved == read_file(path())) << "saved again, the same bytes";
  }
  EXPECT_TRUE(lines.empty());
}

// A file of version 0 has no statistics block and is read whole.
TEST_F(GameFile, VersionZeroWithoutTheStatisticsBlockLoads) {
  progress();
  ASSERT_TRUE(loader->save());
  std::string bytes = read_file(path());
  bytes = with_word(bytes, 21, 0);
  bytes.erase(25, 16);  // version, game number, 8-byte time
  write_file(path(), bytes);
  GameLoader fresh(user, nullptr);
  ASSERT_TRUE(fresh.load("adventure"));
  EXPECT_EQ((std::vector<std::string>{"b", "a"}), fresh.game()->pending_locations());
}

// With saving off nothing is written: an existing file stays byte for byte,
// and none is made where there was none.
TEST_F(GameFile, SavingOffKeepsTheFileAsItIs) {
  progress();
  ASSERT_TRUE(loader->save());
  const std::string before = read_file(path());
  Game& game = *loader->game();
  game.open_location("elsewhere");
  game.set_saving_enabled(false);
  EXPECT_TRUE(loader->save());
  EXPECT_TRUE(before == read_file(path()));

  loader->new_game("survival");
  loader->game()->set_saving_enabled(false);
  EXPECT_TRUE(loader->save());
  EXPECT_FALSE(file_there(path("survival")));
}

// A save that cannot be completed (the file size limit stops the writing)
// keeps the old file and the game, says so, and the next save tries again.
TEST_F(GameFile, FailedSaveKeepsTheOldFileAndTheGame) {
  progress();
  ASSERT_TRUE(loader->save());
  const std::string before = read_file(path());
  mid_level();
  Game* game = loader->game();

  struct rlimit old_limit {};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old_limit));
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 64;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  const bool saved = loader->save();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(saved);
  EXPECT_EQ(game, loader->game()) << "the game stays in memory";
  EXPECT_TRUE(before == read_file(path())) << "the old file stays";
  EXPECT_FALSE(loader->error().empty());
  EXPECT_TRUE(reported("Save Game: "));
  EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(user), std::filesystem::directory_iterator()))
      << "no temporary file stays";

  ASSERT_TRUE(loader->save());
  EXPECT_TRUE(before != read_file(path()));
  EXPECT_TRUE(loader->error().empty());
}

// A game saved inside a level whose statistics' turns stand at the highest
// value a load accepts loads; a turn played on it and the next save load
// again, with the turns held there and nothing kept aside as damaged.
TEST_F(GameFile, TurnsAtTheirLimitLoadAgainAfterATurn) {
  mid_level().level()->level_stat().turns = max_play_count;
  ASSERT_TRUE(loader->save());
  GameLoader player(user, nullptr);
  ASSERT_TRUE(player.load("adventure"));
  Level& level = *player.game()->level();
  EXPECT_EQ(max_play_count, level.level_stat().turns);
  level.create_controls(parent);
  level.start_board_arrival();
  for (int i = 0; i < 40 && level.board_arriving(); ++i) level.update(0.125f);
  ASSERT_TRUE(level.board_manager()->rotate({CellIndex(1, 1), CellIndex(2, 1), CellIndex(1, 2)}));
  for (int i = 0; i < 40; ++i) level.update(0.125f);
  const bool saved = player.save();
  level.release_controls();
  ASSERT_TRUE(saved);
  GameLoader next_start(user, nullptr);
  ASSERT_TRUE(next_start.load("adventure"));
  EXPECT_EQ(max_play_count, next_start.game()->level()->level_stat().turns);
  EXPECT_FALSE(file_there(path() + ".bad"));
  EXPECT_FALSE(reported("Load Game: "));
}

// A missing file only answers false: nothing is kept aside or reported.
TEST_F(GameFile, MissingFileLoadsFalseQuietly) {
  EXPECT_FALSE(loader->exists("survival"));
  EXPECT_FALSE(loader->load("survival"));
  EXPECT_FALSE(loader->has_game());
  EXPECT_TRUE(loader->name().empty());
  EXPECT_FALSE(file_there(path("survival") + ".bad"));
  EXPECT_TRUE(lines.empty());
}

// A copy cut by one byte loads false and stays as ".bad", byte for byte.
TEST_F(GameFile, CutCopyIsKeptAsBad) {
  progress();
  ASSERT_TRUE(loader->save());
  const std::string whole = read_file(path());
  const std::string cut = whole.substr(0, whole.size() - 1);
  write_file(path(), cut);
  EXPECT_FALSE(loader->load("adventure"));
  EXPECT_FALSE(loader->has_game());
  EXPECT_FALSE(file_there(path()));
  EXPECT_TRUE(cut == read_file(path() + ".bad"));
  EXPECT_TRUE(reported("Load Game: "));
  EXPECT_FALSE(loader->error().empty());
}

// Removing deletes the file and drops the game; clearing keeps the file.
TEST_F(GameFile, RemoveDeletesAndClearKeeps) {
  progress();
  ASSERT_TRUE(loader->save());
  loader->clear();
  EXPECT_FALSE(loader->has_game());
  EXPECT_TRUE(file_there(path()));
  ASSERT_TRUE(loader->load("adventure"));
  loader->remove();
  EXPECT_FALSE(loader->has_game());
  EXPECT_FALSE(file_there(path()));
}

// Every damaged form of a game saved in the middle of a level fails its
// load, is kept aside as it was, touches no other file, and allocates no
// more than its bytes could justify.
TEST_F(GameFile, DamagedFilesFailCleanlyAndAreKeptAside) {
  Game& saved = mid_level();
  ASSERT_TRUE(loader->save());
  const std::string bytes = read_file(path());
  // A second, healthy game and another file of the user beside it.
  progress("survival");
  ASSERT_TRUE(loader->save());
  const std::string survival = read_file(path("survival"));
  write_file(user + "/user.dat", "user bytes");
  (void)saved;

  // Where the counts and lengths lie.
  const std::size_t names = bytes.find(Bytes().text("root").text("adventure").data);
  ASSERT_NE(std::string::npos, names);
  const std::size_t open_count = names + 8 + 13 + 18;
  const std::size_t levels_count = bytes.find(Bytes().u32(1).text("prehistory").i32(1).data, open_count + 18);
  const std::size_t local_count = bytes.find(Bytes().u32(2).text("bomb").text("x2").data, levels_count);
  const std::size_t pending_count = bytes.find(Bytes().u32(2).text("b").text("a").data, local_count);
  ASSERT_NE(std::string::npos, levels_count);
  ASSERT_EQ(levels_count + 4 + 14 + 4 + 8 + 1, local_count);
  ASSERT_EQ(local_count + 4 + 8 + 6, pending_count);
  ASSERT_EQ(1u, word_at(bytes, open_count));
  ASSERT_EQ(1u, word_at(bytes, levels_count));
  ASSERT_EQ(10u, word_at(bytes, levels_count + 4));
  ASSERT_EQ(2u, word_at(bytes, local_count));
  ASSERT_EQ(2u, word_at(bytes, pending_count));
  ASSERT_EQ(1u, word_at(bytes, pending_count + 4));

  std::vector<std::pair<std::string, std::string>> cases;
  for (std::size_t n = 0; n < bytes.size(); ++n) cases.emplace_back("cut at " + std::to_string(n), bytes.substr(0, n));
  // Counts and lengths made larger than the file. 0xFFFFFFFE is the escape
  // of a count (the real count follows, below), so only lengths take it here.
  struct Word {
    const char* what;
    std::size_t offset;
    bool length;
  } words[] = {{"root length", names, true},
               {"mode length", names + 8, true},
               {"open count", open_count, false},
               {"open name length", open_count + 4, true},
               {"location levels count", levels_count, false},
               {"location name length", levels_count + 4, true},
               {"local bonus count", local_count, false},
               {"pending count", pending_count, false},
               {"pending name length", pending_count + 4, true}};
  for (const Word& w : words)
    for (uint32_t huge : {0xFFFFFFFEu, 0x7FFFFFFFu, 0x10000000u, uint32_t(bytes.size())})
      if (w.length || huge != 0xFFFFFFFEu)
        cases.emplace_back(std::string(w.what) + " " + std::to_string(huge), with_word(bytes, w.offset, huge));
  // The escape word followed by a huge real count.
  for (std::size_t at : {open_count, levels_count, local_count, pending_count}) {
    std::string escaped = bytes;
    escaped.insert(at, Bytes().u32(0xFFFFFFFEu).data);
    cases.emplace_back("escaped count at " + std::to_string(at), with_word(escaped, at + 4, 0x7FFFFFF0u));
  }
  for (uint32_t version : {2u, 0x7FFFFFFFu})
    cases.emplace_back("version " + std::to_string(version), with_word(bytes, 21, version));
  // Counters of the level that play could not leave: its dead count, the
  // threshold of the ill rule and the turns counted towards lowering it
  // (after the statistics, which hold the 321 points, and the butterflies),
  // and the statistics' turns.
  const std::size_t level_at = bytes.find(Bytes().text("polyana_06").i32(0).data, pending_count);
  const std::size_t stat_at = bytes.find(Bytes().u32(0).i32(321).data, level_at);
  ASSERT_NE(std::string::npos, stat_at);
  const std::size_t counters_at = stat_at + 28 + 16;
  ASSERT_EQ(0u, word_at(bytes, counters_at));
  ASSERT_EQ(8u, word_at(bytes, counters_at + 4));
  ASSERT_EQ(0u, word_at(bytes, counters_at + 8));
  cases.emplace_back("dead count INT_MIN", with_word(bytes, counters_at, 0x80000000u));
  cases.emplace_back("dead count -1", with_word(bytes, counters_at, 0xFFFFFFFFu));
  cases.emplace_back("turns to ill INT_MIN", with_word(bytes, counters_at + 4, 0x80000000u));
  cases.emplace_back("turns counted INT_MAX", with_word(bytes, counters_at + 8, 0x7FFFFFFFu));
  cases.emplace_back("statistics turns INT_MAX", with_word(bytes, stat_at + 12, 0x7FFFFFFFu));
  cases.emplace_back("empty", "");
  cases.emplace_back("text", "this is no saved game at all");
  cases.emplace_back("header only", bytes.substr(0, 21));
  cases.emplace_back("another game's file", survival);
  const std::string holder_name = Bytes().text("class corva::lumbrel::GameHolder").data;
  ASSERT_EQ(1u, count_of(bytes, holder_name));
  for (const char* kind : {"class corva::lumbrel::SmallComb", "class corva::lumbrel::CutBonus",
                           "class corva::lumbrel::NoSuchThing"}) {
    std::string other = bytes;
    other.replace(other.find(holder_name), holder_name.size(), Bytes().text(kind).data);
    cases.emplace_back(std::string("holder of kind ") + kind, other);
  }

  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    write_file(path(), c.second);
    platform::remove_file((path() + ".bad").c_str());
    lines.clear();
    GameLoader reader(user, nullptr);
    corva_test::largest_allocation = 0;
    corva_test::allocation_tracking = true;
    const bool loaded = reader.load("adventure");
    corva_test::allocation_tracking = false;
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(reader.has_game());
    EXPECT_FALSE(file_there(path()));
    EXPECT_TRUE(c.second == read_file(path() + ".bad")) << "kept aside byte for byte";
    EXPECT_TRUE(reported("Load Game: "));
    EXPECT_TRUE(survival == read_file(path("survival")));
    EXPECT_EQ("user bytes", read_file(user + "/user.dat"));
    EXPECT_LT(corva_test::largest_allocation.load(), std::size_t(64 * 1024));
    if (HasFailure()) break;
  }
}

}  // namespace
