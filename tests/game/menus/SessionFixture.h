#pragma once
// The game's application started headless in a private folder for the
// session and popup tests: a generated skin of the two popups and the map,
// the test image font, the user data under the folder's own XDG_DATA_HOME,
// a plain screen standing for the main menu at the bottom of the stack, and
// frames, and keys and clicks sent through the application's window
// procedure and its message queue.

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/function.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdlib>
#include <memory>
#include <string>

#include "corva/fw/app/AppImpl.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenEffects.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/SkinLoaders.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/app/PaxAppBase.h"
#include "framework/fonts/ImageFont.h"
#include "game/app/App.h"
#include "platform/window/Headless.h"
#include "tests/framework/fonts/FontsTestSupport.h"
#include "tests/game/board/CellSkinFixture.h"
#include "tests/game/menus/ScreensTestBed.h"
#include "tests/support/TempFolder.h"

namespace session_test {

using corva::math::Dimensions2;
using corva::math::Point2;

const int key_enter = 13, key_escape = 27;

// Where the popups' parts lie on their controls.
const Point2<int> message_text_at(20, 20);
const Dimensions2<int> message_text_box(360, 100);
const Point2<int> ok_at(170, 150), yes_at(100, 150), no_at(240, 150);
const Dimensions2<int> message_size(400, 200), button_size(60, 30);
const Point2<int> new_game_at(20, 120), continue_at(150, 120), return_at(280, 120);
const Dimensions2<int> choice_size(400, 200);
const char* const message_font = "root/message_screen/font";

// The popups and the map, with the cell skin of the board tests for the
// levels a game may start.
inline std::string skin_xml() {
  std::string xml = board_test::cell_skin_xml();
  xml.erase(xml.size() - std::string("</root>").size());
  return xml +
         "<message_screen><text color=\"255,0,0\"/></message_screen>"
         "</root>";
}

// The layout of the screens' controls, kept in the language scope as the
// game keeps it.
struct Place {
  const char* path;
  const char* position;
  const char* dimensions;
};
const Place layout[] = {
    {"root/menu", "0,0", "800,600"},
    {"root/global_map", "0,0", "800,600"},
    {"root/message_screen", "0,0", "400,200"},
    {"root/message_screen/text", "20,20", "360,100"},
    {"root/message_screen/ok", "170,150", "60,30"},
    {"root/message_screen/yes", "100,150", "60,30"},
    {"root/message_screen/no", "240,150", "60,30"},
    {"root/new_or_continue_game", "0,0", "400,200"},
    {"root/new_or_continue_game/text", "20,20", "360,60"},
    {"root/new_or_continue_game/new_game", "20,120", "100,30"},
    {"root/new_or_continue_game/continue_game", "150,120", "100,30"},
    {"root/new_or_continue_game/return", "280,120", "100,30"},
};

inline void add_property(corva::properties::PropertyManager* m, const std::string& set, const std::string& name,
                         const std::string& value) {
  corva::properties::Properties* s = m->properties(set);
  if (!s) s = m->create_properties(set);
  s->add_property(boost::shared_ptr<corva::properties::Property>(new corva::properties::Property(name, value)));
}

inline std::string texts_xml() {
  return "<root>"
         "<buttons><ok label=\"OK\"/><yes label=\"Yes\"/><no label=\"No\"/>"
         "<new_game label=\"New\"/><continue_game label=\"Continue\"/><return label=\"Back\"/></buttons>"
         "<messages save_damaged=\"The saved game cannot be read.\""
         " save_unreadable=\"The saved game cannot be read; none kept.\""
         " save_failed_progress=\"Progress not saved: %reason%\""
         " save_failed_settings=\"Settings not saved: %reason%\""
         " save_failed_scores=\"Scores not saved: %reason%\""
         " save_failed_players=\"Players not saved: %reason%\""
         " users_damaged=\"The list of players was repaired.\""
         " users_damaged_unkept=\"The list of players was repaired; no copy kept.\"/>"
         "<new_or_continue_game><text>A game is saved.</text>"
         "<confirmation>Start a new game?</confirmation></new_or_continue_game>"
         "</root>";
}

// The pictures and fonts made in memory; the screens' resource groups have
// nothing to load.
typedef screens_test::GroupLoaders Loaders;

// The screen the popups come up over.
class MenuScreen : public corva::fw::BasicScreen {
 public:
  MenuScreen() : corva::fw::BasicScreen(nullptr, "root/menu") {}
  // Run in the screen's step of every frame while set.
  boost::function<void()> on_frame;

