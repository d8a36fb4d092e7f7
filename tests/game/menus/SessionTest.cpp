// The game session over a running headless application: the play buttons
// with and without a user or a saved game, the answers of the
// new-or-continue popup, a continued save that cannot be read, finishing a
// game into its high-score table, the running score that store_progress
// records, the high-score screen handed out once, modes and tutorials of the
// user.

#include <gtest/gtest.h>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "corva/File.h"
#include "corva/fw/app/AppImpl.h"
#include "framework/widgets/WidgetManager.h"
#include "game/levels/Level.h"
#include "game/screens/GlobalMapScreen.h"
#include "game/screens/HighScoresScreen.h"
#include "game/screens/MessageScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/GameSessionImpl.h"
#include "game/stat/LevelStat.h"
#include "game/state/GameLoader.h"
#include "game/state/GamePaths.h"
#include "game/state/HighScores.h"
#include "game/state/StateFiles.h"
#include "game/state/Users.h"
#include "game/tutorials/BaloonTimeDelayShower.h"
#include "platform/Files.h"
#include "tests/game/gather/GatherFixture.h"
#include "tests/game/menus/SessionFixture.h"
#include "tests/game/playing/MapFixture.h"
#include "tests/support/FileSizeLimit.h"

using namespace corva::lumbrel;
using namespace session_test;

namespace {

// One entry of a ".hs" file as its bytes say.
struct Entry {
  std::string name;
  int32_t points;
  bool in_progress;
  bool operator==(const Entry& o) const {
    return name == o.name && points == o.points && in_progress == o.in_progress;
  }
};

uint32_t u32_at(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes.at(at + size_t(i)));
  return v;
}

// The object-stream header (the signature and the options word), the count,
// then per entry: version, name, points, in-progress byte.
std::vector<Entry> read_table(const std::string& path) {
  const std::string bytes = read_file(path);
  std::vector<Entry> entries;
  if (bytes.size() < 25 || bytes.compare(0, 17, "corva::io::Stream") != 0) return entries;
  size_t at = 21;
  const uint32_t count = u32_at(bytes, at);
  at += 4;
  for (uint32_t i = 0; i < count; ++i) {
    at += 4;
    const uint32_t length = u32_at(bytes, at);
    at += 4;
    Entry e;
    e.name = bytes.substr(at, length);
    at += length;
    e.points = int32_t(u32_at(bytes, at));
    at += 4;
    e.in_progress = bytes.at(at) != 0;
    at += 1;
    entries.push_back(e);
  }
  return entries;
}

bool there(const std::string& path) { return platform::path_exists(path.c_str()); }

struct TestSession : GameSession {
  explicit TestSession(App& app) : GameSession(app) {}
};

// The map's pictures and the levels of its adventure, which the session's
// games start on.
struct Session : map_test::MapScene {
  void SetUp() override {
    map_test::MapScene::SetUp();
    if (HasFatalFailure()) return;
    // Survival stays locked, so a continued adventure opens no message.
    write_file(folder + "xml/levels.xml",
               map_test::map_levels_xml("enable=\"fairy_wood\"", "<survival_time enable_min=\"1000\"/>\n"));
    session.reset(new TestSession(*app));
  }
  void TearDown() override {
    if (app && screens()) screens()->clear();
    session.reset();
    map_test::MapScene::TearDown();
  }
  GameSession::Impl& inside() { return *session->impl(); }
  // The map of a new adventure would open its first location by itself once
  // it is shown; these tests stay on the map.
  void stay_on_the_map() {
    if (session->map_screen()) session->map_screen()->set_start_location("");
  }

  // A registered user with its profile written, logged in.
  boost::shared_ptr<User> log_in(const std::string& name = "Tester") {
    boost::shared_ptr<User> user = session->users().create_user(name);
    session->users().save_user(user);
    session->set_user(user);
    return user;
  }
  // A saved game of the name in the user's folder, not held afterwards.
  void save_game(const std::string& name, const corva::math::Point2<int>& camera = {}) {
    GameLoader& loader = *inside().loader;
    loader.new_game(name);
    if (name == "adventure") loader.game()->open_location("prehistory");
    loader.game()->set_camera_position(camera);
    ASSERT_TRUE(loader.save());
    loader.clear();
  }
  std::string game_path(const std::string& name) { return game_file_path(session->user()->folder, name); }
  // One frame of the application in which the act runs; what it throws must
  // be shown in the error box as it is.
  void expect_in_error_box(const boost::function<void()>& act, const std::string& text) {
    menu->on_frame = act;
    app->UpdateApp();
    menu->on_frame.clear();
    const std::vector<platform::HeadlessWindowSystem::BoxRecord> boxes = windows.boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(std::u16string(text.begin(), text.end()), boxes[0].text);
  }

  std::unique_ptr<TestSession> session;
};

