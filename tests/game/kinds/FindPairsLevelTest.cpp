// The find-pairs level: cards dealt in pairs of the record's grid, odd
// grids refused by the levels file, pairs paid by the streak, never failed,
// the one-time hint, and the level block with its damage table.

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corva/Rand.h"
#include "corva/io/Stream.h"
#include "game/controls/RemovedSpecialCellsProgressControl.h"
#include "game/levels/Levels.h"
#include "tests/game/gather/ReadLevelFailures.h"
#include "tests/game/kinds/FindPairsFixture.h"

namespace find_pairs_level_test_cases {

using namespace corva::lumbrel;
using pairs_test::PairsScopes;

namespace {

typedef PairsScopes FindPairsLevelTest;

std::string level_block(Level* level) {
  return written([level](corva::io::OStream& s) { write_level(s, level); });
}

TEST_F(FindPairsLevelTest, DealsEveryKindInPairs) {
  // Index, grid, and the cards of each kind: pair p gets kind p mod 8.
  struct Case {
    int index;
    int w, h;
  } cases[] = {{0, 4, 4}, {1, 4, 6}};
  for (const Case& c : cases) {
    FindPairsLevel& level = make_pairs(c.index);
    ASSERT_EQ(c.w, level.spots().width());
    ASSERT_EQ(c.h, level.spots().height());
    std::map<int, int> want;
    for (int pair = 0; pair < c.w * c.h / 2; ++pair) want[pair % 8] += 2;
    std::map<int, int> got;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const FindPairsSpot* card = level.spots().at(x, y);
        ++got[card->kind];
        EXPECT_EQ(0, card->state);
        // The plain grid from (200, 120), one card apart.
        EXPECT_EQ(pairs_test::grid_x + x * pairs_test::card_w, level.find_pairs_skin().position(x, y).x);
        EXPECT_EQ(pairs_test::grid_y + y * pairs_test::card_h, level.find_pairs_skin().position(x, y).y);
      }
    EXPECT_EQ(want, got) << c.w << " x " << c.h;
    EXPECT_EQ(std::size_t(c.w * c.h), level.drag_objects().size());
  }
}

TEST_F(FindPairsLevelTest, OddBoardDimIsRefusedWhenTheLevelsFileIsRead) {
  write_levels(pairs_test::with_screen_board(gather_test::levels_xml(
      pairs_test::pairs_locations() +
      "<odd_field>\n<level mode=\"find_pairs\" board=\"screen\" board_dim=\"3,3\"/>\n</odd_field>\n")));
  Game reader;
  std::string error;
  try {
    reader.levels();
  } catch (const std::exception& e) {
    error = e.what();
  }
  EXPECT_NE(std::string::npos, error.find("level 0 of location \"odd_field\"")) << error;
  EXPECT_NE(std::string::npos, error.find("3 x 3")) << error;
  EXPECT_NE(std::string::npos, error.find("odd")) << error;
}

TEST_F(FindPairsLevelTest, OddGridMadeAnywayDealsWithoutDividingByZero) {
  // A record that did not come through the levels file: every card but one
  // is dealt, and the lone one keeps "no kind".
  make_pairs(0);
  const LevelRecord& kept = pairs->record();
  LevelRecord record = kept;
  record.board_dim_width = 3;
  record.board_dim_height = 3;
  std::unique_ptr<FindPairsLevel> odd(new FindPairsLevel(game.get(), record));
  std::map<int, int> got;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) ++got[odd->spots().at(x, y)->kind];
  const std::map<int, int> want{{0, 2}, {1, 2}, {2, 2}, {3, 2}, {8, 1}};
  EXPECT_EQ(want, got);
}

// A move on the logic: the two cards' places, whether they are a pair, and
// the points each card of a found pair pays.
TEST_F(FindPairsLevelTest, PairsInARowPayMoreAndAMismatchResets) {
  FindPairsLevel& level = play();
  // Places of every kind, and two cards of different kinds.
  std::map<int, std::vector<std::pair<int, int>>> places;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) places[level.spots().at(x, y)->kind].push_back({x, y});
  ASSERT_EQ(8u, places.size());
  struct Move {
    int kind_a, kind_b;  // the kinds turned up: equal for a pair
    int paid;            // the level's points this move adds
  } moves[] = {
      {0, 0, 50 + 50},    // the first pair: 50 per card
      {1, 1, 100 + 100},  // found directly after: 100 per card
      {2, 3, 0},          // a mismatch pays nothing and resets the streak
      {2, 2, 50 + 50},
      {3, 3, 100 + 100},
      {4, 4, 150 + 150},
  };
  int32_t points = level.level_stat().points;
  int32_t game_points = game->game_stat().points();
  for (const Move& m : moves) {
    const std::pair<int, int> a = places[m.kind_a][0];
    const std::pair<int, int> b = m.kind_a == m.kind_b ? places[m.kind_b][1] : places[m.kind_b][0];
    click_card(a.first, a.second);
    for (int i = 0; i < 10; ++i) level.update(0.05f);
    click_card(b.first, b.second);
    for (int i = 0; i < 10; ++i) level.update(0.05f);
    // A mismatch turns back after its delay and its closing turn.
    for (int i = 0; i < 20; ++i) level.update(0.05f);
    EXPECT_EQ(points + m.paid, level.level_stat().points) << m.kind_a << " " << m.kind_b;
    EXPECT_EQ(game_points + m.paid, game->game_stat().points()) << m.kind_a << " " << m.kind_b;
    points = level.level_stat().points;
    game_points = game->game_stat().points();
  }
  // Every card turned up counted a turn.
  EXPECT_EQ(12, level.level_stat().turns);
}

