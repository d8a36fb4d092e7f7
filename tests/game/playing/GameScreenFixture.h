#pragma once
// The level screen's test bed: the gather levels' work folder (generated cell
// skin, level-control pictures, "xml/levels.xml" with "fairy_wood" and
// "polyana_06"), the game's application without a window and its screen
// system, a session with a logged-in user and a new adventure in a private
// data home, the texts and layouts of the screen and of the popups it opens,
// and a plain screen standing for the map below it.
//
// A test puts a level of its own kind in the game (FlagLevel: it reports its
// goal, its failure and its time limit as the test sets them) or starts one
// of the levels file, then pushes the screen and runs frames.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "corva/fw/ConfigStore.h"
#include "corva/fw/app/AppImpl.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/Tooltip.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/App.h"
#include "game/board/CellSkin.h"
#include "game/controls/TooltipWithDagger.h"
#include "game/screens/GameScreen.h"
#include "game/screens/GameScreenImpl.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/GameSessionImpl.h"
#include "game/state/GameLoader.h"
#include "game/state/Users.h"
#include "tests/game/boardplay/TestLevel.h"
#include "tests/game/gather/GatherFixture.h"

namespace game_screen_test {

using corva::math::Dimensions2;
using corva::math::Point2;
using namespace corva::lumbrel;

const int W = 800, H = 600;
const int key_control = 17, key_space = 0x20, key_g = 0x47, key_f11 = 0x7A, key_escape = 27;
const uint32_t decor_colour = 0xFF3060C0u;
const uint32_t background_colour = 0xFF204020u;
const char* const background_name = "forest";

// The game's application as a test drives it: no window, no Init, the step
// the test asks for.
class TestGameApp : public App {
 public:
  TestGameApp() {
    mWidth = W;
    mHeight = H;
  }
  void set_step_ms(int ms) {
    impl()->step_ms = ms;
    mUpdateDelta = mFrameTime = ms;
  }
};

// Records the game's summed level points each time the progress is stored,
// then stores it as the game does.
class RecordingSession : public GameSession {
 public:
  explicit RecordingSession(App& app) : GameSession(app) {}
  void store_progress() override {
    if (has_game()) stored_level_points.push_back(game()->stat().level_points());
    GameSession::store_progress();
  }
  std::vector<int> stored_level_points;
};

// A level of the test kind whose goal, failure and time limit the test sets.
class FlagLevel : public TestLevel {
 public:
  using TestLevel::TestLevel;
  bool failed = false;
  bool timed = false;
  bool is_level_failed() override { return failed || TestLevel::is_level_failed(); }
  bool has_time_limit() override { return timed; }
  // What the level offers before it starts and as its tutorial, once each.
  LevelStartScreen start_screen;
  boost::shared_ptr<corva::fw::BasicScreen> tutorial;
  int start_asks = 0, tutorial_asks = 0;
  LevelStartScreen make_start_screen(GameSession*) override {
    ++start_asks;
    LevelStartScreen given = start_screen;
    start_screen = LevelStartScreen();
    return given;
  }
  boost::shared_ptr<corva::fw::BasicScreen> make_tutorial(GameSession*) override {
    ++tutorial_asks;
    boost::shared_ptr<corva::fw::BasicScreen> given = tutorial;
    tutorial.reset();
    return given;
  }
};

// The map below the level screen.
class MapStandIn : public corva::fw::BasicScreen {
 public:
  MapStandIn() : BasicScreen(nullptr, "") {}
};

struct GameScreenScene : gather_test::GatherScopes {
  void SetUp() override {
    gather_test::GatherScopes::SetUp();
    // The screens' resource groups: the pictures are all made in memory.
    corva::fw::Skin::set_lazy_resources(true);
    setenv("XDG_DATA_HOME", (folder + "/home").c_str(), 1);
    platform::set_window_system(&ws);
    set_cheats(false);
    game_app.reset(new TestGameApp);
    game_app->set_step_ms(125);
    // The application makes the program's folder current; the levels file is
    // read from the test's own folder.
    ASSERT_EQ(0, chdir(folder.c_str()));
    game_app->impl()->screen_system = new corva::fw::ScreenSystem(game_app->mWidgetManager, nullptr);

    for (const char* id : {"root/message_screen/font", "root/fonts/pause", "root/level_fin/font",
                           "root/fonts/headers", "root/game_over/table/font"})
      loaders->fonts[id] = font;
    loaders->images["root/game/decor"] = board_test::make_picture(W, H, decor_colour, board_test::flat_pixel);
    loaders->images[std::string("root/game/background/") + background_name] =
        board_test::make_picture(W, H, background_colour, board_test::flat_pixel);
    loaders->images["root/game/menu_button/menu_back"] =
        board_test::make_picture(60, 40, 0xFF806040u, board_test::flat_pixel);

    corva::fw::Skin* s = corva::fw::skin();
    const struct {
      const char* path;
      const wchar_t* text;
    } texts[] = {
        {"root/buttons/menu/@label", L"Menu"},
        {"root/tooltips/@game_menu_button", L"Game menu"},
        {"root/buttons/exit_game/@label", L"Exit game"},
        {"root/buttons/restart/@label", L"Restart"},
        {"root/buttons/options_but/@label", L"Options"},
        {"root/buttons/return/@label", L"Return"},
        {"root/buttons/ok/@label", L"OK"},
        {"root/buttons/yes/@label", L"Yes"},
        {"root/buttons/no/@label", L"No"},
        {"root/pause_screen/@text", L"Paused"},
        {"root/level_fin/@press_any_key", L"Press any key"},
        {"root/level_fin/@level_failed", L"Level failed. Again?"},
        {"root/rotate_ill_warning/@text", L"Turn the ill flower?"},
        {"root/rotate_ill_warning/@text_last", L"Last chance: turn it?"},
        {"root/headers/@game_over", L"Game over"},
    };
    for (const auto& t : texts) s->set_text(t.path, t.text);
    const struct {
      const char* path;
      const char* position;
      const char* dimensions;
    } places[] = {
        {"root/game", "0,0", "800,600"},
        {"root/game/menu_button", "700,10", "60,40"},
        {"root/game_menu", "0,0", "400,300"},
        {"root/game_menu/exit_game", "100,40", "200,30"},
        {"root/game_menu/restart", "100,80", "200,30"},
        {"root/game_menu/options", "100,120", "200,30"},
        {"root/game_menu/cancel", "100,160", "200,30"},
        {"root/game_menu/without_restart/exit_game", "110,50", "180,30"},
        {"root/game_menu/without_restart/options", "110,90", "180,30"},
        {"root/game_menu/without_restart/cancel", "110,130", "180,30"},
        {"root/message_screen", "0,0", "400,200"},
        {"root/message_screen/text", "20,20", "360,100"},
        {"root/message_screen/ok", "170,150", "60,30"},
        {"root/message_screen/yes", "100,150", "60,30"},
        {"root/message_screen/no", "240,150", "60,30"},
        {"root/pause_screen", "0,0", "400,200"},
    };
    for (const auto& p : places) {
      add(lang(), p.path, "position", p.position);
      add(lang(), p.path, "dimensions", p.dimensions);
    }
    cell_skin.reset(new CellSkin(board_test::flowers_set, board_test::size_set, Point2<int>(200, 150),
                                 Dimensions2<int>(400, 300)));

    session.reset(new RecordingSession(*game_app));
    // A game without a logged-in user: nothing is written to the user's
    // files, while the session still hears each store of the progress.
    session->impl()->loader.reset(new GameLoader(folder + "/user", session.get()));
    session->impl()->loader->new_game("adventure");
    ASSERT_TRUE(session->has_game());
    map = boost::make_shared<MapStandIn>();
    system().push_screen(map);
    frame();
    canvas.Create(W, H);
  }