TEST_F(Session, NoUserMeansThePlayButtonsDoNothing) {
  EXPECT_FALSE(session->user());
  session->play_adventure();
  session->play_survival();
  EXPECT_TRUE(screens()->no_pending_commands());
  settle();
  EXPECT_EQ(menu, screens()->top_screen());
  EXPECT_FALSE(session->has_game());
  EXPECT_FALSE(session->map_screen());
  // Nothing to store either: no file appears.
  session->store_progress();
  EXPECT_FALSE(there(profiles_folder() + "/adventure.hs"));
}

TEST_F(Session, LoggingInMakesALoaderAndLoggingOffDropsIt) {
  const boost::shared_ptr<User> user = log_in();
  EXPECT_EQ(user, session->user());
  ASSERT_TRUE(inside().loader);
  EXPECT_EQ(user->folder, inside().loader->folder());
  session->set_user(boost::shared_ptr<User>());
  EXPECT_FALSE(session->user());
  EXPECT_FALSE(inside().loader);
}

// Without a saved game a new one starts at once: the map over the menu, the
// first location open and chosen.
TEST_F(Session, NoSavedAdventureStartsANewOneAtOnce) {
  log_in();
  session->play_adventure();
  const boost::shared_ptr<GlobalMapScreen> map = session->map_screen();
  ASSERT_TRUE(map);
  ASSERT_TRUE(session->has_game());
  EXPECT_EQ("adventure", session->game()->mode());
  EXPECT_TRUE(session->game()->is_location_open("prehistory"));
  EXPECT_EQ("prehistory", map->start_location());
  stay_on_the_map();
  settle();
  EXPECT_EQ(map, top<GlobalMapScreen>());
  EXPECT_TRUE(map->control()->is_visible());
}

// A saved game brings the popup first; continue loads it and puts the map's
// camera where the game left it.
TEST_F(Session, SavedAdventureAsksNewOrContinue) {
  log_in();
  save_game("adventure", corva::math::Point2<int>(900, 700));
  session->play_adventure();
  stay_on_the_map();
  settle();
  const boost::shared_ptr<NewOrContinueGameScreen> choice = top<NewOrContinueGameScreen>();
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice, inside().choice_screen);
  EXPECT_FALSE(session->has_game());

  click_part(*choice, continue_at, button_size);
  const boost::shared_ptr<GlobalMapScreen> map = session->map_screen();
  ASSERT_TRUE(map);
  ASSERT_TRUE(session->has_game());
  EXPECT_EQ(corva::math::Point2<int>(900, 700), map->camera());
  EXPECT_EQ("", map->start_location());
  settle();
  EXPECT_EQ(map, top<GlobalMapScreen>());
  EXPECT_TRUE(map->control()->is_visible());
}

// The notice of a save that failed because a folder stands where the file
// goes: the text for what was not saved, with the system's words and no path.
void expect_not_saved_notice(const std::wstring& text, const std::wstring& what) {
  EXPECT_EQ(what + L" not saved: Is a directory", text) << std::string(text.begin(), text.end());
}

// Only a regular file in the player's folder is offered as a saved game: a
// folder named "adventure.game" (left by a save that failed) is not, a new
// game starts at once, and its save failing there is told as any failed save.
TEST_F(Session, OnlyARegularFileIsOfferedAsASavedGame) {
  struct Case {
    const char* label;
    std::function<void()> prepare;
    bool offered;
    bool save_fails;
  } cases[] = {
      {"nothing saved", [] {}, false, false},
      {"a saved game", [this] { save_game("adventure"); }, true, false},
      {"a folder named adventure.game",
       [this] { ASSERT_TRUE(corva::create_directories(game_path("adventure") + "/")); }, false, true},
  };
  int player = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    log_in("Player " + std::to_string(++player));
    c.prepare();
    if (HasFatalFailure()) return;
    session->play_adventure();
    stay_on_the_map();
    settle();
    const boost::shared_ptr<NewOrContinueGameScreen> choice = top<NewOrContinueGameScreen>();
    EXPECT_EQ(c.offered, bool(choice));
    if (choice) {
      EXPECT_FALSE(session->has_game());
      click_part(*choice, return_at, button_size);
      settle();
      EXPECT_EQ(menu, screens()->top_screen());
      continue;
    }
    ASSERT_TRUE(session->has_game());
    EXPECT_TRUE(top<GlobalMapScreen>());
    if (c.save_fails) {
      session->store_progress();
      settle();
      const boost::shared_ptr<MessageScreen> notice = top<MessageScreen>();
      ASSERT_TRUE(notice);
      expect_not_saved_notice(notice->text(), L"Progress");
      key(key_enter);
      settle();
    }
    // Back to the menu, which lets the game go.
    screens()->pop_current_screen();
    settle();
    session->close_game();
    EXPECT_EQ(menu, screens()->top_screen());
  }
}

