// The level screen: its warning balloons and their queue, the order of the
// goal and failure tests, the arrivals allowed once the level ends, the
// confirmation before an ill flower turns, the game menu and the pause it
// opens, the debug keys, the wait before the failed-level message, the
// restart, and the counting of a won level before its location completes.

#include <gtest/gtest.h>

#include <boost/pointer_cast.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "corva/fw/gui/StaticText.h"
#include "corva/fw/gui/StringButton.h"
#include "framework/widgets/Widget.h"
#include "game/board/BoardManager.h"
#include "game/controls/BoardControl.h"
#include "game/controls/MenuButton.h"
#include "game/controls/PressAnyKeyToContinueControl.h"
#include "game/screens/GameMenuScreen.h"
#include "game/screens/GameOverScreen.h"
#include "game/screens/MessageScreen.h"
#include "game/screens/PauseScreen.h"
#include "game/stat/GameStat.h"
#include "tests/game/playing/GameScreenFixture.h"

namespace game_screen_test_cases {

using namespace game_screen_test;
using corva::fw::Control;
using corva::fw::StringButton;

namespace {

typedef GameScreenScene GameScreenTest;

std::wstring balloon_text(GameScreen::Impl& d) {
  if (!d.warning_balloon) return L"";
  const corva::fw::StaticText* text =
      dynamic_cast<const corva::fw::StaticText*>(d.warning_balloon->tooltip()->content());
  return text ? text->text() : L"?";
}

int balloon_y(GameScreen::Impl& d) { return d.warning_balloon->tooltip()->position().y; }

// The text buttons right under a screen's control.
std::vector<std::string> button_names(corva::fw::BasicScreen& screen) {
  std::vector<std::string> out;
  for (Pax::Widget* w : screen.control()->widget()->GetChildren())
    if (StringButton* b = dynamic_cast<StringButton*>(Control::from_widget(w))) out.push_back(b->name());
  return out;
}

// Frames of `dt` seconds until a value counted down from `from` reaches 0
// or below, summed in float as the screen sums it.
int frames_to_zero(float from, float dt) {
  int n = 0;
  for (float v = from; v > 0.0f; v -= dt) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// Warnings

TEST_F(GameScreenTest, SecondWarningCapsTheShownBalloonAndTheQueueFollowsInOrder) {
  // When the second text comes: while the first still slides in, once it is
  // in place with its full time, and when less than the cap is left.
  const struct {
    const char* when;
    int frames_before;  // 0.125 s frames after the first warning
    float left_after;   // the first balloon's time once the second came
  } cases[] = {
      {"sliding in", 1, 15.0f},
      {"in place", 40, 15.0f},
      {"below the cap", 300, -1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    put_flag_level();
    push_screen();
    GameScreen::Impl& d = state();
    screen->show_warning("first");
    ASSERT_TRUE(screen->has_warning());
    const int height = d.warning_balloon->tooltip()->dimensions().height;
    ASSERT_GT(height, 0);
    EXPECT_EQ(-height, balloon_y(d));
    EXPECT_EQ(45.0f, d.warning_time);
    frames(c.frames_before);
    // The balloon slides 100 pixels a second (12.5 a frame) until its top
    // reaches the screen's, then counts its 45 seconds down.
    const int slide_frames = int(std::ceil(height / 12.5));
    const bool in_place = c.frames_before >= slide_frames;
    EXPECT_EQ(in_place ? 0 : std::min(0, -height + int(12.5 * c.frames_before)), balloon_y(d));
    const float before = d.warning_time;
    if (in_place) EXPECT_EQ(45.0f - 0.125f * float(c.frames_before - slide_frames), before);
    screen->show_warning("second");
    screen->show_warning("third");
    const float left = c.left_after < 0 ? before : c.left_after;
    EXPECT_EQ(left, d.warning_time);
    EXPECT_EQ(L"first", balloon_text(d));
    EXPECT_EQ((std::list<std::string>{"second", "third"}), d.warning_queue);

    // The first goes once its time has run out, the second shows in its
    // place and the third waits.
    const int rest = in_place ? frames_to_zero(left, 0.125f) : slide_frames - c.frames_before + frames_to_zero(left, 0.125f);
    frames(rest - 1);
    EXPECT_EQ(L"first", balloon_text(d));
    frame();
    EXPECT_EQ(L"second", balloon_text(d));
    EXPECT_EQ(45.0f, d.warning_time);
    EXPECT_EQ((std::list<std::string>{"third"}), d.warning_queue);
    fresh();
  }
}

TEST_F(GameScreenTest, RestartLeavesQueuedWarningsWaitingBehindTheNextBalloon) {
  put_flag_level();
  push_screen();
  GameScreen::Impl& d = state();
  screen->show_warning("shown");
  screen->show_warning("queued");
  d.restart_level();
  EXPECT_FALSE(screen->has_warning());
  EXPECT_EQ((std::list<std::string>{"queued"}), d.warning_queue);
  frames(8);
  EXPECT_FALSE(screen->has_warning()) << "a queued text waits for the next warning";
  screen->show_warning("next");
  EXPECT_EQ(L"next", balloon_text(d));
  EXPECT_EQ((std::list<std::string>{"queued"}), d.warning_queue);
  for (int i = 0; i < 2000 && balloon_text(d) == L"next"; ++i) frame();
  EXPECT_EQ(L"queued", balloon_text(d));
}

// ---------------------------------------------------------------------------
// The end of a level

TEST_F(GameScreenTest, GoalIsTestedBeforeFailureAndAFailureIsNotTestedWhileCompleting) {
  const struct {
    bool complete, failed;
    bool completing, failing;
  } cases[] = {
      {false, false, false, false},
      {true, false, true, false},
      {false, true, false, true},
      {true, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.complete) + " " + std::to_string(c.failed));
    FlagLevel& level = put_flag_level();
    push_screen();
    level.complete = c.complete;
    level.failed = c.failed;
    frame();
    EXPECT_EQ(c.completing, state().completing);
    EXPECT_EQ(c.failing, state().failing);
    // A level that has begun to be won stays won when it fails later.
    level.failed = true;
    frames(4);
    if (c.completing) EXPECT_FALSE(state().failing);
    fresh();
  }
}

TEST_F(GameScreenTest, AtMostFortyNineCellsArriveOnceTheEndHasBegun) {
  for (bool won : {true, false}) {
    SCOPED_TRACE(won ? "won" : "lost");
    FlagLevel& level = put_flag_level();
    push_screen();
    BoardManager& manager = *level.board_manager();
    EXPECT_EQ(0, manager.arrival_limit());
    (won ? level.complete : level.failed) = true;
    frame();
    EXPECT_EQ(50, manager.arrival_limit());
    // Empty places ask for new cells, round after round, until nothing
    // arrives any more.
    int arrived = 0;
    for (int round = 0; round < 4; ++round) {
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
          level.board().set_cell(x, y, Cell(cell_empty, state_normal));
          const int before = manager.arrivals_pending();
          manager.arrive_cell(x, y);
          arrived += manager.arrivals_pending() > before;
        }
      for (int i = 0; i < 40 && manager.arrivals_pending() > 0; ++i) level.update(0.125f);
    }
    EXPECT_EQ(49, arrived);
    fresh();
  }
}

TEST_F(GameScreenTest, WonLevelIsCountedBeforeItsLocationCompletesAndSaves) {
  // "meadow_one" has one level: winning it completes the location, which
  // stores the progress; "fairy_wood" 0 is the first of two.
  write_levels(gather_test::levels_xml("<meadow_one>\n<level/>\n</meadow_one>\n"));
  const struct {
    const char* location;
    std::vector<int> stored;
  } cases[] = {
      {"meadow_one", {321}},
      {"fairy_wood", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    game().open_location(c.location);
    FlagLevel& level = put_flag_level(5, c.location);
    level.level_stat().points = 321;
    push_screen();
    level.complete = true;
    for (int i = 0; i < 200 && !state().press_any_key; ++i) frame();
    ASSERT_TRUE(state().press_any_key) << "the board never left";
    EXPECT_TRUE(state().level_finished);
    press(key_space);
    frame();
    EXPECT_FALSE(game().level());
    EXPECT_EQ(1, game().location_level(c.location));
    EXPECT_EQ(321, game().stat().level_points());
    EXPECT_EQ(c.stored, session->stored_level_points);
    EXPECT_FALSE(game().is_location_open("meadow_one"));
    EXPECT_TRUE(screen->last_frame_image());
    frame();
    EXPECT_EQ(map, system().top_screen()) << "the screen pops itself";
    fresh();
  }
}

TEST_F(GameScreenTest, FailedMessageWaitsForTheDecorFadeAndTheMenuButtonSlide) {
  // The decor fades out in one second; the menu button moves 10 pixels a
  // frame from x 700 until it reaches 800.
  for (int ms : {125, 250, 500, 10}) {
    SCOPED_TRACE(ms);
    FlagLevel& level = put_flag_level();
    push_screen();
    game_app->set_step_ms(ms);
    const float dt = float(ms) / 1000.0f;
    GameScreen::Impl& d = state();
    ASSERT_TRUE(d.menu_button);
    EXPECT_EQ(700, d.menu_button->position().x);
    level.failed = true;
    frame();
    ASSERT_TRUE(d.failing);
    const int expected = std::max(frames_to_zero(1.0f, dt), 10);
    int n = 0;
    while (n < 1000 && !d.failed_message) {
      frame();
      ++n;
    }
    EXPECT_EQ(expected, n);
    EXPECT_TRUE(d.failure_shown);
    EXPECT_EQ(0.0f, d.decor_alpha);
    EXPECT_GE(d.menu_button->position().x, 800);
    EXPECT_TRUE(d.level_finished);
    settle_popup();
    MessageScreen* message = dynamic_cast<MessageScreen*>(system().top_screen().get());
    ASSERT_TRUE(message);
    EXPECT_EQ(L"Level failed. Again?", message->text());
    fresh();
  }
}

TEST_F(GameScreenTest, RetryAfterFailureStartsTheLevelAfreshAndWaitsForTheNextFinish) {
  FlagLevel& level = put_flag_level();
  push_screen();
  GameScreen::Impl& d = state();
  level.level_stat().points = 40;
  level.failed = true;
  for (int i = 0; i < 100 && !d.failed_message; ++i) frame();
  ASSERT_TRUE(d.failed_message);
  EXPECT_EQ(40, game().stat().level_points()) << "the failed attempt is counted";
  settle_popup();
  d.failed_message->on_button(MessageScreen::yes);
  frame();
  EXPECT_EQ(screen, system().top_screen());
  EXPECT_FALSE(d.failed_message);
  EXPECT_FALSE(d.level_finished);
  EXPECT_FALSE(d.failure_shown) << "a later failure waits for its own finish effect";
  EXPECT_EQ(1.0f, d.decor_alpha);
  ASSERT_TRUE(game().level());
  EXPECT_NE(static_cast<Level*>(flag_level), game().level()) << "a fresh level of the same place";
  EXPECT_EQ("fairy_wood", game().level()->location_name());
  EXPECT_EQ(0, game().level()->index());
  EXPECT_TRUE(d.board_arrival_started) << "the new board arrives in the next frame";
}

TEST_F(GameScreenTest, NoAfterFailureDropsTheLevelAndReturnsToTheMap) {
  FlagLevel& level = put_flag_level();
  push_screen();
  GameScreen::Impl& d = state();
  level.failed = true;
  for (int i = 0; i < 100 && !d.failed_message; ++i) frame();
  settle_popup();
  d.failed_message->on_button(MessageScreen::no);
  EXPECT_FALSE(game().level());
  EXPECT_TRUE(screen->last_frame_image());
  frame();
  EXPECT_EQ(map, system().top_screen()) << "the message and the level screen both go";
}

// ---------------------------------------------------------------------------
// The rotation of ill flowers

TEST_F(GameScreenTest, RotateIllConfirmationWarnsWhenNoDeadCellIsLeft) {
  // left = dead limit - ill cells of the group - dead cells so far.
  const struct {
    int dead_limit, ill, dead;
    const wchar_t* text;
  } cases[] = {
      {3, 1, 0, L"Turn the ill flower?"},        // 2 left
      {2, 1, 0, L"Turn the ill flower?"},        // 1 left
      {1, 1, 0, L"Last chance: turn it?"},       // 0 left
      {2, 2, 0, L"Last chance: turn it?"},       // 0 left
      {3, 1, 1, L"Turn the ill flower?"},        // 1 left
      {3, 1, 2, L"Last chance: turn it?"},       // 0 left
      {2, 3, 0, L"Last chance: turn it?"},       // below 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dead_limit) + " " + std::to_string(c.ill) + " " + std::to_string(c.dead));
    FlagLevel& level = put_flag_level(c.dead_limit);
    push_screen();
    GameScreen::Impl& d = state();
    BoardManager& manager = *level.board_manager();
    // Cells die through the level's rules: an ill cell far past its turns.
    for (int i = 0; i < c.dead; ++i) {
      Cell ill(CellType(2), state_ill);
      ill.set_moves(100);
      level.board().set_cell(i, 4, ill);
      level.on_cell_rotated(manager, CellIndex(i, 4));
    }
    ASSERT_EQ(c.dead, level.dead_count());
    const std::vector<CellIndex> group = {CellIndex(1, 1), CellIndex(2, 1), CellIndex(1, 2)};
    for (int i = 0; i < 3; ++i)
      level.board().set_cell(group[i].x, group[i].y, Cell(CellType(i + 1), i < c.ill ? state_ill : state_normal));
    EXPECT_FALSE(level.board_control()->rotate(group)) << "the screen asks first";
    EXPECT_FALSE(d.running);
    ASSERT_TRUE(d.rotate_ill_message);
    EXPECT_EQ(c.text, d.rotate_ill_message->text());
    fresh();
  }
}

TEST_F(GameScreenTest, RotateIllAnswerTurnsTheCellsOnlyOnYes) {
  for (MessageScreen::ButtonType answer : {MessageScreen::yes, MessageScreen::no}) {
    SCOPED_TRACE(answer);
    FlagLevel& level = put_flag_level();
    push_screen();
    GameScreen::Impl& d = state();
    BoardManager& manager = *level.board_manager();
    const std::vector<CellIndex> group = {CellIndex(1, 1), CellIndex(2, 1), CellIndex(1, 2)};
    for (int i = 0; i < 3; ++i)
      level.board().set_cell(group[i].x, group[i].y, Cell(CellType(i + 1), i == 0 ? state_ill : state_normal));
    level.board_control()->rotate(group);
    settle_popup();
    ASSERT_TRUE(d.rotate_ill_message);
    d.rotate_ill_message->on_button(answer);
    EXPECT_EQ(answer == MessageScreen::yes ? 3 : 0, manager.rotating_cells());
    frame();
    EXPECT_EQ(screen, system().top_screen());
    EXPECT_TRUE(d.running) << "play goes on under the screen again";
    EXPECT_FALSE(d.rotate_ill_message);
    fresh();
  }
}

// ---------------------------------------------------------------------------
// Menus and keys

TEST_F(GameScreenTest, GameMenuHasNoRestartDuringTheFinish) {
  const struct {
    const char* when;
    bool complete, failed;
    bool restart;
  } cases[] = {
      {"playing", false, false, true},
      {"completing", true, false, false},
      {"failing", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    FlagLevel& level = put_flag_level();
    push_screen();
    level.complete = c.complete;
    level.failed = c.failed;
    frame();
    screen->on_escape();
    GameScreen::Impl& d = state();
    ASSERT_TRUE(d.game_menu);
    EXPECT_FALSE(d.running);
    settle_popup();
    EXPECT_EQ(d.game_menu, system().top_screen());
    const std::vector<std::string> names = button_names(*d.game_menu);
    const std::string restart = "root/game_menu/restart";
    EXPECT_EQ(c.restart, std::find(names.begin(), names.end(), restart) != names.end());
    // Escape on the menu closes it: play goes on.
    d.game_menu->on_escape();
    frame();
    EXPECT_TRUE(d.running);
    EXPECT_FALSE(d.game_menu);
    fresh();
  }
}

TEST_F(GameScreenTest, MenuExitPopsTheScreenAndTheMapAndAsksToLeaveTheGame) {
  put_flag_level();
  push_screen();
  screen->on_escape();
  settle_popup();
  StringButton* exit = nullptr;
  for (Pax::Widget* w : state().game_menu->control()->widget()->GetChildren())
    if (StringButton* b = dynamic_cast<StringButton*>(Control::from_widget(w)))
      if (b->name() == "root/game_menu/exit_game") exit = b;
  ASSERT_TRUE(exit);
  exit->set_selected(true);
  frame();
  EXPECT_TRUE(session->exit_game());
  frame();
  EXPECT_FALSE(system().top_screen()) << "the menu, the level screen and the map are gone";
}

TEST_F(GameScreenTest, SpaceOpensThePauseOnlyInATimedLevel) {
  for (bool timed : {false, true}) {
    SCOPED_TRACE(timed);
    FlagLevel& level = put_flag_level();
    level.timed = timed;
    push_screen();
    GameScreen::Impl& d = state();
    press(key_space);
    EXPECT_EQ(timed, d.paused);
    EXPECT_EQ(timed, bool(d.pause));
    const boost::shared_ptr<PauseScreen> first = d.pause;
    press(key_space);
    EXPECT_EQ(first, d.pause) << "one pause at a time";
    settle_popup();
    EXPECT_EQ(timed ? boost::static_pointer_cast<corva::screens::Screen>(first)
                    : boost::static_pointer_cast<corva::screens::Screen>(screen),
              system().top_screen());
    // While paused the level's time stands still.
    const float time = game().stat().time();
    frames(4);
    EXPECT_EQ(timed ? time : time + 0.5f, game().stat().time());
    if (timed) {
      // The next key closes the pause, and play goes on.
      press(key_g);
      frame();
      EXPECT_EQ(screen, system().top_screen());
      EXPECT_FALSE(d.paused);
      EXPECT_FALSE(d.pause);
      // Play went on in the frame that closed the pause and in the next.
      frame();
      EXPECT_EQ(time + 0.25f, game().stat().time());
    }
    fresh();
  }
}

TEST_F(GameScreenTest, DebugKeysWorkOnlyWithCheats) {
  const struct {
    bool cheats;
    int key;
    bool control;
    int bonus;
    bool win, loss;
  } cases[] = {
      {true, key_g, false, 100, false, false},  {true, key_g, true, -100, false, false},
      {true, key_f11, false, 0, true, false},   {true, key_f11, true, 0, false, true},
      {false, key_g, false, 0, false, false},   {false, key_g, true, 0, false, false},
      {false, key_f11, false, 0, false, false}, {false, key_f11, true, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cheats) + " " + std::to_string(c.key) + " " + std::to_string(c.control));
    set_cheats(c.cheats);
    FlagLevel& level = put_flag_level();
    push_screen();
    GameScreen::Impl& d = state();
    press(c.key, c.control);
    EXPECT_EQ(c.bonus, game().stat().bonus_points());
    EXPECT_EQ(c.bonus, level.level_stat().points_2) << "the level's bonus points";
    EXPECT_EQ(c.win, d.forced_win);
    EXPECT_EQ(c.loss, d.forced_loss);
    frame();
    // The forced ends start at once; the loss flag is spent when it starts.
    EXPECT_EQ(c.win, d.completing);
    EXPECT_EQ(c.loss, d.failing);
    EXPECT_FALSE(d.forced_loss);
    fresh();
  }
}

}  // namespace

namespace {

// The levels file with a survival game of one level on the 6 x 6 board.
std::string levels_with_survival() {
  std::string xml = gather_test::levels_xml();
  xml.insert(xml.rfind("</root>"),
             "<survival mode=\"gather_flowers\" flowers_set=\"meadow\" skin_size_set=\"small\" "
             "flowers_count=\"5\" count=\"10\" board=\"six\" turns_to_ill=\"8\" dead_limit=\"5\">\n"
             "<survival>\n<level/>\n</survival>\n</survival>\n");
  return xml;
}

TEST_F(GameScreenTest, SurvivalLossShowsGameOverWhoseClosingFinishesTheGame) {
  write_levels(levels_with_survival());
  session->impl()->loader->new_game("survival");
  FlagLevel& level = put_flag_level(5, "survival");
  level.level_stat().points = 70;
  push_screen();
  GameScreen::Impl& d = state();
  level.failed = true;
  for (int i = 0; i < 100 && !d.game_over; ++i) frame();
  ASSERT_TRUE(d.game_over);
  EXPECT_FALSE(d.failed_message) << "no retry in survival";
  EXPECT_FALSE(game().level());
  EXPECT_EQ(70, game().stat().level_points()) << "the lost level is counted";
  settle_popup();
  EXPECT_EQ(d.game_over, system().top_screen());
  d.game_over->on_escape();
  frame();
  EXPECT_FALSE(session->has_game()) << "the game is finished";
  ASSERT_TRUE(session->impl()->finished_game) << "its score waits for the high-score screen";
  EXPECT_EQ("survival", session->impl()->finished_game->mode);
  frame();
  EXPECT_FALSE(system().top_screen()) << "the level screen and the map are gone";
}

TEST_F(GameScreenTest, MenuRestartKeepsTheRunningPointsOnlyInAnAdventure) {
  write_levels(levels_with_survival());
  for (const char* mode : {"adventure", "survival"}) {
    SCOPED_TRACE(mode);
    const bool survival = std::string(mode) == "survival";
    session->impl()->loader->new_game(mode);
    put_flag_level(5, survival ? "survival" : "fairy_wood");
    push_screen();
    game().stat().add_points(50);
    game().stat().add_time(10.0f);
    const float time = game().stat().time();
    screen->on_escape();
    settle_popup();
    StringButton* restart = nullptr;
    for (Pax::Widget* w : state().game_menu->control()->widget()->GetChildren())
      if (StringButton* b = dynamic_cast<StringButton*>(Control::from_widget(w)))
        if (b->name() == "root/game_menu/restart") restart = b;
    ASSERT_TRUE(restart);
    restart->set_selected(true);
    // The menu goes; the screen, active again, restarts and plays on.
    frame();
    EXPECT_EQ(screen, system().top_screen());
    ASSERT_TRUE(game().level());
    EXPECT_NE(static_cast<Level*>(flag_level), game().level());
    EXPECT_EQ(survival ? 0 : 50, game().stat().points());
    EXPECT_EQ(survival ? 0.125f : time + 0.125f, game().stat().time());
    EXPECT_EQ(0, game().stat().level_points()) << "the abandoned attempt is not counted";
    fresh();
  }
}

TEST_F(GameScreenTest, SessionSeesTheScreenWhileItIsAttached) {
  put_flag_level();
  EXPECT_EQ(nullptr, session->game_screen());
  push_screen();
  EXPECT_EQ(static_cast<WarningBalloon*>(screen.get()), session->game_screen());
  system().pop_current_screen();
  frame();
  EXPECT_EQ(nullptr, session->game_screen());
}

TEST_F(GameScreenTest, LostFocusPausesATimedLevel) {
  FlagLevel& level = put_flag_level();
  level.timed = true;
  push_screen();
  game_app->OnLostFocus();
  EXPECT_TRUE(state().paused);
  settle_popup();
  EXPECT_EQ(state().pause, system().top_screen());
}

// A timed level that is won or lost has nothing to pause: neither Space nor
// the window losing focus opens the pause while the level's finish plays,
// and the end screen comes up as it would without them.
TEST_F(GameScreenTest, NoPauseWhileATimedLevelCompletesOrFails) {
  for (bool won : {true, false}) {
    SCOPED_TRACE(won ? "won" : "lost");
    FlagLevel& level = put_flag_level();
    level.timed = true;
    push_screen();
    GameScreen::Impl& d = state();
    (won ? level.complete : level.failed) = true;
    frame();
    ASSERT_TRUE(won ? d.completing : d.failing);
    ASSERT_FALSE(d.press_any_key || d.failed_message) << "the finish has only begun";
    press(key_space);
    game_app->OnLostFocus();
    EXPECT_FALSE(d.paused);
    EXPECT_FALSE(d.pause);
    for (int i = 0; i < 100 && !d.press_any_key && !d.failed_message; ++i) frame();
    EXPECT_TRUE(won ? bool(d.press_any_key) : bool(d.failed_message)) << "the end screen comes up";
    EXPECT_FALSE(d.pause);
    fresh();
  }
}

// The end screens of a won and a lost timed level: Space, Return and a click
// go on or leave the screen as it is, the window losing focus leaves it, and
// none of them opens the pause. Won: any key or click goes on to the map.
// Lost in an adventure: the failed-level message takes Return as yes, which
// plays the level again; Space and a click beside its buttons leave it.
// Lost in survival: the game-over screen closes on Return and finishes the
// game.
TEST_F(GameScreenTest, EndScreensOfATimedLevelGoOnOrStayAndNeverPause) {
  const int key_enter = 13;
  write_levels(levels_with_survival());
  enum End { won, lost, survival_lost };
  enum Act { space, enter, a_click, focus };
  const char* const end_names[] = {"won", "lost", "survival lost"};
  const char* const act_names[] = {"space", "return", "click", "lost focus"};
  const struct {
    End end;
    Act act;
    bool goes_on;
  } cases[] = {
      {won, space, true},           {won, enter, true},             {won, a_click, true},
      {won, focus, false},          {lost, space, false},           {lost, enter, true},
      {lost, a_click, false},       {lost, focus, false},           {survival_lost, space, false},
      {survival_lost, enter, true}, {survival_lost, a_click, false}, {survival_lost, focus, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(end_names[c.end]) + ", " + act_names[c.act]);
    if (c.end == survival_lost) session->impl()->loader->new_game("survival");
    FlagLevel& level = put_flag_level(5, c.end == survival_lost ? "survival" : "fairy_wood");
    level.timed = true;
    push_screen();
    GameScreen::Impl& d = state();
    (c.end == won ? level.complete : level.failed) = true;
    for (int i = 0; i < 200 && !d.press_any_key && !d.failed_message && !d.game_over; ++i) frame();
    boost::shared_ptr<corva::screens::Screen> end_screen = screen;
    if (c.end == won) {
      ASSERT_TRUE(d.press_any_key) << "the board never left";
    } else {
      ASSERT_TRUE(c.end == lost ? bool(d.failed_message) : bool(d.game_over));
      settle_popup();
      end_screen = system().top_screen();
      ASSERT_NE(screen, end_screen);
    }
    switch (c.act) {
      case space: press(key_space); break;
      case enter: press(key_enter); break;
      // The window's bottom-right corner: beside every button.
      case a_click: click(W - 2, H - 2); break;
      case focus: game_app->OnLostFocus(); break;
    }
    EXPECT_FALSE(d.paused);
    EXPECT_FALSE(d.pause);
    frames(3);
    EXPECT_FALSE(dynamic_cast<PauseScreen*>(system().top_screen().get())) << "no pause opens";
    if (!c.goes_on) {
      EXPECT_EQ(end_screen, system().top_screen()) << "the end screen stays";
      if (c.end == won) {
        EXPECT_TRUE(game().level()) << "the level is not completed yet";
      }
    } else if (c.end == won) {
      EXPECT_FALSE(game().level()) << "the level is completed";
      EXPECT_EQ(map, system().top_screen());
    } else if (c.end == lost) {
      EXPECT_EQ(screen, system().top_screen()) << "the level is played again";
      EXPECT_TRUE(game().level());
      EXPECT_FALSE(d.failed_message);
    } else {
      EXPECT_FALSE(session->has_game()) << "the game is finished";
      EXPECT_FALSE(system().top_screen()) << "the level screen and the map are gone";
      session->impl()->loader->new_game("adventure");
    }
    end_screen.reset();
    fresh();
  }
}

}  // namespace

namespace {

// A popup that stands for a tutorial or a start screen.
class PlainPopup : public corva::fw::BasicScreen {
 public:
  PlainPopup() : BasicScreen(nullptr, "") {}
};

TEST_F(GameScreenTest, TutorialOfTheLevelIsPushedAndAskedForAgainOnlyOnceItIsGone) {
  FlagLevel& level = put_flag_level();
  push_screen();
  GameScreen::Impl& d = state();
  const int asked = level.tutorial_asks;
  EXPECT_GT(asked, 0) << "asked every frame while there is none";
  level.tutorial = boost::make_shared<PlainPopup>();
  const boost::shared_ptr<corva::fw::BasicScreen> tutorial = level.tutorial;
  frame();
  EXPECT_EQ(tutorial, d.tutorial);
  frame();
  EXPECT_EQ(tutorial, system().top_screen());
  const int while_shown = level.tutorial_asks;
  // Tutorials are not modal: the level goes on, and no other is asked for.
  frames(3);
  EXPECT_EQ(while_shown, level.tutorial_asks);
  system().pop_current_screen();
  frame();
  EXPECT_FALSE(d.tutorial);
  frame();
  EXPECT_GT(level.tutorial_asks, while_shown);
  // None is asked for while the level is being won.
  level.complete = true;
  frame();
  const int completing = level.tutorial_asks;
  frames(3);
  EXPECT_EQ(completing, level.tutorial_asks);
}

TEST_F(GameScreenTest, StartScreenHoldsTheLevelUntilItCloses) {
  FlagLevel& level = put_flag_level();
  int finished = 0;
  level.start_screen.screen = boost::make_shared<PlainPopup>();
  level.start_screen.completion = [&finished] { ++finished; };
  const boost::shared_ptr<corva::fw::BasicScreen> start = level.start_screen.screen;
  push_screen();
  GameScreen::Impl& d = state();
  settle_popup();
  EXPECT_FALSE(d.running);
  EXPECT_EQ(start, system().top_screen());
  const float time = game().stat().time();
  frames(3);
  EXPECT_EQ(time, game().stat().time()) << "the level is held";
  EXPECT_EQ(0, finished);
  system().pop_current_screen();
  frame();
  EXPECT_EQ(1, finished);
  EXPECT_TRUE(d.running);
  EXPECT_TRUE(d.start_screen.empty());
}

TEST_F(GameScreenTest, WarningBalloonIsCentredOnItsPropertyAboveTheTop) {
  for (int centre : {400, 300}) {
    SCOPED_TRACE(centre);
    if (centre != 400) add(lang(), "root/warning_baloon", "center_x", std::to_string(centre));
    put_flag_level();
    push_screen();
    screen->show_warning("Mind the spider");
    corva::fw::Tooltip& tooltip = *state().warning_balloon->tooltip();
    const Dimensions2<int> size = tooltip.dimensions();
    EXPECT_EQ(Point2<int>(centre - size.width / 2, -size.height), tooltip.position());
    EXPECT_EQ(screen->control(), tooltip.parent());
    fresh();
  }
}

}  // namespace

}  // namespace game_screen_test_cases
