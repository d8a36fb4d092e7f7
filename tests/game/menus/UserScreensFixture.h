#pragma once
// The fixture of the user and options screen tests: the game's application
// object (not initialised: no window, no settings files), a private user-data
// home, a generated skin with the test image font and plain pictures for the
// sliders and check buttons, a screen system over a widget manager of a fake
// host, and the game session over that application.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <memory>
#include <string>

#include "corva/fw/ConfigStore.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/App.h"
#include "game/session/GameSession.h"
#include "game/state/GamePaths.h"
#include "platform/Files.h"
#include "platform/window/Headless.h"
#include "tests/corva/fw/gui/SkinSupport.h"
#include "tests/framework/fonts/FontsTestSupport.h"
#include "tests/framework/widgets/WidgetTestSupport.h"
#include "tests/game/board/CellSkinFixture.h"
#include "tests/game/menus/ScreensTestBed.h"
#include "tests/game/state/StateHome.h"

namespace controls_box {
using screens_test::Box;
}  // namespace controls_box

namespace menus_test {

inline const char* const fonts[] = {
    "root/title/font",         "root/header/font",          "root/fonts/headers",
    "root/options/labels/font", "root/select_user/list_box/font", "root/new_user/edit/font",
    "root/message_screen/font", "root/message_screen/text/font"};

inline std::string user_screens_skin_xml() {
  return "<root>"
         "<select_user><header position=\"400,20\"/>"
         "<list_box position=\"100,60\" dimensions=\"300,200\"><scrollbar dimensions=\"16,200\"/></list_box>"
         "<ok position=\"100,300\" dimensions=\"80,30\"/><new position=\"200,300\" dimensions=\"80,30\"/>"
         "<delete position=\"300,300\" dimensions=\"80,30\"/></select_user>"
         "<new_user><header position=\"200,10\"/><edit position=\"20,60\" dimensions=\"200,30\"/>"
         "<ok position=\"20,120\" dimensions=\"80,30\"/><cancel position=\"120,120\" dimensions=\"80,30\"/>"
         "</new_user>"
         "<options><music_volume position=\"100,100\" dimensions=\"200,20\"/>"
         "<sound_volume position=\"100,140\" dimensions=\"200,20\"/>"
         "<ok position=\"100,300\" dimensions=\"80,30\"/><cancel position=\"200,300\" dimensions=\"80,30\"/>"
         "</options>"
         "<message_screen><text position=\"20,20\" dimensions=\"300,100\" color=\"255,255,255\"/>"
         "<ok position=\"20,150\" dimensions=\"80,30\"/><yes position=\"20,150\" dimensions=\"80,30\"/>"
         "<no position=\"120,150\" dimensions=\"80,30\"/></message_screen>"
         "<sounds><slider path=\"sounds/slider\"/></sounds>"
         "</root>";
}

inline std::string user_screens_texts_xml() {
  return "<root><buttons><ok label=\"OK\"/><cancel label=\"Cancel\"/><new_user label=\"New\"/>"
         "<delete label=\"Delete\"/><yes label=\"Yes\"/><no label=\"No\"/></buttons>"
         "<headers select_user=\"Who plays?\" enter_new_user_name=\"Your name\"/>"
         "<delete_confirmation text=\"Delete %name%?\"/>"
         "<options title=\"Options\"><music_volume text=\"Music\"/><sound_volume text=\"Sound\"/>"
         "<fullscreen text=\"Full screen\"/><acc text=\"Acceleration\"/>"
         "<custom_cursor text=\"Cursors\"/></options></root>";
}

// The pictures and fonts by id; every resource group "loads".
typedef screens_test::GroupLoaders UserScreensLoaders;

struct MenusFixture : skin_test::SkinScopes {
  void SetUp() override {
    state_test::state_home();
    skin_test::SkinScopes::SetUp();
    // Every test starts without users.
    platform::remove_tree(corva::lumbrel::profiles_folder().c_str());
    platform::set_window_system(&windows);
    // The font loads its picture through the host that is current.
    font.reset(new Pax::ImageFont(&font_host, fontstest::test_font_path()));
    app.reset(new corva::lumbrel::App);
    loaders = std::make_shared<UserScreensLoaders>();
    for (const char* id : fonts) loaders->fonts[id] = font;
    for (const char* slider : {"root/options/music_volume/thumb", "root/options/sound_volume/thumb"})
      loaders->images[slider] = board_test::make_picture(10, 20, 0xFFC0C0C0u, board_test::flat_pixel);
    corva::fw::set_skin_loaders(loaders);
    write_file(folder + "/en.xml", user_screens_texts_xml());
    make_skin(user_screens_skin_xml());
    manager.reset(new Pax::WidgetManager(&host));
    system.reset(new corva::fw::ScreenSystem(manager.get(), nullptr));
    session.reset(new corva::lumbrel::GameSession(*app));
  }
  void TearDown() override {
    system->clear();
    session.reset();
    system.reset();
    manager.reset();
    corva::fw::Skin::destroy();
    corva::fw::set_skin_loaders(nullptr);
    loaders.reset();
    font.reset();
    app.reset();
    platform::set_window_system(nullptr);
    skin_test::SkinScopes::TearDown();
  }

  // Applies the queued screen commands and runs one calculation.
  void frame() { system->calculate(); }
  void frames(int count) {
    for (int i = 0; i < count; ++i) frame();
  }
  // What the screen draws over its controls, in a fresh 800x600 picture.
  static boost::shared_ptr<Pax::MemoryImage> draw(corva::fw::BasicScreen& screen) {
    boost::shared_ptr<Pax::MemoryImage> shot(new Pax::MemoryImage);
    shot->Create(800, 600);
    Pax::Graphics g(shot.get());
    screen.on_draw(&g);
    return shot;
  }
  // The box of the light pixels (every channel above 200) of a picture.
  static controls_box::Box light_box(Pax::MemoryImage& shot) {
    controls_box::Box b;
    const uint32_t* bits = shot.GetBits();
    for (int y = 0; y < shot.GetHeight(); ++y)
      for (int x = 0; x < shot.GetWidth(); ++x) {
        const uint32_t p = bits[y * shot.GetWidth() + x];
        if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200) b.add(x, y);
      }
    return b;
  }
  template <class Screen>
  Screen* top() const {
    return dynamic_cast<Screen*>(system->top_screen().get());
  }

  // Loads the font: the application is not initialised and has no resources.
  fontstest::TestHost font_host;
  platform::HeadlessWindowSystem windows;
  std::unique_ptr<corva::lumbrel::App> app;
  std::shared_ptr<UserScreensLoaders> loaders;
  boost::shared_ptr<Pax::Font> font;
  widget_test::FakeHost host;
  std::unique_ptr<Pax::WidgetManager> manager;
  std::unique_ptr<corva::fw::ScreenSystem> system;
  std::unique_ptr<corva::lumbrel::GameSession> session;
};

}  // namespace menus_test