// A continued survival game hides its map (it only carries the game
// screens) and puts its camera where a new map puts it.
TEST_F(Session, ContinuedSurvivalHidesTheMap) {
  log_in();
  save_game("survival", corva::math::Point2<int>(50, 60));
  session->play_survival();
  settle();
  const boost::shared_ptr<NewOrContinueGameScreen> choice = top<NewOrContinueGameScreen>();
  ASSERT_TRUE(choice);
  click_part(*choice, continue_at, button_size);
  const boost::shared_ptr<GlobalMapScreen> map = session->map_screen();
  ASSERT_TRUE(map);
  EXPECT_FALSE(map->control()->is_visible());
  settle();
  EXPECT_EQ(map, top<GlobalMapScreen>());
  ASSERT_TRUE(session->has_game());
  EXPECT_EQ("survival", session->game()->mode());
  // The centre of "fairy_wood" (360, 245), kept half a screen inside the map.
  EXPECT_EQ(corva::math::Point2<int>(400, 300), map->camera());
}

// The popup's answers: new game and continue call the start function with
// true and false, return nothing; any other value throws a std::exception
// with the text.
TEST_F(Session, NewOrContinueAnswers) {
  std::vector<bool> started;
  const boost::function<void(bool)> start = [&started](bool fresh) { started.push_back(fresh); };
  inside().on_new_or_continue(NewOrContinueGameScreen::new_game, start);
  inside().on_new_or_continue(NewOrContinueGameScreen::continue_game, start);
  inside().on_new_or_continue(NewOrContinueGameScreen::return_to_menu, start);
  EXPECT_EQ((std::vector<bool>{true, false}), started);
  for (int answer : {3, -1}) {
    SCOPED_TRACE(answer);
    bool thrown = false;
    try {
      inside().on_new_or_continue(NewOrContinueGameScreen::Result(answer), start);
    } catch (const std::exception& e) {
      thrown = true;
      EXPECT_STREQ("Unknown new or continue game result", e.what());
    }
    EXPECT_TRUE(thrown);
  }
  EXPECT_EQ(2u, started.size());
}

// The texts thrown by the session and the popups end the run through the
// application's error box, which shows them as they are. (Only the first
// error of a run is shown: one text per test.)
TEST_F(Session, UnknownAnswerReachesTheErrorBox) {
  expect_in_error_box(
      [this] { inside().on_new_or_continue(NewOrContinueGameScreen::Result(3), [](bool) {}); },
      "Unknown new or continue game result");
}

TEST_F(Session, UnknownButtonSetReachesTheErrorBox) {
  expect_in_error_box(
      [this] { MessageScreen(*app, 2, "x", boost::function<void(MessageScreen::ButtonType)>()); },
      "unknown button set type");
}

// "Continue" of a file that cannot be read: the player is told, stays in the
// menu, and the file is kept aside.
TEST_F(Session, ContinueOfADamagedSaveTellsThePlayer) {
  log_in();
  write_file(game_path("adventure"), "this is not a saved game");
  session->play_adventure();
  stay_on_the_map();
  settle();
  const boost::shared_ptr<NewOrContinueGameScreen> choice = top<NewOrContinueGameScreen>();
  ASSERT_TRUE(choice);
  click_part(*choice, continue_at, button_size);
  settle();
  const boost::shared_ptr<MessageScreen> notice = top<MessageScreen>();
  ASSERT_TRUE(notice);
  EXPECT_EQ(L"The saved game cannot be read.", notice->text());
  EXPECT_FALSE(session->has_game());
  EXPECT_FALSE(session->map_screen());
  EXPECT_FALSE(there(game_path("adventure")));
  EXPECT_TRUE(there(game_path("adventure") + ".bad"));

  key(key_enter);
  settle();
  EXPECT_EQ(menu, screens()->top_screen());
  EXPECT_TRUE(menu->is_active());
  EXPECT_FALSE(session->has_game());
  // The next play starts a new game without asking.
  session->play_adventure();
  stay_on_the_map();
  settle();
  EXPECT_TRUE(top<GlobalMapScreen>());
}

// "Continue" of a file that cannot be read and cannot be kept aside either
// (every name for a kept copy is taken): the player is told it could not be
// read, without a word of keeping it, and the file stays where it was.
TEST_F(Session, AnUnreadableSaveThatCouldNotBeKeptAsideIsNotSaidToBeKept) {
  log_in();
  const std::string path = game_path("adventure");
  write_file(path, "this is not a saved game");
  write_file(path + ".bad", "kept before");
  for (int i = 1; i < 1000; ++i) write_file(path + ".bad." + std::to_string(i), "kept before");
  session->play_adventure();
  stay_on_the_map();
  settle();
  const boost::shared_ptr<NewOrContinueGameScreen> choice = top<NewOrContinueGameScreen>();
  ASSERT_TRUE(choice);
  click_part(*choice, continue_at, button_size);
  settle();
  const boost::shared_ptr<MessageScreen> notice = top<MessageScreen>();
  ASSERT_TRUE(notice);
  EXPECT_EQ(L"The saved game cannot be read; none kept.", notice->text());
  EXPECT_EQ("this is not a saved game", read_file(path));
  EXPECT_EQ("kept before", read_file(path + ".bad"));
  EXPECT_FALSE(session->has_game());
}

