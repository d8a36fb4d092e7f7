#pragma once
// The adventure's map over the headless application of the session tests:
// a generated map picture and location pictures, the icons, the navigator
// bar and the menu button, the map's and the dialogue's texts, a levels file
// with a talk location "prehistory" that opens "fairy_wood" (two levels),
// "polyana_06" (one level, closed, with a picture) and "valley" (closed, no
// picture), and a logged-in user whose new adventure the session starts.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "game/screens/GlobalMapScreen.h"
#include "game/screens/StartLocationScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/GameSessionImpl.h"
#include "game/state/GameLoader.h"
#include "game/state/Users.h"
#include "tests/game/controls/LevelControlsFixture.h"
#include "tests/game/gather/GatherFixture.h"
#include "tests/game/menus/SessionFixture.h"

namespace map_test {

using corva::math::Dimensions2;
using corva::math::Point2;
using namespace corva::lumbrel;

// The map picture: 1600 x 1200, its colour changing every 100 pixels, so a
// shifted view shows in the picture.
const int map_w = 1600, map_h = 1200;
inline uint32_t map_pixel(int x, int y, uint32_t) {
  return 0xFF000000u | uint32_t((x / 100) * 12) << 16 | uint32_t((y / 100) * 16) << 8 | 0x40u;
}

// The locations' pictures and places on the map.
struct Place {
  const char* map;
  int x, y, w, h;
  uint32_t colour;
};
const Place prehistory_place = {"prehistory", 700, 500, 100, 80, 0xFFE08020u};
const Place fairy_place = {"fairy_wood", 300, 200, 120, 90, 0xFF20C060u};
const Place polyana_place = {"polyana_06", 1000, 700, 80, 60, 0xFF6040E0u};
const Place places[] = {prehistory_place, fairy_place, polyana_place};

const int icon_w = 16, icon_h = 12;
const uint32_t talk_icon_colour = 0xFFFFFF00u, level_icon_colour = 0xFF00FFFFu;
const Point2<int> hint_point(600, 500);
const Point2<int> dialog_prev_at(20, 250), dialog_next_at(340, 250);
const Dimensions2<int> arrow_size(40, 30);

// The levels of the test's adventure; "extra" goes into the prehistory
// element, "tail" before the end of the file.
inline std::string map_levels_xml(const std::string& prehistory_attributes = "enable=\"fairy_wood\"",
                                  const std::string& tail = "") {
  std::string xml = gather_test::levels_xml("<prehistory " + prehistory_attributes + "/>\n<valley>\n<level/>\n</valley>\n");
  xml.insert(xml.rfind("</root>"), tail);
  return xml;
}

struct MapScene : session_test::AppFixture {
  void SetUp() override {
    session_test::AppFixture::SetUp();
    if (HasFatalFailure()) return;
    write_file(folder + "xml/levels.xml", map_levels_xml());
    using board_test::make_picture;
    using board_test::flat_pixel;
    loaders->images["root/global_map/bkg"] = make_picture(map_w, map_h, 0, map_pixel);
    for (const Place& p : places) {
      const std::string path = std::string("root/global_map/locations/") + p.map;
      loaders->images[path] = make_picture(p.w, p.h, p.colour, flat_pixel);
      corva::properties::PropertyManager* lang = lang_manager();
      session_test::add_property(lang, path, "position", std::to_string(p.x) + "," + std::to_string(p.y));
    }
    // The sparks over the lit locations.
    for (int i = 0; i < 4; ++i)
      loaders->images["root/highlight_location/t" + std::to_string(i)] =
          make_picture(4, 4, 0xFFFFFFF0u, flat_pixel);
    // The level screen the map pushes, with the level's panels.
    loaders->images["root/game/decor"] = make_picture(800, 600, 0x00000000u, flat_pixel);
    loaders->images["root/game/menu_button/menu_back"] = make_picture(60, 40, 0xFF806040u, flat_pixel);
    level_controls_test::add_level_control_pictures(*loaders, font);
    level_controls_test::add_level_pictures(*loaders, font);
    loaders->images["root/talk_icon"] = make_picture(icon_w, icon_h, talk_icon_colour, flat_pixel);
    loaders->images["root/level_icon"] = make_picture(icon_w, icon_h, level_icon_colour, flat_pixel);
    loaders->images["root/global_map/menu_button/menu_back"] = make_picture(60, 20, 0xFF402010u, flat_pixel);
    loaders->images["root/global_map/map_navigator/bar"] = make_picture(400, 40, 0xFF102040u, flat_pixel);
    for (const char* arrow : {"dialog_prev", "dialog_next"})
      for (const char* state : {"normal", "active", "selected", "disabled"})
        loaders->images[std::string("root/start_location/") + arrow + "/" + state] =
            make_picture(arrow_size.width, arrow_size.height, 0xFF808080u, flat_pixel);
    loaders->images["root/start_location/prehistory"] = make_picture(200, 150, 0xFF112233u, flat_pixel);
    loaders->images["root/start_location/cave"] = make_picture(180, 120, 0xFF445566u, flat_pixel);
    loaders->images["root/start_location/fire"] = make_picture(160, 100, 0xFF778899u, flat_pixel);
    for (const char* id : {"root/tooltips/baloon/font", "root/tooltips/tooltip/font", "root/start_location/font",
                           "root/fonts/headers", "root/adventure_complete_screen/table/font"})
      loaders->fonts[id] = font;

    corva::properties::PropertyManager* lang = lang_manager();
    const struct {
      const char* path;
      const char* name;
      const char* value;
    } props[] = {
        {"root/global_map/menu_button", "position", "700,10"},
        {"root/global_map/menu_button", "dimensions", "60,20"},
        {"root/global_map/map_navigator", "position", "200,560"},
        {"root/global_map/map_navigator", "dimensions", "400,40"},
        {"root/global_map/locations_hint_baloon", "position", "600,500"},
        {"root/start_location", "dimensions", "400,300"},
        {"root/start_location/prev", "position", "20,250"},
        {"root/start_location/prev", "dimensions", "40,30"},
        {"root/start_location/next", "position", "340,250"},
        {"root/start_location/next", "dimensions", "40,30"},
        {"root/start_location/ok", "position", "160,250"},
        {"root/start_location/ok", "dimensions", "80,30"},
        {"root/game_menu/without_restart/exit_game", "position", "310,110"},
        {"root/game_menu/without_restart/exit_game", "dimensions", "180,30"},
        {"root/game_menu/without_restart/options", "position", "310,150"},
        {"root/game_menu/without_restart/options", "dimensions", "180,30"},
        {"root/game_menu/without_restart/cancel", "position", "310,190"},
        {"root/game_menu/without_restart/cancel", "dimensions", "180,30"},
    };
    for (const auto& p : props) session_test::add_property(lang, p.path, p.name, p.value);

    corva::fw::Skin* s = corva::fw::skin();
    const struct {
      const char* path;
      const wchar_t* text;
    } texts[] = {
        {"root/tooltips/@global_map_show_locations_hint", L"Pick a place"},
        {"root/tooltips/@dialog_next_hint", L"Next"},
        {"root/tooltips/@dialog_prev_hint", L"Back"},
        {"root/mode_enabled/@survival", L"Survival is open"},
        {"root/locations/tooltips/@polyana_06", L"The meadow"},
        {"root/start_location/prehistory/p0/@text", L"Long ago"},
        {"root/buttons/ok/@label", L"OK"},
        {"root/buttons/exit_game/@label", L"Exit game"},
    };
    for (const auto& t : texts) s->set_text(t.path, t.text);
  }

  static corva::properties::PropertyManager* lang_manager() {
    return corva::fw::PropertyManagerSelecter::instance()->manager(corva::fw::lang_property_manager_id);
  }

  // Frames of the step in seconds (a whole number of milliseconds).
  void set_step(float seconds) { app->mFrameTime = static_cast<int>(seconds * 1000.0f + 0.5f); }

  // A logged-in user of the session.
  void log_in(const std::string& name = "Tester") {
    boost::shared_ptr<User> user = session().users().create_user(name);
    session().users().save_user(user);
    session().set_user(user);
  }
  GameSession& session() {
    if (!session_) session_.reset(new GameSession(*app));
    return *session_;
  }
  Game& game() { return *session().game(); }
  // The map of a new adventure, pushed by the session, before it joins the
  // screens.
  boost::shared_ptr<GlobalMapScreen> new_adventure() {
    log_in();
    session().play_adventure();
    return session().map_screen();
  }

  void TearDown() override {
    if (app && screens()) screens()->clear();
    session_.reset();
    session_test::AppFixture::TearDown();
  }

  std::unique_ptr<GameSession> session_;
};

}  // namespace map_test