  void TearDown() override {
    if (game_app && game_app->screen_system()) system().clear();
    screen.reset();
    map.reset();
    if (session && session->has_game()) session->game()->drop_level();
    session.reset();
    flag_level = nullptr;
    cell_skin.reset();
    game_app.reset();
    set_cheats(false);
    gather_test::GatherScopes::TearDown();
  }

  corva::fw::ScreenSystem& system() {
    return *static_cast<corva::fw::ScreenSystem*>(game_app->screen_system());
  }
  Game& game() { return *session->game(); }

  // A level of the test kind as the game's current level: "fairy_wood" 0 on
  // a 5 x 5 board at the cell skin's origin, a background of its own.
  FlagLevel& put_flag_level(int dead_limit = 5, const std::string& location = "fairy_wood") {
    record = test_level_record(5, 5, 200, 150);
    record.location = location;
    record.index = 0;
    record.background = background_name;
    record.dead_limit = dead_limit;
    boost::shared_ptr<FlagLevel> made = boost::make_shared<FlagLevel>(&game(), record, cell_skin.get());
    made->init();
    made->disable_board_slide_in();
    made->disable_board_slide_out();
    game().set_level(made);
    flag_level = made.get();
    return *made;
  }

  // The screen made and pushed; frames until its cross-fade is over.
  GameScreen& push_screen() {
    screen = boost::make_shared<GameScreen>(*session);
    system().push_screen(screen);
    for (int i = 0; i < 100 && (i == 0 || screen->effect_attached()); ++i) frame();
    EXPECT_FALSE(screen->effect_attached());
    return *screen;
  }
  GameScreen::Impl& state() { return *screen->impl(); }