// A save that fails (a folder stands where each file of the store goes) is
// told to the player: each kind once in the run, with the reason, in the
// game's message popup; the game goes on as it was.
TEST_F(Session, FailedSavesAreToldOnceWithTheReason) {
  const boost::shared_ptr<User> user = log_in();
  session->play_adventure();
  stay_on_the_map();
  settle();
  ASSERT_TRUE(top<GlobalMapScreen>());
  for (const std::string& path : {user->folder + "/user.dat", game_path("adventure"),
                                  profiles_folder() + "/adventure.hs"}) {
    platform::remove_file(path.c_str());
    ASSERT_TRUE(corva::create_directories(path + "/")) << path;
  }
  session->store_progress();
  settle();
  const boost::shared_ptr<MessageScreen> notice = top<MessageScreen>();
  ASSERT_TRUE(notice);
  expect_not_saved_notice(notice->text(), L"Progress");
  EXPECT_TRUE(session->has_game());

  key(key_enter);
  settle();
  // The high scores failed too: told next, once the first notice is closed.
  const boost::shared_ptr<MessageScreen> next = top<MessageScreen>();
  ASSERT_TRUE(next);
  expect_not_saved_notice(next->text(), L"Scores");
  key(key_enter);
  settle();
  EXPECT_TRUE(top<GlobalMapScreen>());
  // The saves that fail later in the run are not told again.
  session->store_progress();
  settle();
  EXPECT_TRUE(top<GlobalMapScreen>());
  EXPECT_TRUE(session->has_game());
}

// The settings file that could not be written before anything could say so
// (at start-up) is told as soon as the session can show it.
TEST_F(Session, SettingsNotSavedAreToldOnceTheSessionCanShowIt) {
  session.reset();
  const std::string settings = app->impl()->config.user_config_path();
  platform::remove_file(settings.c_str());
  ASSERT_TRUE(corva::create_directories(settings + "/"));
  EXPECT_FALSE(app->impl()->config.save_user_config());
  settle();
  EXPECT_EQ(menu, screens()->top_screen());

  session.reset(new TestSession(*app));
  settle();
  const boost::shared_ptr<MessageScreen> notice = top<MessageScreen>();
  ASSERT_TRUE(notice);
  expect_not_saved_notice(notice->text(), L"Settings");
  key(key_enter);
  settle();
  EXPECT_EQ(menu, screens()->top_screen());
  platform::remove_tree(settings.c_str());
}