TEST_F(FindPairsLevelTest, NeverFailedAndCompleteWhenEveryCardIsFound) {
  FindPairsLevel& level = play();
  EXPECT_FALSE(level.progress_control()->total());
  std::map<int, std::vector<std::pair<int, int>>> places;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) places[level.spots().at(x, y)->kind].push_back({x, y});
  for (int i = 0; i < 400; ++i) level.update(0.25f);
  EXPECT_FALSE(level.is_level_failed());
  EXPECT_FALSE(level.is_level_complete());
  for (const auto& kind : places) {
    EXPECT_FALSE(level.is_level_complete());
    for (const std::pair<int, int>& at : kind.second) {
      click_card(at.first, at.second);
      for (int i = 0; i < 10; ++i) level.update(0.05f);
    }
    EXPECT_FALSE(level.is_level_failed());
  }
  EXPECT_TRUE(level.is_level_complete());
  level.on_finish(parent, false);
  EXPECT_FALSE(level.progress_control());
}

TEST_F(FindPairsLevelTest, HintShownOncePerUserAndOnlyOnAGameScreen) {
  pairs_test::Session session;
  session.has_screen = false;
  FindPairsLevel& level = play();
  game->set_session(&session);
  level.update(0.01f);
  EXPECT_TRUE(session.warnings.empty());
  EXPECT_TRUE(session.shown.empty());
  session.has_screen = true;
  level.update(0.01f);
  level.update(0.01f);
  EXPECT_EQ(std::vector<std::string>{"Find the pairs"}, session.warnings);
  EXPECT_EQ(std::set<std::string>{"find_pairs_mode"}, session.shown);
  // Another level for the same user shows nothing.
  FindPairsLevel& next = play();
  game->set_session(&session);
  next.update(0.01f);
  EXPECT_EQ(1u, session.warnings.size());
  game->set_session(nullptr);
}

// Two pairs found, the streak at 2, and the first card of a new move open:
// what a save in the middle of play holds.
void play_some(PairsScopes& t, FindPairsLevel& level) {
  std::map<int, std::vector<std::pair<int, int>>> places;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) places[level.spots().at(x, y)->kind].push_back({x, y});
  for (int kind : {5, 6})
    for (const std::pair<int, int>& at : places[kind]) {
      t.click_card(at.first, at.second);
      for (int i = 0; i < 10; ++i) level.update(0.05f);
    }
  t.click_card(places[1][0].first, places[1][0].second);
  for (int i = 0; i < 10; ++i) level.update(0.05f);
}

TEST_F(FindPairsLevelTest, BlockRoundTripsAndAHalfMoveComesBackClosed) {
  FindPairsLevel& level = play();
  play_some(*this, level);
  ASSERT_EQ(2, level.logic().streak());
  ASSERT_TRUE(level.logic().first());
  const std::string bytes = level_block(&level);
  // The level block ends with the cards' grid and the rules, as they write
  // them.
  const std::string board = written([&](corva::io::OStream& s) { level.spots().write(s); });
  const std::string logic = written([&](corva::io::OStream& s) { level.logic().write(s); });
  ASSERT_EQ(board + logic, bytes.substr(bytes.size() - board.size() - logic.size()));

  Level* read = nullptr;
  read_back(bytes, [&](corva::io::IStream& s) { read = read_level(s, game.get()); });
  std::unique_ptr<FindPairsLevel> loaded(dynamic_cast<FindPairsLevel*>(read));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(2, loaded->logic().streak());
  EXPECT_EQ(4u, loaded->logic().found().size());
  int open = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const FindPairsSpot* was = level.spots().at(x, y);
      const FindPairsSpot* card = loaded->spots().at(x, y);
      EXPECT_EQ(was->kind, card->kind);
      open += card->state;
      EXPECT_EQ(loaded->logic().found().count(const_cast<FindPairsSpot*>(card)) != 0, card->state == 1);
    }
  EXPECT_EQ(4, open);
  // Written again, the loaded level gives the same bytes but for the half
  // move, which came back closed: write that state from the first level too.
  const std::string again = level_block(loaded.get());
  Level* reread = nullptr;
  read_back(again, [&](corva::io::IStream& s) { reread = read_level(s, game.get()); });
  std::unique_ptr<Level> third(reread);
  ASSERT_TRUE(third);
  EXPECT_EQ(again, level_block(third.get()));
  // The loaded levels go with their game.
  third.reset();
  loaded.reset();
  // A level saved with no move half made gives its own bytes back.
  FindPairsLevel& quiet = play();
  const std::string quiet_bytes = level_block(&quiet);
  Level* quiet_read = nullptr;
  read_back(quiet_bytes, [&](corva::io::IStream& s) { quiet_read = read_level(s, game.get()); });
  std::unique_ptr<Level> quiet_loaded(quiet_read);
  ASSERT_TRUE(quiet_loaded);
  EXPECT_EQ(quiet_bytes, level_block(quiet_loaded.get()));
}