  // One frame as the application runs it: the screen system's and every
  // control's step, then the widget tree drawn over black.
  void frame(bool draw = true) {
    game_app->mWidgetManager->UpdateFrame();
    if (!draw) return;
    canvas.Clear();
    Pax::Graphics g(&canvas);
    g.SetColor(Pax::Color(0xFF000000u));
    g.FillRect(0, 0, W, H);
    game_app->mWidgetManager->DrawWidgetsTo(&g);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Frames until the popup on top has arrived (an arrival takes every event).
  void settle_popup() {
    for (int i = 0; i < 100; ++i) {
      frame();
      corva::fw::BasicScreen* top = dynamic_cast<corva::fw::BasicScreen*>(system().top_screen().get());
      if (top && !top->effect_attached()) return;
    }
    ADD_FAILURE() << "the popup never arrived";
  }

  // A key press through the screen system, with Ctrl held or not.
  void press(int key, bool control = false) {
    system().input().set_key(key_control, control);
    system().input().set_key(key, true);
    corva::fw::KeyPressEvent e(&system().input(), key);
    system().dispatch_event(e);
    system().input().set_key(key, false);
    system().input().set_key(key_control, false);
  }
  void click(int x, int y) {
    system().input().set_cursor(x, y);
    corva::fw::PositionEvent move(&system().input(), corva::math::Vector2<int>(0, 0));
    system().dispatch_event(move);
    corva::fw::SelectPressEvent e(&system().input());
    system().dispatch_event(e);
    corva::fw::SelectReleaseEvent r(&system().input());
    system().dispatch_event(r);
  }
  void set_cheats(bool on) {
    corva::fw::ConfigStore& config = corva::fw::ConfigStore::application();
    config.set_bool("debug/@cheats_enable", on);
    config.sync_values();
  }

  // The next case of a table: no screen but the map, a new game, the step
  // back at 0.125 s.
  void fresh() {
    system().clear();
    screen.reset();
    game().drop_level();
    flag_level = nullptr;
    session->impl()->loader->new_game("adventure");
    session->stored_level_points.clear();
    game_app->set_step_ms(125);
    system().push_screen(map);
    frame();
  }

  platform::HeadlessWindowSystem windows;
  std::unique_ptr<TestGameApp> game_app;
  std::unique_ptr<RecordingSession> session;
  std::unique_ptr<CellSkin> cell_skin;
  LevelRecord record;
  FlagLevel* flag_level = nullptr;
  boost::shared_ptr<MapStandIn> map;
  boost::shared_ptr<GameScreen> screen;
  Pax::MemoryImage canvas;
};

}  // namespace game_screen_test