// A run on a full disk, where no file can be written: the settings fail at
// start, before the session is there; a new player is made as the new-player
// popup makes one, inside a screen's step, and the popup closes right after;
// her first game starts; later everything is saved again. Each kind of data
// is told once, one notice at a time in the order the kinds first failed,
// each where the game can show it (not closed by the popup's close, not
// covered by the map that comes up); repeats stay quiet.
TEST_F(Session, AFullDiskTellsEachKindOfDataOnce) {
  session.reset();
  const std::string too_large = std::strerror(EFBIG);
  // The notices that come up, each closed by the player in turn: what each
  // says was not saved, and the settings' one whole.
  std::wstring settings_notice;
  const auto read_notices = [&] {
    std::vector<std::wstring> kinds;
    settle();
    while (const boost::shared_ptr<MessageScreen> notice = top<MessageScreen>()) {
      const std::wstring text = notice->text();
      const std::size_t end = text.find(L" not saved: ");
      EXPECT_NE(end, std::wstring::npos) << std::string(text.begin(), text.end());
      kinds.push_back(text.substr(0, end));
      // The system's words, without the file's path.
      if (end != std::wstring::npos) {
        EXPECT_EQ(text.substr(end + 12), std::wstring(too_large.begin(), too_large.end()))
            << std::string(text.begin(), text.end());
        EXPECT_EQ(text.find(L"('"), std::wstring::npos) << std::string(text.begin(), text.end());
        EXPECT_EQ(text.find(std::wstring(folder.begin(), folder.end())), std::wstring::npos)
            << std::string(text.begin(), text.end());
      }
      if (kinds.back() == L"Settings") settings_notice = text;
      if (kinds.size() > 8) break;
      key(key_enter);
      settle();
    }
    return kinds;
  };
  typedef std::vector<std::wstring> Kinds;
  {
    test_support::FileSizeLimit full(8);
    EXPECT_FALSE(app->impl()->config.save_user_config());
    settle();
    EXPECT_EQ(menu, screens()->top_screen());
    session.reset(new TestSession(*app));
    EXPECT_EQ(read_notices(), (Kinds{L"Settings"}));
    EXPECT_EQ(settings_notice, L"Settings not saved: " + std::wstring(too_large.begin(), too_large.end()));
    EXPECT_EQ(menu, screens()->top_screen());

    const boost::shared_ptr<MessageScreen> new_player =
        boost::make_shared<MessageScreen>(*app, 0, "New player", boost::function<void(MessageScreen::ButtonType)>());
    screens()->push_popup(new_player);
    settle();
    ASSERT_EQ(new_player, top<MessageScreen>());
    bool made = false;
    menu->on_frame = [&] {
      if (made) return;
      made = true;
      const boost::shared_ptr<User> ana = session->users().create_user("Ana");
      session->set_user(ana);
      session->users().save_user(ana);
      session->users().set_last_logged("Ana");
      screens()->pop_current_screen();
    };
    settle();
    menu->on_frame.clear();
    ASSERT_TRUE(made);
    EXPECT_EQ(read_notices(), (Kinds{L"Players", L"Progress"}));
    EXPECT_EQ(menu, screens()->top_screen()) << "the new-player popup is closed";

    session->play_adventure();
    stay_on_the_map();
    EXPECT_EQ(read_notices(), (Kinds{L"Scores"}));
    EXPECT_TRUE(top<GlobalMapScreen>());

    // Everything fails again: nothing more is told.
    session->store_progress();
    session->users().save_user(session->user());
    session->users().create_user("Bob");
    session->users().set_last_logged("Bob");
    EXPECT_FALSE(app->impl()->config.save_user_config());
    EXPECT_TRUE(read_notices().empty());
    EXPECT_TRUE(top<GlobalMapScreen>());
    EXPECT_TRUE(session->has_game());
  }
  EXPECT_FALSE(there(users_id_path()));
}

// What the widget manager draws over the screen: its visible widgets that
// come after the screen's own (its root control and its effect's control).
std::vector<Pax::Widget*> drawn_over(const corva::fw::BasicScreen& screen) {
  const std::list<Pax::Widget*>& widgets = Pax::GetApp()->mWidgetManager->GetChildren();
  std::list<Pax::Widget*>::const_iterator at = std::find(widgets.begin(), widgets.end(), screen.control()->widget());
  EXPECT_NE(widgets.end(), at) << "the screen is not drawn";
  std::vector<Pax::Widget*> over;
  if (at == widgets.end()) return over;
  for (++at; at != widgets.end(); ++at)
    if ((*at)->mVisible && *at != screen.effect_control()->widget()) over.push_back(*at);
  return over;
}

// A new player's first Play with the high-score file unwritable: the notice
// that the scores were not saved stays on top and whole until the player
// closes it, while the map opens its talk and the talk's hint would come;
// the talk comes then, and its hint balloon after its 2 s on top. A notice
// that covers the talk later takes the balloon away until it is closed.
TEST_F(Session, ANoticeOfAFailedSaveStaysOnTopUntilClosed) {
  // A page of two phrases: its next-phrase hint comes after 2 s.
  corva::fw::Skin* skin = corva::fw::skin();
  skin->remove_text("root/start_location/prehistory/p0/@text");
  skin->set_text("root/start_location/prehistory/p0/@ph0", L"Long ago");
  skin->set_text("root/start_location/prehistory/p0/@ph1", L"Then");
  ASSERT_TRUE(corva::create_directories(profiles_folder() + "/adventure.hs/"));
  // Frames of a quarter of a second: the effects are soon over.
  set_step(0.25f);
  const boost::shared_ptr<User> user = log_in();
  session->play_adventure();
  const boost::shared_ptr<GlobalMapScreen> map = session->map_screen();
  ASSERT_TRUE(map);
  settle();
  const boost::shared_ptr<MessageScreen> scores = top<MessageScreen>();
  ASSERT_TRUE(scores);
  expect_not_saved_notice(scores->text(), L"Scores");

  // A notice stays on top, with nothing drawn over it, for 5 s of frames:
  // longer than the map takes to open its talk and the talk's hint to come.
  const auto expect_on_top_and_whole = [&](const boost::shared_ptr<MessageScreen>& notice) {
    for (int i = 0; i < 20; ++i) {
      frame();
      ASSERT_EQ(notice, top<MessageScreen>()) << "frame " << i;
      ASSERT_TRUE(drawn_over(*notice).empty()) << "frame " << i;
    }
  };
  ASSERT_NO_FATAL_FAILURE(expect_on_top_and_whole(scores));
  // The map asked for its talk meanwhile.
  ASSERT_TRUE(map->start_location_screen());
  key(key_enter);
  settle();
  const boost::shared_ptr<StartLocationScreen> talk = top<StartLocationScreen>();
  ASSERT_TRUE(talk);
  EXPECT_EQ(map->start_location_screen(), talk);
  EXPECT_TRUE(talk->control()->is_visible());

  // Its hint comes after 2 s on top, over the talk.
  const auto wait_for_hint = [&] {
    for (int i = 0; i < 12 && !talk->next_hint()->shown(); ++i) frame();
    ASSERT_TRUE(talk->next_hint()->shown());
    EXPECT_EQ((std::vector<Pax::Widget*>{talk->next_hint()->shown()->widget()}), drawn_over(*talk));
  };
  ASSERT_TRUE(talk->next_hint());
  ASSERT_NO_FATAL_FAILURE(wait_for_hint());

  // A save of the progress fails while the talk shows its hint: the balloon
  // goes with the notice over the talk, and comes back once it is closed.
  platform::remove_file((user->folder + "/user.dat").c_str());
  ASSERT_TRUE(corva::create_directories(user->folder + "/user.dat/"));
  session->store_progress();
  settle();
  const boost::shared_ptr<MessageScreen> progress = top<MessageScreen>();
  ASSERT_TRUE(progress);
  expect_not_saved_notice(progress->text(), L"Progress");
  EXPECT_FALSE(talk->next_hint()->shown());
  ASSERT_NO_FATAL_FAILURE(expect_on_top_and_whole(progress));
  key(key_enter);
  settle();
  ASSERT_EQ(talk, top<StartLocationScreen>());
  wait_for_hint();
}