TEST_F(FindPairsLevelTest, EditorFindsTheCardsALoadMade) {
  FindPairsLevel& level = play();
  const std::string bytes = level_block(&level);
  Level* read = nullptr;
  read_back(bytes, [&](corva::io::IStream& s) { read = read_level(s, game.get()); });
  std::unique_ptr<FindPairsLevel> loaded(dynamic_cast<FindPairsLevel*>(read));
  ASSERT_TRUE(loaded);
  level.release_controls();
  pairs.reset();
  // A click in the editor on card (1, 2) of the loaded level selects it.
  const corva::math::Point2<int> at = card_at(1, 2);
  DragManager& manager = DragManager::instance();
  manager.move(corva::math::Point2<int>(at.x + 3, at.y + 3));
  manager.press(corva::math::Point2<int>(at.x + 3, at.y + 3));
  manager.release();
  EXPECT_TRUE(loaded->drag_objects().is_selected(loaded->spots().at(1, 2)));
  EXPECT_FALSE(loaded->drag_objects().is_selected(loaded->spots().at(2, 1)));
  manager.deselect_all();
}

TEST_F(FindPairsLevelTest, DamagedBlocksFailTheLoad) {
  FindPairsLevel& level = play();
  play_some(*this, level);
  const std::string bytes = level_block(&level);
  const std::string board = written([&](corva::io::OStream& s) { level.spots().write(s); });
  const std::string logic = written([&](corva::io::OStream& s) { level.logic().write(s); });
  const std::size_t board_at = bytes.size() - board.size() - logic.size();
  const std::size_t logic_at = bytes.size() - logic.size();
  // Offsets in the grid block: version, width, height, count, then cards of
  // version, kind, state. In the rules block: version, streak, reserved,
  // the count of places to close, then places of u32, x, y.
  auto with = [&](std::size_t at, uint32_t value) {
    std::string damaged = bytes;
    damaged.replace(at, 4, Bytes().u32(value).data);
    return damaged;
  };
  const uint32_t to_close = 1;  // the open card of the new move
  ASSERT_EQ(Bytes().u32(to_close).data, bytes.substr(logic_at + 12, 4));
  const std::size_t first_place = logic_at + 16;
  const std::size_t found_count = first_place + 12 * to_close;

  std::vector<std::pair<std::string, std::string>> cases;
  for (std::size_t n = 0; n < bytes.size(); ++n) cases.push_back({"cut at " + std::to_string(n), bytes.substr(0, n)});
  const std::pair<const char*, std::string> damaged[] = {
      {"card count 0xFFFFFFFF", with(board_at + 12, 0xFFFFFFFFu)},
      {"card count 0xFFFFFFFE", with(board_at + 12, 0xFFFFFFFEu)},
      {"width INT32_MAX", with(board_at + 4, uint32_t(INT32_MAX))},
      {"width INT32_MIN", with(board_at + 4, uint32_t(INT32_MIN))},
      {"grid 2 x 8 of 16 cards", with(board_at + 4, 2).replace(board_at + 8, 4, Bytes().u32(8).data)},
      {"grid 8 x 2 of 16 cards", with(board_at + 4, 8).replace(board_at + 8, 4, Bytes().u32(2).data)},
      {"card kind 9", with(board_at + 16 + 4, 9)},
      {"card kind INT32_MIN", with(board_at + 16 + 4, uint32_t(INT32_MIN))},
      {"card state 2", with(board_at + 16 + 8, 2)},
      {"streak INT32_MAX", with(logic_at + 4, uint32_t(INT32_MAX))},
      {"streak -1", with(logic_at + 4, 0xFFFFFFFFu)},
      {"places to close 0xFFFFFFFF", with(logic_at + 12, 0xFFFFFFFFu)},
      {"found places 0xFFFFFFFF", with(found_count, 0xFFFFFFFFu)},
      {"place x INT32_MAX", with(first_place + 4, uint32_t(INT32_MAX))},
      {"place x INT32_MIN", with(first_place + 4, uint32_t(INT32_MIN))},
      {"place y INT32_MAX", with(first_place + 8, uint32_t(INT32_MAX))},
      {"place y INT32_MIN", with(first_place + 8, uint32_t(INT32_MIN))},
  };
  for (const auto& d : damaged) cases.push_back({d.first, d.second});

  Game reader;
  reader.levels();  // read once, outside the watch
  gather_test::expect_read_level_fails(cases, reader);
}

}  // namespace

}  // namespace find_pairs_level_test_cases
