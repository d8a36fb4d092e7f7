#pragma once
// The test bed of the level's popups: the game's application without a
// window, the screen system it makes, a generated skin and property scopes
// with the layouts and texts of the menu, the pause and the end screens, the test image font
// (8 x 12 cells, ascent 9), a session over a private data home, and the
// screen below the popups, which reads the menu's answer when it is active
// again, as the game screen does.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/StringButton.h"
#include "framework/fonts/ImageFont.h"
#include "framework/widgets/Widget.h"
#include "game/app/App.h"
#include "game/screens/GameMenuScreen.h"
#include "game/session/GameSession.h"
#include "platform/window/Headless.h"
#include "tests/framework/fonts/FontsTestSupport.h"
#include "tests/game/board/CellSkinFixture.h"

namespace popups_test {

using corva::fw::BasicScreen;
using corva::fw::Control;
using corva::fw::StringButton;
using corva::math::Dimensions2;
using corva::math::Point2;

// The screen the popups open over. Active again, it reads the menu's flags
// and lets the menu go, as the game screen does.
class Opener : public BasicScreen {
 public:
  Opener() : BasicScreen(nullptr, "") {}
  boost::shared_ptr<corva::lumbrel::GameMenuScreen> menu;
  int activations = 0;
  bool saw_exit = false, saw_restart = false;

 protected:
  void on_activate() override {
    BasicScreen::on_activate();
    ++activations;
    if (menu) {
      saw_exit = menu->exit_chosen();
      saw_restart = menu->restart_chosen();
      menu.reset();
    }
  }
};

inline std::string skin_xml() {
  return "<root>"
         "<game_over>"
         "<header position=\"200,20\"/>"
         "<table position=\"40,60\"/>"
         "</game_over>"
         "<adventure_complete_screen>"
         "<header_1 position=\"200,10\"/>"
         "<header_2 position=\"200,30\"/>"
         "<table position=\"50,70\"/>"
         "</adventure_complete_screen>"
         "</root>";
}

inline std::string texts_xml() {
  return "<root>"
         "<buttons><exit_game label=\"Exit game\"/><restart label=\"Restart\"/>"
         "<options_but label=\"Options\"/><options label=\"Main options\"/>"
         "<return label=\"Return\"/><ok label=\"OK\"/></buttons>"
         "<pause_screen text=\"Paused\"/>"
         "<headers game_over=\"Game over\" adventure_complete_1=\"Well done\""
         " adventure_complete_2=\"All done\"/>"
         "<level_stat points=\"Points\" turns=\"Turns\" max_avalanche=\"Avalanche\""
         " combs=\"Combs\" butterflyes=\"Butterflies\" time_text=\"Time\"/>"
         "</root>";
}

struct Popups : board_test::CellSkinScopes {
  void SetUp() override {
    board_test::CellSkinScopes::SetUp();
    // Screens ask for their skin section's resources; the pictures here are
    // all made in memory.
    corva::fw::Skin::set_lazy_resources(true);
    setenv("XDG_DATA_HOME", (folder + "/home").c_str(), 1);
    platform::set_window_system(&ws);
    // The font's picture is read through a host with the image loaders; the
    // application made next takes over as the process's host.
    font_host.reset(new fontstest::TestHost);
    font.reset(new Pax::ImageFont(font_host.get(), fontstest::test_font_path()));
    ASSERT_EQ(12, font->GetHeight());
    app.reset(new corva::lumbrel::App);
    system.reset(dynamic_cast<corva::fw::ScreenSystem*>(app->create_screen_system()));
    ASSERT_TRUE(system);
    for (const char* id : {"root/fonts/headers", "root/fonts/pause", "root/game_over/table/font",
                           "root/adventure_complete_screen/table/font", "root/options/labels/font"})
      loaders->fonts[id] = font;
    // The game menu opens the options, whose sliders need their thumbs.
    for (const char* thumb : {"root/options/music_volume/thumb", "root/options/sound_volume/thumb"})
      loaders->images[thumb] = board_test::make_picture(10, 20, 0xFFC0C0C0u, board_test::flat_pixel);
    write_file(folder + "/en.xml", texts_xml());
    make_skin(skin_xml());
    // The buttons' places are properties of their paths.
    const struct {
      const char* path;
      const char* position;
      const char* dimensions;
    } places[] = {
        {"root/game_menu/exit_game", "300,100", "200,30"},
        {"root/game_menu/restart", "300,140", "200,30"},
        {"root/game_menu/options", "300,180", "200,30"},
        {"root/game_menu/cancel", "300,220", "200,30"},
        {"root/game_menu/without_restart/exit_game", "310,110", "180,30"},
        {"root/game_menu/without_restart/options", "310,150", "180,30"},
        {"root/game_menu/without_restart/cancel", "310,190", "180,30"},
        {"root/game_over/ok", "160,250", "80,24"},
        {"root/adventure_complete_screen/ok", "160,270", "80,24"},
    };
    for (const auto& place : places) {
      add(lang(), place.path, "position", place.position);
      add(lang(), place.path, "dimensions", place.dimensions);
    }
    session.reset(new corva::lumbrel::GameSession(*app));
    opener = boost::make_shared<Opener>();
    system->push_screen(opener);
    frame();
  }
  void TearDown() override {
    if (system) system->clear();
    opener.reset();
    session.reset();
    system.reset();
    font.reset();
    board_test::CellSkinScopes::TearDown();
    app.reset();
    font_host.reset();
    platform::set_window_system(nullptr);
  }
  // One frame: the queued screen commands, then the screens' step.
  void frame() { system->calculate(); }
  corva::screens::ScreenPtr top() const { return system->top_screen(); }
  // Pushes the popup and runs frames until its arrival is over (the arrival
  // takes every event while it runs).
  void show(const boost::shared_ptr<BasicScreen>& popup) {
    system->push_popup(popup);
    frame();
    for (int i = 0; i < 200 && popup->effect_attached(); ++i) frame();
    ASSERT_FALSE(popup->effect_attached());
  }

  // The text buttons right under a screen's control.
  static std::vector<StringButton*> buttons(BasicScreen& screen) {
    std::vector<StringButton*> out;
    for (Pax::Widget* w : screen.control()->widget()->GetChildren())
      if (StringButton* b = dynamic_cast<StringButton*>(Control::from_widget(w))) out.push_back(b);
    return out;
  }
  static StringButton* button(BasicScreen& screen, const std::string& name) {
    for (StringButton* b : buttons(screen))
      if (b->name() == name) return b;
    return nullptr;
  }

  platform::HeadlessWindowSystem ws;
  std::unique_ptr<fontstest::TestHost> font_host;
  std::unique_ptr<corva::lumbrel::App> app;
  std::unique_ptr<corva::fw::ScreenSystem> system;
  boost::shared_ptr<Pax::Font> font;
  std::unique_ptr<corva::lumbrel::GameSession> session;
  boost::shared_ptr<Opener> opener;
};

}  // namespace popups_test