// The notice names what was not saved, by the file that failed: a folder
// stands where that file goes, the rest of the store is written as usual.
TEST_F(Session, TheNoticeNamesWhatWasNotSaved) {
  const boost::shared_ptr<User> user = log_in();
  session->play_adventure();
  stay_on_the_map();
  settle();
  ASSERT_TRUE(top<GlobalMapScreen>());
  struct Case {
    std::string path;
    std::function<void()> save;
    std::wstring what;
  };
  const std::vector<Case> cases = {
      {user->folder + "/user.dat", [&] { session->store_progress(); }, L"Progress"},
      {game_path("adventure"), [&] { session->store_progress(); }, L"Progress"},
      {profiles_folder() + "/adventure.hs", [&] { session->store_progress(); }, L"Scores"},
      {users_id_path(), [&] { session->users().create_user("Another"); }, L"Players"},
      {app->impl()->config.user_config_path(), [&] { app->impl()->config.save_user_config(); }, L"Settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A new session tells the next failure of the run again.
    inside().save_failure_screen.reset();
    set_save_failure_teller(boost::bind(&GameSession::Impl::tell_save_failure, &inside(),
                                        boost::placeholders::_1, boost::placeholders::_2));
    platform::remove_file(c.path.c_str());
    ASSERT_TRUE(corva::create_directories(c.path + "/"));
    c.save();
    settle();
    const boost::shared_ptr<MessageScreen> notice = top<MessageScreen>();
    ASSERT_TRUE(notice);
    expect_not_saved_notice(notice->text(), c.what);
    key(key_enter);
    settle();
    EXPECT_TRUE(top<GlobalMapScreen>());
    platform::remove_tree(c.path.c_str());
  }
}

// A list of players damaged inside its first entry: the session starts with
// every player whose folder holds a profile, tells the player once that the
// list was repaired, and the next session finds the list whole and says
// nothing.
TEST_F(Session, ARepairedListOfPlayersIsToldOnce) {
  for (const char* name : {"Ann", "Bob"}) session->users().save_user(session->users().create_user(name));
  session.reset();
  std::string damaged = read_file(users_id_path());
  for (size_t i = 0x1d; i <= 0x1f; ++i) damaged[i] = char(~damaged[i]);
  write_file(users_id_path(), damaged);

  session.reset(new TestSession(*app));
  settle();
  const boost::shared_ptr<MessageScreen> notice = top<MessageScreen>();
  ASSERT_TRUE(notice);
  EXPECT_EQ(L"The list of players was repaired.", notice->text());
  EXPECT_EQ(session->users().names(), (std::set<std::string>{"Ann", "Bob"}));
  key(key_enter);
  settle();
  EXPECT_EQ(menu, screens()->top_screen());
  // Told once: later chances to tell what waits show nothing more.
  tell_untold_save_failure();
  settle();
  EXPECT_EQ(menu, screens()->top_screen());

  session.reset(new TestSession(*app));
  settle();
  EXPECT_EQ(menu, screens()->top_screen());
  EXPECT_EQ(session->users().names(), (std::set<std::string>{"Ann", "Bob"}));
}

// A repaired list of which no copy could be kept (every spare name holds an
// older copy) is not said to be kept aside: the damaged file stays as it was,
// and the players are listed from their own files all the same.
TEST_F(Session, ARepairedListWhoseDamageCouldNotBeKeptIsNotSaidToBeKept) {
  for (const char* name : {"Ann", "Bob"}) session->users().save_user(session->users().create_user(name));
  session.reset();
  const std::string path = users_id_path();
  std::string damaged = read_file(path);
  for (size_t i = 0x1d; i <= 0x1f; ++i) damaged[i] = char(~damaged[i]);
  write_file(path, damaged);
  write_file(path + ".bad", "kept before");
  for (int i = 1; i < 1000; ++i) write_file(path + ".bad." + std::to_string(i), "kept before");

  session.reset(new TestSession(*app));
  settle();
  const boost::shared_ptr<MessageScreen> notice = top<MessageScreen>();
  ASSERT_TRUE(notice);
  EXPECT_EQ(L"The list of players was repaired; no copy kept.", notice->text());
  EXPECT_EQ(session->users().names(), (std::set<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(damaged, read_file(path));
  EXPECT_EQ("kept before", read_file(path + ".bad"));
}

// A new adventure leaves the user's running score of the abandoned one as a
// final entry; other users' entries keep their flag.
TEST_F(Session, NewAdventureFinishesThePreviousRunningScore) {
  log_in();
  high_score_table("adventure").insert(HighScoreEntry("Tester", 500, true));
  high_score_table("adventure").insert(HighScoreEntry("Other", 400, true));
  session->play_adventure();
  stay_on_the_map();
  settle();
  ASSERT_TRUE(top<GlobalMapScreen>());
  std::vector<Entry> entries = read_table(high_scores_path("adventure"));
  auto find = [&entries](const std::string& name) {
    for (const Entry& e : entries)
      if (e.name == name) return e;
    return Entry{"", -1, false};
  };
  EXPECT_EQ((Entry{"Tester", 500, false}), find("Tester"));
  EXPECT_EQ((Entry{"Other", 400, true}), find("Other"));
}

// The score of a finished game is its level points plus five times its level
// bonus points; the entry is final and the saved game goes.
TEST_F(Session, FinishedSurvivalGameEntersItsTable) {
  log_in();
  GameLoader& loader = *inside().loader;
  loader.new_game("survival");
  ASSERT_TRUE(loader.save());
  ASSERT_TRUE(there(game_path("survival")));
  LevelStat level;
  level.points = 1200;
  level.points_2 = 30;
  session->game()->stat().add_level(level);
  session->game()->stat().add_points(99);  // the running total does not count
  session->finish_game();

  EXPECT_FALSE(session->has_game());
  EXPECT_FALSE(there(game_path("survival")));
  const std::vector<Entry> entries = read_table(high_scores_path("survival"));
  std::vector<Entry> mine;
  for (const Entry& e : entries)
    if (e.name == "Tester") mine.push_back(e);
  EXPECT_EQ((std::vector<Entry>{{"Tester", 1350, false}}), mine);
  ASSERT_TRUE(inside().finished_game);
  EXPECT_EQ("survival", inside().finished_game->mode);
  EXPECT_EQ(1350, inside().finished_game->points);
  // The place the table gave: its index among the entries.
  int place = -1;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == "Tester") place = int(i);
  EXPECT_EQ(place, inside().finished_game->place);
}

TEST_F(Session, HighScoresScreenOnceThenNull) {
  EXPECT_FALSE(session->open_high_scores());
  log_in();
  inside().loader->new_game("adventure");
  session->finish_game();
  const boost::shared_ptr<HighScoresScreen> screen = session->open_high_scores();
  EXPECT_TRUE(screen);
  EXPECT_FALSE(inside().finished_game);
  EXPECT_FALSE(session->open_high_scores());
}

// store_progress: the user file, the camera of the map into the game, the
// game file, then the running score in its table.
TEST_F(Session, StoreProgressSavesTheGameAndTheRunningScore) {
  log_in();
  session->play_adventure();
  stay_on_the_map();
  settle();
  ASSERT_TRUE(session->map_screen());
  session->map_screen()->set_camera(corva::math::Point2<int>(500, 400));
  LevelStat level;
  level.points = 70;
  level.points_2 = 2;
  session->game()->stat().add_level(level);
  session->user()->shown_tutorials.insert("first_screen");
  session->store_progress();

  EXPECT_EQ(corva::math::Point2<int>(500, 400), session->game()->camera_position());
  GameLoader reader(session->user()->folder, nullptr);
  ASSERT_TRUE(reader.load("adventure"));
  EXPECT_EQ(corva::math::Point2<int>(500, 400), reader.game()->camera_position());
  EXPECT_EQ(70, reader.game()->stat().level_points());
  const boost::shared_ptr<User> read_back = session->users().read_user("Tester");
  ASSERT_TRUE(read_back);
  EXPECT_EQ(1u, read_back->shown_tutorials.count("first_screen"));
  const std::vector<Entry> entries = read_table(high_scores_path("adventure"));
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ((Entry{"Tester", 80, true}), entries[0]);
  // Stored again: still one running entry of the user.
  session->store_progress();
  EXPECT_EQ(1u, read_table(high_scores_path("adventure")).size());
}

// With a level running the game is saved with the level as it stands, and
// only then do the level's counters join the totals of the running score.
TEST_F(Session, StoreProgressCountsTheRunningLevelAfterTheSave) {
  log_in();
  session->play_adventure();
  stay_on_the_map();
  settle();
  Game& game = *session->game();
  ASSERT_TRUE(game.start_level("fairy_wood", 0));
  LevelStat earlier;
  earlier.points = 1000;
  game.stat().add_level(earlier);
  game.level()->level_stat().points = 321;
  game.level()->level_stat().points_2 = 4;
  session->store_progress();

  GameLoader reader(session->user()->folder, nullptr);
  ASSERT_TRUE(reader.load("adventure"));
  EXPECT_EQ(1000, reader.game()->stat().level_points());
  EXPECT_EQ(0, reader.game()->stat().level_bonus_points());
  ASSERT_TRUE(reader.game()->level());
  EXPECT_EQ(321, reader.game()->level()->level_stat().points);
  EXPECT_EQ(1321, game.stat().level_points());
  EXPECT_EQ(4, game.stat().level_bonus_points());
  EXPECT_EQ((std::vector<Entry>{{"Tester", 1341, true}}), read_table(high_scores_path("adventure")));
}

// Leaving the game keeps the file for "continue" and drops the game and the
// map from memory.
TEST_F(Session, CloseGameKeepsTheFile) {
  log_in();
  session->play_adventure();
  stay_on_the_map();
  settle();
  session->store_progress();
  session->close_game();
  EXPECT_FALSE(session->has_game());
  EXPECT_FALSE(session->map_screen());
  EXPECT_TRUE(there(game_path("adventure")));
}

TEST_F(Session, EnableModeAddsItOnceAndTellsTheMap) {
  session->enable_mode("survival");  // no user: nothing
  const boost::shared_ptr<User> user = log_in();
  session->play_adventure();
  stay_on_the_map();
  settle();
  session->enable_mode("survival");
  EXPECT_EQ(1u, user->enabled_modes.count("survival"));
  EXPECT_EQ("survival", session->map_screen()->enabled_mode());
  session->map_screen()->set_enabled_mode("");
  session->enable_mode("survival");
  EXPECT_EQ("", session->map_screen()->enabled_mode());
}

TEST_F(Session, TutorialsShownAreTheUsers) {
  EXPECT_FALSE(session->tutorial_shown("first_screen"));
  session->insert_tutorial_shown("first_screen");  // no user: nothing
  const boost::shared_ptr<User> user = log_in();
  EXPECT_FALSE(session->tutorial_shown("first_screen"));
  session->insert_tutorial_shown("first_screen");
  EXPECT_TRUE(session->tutorial_shown("first_screen"));
  EXPECT_EQ(1u, user->shown_tutorials.count("first_screen"));
}

// The program's end stores the progress: the session's destructor.
TEST_F(Session, EndingTheSessionStoresTheProgress) {
  log_in();
  session->play_adventure();
  stay_on_the_map();
  settle();
  ASSERT_FALSE(there(game_path("adventure")));
  const std::string path = game_path("adventure");
  screens()->clear();
  session.reset();
  EXPECT_TRUE(there(path));
  EXPECT_EQ(1u, read_table(high_scores_path("adventure")).size());
}

// The session the level tests stand in with: no application, users or
// files; every operation does nothing and every answer is empty.
struct Bare : GameSession {};

TEST(BareSession, EverythingIsEmpty) {
  Bare bare;
  EXPECT_FALSE(bare.impl());
  EXPECT_FALSE(bare.user());
  EXPECT_FALSE(bare.has_game());
  EXPECT_FALSE(bare.game());
  EXPECT_FALSE(bare.level());
  EXPECT_FALSE(bare.tutorial_shown("x"));
  bare.insert_tutorial_shown("x");
  bare.set_exit_game(true);
  EXPECT_FALSE(bare.exit_game());
  bare.set_user(boost::make_shared<User>());
  EXPECT_FALSE(bare.user());
  bare.play_adventure();
  bare.play_survival();
  bare.store_progress();
  bare.finish_game();
  bare.close_game();
  bare.enable_mode("survival");
  EXPECT_FALSE(bare.open_high_scores());
  EXPECT_FALSE(bare.map_screen());
  EXPECT_FALSE(bare.game_screen());
  EXPECT_FALSE(bare.tutorial_screens());
}

}  // namespace