 protected:
  void on_calculate() override {
    corva::fw::BasicScreen::on_calculate();
    if (on_frame) on_frame();
  }
};

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp.path().empty());
    folder = temp.path() + "/";
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here));
    run_folder = here;
    ::setenv("XDG_DATA_HOME", (folder + "data").c_str(), 1);
    write_file(folder + "skin.xml", skin_xml());
    write_file(folder + "common_skin.xml", "<root/>");
    write_file(folder + "en.xml", texts_xml());
    using corva::fw::Skin;
    Skin::set_language("en");
    Skin::set_skin_file((folder + "skin.xml").c_str());
    Skin::set_common_skin_file((folder + "common_skin.xml").c_str());
    Skin::set_language_text_file((folder + "en.xml").c_str());
    Skin::set_resources_file(folder + "resource.xml");
    Skin::set_data_root("data/");
    Skin::set_lazy_resources(false);
    Skin::set_design_size(800, 600);
    static const char* args[1] = {"test_menus"};
    Pax::PaxAppBase::SetCommandLineArgs(1, args);
    platform::set_window_system(&windows);

    app.reset(new corva::lumbrel::App);
    // The application makes the program's folder current; the test works in
    // its own folder.
    ASSERT_EQ(0, chdir(folder.c_str()));
    app->mWidth = 800;
    app->mHeight = 600;
    app->mOnlyOneInstance = false;
    app->impl()->config.program_folder = folder;
    app->impl()->config.work_folder = folder;
    app->set_common_properties_file(folder + "common.xml");
    app->set_lang_properties_file(folder + "lang.xml");
    app->Init();
    ASSERT_TRUE(app->mInitialized);
    // The framework's start-up goes back to the program's folder.
    ASSERT_EQ(0, chdir(folder.c_str()));

    corva::properties::PropertyManager* lang =
        corva::fw::PropertyManagerSelecter::instance()->manager(corva::fw::lang_property_manager_id);
    ASSERT_TRUE(lang);
    for (const Place& p : layout) {
      add_property(lang, p.path, "position", p.position);
      add_property(lang, p.path, "dimensions", p.dimensions);
    }

    loaders = std::make_shared<Loaders>();
    font.reset(new Pax::ImageFont(app.get(), fontstest::test_font_path()));
    loaders->fonts[message_font] = font;
    loaders->fonts["root/new_or_continue_game/text/font"] = font;
    // What the high-score popup that a finished game opens reads.
    loaders->fonts["root/header/font"] = font;
    loaders->images["root/highscores/in_game"] =
        board_test::make_picture(16, 16, 0xFFE0C040u, board_test::flat_pixel);
    board_test::add_cell_pictures(*loaders);
    corva::fw::set_skin_loaders(loaders);
    Skin::create(nullptr);

    menu = boost::make_shared<MenuScreen>();
    screens()->push_screen(menu);
    settle();
    ASSERT_TRUE(menu->is_active());
  }

  void TearDown() override {
    if (app) {
      if (screens()) screens()->clear();
      menu.reset();
      corva::fw::Skin::destroy();
      corva::fw::Skin::destroy_common();
      corva::fw::set_skin_loaders(nullptr);
      loaders.reset();
      font.reset();
      app.reset();
    }
    platform::set_window_system(nullptr);
    if (!run_folder.empty()) {
      EXPECT_EQ(0, chdir(run_folder.c_str()));
    }
  }

  corva::fw::ScreenSystem* screens() const {
    return static_cast<corva::fw::ScreenSystem*>(app->screen_system());
  }

  // One update of the application, of its frame step as the main loop
  // gives it, and its drawing.
  void frame() {
    app->mUpdateDelta = app->mFrameTime;
    app->UpdateFrames();
    app->DrawDirtyStuff();
  }
  // Frames until the screen commands are applied and no push effect runs.
  void settle() {
    for (int i = 0; i < 400; ++i) {
      frame();
      if (!screens()->no_pending_commands()) continue;
      const boost::shared_ptr<corva::screens::Screen> top = screens()->top_screen();
      auto* basic = dynamic_cast<corva::fw::BasicScreen*>(top.get());
      if (!basic || !basic->effect_attached()) return;
    }
    ADD_FAILURE() << "the screens did not settle";
  }

  void key(int code) {
    const platform::WindowId window = app->mMainWindow.load();
    app->WindowProc(window, platform::Msg::key_down, static_cast<uint64_t>(code), 0);
    app->WindowProc(window, platform::Msg::key_up, static_cast<uint64_t>(code), 0);
    app->DispatchQueuedMessages(false);
  }
  // A left click at a window point.
  void click(const Point2<int>& p) {
    const platform::WindowId window = app->mMainWindow.load();
    const int64_t at = platform::pack_point(p.x, p.y);
    app->WindowProc(window, platform::Msg::mouse_move, 0, at);
    app->WindowProc(window, platform::Msg::left_down, 1, at);
    app->WindowProc(window, platform::Msg::left_up, 0, at);
    app->DispatchQueuedMessages(false);
  }
  // A click in the middle of a part of the screen's control.
  void click_part(const corva::fw::BasicScreen& screen, const Point2<int>& at, const Dimensions2<int>& size) {
    const Point2<int> origin = screen.control()->absolute_position();
    click(Point2<int>(origin.x + at.x + size.width / 2, origin.y + at.y + size.height / 2));
  }

  template <class T>
  boost::shared_ptr<T> top() const {
    return boost::dynamic_pointer_cast<T>(screens()->top_screen());
  }

  TempFolder temp;
  std::string folder, run_folder;
  platform::HeadlessWindowSystem windows;
  std::unique_ptr<corva::lumbrel::App> app;
  std::shared_ptr<Loaders> loaders;
  boost::shared_ptr<Pax::Font> font;
  boost::shared_ptr<MenuScreen> menu;
};

}  // namespace session_test
