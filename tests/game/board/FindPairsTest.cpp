/*
 * Plays the pair-matching game from the outside: a test clicks cards, reports the end of an
 * animation through opened() and closed(), and moves time on with update(). FindPairsLogic works
 * on the cards of a FindPairsBoard and answers through callbacks and the global sound player,
 * which Control gathers in one log so that their order can be compared. Game makes quicker moves
 * and also saves and loads: the board block goes first and the logic block second, because the
 * logic's stored places refer to cards of the board. The loading tests build their bytes by hand
 * and compare the stream state that read_back() returns.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "StreamBytes.h"
#include "game/board/FindPairs.h"
#include "game/board/GameSound.h"

namespace corva {
namespace lumbrel {
namespace {

TEST(FindPairsBoard, ResizeAndIndexRule) {
  FindPairsBoard board;
  EXPECT_EQ(0, board.width());
  EXPECT_TRUE(board.spots().empty());
  board.resize(3, 2);
  ASSERT_EQ(6u, board.spots().size());
  for (const auto& spot : board.spots()) {
    EXPECT_EQ(8, spot->kind);
    EXPECT_EQ(0, spot->state);
  }
  // Cards lie row by row, so the index is x + y * width: (2, 1) on a board 3 wide gives 2 + 1 * 3
  // = 5.
  EXPECT_EQ(board.spots()[5].get(), board.at(2, 1));
  // Only the combined index is checked, not x by itself: (3, 0) gives 3, which is the same card as
  // (0, 1).
  EXPECT_EQ(board.spots()[3].get(), board.at(3, 0));
  try {
    // 0 + 2 * 3 = 6 is the first index past the six cards. The message text is part of what is
    // checked, not just the exception type.
    board.at(0, 2);
    ADD_FAILURE() << "no error";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ("invalid vector<T> subscript", e.what());
  }
  EXPECT_THROW(board.at(-1, 0), std::out_of_range);
}

// The control's side: records the requests and finishes animations on demand.
struct Control {
  std::vector<std::string> log;
  FindPairsBoard board;
  // Declared after board, whose address it takes, so the board is built first and destroyed last.
  FindPairsLogic logic{&board};

  Control() {
    board.resize(2, 2);
    const int kinds[] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i) board.spots()[i]->kind = kinds[i];
    // The callbacks only record. No animation ends by itself, so a test must call logic.opened()
    // or logic.closed() to carry a move on.
    logic.set_on_open([this](FindPairsSpot* s) { log.push_back("open " + name(s)); });
    logic.set_on_close([this](FindPairsSpot* s) { log.push_back("close " + name(s)); });
    // Reads the streak while the logic is still submitting, which shows whether the count rises
    // before or after the two calls.
    logic.set_on_submit([this](FindPairsSpot* s) {
      log.push_back("submit " + name(s) + " streak " + std::to_string(logic.streak()));
    });
    // Sounds go into the same log as the callbacks, so one comparison covers the order of both.
    set_game_sound_player([this](const std::string& path) { log.push_back(path); });
  }
  // The player captured this and is held outside the object; without the reset, a later sound
  // would call into a destroyed Control.
  ~Control() { set_game_sound_player(GameSoundPlayer()); }
  FindPairsSpot* card(int i) { return board.spots()[i].get(); }
  // Maps a card back to its index by address. A pointer that is not on the board, null included,
  // gives "?".
  std::string name(FindPairsSpot* s) {
    for (int i = 0; i < 4; ++i)
      if (card(i) == s) return std::to_string(i);
    return "?";
  }
  // Hands over the entries and leaves the log empty, so each check sees just what happened since
  // the previous take().
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
};

using Log = std::vector<std::string>;

TEST(FindPairsLogic, PairIsFoundWhenTheSecondCardHasOpened) {
  Control c;
  c.logic.click(c.card(0));
  EXPECT_EQ((Log{"open 0", "data/sounds/board/find_pairs/open_spot"}), c.take());
  c.logic.click(c.card(2));  // the first card is still opening
  EXPECT_TRUE(c.take().empty());
  c.logic.opened(c.card(0));
  EXPECT_EQ(1, c.card(0)->state);
  c.logic.click(c.card(2));
  EXPECT_EQ((Log{"open 2", "data/sounds/board/find_pairs/open_spot"}), c.take());
  c.logic.opened(c.card(2));
  // The pair is judged when the second card has opened, not when it is clicked. Both submit calls
  // still see streak 0, a single sound follows, and only then is the streak 1.
  EXPECT_EQ(
      (Log{"submit 0 streak 0", "submit 2 streak 0", "data/sounds/board/find_pairs/submit_spots"}),
      c.take());
  EXPECT_EQ(1, c.logic.streak());
  EXPECT_EQ(nullptr, c.logic.first());
  EXPECT_FALSE(c.logic.all_found());
  c.logic.click(c.card(0));  // found cards ignore clicks
  EXPECT_TRUE(c.take().empty());

  c.logic.click(c.card(1));
  c.logic.opened(c.card(1));
  c.logic.click(c.card(3));
  c.logic.opened(c.card(3));
  EXPECT_EQ(2, c.logic.streak());
  EXPECT_TRUE(c.logic.all_found());
}

TEST(FindPairsLogic, ClickingTheOpenFirstCardClosesIt) {
  Control c;
  c.logic.click(c.card(1));
  c.logic.opened(c.card(1));
  c.take();
  c.logic.click(c.card(1));
  // The move is given up at once: first() is null as soon as the closing starts, although the card
  // itself is not ready for a click until closed() is reported.
  EXPECT_EQ((Log{"close 1", "data/sounds/board/find_pairs/close_spot"}), c.take());
  EXPECT_EQ(nullptr, c.logic.first());
  c.logic.click(c.card(1));  // still closing
  EXPECT_TRUE(c.take().empty());
  c.logic.closed(c.card(1));
  EXPECT_EQ(0, c.card(1)->state);
  c.logic.click(c.card(0));  // a new move
  EXPECT_EQ(c.card(0), c.logic.first());
}

TEST(FindPairsLogic, UnequalPairClosesAfterHalfASecond) {
  Control c;
  // One pair first, to see the streak drop.
  c.logic.click(c.card(0));
  c.logic.opened(c.card(0));
  c.logic.click(c.card(2));
  c.logic.opened(c.card(2));
  EXPECT_EQ(1, c.logic.streak());
  c.take();

  c.logic.click(c.card(1));
  c.logic.opened(c.card(1));
  // Card 3 had kind 1 like card 1. Changing it before its click turns the last two cards into an
  // unequal pair.
  c.board.spots()[3]->kind = 5;
  c.logic.click(c.card(3));
  c.logic.opened(c.card(3));
  c.take();
  // The mismatch drops the streak from 1 to 0 when the second card has opened, and the wait before
  // closing starts at 0.5 seconds.
  EXPECT_EQ(0, c.logic.streak());
  EXPECT_FLOAT_EQ(0.5f, c.logic.close_timer());

  struct Step {
    float dt;
    Log expected;
  };
  // The timer goes 0.5, 0.3, 0.1 and runs out in the third step, where both cards start to close.
  // The fourth step shows that the closing is not started twice.
  const Step steps[] = {
      {0.2f, {}},
      {0.2f, {}},
      {0.2f,
       {"close 1", "data/sounds/board/find_pairs/close_spot", "close 3",
        "data/sounds/board/find_pairs/close_spot"}},
      {0.2f, {}},
  };
  for (const Step& s : steps) {
    c.logic.click(c.card(1));  // clicks are ignored while the pair waits or closes
    c.logic.update(s.dt);
    EXPECT_EQ(s.expected, c.take());
  }
  // The steps add up to 0.8 seconds, yet the timer rests at 0 and does not go negative.
  EXPECT_FLOAT_EQ(0.0f, c.logic.close_timer());
  c.logic.closed(c.card(1));
  c.logic.click(c.card(1));
  EXPECT_TRUE(c.take().empty());  // the other card is still closing
  // Both cards must report closed() before first() and second() are cleared and a new move can
  // begin.
  c.logic.closed(c.card(3));
  EXPECT_EQ(nullptr, c.logic.first());
  EXPECT_EQ(nullptr, c.logic.second());
  c.logic.click(c.card(1));
  EXPECT_EQ((Log{"open 1", "data/sounds/board/find_pairs/open_spot"}), c.take());
}

TEST(FindPairsLogic, MissingCallbacksDoNothing) {
  FindPairsBoard board;
  board.resize(2, 1);
  FindPairsLogic logic(&board);
  std::vector<std::string> sounds;
  set_game_sound_player([&](const std::string& p) { sounds.push_back(p); });
  logic.click(board.at(0, 0));
  // Without an open callback the click still counts as the first card of the move, but no sound is
  // played for it.
  EXPECT_EQ(board.at(0, 0), logic.first());
  EXPECT_TRUE(sounds.empty());
  // The player holds a reference to the local sounds vector, so it has to be removed before the
  // test returns.
  set_game_sound_player(GameSoundPlayer());
}


TEST(FindPairsBoard, BlockBytesAndChecks) {
  FindPairsBoard board;
  board.resize(2, 1);
  board.at(0, 0)->kind = 3;
  board.at(1, 0)->kind = 5;
  board.at(1, 0)->state = 1;
  const std::string bytes = written([&](io::OStream& s) { board.write(s); });
  // Block layout: a 0, width, height, the card count, then for each card a 0, its kind and its
  // state. With 4-byte values two cards take 16 + 2 * 12 = 40 bytes.
  EXPECT_EQ(Bytes().u32(0).i32s({2, 1}).u32(2).u32(0).i32s({3, 0}).u32(0).i32s({5, 1}).data, bytes);

  FindPairsBoard back;
  EXPECT_EQ(0, read_back(bytes, [&](io::IStream& s) { back.read(s); }));
  ASSERT_EQ(2u, back.spots().size());
  EXPECT_EQ(2, back.width());
  EXPECT_EQ(5, back.at(1, 0)->kind);
  EXPECT_EQ(1, back.at(1, 0)->state);
  // Reading makes cards of its own; the two boards share none, so pointers into one board mean
  // nothing on the other.
  EXPECT_NE(board.at(0, 0), back.at(0, 0));

  const std::string card = Bytes().u32(0).i32s({1, 0}).data;
  struct Case {
    const char* what;
    std::string bytes;
    int state;
    std::size_t cards;
  };
  // Some rows isolate one check. Sides -1 x -1 multiply to 1 and match the count, so the sign must
  // be tested separately; 65 x 0 matches a count of 0, so only the side limit can refuse it. A
  // count of 0xFFFFFFFE followed by 1 is read as one card.
  const Case cases[] = {
      {"marked count", Bytes().u32(0).i32s({1, 1}).u32(0xFFFFFFFE).u32(1).data + card, 0, 1},
      {"count is not width x height", Bytes().u32(0).i32s({2, 2}).u32(1).data + card,
       io::Stream::fail, 0},
      {"negative side", Bytes().u32(0).i32s({-1, -1}).u32(1).data + card, io::Stream::fail, 0},
      {"side above 64", Bytes().u32(0).i32s({65, 0}).u32(0).data, io::Stream::fail, 0},
      {"kind 9", Bytes().u32(0).i32s({1, 1}).u32(1).u32(0).i32s({9, 0}).data, io::Stream::fail, 0},
      {"state 2", Bytes().u32(0).i32s({1, 1}).u32(1).u32(0).i32s({1, 2}).data, io::Stream::fail, 0},
      {"huge count", Bytes().u32(0).i32s({1, 1}).u32(0xFFFFFFF0).data,
       io::Stream::fail | io::Stream::eof, 0},
  };
  for (const Case& c : cases) {
    FindPairsBoard b;
    // Starts with nine cards, so a failed read must be seen to clear the board to no cards and
    // width 0 rather than leave the old ones.
    b.resize(3, 3);
    EXPECT_EQ(c.state, read_back(c.bytes, [&](io::IStream& s) { b.read(s); })) << c.what;
    EXPECT_EQ(c.cards, b.spots().size()) << c.what;
    EXPECT_EQ(c.cards ? 1 : 0, b.width()) << c.what;
  }
}

// A 4 x 1 board: cards 0 and 2 make a pair, 1 and 3 do not.
struct Game {
  FindPairsBoard board;
  FindPairsLogic logic{&board};
  Game() {
    board.resize(4, 1);
    const int kinds[] = {2, 6, 2, 7};
    for (int i = 0; i < 4; ++i) board.at(i, 0)->kind = kinds[i];
    logic.set_on_open([](FindPairsSpot*) {});
    logic.set_on_close([](FindPairsSpot*) {});
    logic.set_on_submit([](FindPairsSpot*) {});
  }
  // Click and end of animation in one step. It is also used on clicks that the logic ignores, so
  // opened() for such a card must change nothing.
  void turn(int x) {
    logic.click(board.at(x, 0));
    logic.opened(board.at(x, 0));
  }
  // Saves board and logic, loads them into a fresh game.
  void reload_into(Game& other, std::string* logic_bytes = nullptr) {
    // Fixed order: the logic finds its cards by place, so the board has to be read before it, and
    // therefore written before it.
    const std::string bytes = written([&](io::OStream& s) {
      board.write(s);
      logic.write(s);
    });
    // Cuts off the board block: 4 + 8 + 4 bytes of header and 4 cards of 12 bytes make 64. The
    // number holds only for a board of four cards.
    if (logic_bytes) *logic_bytes = bytes.substr(4 + 8 + 4 + 4 * 12);
    other.logic = FindPairsLogic(&other.board);
    EXPECT_EQ(0, read_back(bytes, [&](io::IStream& s) {
                other.board.read(s);
                other.logic.read(s);
              }));
    // The logic was replaced by a new object above, so the callbacks set in the constructor are
    // gone and must be set again.
    other.logic.set_on_open([](FindPairsSpot*) {});
    other.logic.set_on_close([](FindPairsSpot*) {});
    other.logic.set_on_submit([](FindPairsSpot*) {});
  }
};

TEST(FindPairsLogic, SaveAndLoadKeepFoundCardsAndCloseAHalfMove) {
  Game game;
  game.turn(0);
  game.turn(2);  // a pair: streak 1
  game.turn(1);
  game.turn(3);  // unequal: waiting to close
  ASSERT_EQ(0, game.logic.streak());
  game.turn(0);  // ignored: found
  // The streak before the mismatch is gone; check the blocks of this state.
  std::string logic_bytes;
  Game loaded;
  game.reload_into(loaded, &logic_bytes);
  // Logic block layout: a 0, the streak, another 0, then two lists, the cards to close and the
  // found cards. Each list is a count followed by places, and a place is a 0, x and y.
  Bytes expected;
  expected.u32(0).i32(0).u32(0);
  expected.u32(2).u32(0).i32s({1, 0}).u32(0).i32s({3, 0});  // to close
  expected.u32(2).u32(0).i32s({0, 0}).u32(0).i32s({2, 0});  // found
  EXPECT_EQ(expected.data, logic_bytes);

  // The half-finished move is not resumed: cards 1 and 3 come back closed, with no waiting time
  // and no animation to report.
  EXPECT_EQ(0, loaded.board.at(1, 0)->state);
  EXPECT_EQ(0, loaded.board.at(3, 0)->state);
  EXPECT_EQ(1, loaded.board.at(0, 0)->state);
  EXPECT_EQ((std::set<FindPairsSpot*>{loaded.board.at(0, 0), loaded.board.at(2, 0)}),
            loaded.logic.found());
  EXPECT_EQ(nullptr, loaded.logic.first());
  EXPECT_FLOAT_EQ(0.0f, loaded.logic.close_timer());
  // Play goes on at once.
  loaded.turn(1);
  EXPECT_EQ(loaded.board.at(1, 0), loaded.logic.first());
}

TEST(FindPairsLogic, SaveWithOneOpenCardAndAStreak) {
  Game game;
  game.turn(0);
  game.turn(2);
  game.turn(3);  // first card of a new move, open
  Game loaded;
  std::string logic_bytes;
  game.reload_into(loaded, &logic_bytes);
  Bytes expected;
  expected.u32(0).i32(1).u32(0);
  // An open first card without a partner is saved as a card to close, so it is face down after
  // loading while the streak of 1 is kept.
  expected.u32(1).u32(0).i32s({3, 0});
  expected.u32(2).u32(0).i32s({0, 0}).u32(0).i32s({2, 0});
  EXPECT_EQ(expected.data, logic_bytes);
  EXPECT_EQ(1, loaded.logic.streak());
  EXPECT_EQ(0, loaded.board.at(3, 0)->state);
  // Kinds 6 and 7 differ, so the restored streak of 1 falls to 0.
  loaded.turn(1);
  loaded.turn(3);
  EXPECT_EQ(0, loaded.logic.streak());
  EXPECT_FALSE(loaded.logic.all_found());
}

// A logic object that has been played with and then reads a saved game over a board whose
// cards were replaced keeps nothing of its former moves.
TEST(FindPairsLogic, LoadingIntoAPlayedLogicStartsLikeANewOne) {
  Game saved;
  saved.turn(0);
  saved.turn(2);  // found: 0 and 2
  const std::string bytes = written([&](io::OStream& s) {
    saved.board.write(s);
    saved.logic.write(s);
  });

  Game played;
  played.turn(1);
  played.turn(3);  // unequal: waiting to close
  // 0.6 is more than the half second, so the pair begins to close. closed() is not reported, which
  // leaves first() set when the load begins.
  played.logic.update(0.6f);
  played.turn(0);  // ignored while the pair closes
  ASSERT_NE(nullptr, played.logic.first());
  // Reading the board replaces the cards the logic still points to; reading the logic directly
  // afterwards makes it drop those pointers.
  EXPECT_EQ(0, read_back(bytes, [&](io::IStream& s) {
              played.board.read(s);
              played.logic.read(s);
            }));
  EXPECT_EQ((std::set<FindPairsSpot*>{played.board.at(0, 0), played.board.at(2, 0)}),
            played.logic.found());
  EXPECT_EQ(nullptr, played.logic.first());
  EXPECT_EQ(nullptr, played.logic.second());
  EXPECT_FLOAT_EQ(0.0f, played.logic.close_timer());
  // A new move can begin at once on the new cards.
  played.turn(1);
  EXPECT_EQ(played.board.at(1, 0), played.logic.first());
  EXPECT_EQ(1, played.board.at(1, 0)->state);
}

TEST(FindPairsLogic, BadPlacesFailTheLoad) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // On the 4 x 1 board (4, 0) is one past the last card. In the last row 60 zero bytes are enough
  // for five places of 12 bytes, so the data does not run out and it is the count of 5 that must
  // fail.
  const Case cases[] = {
      {"place outside", Bytes().u32(0).i32(0).u32(0).u32(1).u32(0).i32s({4, 0}).u32(0).data},
      {"negative place", Bytes().u32(0).i32(0).u32(0).u32(0).u32(1).u32(0).i32s({0, -1}).data},
      {"more places than cards", Bytes().u32(0).i32(0).u32(0).u32(5).data + std::string(60, '\0')},
  };
  for (const Case& c : cases) {
    Game game;
    EXPECT_EQ(io::Stream::fail, read_back(c.bytes, [&](io::IStream& s) { game.logic.read(s); }))
        << c.what;
    EXPECT_TRUE(game.logic.found().empty()) << c.what;
  }
}

// A card the player turns back is still open (state 1) until its closing
// animation ends; a save in that time lists it among the cards to close.
TEST(FindPairsLogic, SaveWhileACardTurnsBackClosesIt) {
  Game game;
  game.turn(0);
  game.turn(2);  // found
  game.turn(1);
  game.logic.click(game.board.at(1, 0));  // turned back, closing
  ASSERT_EQ(1, game.board.at(1, 0)->state);
  ASSERT_EQ(nullptr, game.logic.first());
  Game loaded;
  std::string logic_bytes;
  game.reload_into(loaded, &logic_bytes);
  Bytes expected;
  // Turning a card back does not cost the streak: it is still 1 from the pair found before.
  expected.u32(0).i32(1).u32(0);
  expected.u32(1).u32(0).i32s({1, 0});
  expected.u32(2).u32(0).i32s({0, 0}).u32(0).i32s({2, 0});
  EXPECT_EQ(expected.data, logic_bytes);
  EXPECT_EQ(0, loaded.board.at(1, 0)->state);
  EXPECT_EQ(1, loaded.board.at(0, 0)->state);
  loaded.turn(1);
  EXPECT_EQ(loaded.board.at(1, 0), loaded.logic.first());
}

// A file that shows a card open but lists it neither as found nor as to be
// closed loads with that card closed.
TEST(FindPairsLogic, LoadClosesEveryOpenCardThatIsNotFound) {
  const std::string card_block_open = Bytes().u32(0).i32s({6, 1}).data;
  // All four cards are stored with state 1 and kinds 2, 6, 2, 7. The list to close is empty and
  // the found list names cards 0 and 2, so cards 1 and 3 are open without a reason.
  const std::string bytes = Bytes().u32(0).i32s({4, 1}).u32(4).data +  // board
                            Bytes().u32(0).i32s({2, 1}).data + card_block_open +
                            Bytes().u32(0).i32s({2, 1}).data + Bytes().u32(0).i32s({7, 1}).data +
                            Bytes().u32(0).i32(0).u32(0).u32(0).u32(2).u32(0).i32s({0, 0}).u32(0).i32s({2, 0}).data;
  Game game;
  ASSERT_EQ(0, read_back(bytes, [&](io::IStream& s) {
              game.board.read(s);
              game.logic.read(s);
            }));
  EXPECT_EQ(1, game.board.at(0, 0)->state);
  EXPECT_EQ(0, game.board.at(1, 0)->state);
  EXPECT_EQ(1, game.board.at(2, 0)->state);
  EXPECT_EQ(0, game.board.at(3, 0)->state);
}

// The streak counts pairs found in a row: a stored streak below 0 or above
// the found pairs fails the load, so the next found pair cannot overflow it.
TEST(FindPairsLogic, StoredStreakIsBoundedByTheFoundPairs) {
  const std::string one_pair = Bytes().u32(2).u32(0).i32s({0, 0}).u32(0).i32s({2, 0}).data;
  const std::string no_pair = Bytes().u32(0).data;
  struct Case {
    int32_t streak;
    std::string found;
    int state;
  } cases[] = {
      {0, no_pair, 0},
      {1, one_pair, 0},
      {1, no_pair, io::Stream::fail},
      {2, one_pair, io::Stream::fail},
      {-1, one_pair, io::Stream::fail},
      {0x7FFFFFFF, one_pair, io::Stream::fail},
      {INT32_MIN, no_pair, io::Stream::fail},
  };
  // The limit counts pairs, not cards: two found cards allow a streak of 1 but not 2. On failure
  // the logic keeps neither the streak nor the found cards.
  for (const Case& c : cases) {
    Game game;
    const std::string bytes = Bytes().u32(0).i32(c.streak).u32(0).u32(0).data + c.found;
    EXPECT_EQ(c.state, read_back(bytes, [&](io::IStream& s) { game.logic.read(s); })) << c.streak;
    if (c.state) {
      EXPECT_EQ(0, game.logic.streak()) << c.streak;
      EXPECT_TRUE(game.logic.found().empty()) << c.streak;
      continue;
    }
    EXPECT_EQ(c.streak, game.logic.streak());
    // With cards 0 and 2 already found, turning them would be ignored, so only the row without a
    // pair can go on to find one.
    if (game.logic.found().empty()) {
      game.turn(0);
      game.turn(2);  // the next pair adds one
      EXPECT_EQ(c.streak + 1, game.logic.streak());
    }
  }
}

}  // namespace
}  // namespace lumbrel
}  // namespace corva
