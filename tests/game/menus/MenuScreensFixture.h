#pragma once
// The game's application on the headless window system with a generated
// skin for the main menu, its exit popup and the high-score popup: flat
// pictures made in memory, the test image font, the texts the screens read,
// and a private user-data folder. Frames are stepped and drawn by hand.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "corva/fw/ConfigValues.h"
#include "corva/fw/app/AppImpl.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/SkinLoaders.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/App.h"
#include "game/screens/MainMenuScreen.h"
#include "game/session/GameSession.h"
#include "game/state/Users.h"
#include "platform/window/Headless.h"
#include "tests/framework/fonts/FontsTestSupport.h"
#include "tests/game/board/CellSkinFixture.h"
#include "tests/game/menus/ScreensTestBed.h"
#include "tests/support/TempFolder.h"

namespace menus_test {

const int kW = 800, kH = 600;
const char* const font_id = "root/fonts/test";

// Flat colours of the generated pictures and the skin's text colours.
const uint32_t menu_back = 0xFF203048u;
const uint32_t title_colour = 0xFF60A0E0u;
const uint32_t scores_back = 0xFF3A2A1Au;
const uint32_t exit_back = 0xFF283828u;
const uint32_t badge_colour = 0xFF30D060u;
const uint32_t publisher_colour = 0xFFA08040u;
const uint32_t line_colour = 0xFFC8C8C8u;      // "200,200,200,255"
const uint32_t selected_colour = 0xFFFFC800u;  // "255,200,0,255"
const uint32_t white = 0xFFFFFFFFu;

// The high-score popup's layout in the skin: 600 x 400, tables from
// (60, 80), lines 20 apart, points right-aligned 200 right of the names, the
// right table 300 further right, the out-line at (60, 300).
const int scores_w = 600, scores_h = 400;
const int first_x = 60, first_y = 80, line_step = 20, points_dx = 200, right_dx = 300;
const int out_x = 60, out_y = 300;
const int badge_size = 16;
// The exit popup: 400 x 200; its text box at (50, 40), 300 wide.
const int exit_w = 400, exit_h = 200;
const int text_x = 50, text_y = 40, text_w = 300;
// Test font: 8 x 12 cells, ascent 9.
const int glyph_w = 8, glyph_h = 12;

// Where the skin reads positions, offsets and colours.
inline std::string skin_xml() {
  return "<root>"
         "<main_menu><title position=\"250,60\"/></main_menu>"
         "<highscores>"
         "<first_line position=\"60,80\" offset=\"200,20\"/>"
         "<out_line position=\"60,300\"/>"
         "<line color=\"200,200,200,255\"/>"
         "<selected_line color=\"255,200,0,255\"/>"
         "<adventure_header position=\"150,30\"/>"
         "<survival_header position=\"450,30\"/>"
         "</highscores>"
         "</root>";
}

// The controls' places and sizes, properties of the language scope.
struct Layout {
  const char* path;
  const char* position;
  const char* dimensions;
};
const Layout layouts[] = {
    {"root/main_menu", "0,0", "800,600"},
    {"root/main_menu/play", "300,200", "200,30"},
    {"root/main_menu/survival", "300,240", "200,30"},
    {"root/main_menu/highscores", "300,280", "200,30"},
    {"root/main_menu/options", "300,320", "200,30"},
    {"root/main_menu/exit", "300,360", "200,30"},
    {"root/main_menu/version", "10,10", "100,20"},
    {"root/main_menu/publisher_text", "10,570", "100,20"},
    {"root/main_menu/publisher", "700,540", "60,40"},
    {"root/highscores", "0,0", "600,400"},
    {"root/highscores/ok", "250,350", "100,30"},
    {"root/menu_exit", "0,0", "400,200"},
    {"root/menu_exit/exit", "20,150", "100,30"},
    {"root/menu_exit/logoff", "150,150", "100,30"},
    {"root/menu_exit/cancel", "280,150", "100,30"},
    {"root/menu_exit/text", "50,40", "300,60"},
};

inline std::string texts_xml() {
  return "<root>"
         "<buttons><play label=\"Play\"/><survival label=\"Survival\"/><highscores label=\"Scores\"/>"
         "<options label=\"Options\"/><exit label=\"Exit\"/><ok label=\"OK\"/>"
         "<exit_menu label=\"Leave\"/><logoff label=\"Log off\"/><cancel label=\"Back\"/>"
         "<menu_logoff label=\"Not %name%?\"/></buttons>"
         "<main_menu publisher_text=\"Corvanta71\"/>"
         "<menu_exit><text>Leave the game?</text></menu_exit>"
         "<highscores out_line=\"You\"/>"
         "<headers adventure_header=\"Adventure\" survival_header=\"Survival\"/>"
         "<tooltips in_game=\"Game in progress\"/>"
         "<survival_disabled text=\"Not yet\"/>"
         "<messages"
         " save_failed_progress=\"Progress not saved: %reason%\""
         " save_failed_settings=\"Settings not saved: %reason%\""
         " save_failed_scores=\"Scores not saved: %reason%\""
         " save_failed_players=\"Players not saved: %reason%\""
         " users_damaged=\"The list of players was repaired.\""
         " users_damaged_unkept=\"The list of players was repaired; no copy kept.\""
         " users_missing=\"The list of players was made again.\""
         " users_unlisted=\"Players left out of the list were listed again.\""
         " profile_damaged=\"Your profile was made anew; the old one is kept.\""
         " profile_unreadable=\"Your profile was made anew; nothing kept.\""
         " profile_missing=\"Your profile was missing and was made anew.\"/>"
         "</root>";
}

inline boost::shared_ptr<Pax::MemoryImage> flat(int w, int h, uint32_t colour) {
  return board_test::make_picture(w, h, colour, board_test::flat_pixel);
}

inline bool near(uint32_t want, uint32_t got, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = int((want >> shift) & 0xFF), b = int((got >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

// How many pixels of a colour (within a tolerance) lie in [left, right) x [top, bottom).
inline int count_colour(const uint32_t* bits, int w, int left, int top, int right, int bottom, uint32_t colour,
                        int tolerance = 2) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += near(colour, bits[y * w + x], tolerance);
  return n;
}

// The box of the pixels that differ from a background colour. Pictures drawn
// through the triangle path come out a step darker per channel, which counts
// as background.
using screens_test::Box;
inline Box ink(const uint32_t* bits, int w, int left, int top, int right, int bottom, uint32_t background) {
  Box b;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (!near(background, bits[y * w + x], 2)) b.add(x, y);
  return b;
}

// The controls of a type directly under a control.
template <class T>
std::vector<T*> children_of(corva::fw::Control* parent) {
  std::vector<T*> out;
  for (Pax::Widget* w : parent->widget()->GetChildren())
    if (T* c = dynamic_cast<T*>(corva::fw::Control::from_widget(w))) out.push_back(c);
  return out;
}

// The generated pictures and fonts; every resource group is there already.
// The popups the menu opens find every font they ask for (the test font) and
// a small grey picture for any other picture, so that the menu's tests do not
// depend on their skins; screens without a registered background have none.
struct MenuLoaders : screens_test::GroupLoaders {  ImagePtr image_by_id(Pax::ResourceManager* m, const std::string& id, bool load) override {
    if (ImagePtr found = TestSkinLoaders::image_by_id(m, id, load)) return found;
    const std::string background = "/background";
    if (id.size() >= background.size() && id.compare(id.size() - background.size(), background.size(), background) == 0)
      return ImagePtr();
    ImagePtr& made = images[id];
    made = board_test::make_picture(4, 4, 0xFF808080u, board_test::flat_pixel);
    return made;
  }
  FontPtr font_by_id(Pax::ResourceManager* m, const std::string& id, bool load) override {
    if (FontPtr found = TestSkinLoaders::font_by_id(m, id, load)) return found;
    return fonts[font_id];
  }
};

struct MenuScreens : ::testing::Test {
  void SetUp() override {
    ASSERT_FALSE(temp.path().empty());
    dir = temp.path() + "/";
    ::setenv("XDG_DATA_HOME", (dir + "data").c_str(), 1);
    write_file(dir + "skin.xml", skin_xml());
    write_file(dir + "common_skin.xml", "<root/>");
    write_file(dir + "en.xml", texts_xml());
    using corva::fw::Skin;
    Skin::set_language("en");
    Skin::set_skin_file((dir + "skin.xml").c_str());
    Skin::set_common_skin_file((dir + "common_skin.xml").c_str());
    Skin::set_language_text_file((dir + "en.xml").c_str());
    Skin::set_resources_file(dir + "resource.xml");
    Skin::set_data_root("data/");
    Skin::set_lazy_resources(false);
    Skin::set_design_size(kW, kH);
    static const char* args[] = {"test_menus"};
    Pax::PaxAppBase::SetCommandLineArgs(1, args);
    platform::set_window_system(&ws);

    app.reset(new corva::lumbrel::App);
    app->mProductName = "Lumbrel2";
    app->mWidth = kW;
    app->mHeight = kH;
    app->mOnlyOneInstance = false;
    app->impl()->config.program_folder = dir;
    app->impl()->config.work_folder = dir;
    app->set_common_properties_file(dir + "common.xml");
    app->set_lang_properties_file(dir + "lang.xml");
    corva::fw::set_default_dt(0.01f);
    app->Init();
    ASSERT_TRUE(app->mInitialized);

    font.reset(new Pax::ImageFont(app.get(), fontstest::test_font_path()));
    loaders = std::make_shared<MenuLoaders>();
    for (const char* id : {font_id, "root/highscores/font", "root/header/font", "root/version/font",
                           "root/menu_exit/text/font"})
      loaders->fonts[id] = font;
    loaders->images["root/main_menu/background"] = flat(kW, kH, menu_back);
    loaders->images["root/main_menu/title"] = flat(300, 60, title_colour);
    loaders->images["root/highscores/background"] = flat(scores_w, scores_h, scores_back);
    loaders->images["root/highscores/in_game"] = flat(badge_size, badge_size, badge_colour);
    loaders->images["root/menu_exit/background"] = flat(exit_w, exit_h, exit_back);
    for (int i = 0; i < 4; ++i)
      loaders->images["root/main_menu/cursor_menu_star/t" + std::to_string(i)] = flat(4, 4, white);
    for (const char* look : {"normal", "active", "selected", "disabled"})
      loaders->images[std::string("root/main_menu/publisher/") + look] = flat(60, 40, publisher_colour);
    corva::fw::set_skin_loaders(loaders);
    // Labels in the test font; the right table 300 to the right.
    for (const char* style : {"root/button_styles/menu", "root/button_styles/normal", "root/button_styles/logoff"})
      add_lang(style, "normal_font", font_id);
    add_lang("root/highscores", "right_side_x_offset", std::to_string(right_dx));
    for (const Layout& l : layouts) {
      add_lang(l.path, "position", l.position);
      add_lang(l.path, "dimensions", l.dimensions);
    }
    Skin::create(nullptr);
    session.reset(new corva::lumbrel::GameSession(*app));
  }

  void TearDown() override {
    if (app && app->screen_system()) app->screen_system()->clear();
    corva::lumbrel::release_main_menu_holder();
    session.reset();
    corva::fw::Skin::destroy();
    corva::fw::set_skin_loaders(nullptr);
    loaders.reset();
    font.reset();
    app.reset();
    platform::set_window_system(nullptr);
  }

  static void add_lang(const std::string& set, const std::string& name, const std::string& value) {
    corva::properties::PropertyManager* m = corva::fw::lang_property_manager();
    ASSERT_NE(m, nullptr);
    corva::properties::Properties* s = m->properties(set);
    if (!s) s = m->create_properties(set);
    s->add_property(
        boost::shared_ptr<corva::properties::Property>(new corva::properties::Property(name, value)));
  }

  corva::screens::ScreenSystem& system() { return *app->screen_system(); }
  Pax::WidgetManager& widgets() { return *app->mWidgetManager; }

  // One update of 50 ms (effects end in few frames): the screen commands and
  // the screens' calculation.
  void frame() {
    app->mUpdateDelta = 50;
    widgets().UpdateFrame();
  }
  // Frames until no push effect runs (at most 300).
  void settle() {
    for (int i = 0; i < 300; ++i) {
      frame();
      bool running = false;
      for (const corva::screens::ScreenPtr& s : system().stack())
        if (auto* basic = dynamic_cast<corva::fw::BasicScreen*>(s.get())) running |= basic->effect_attached();
      if (!running && system().no_pending_commands()) return;
      draw();
    }
    ADD_FAILURE() << "an effect never ended";
  }
  // The whole widget tree drawn into an 800 x 600 picture.
  std::vector<uint32_t> draw() {
    Pax::MemoryImage picture(nullptr);
    picture.SetBits(std::vector<uint32_t>(size_t(kW) * kH, 0xFF000000u).data(), kW, kH, true);
    {
      Pax::Graphics g(&picture);
      widgets().DrawWidgetsTo(&g);
    }
    return std::vector<uint32_t>(picture.GetBits(), picture.GetBits() + size_t(kW) * kH);
  }
  // A left click at a window point.
  void click(int x, int y) {
    widgets().HandleMouseMove(x, y);
    widgets().HandleMouseDown(x, y, 1);
    widgets().HandleMouseUp(x, y, 1);
  }

  void log_in(const std::string& name) {
    boost::shared_ptr<corva::lumbrel::User> user = session->users().create_user(name);
    ASSERT_TRUE(user);
    session->set_user(user);
  }
  // The black cover of the menu's first appearance lies on top of the widget tree.
  bool has_fader() {
    for (Pax::Widget* w : widgets().GetChildren())
      if (corva::fw::Control* c = corva::fw::Control::from_widget(w))
        if (std::string(typeid(*c).name()).find("MenuFaderControl") != std::string::npos) return true;
    return false;
  }
  // Steps and draws until the fade has ended (it advances only over drawn
  // frames), then until no effect runs.
  void finish_fade() {
    for (int i = 0; i < 300 && has_fader(); ++i) {
      frame();
      draw();
    }
    EXPECT_FALSE(has_fader());
    settle();
  }

  TempFolder temp;
  std::string dir;
  platform::HeadlessWindowSystem ws;
  std::unique_ptr<corva::lumbrel::App> app;
  boost::shared_ptr<Pax::Font> font;
  std::shared_ptr<MenuLoaders> loaders;
  std::unique_ptr<corva::lumbrel::GameSession> session;
};

}  // namespace menus_test
