// The shipped content of the adventure's map, the dialogue pages, the level
// screen with its popups and the tutorials: every key these screens look up
// resolves in the shipped skin, every shipped level builds and runs, the
// panels, balloons and cut-outs fit together, the adventure's locations are
// all reachable and drawn, and the first tutorial's board teaches what its
// steps say. Pictures of the level screen, the map and the balloons are
// written beside the test for a person to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "corva/Strings.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/StringSpot.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/xml/Document.h"
#include "corva/io/FStream.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/board/Cell.h"
#include "game/board/CellSelection.h"
#include "game/board/CellSkin.h"
#include "game/board/ChainSearch.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellView.h"
#include "game/board/FindPairs.h"
#include "game/board/FindPairsSkin.h"
#include "game/board/NoMoreConnectChecker.h"
#include "game/board/GameEventsListener.h"
#include "game/board/GameSound.h"
#include "game/controls/BoardControl.h"
#include "game/controls/LocationControl.h"
#include "game/controls/MapNavigatorControl.h"
#include "game/effects/ArriveCellForShootController.h"
#include "game/levels/Bonuses.h"
#include "game/levels/FindPairsLevel.h"
#include "game/levels/Level.h"
#include "game/levels/Levels.h"
#include "game/session/Game.h"
#include "game/stat/GameStat.h"
#include "tests/content/EveryLevel.h"
#include "tests/content/ShippedContent.h"
#include "tests/game/boardplay/FakePlay.h"
#include "tests/support/TempFolder.h"

using namespace content_test;
using corva::lumbrel::Board;
using corva::lumbrel::CellIndex;
using corva::lumbrel::Levels;

namespace {

using corva::fw::names::common_property_manager_id;
using corva::fw::names::lang_property_manager_id;

const char* const adventure_root = "root/adventure";
const char* const levels_file = "xml/levels.xml";

// The properties every string button of a screen reads from its holder.
const std::vector<std::string> button_properties = {"position", "dimensions", "back_image", "align"};

struct PlayingSkin : ShippedSkin {
  void SetUp() override {
    ShippedSkin::SetUp();
    skin = corva::fw::skin();
    skin->load_resources("Common");
  }
  std::string property(const std::string& scope_id, const std::string& set, const std::string& name) {
    corva::properties::PropertyManager* m = scope(scope_id);
    corva::properties::Properties* s = m ? m->properties(set) : nullptr;
    corva::properties::Property* p = s ? s->property(name) : nullptr;
    return p ? p->value() : std::string();
  }
  // The picture as 32-bit pixels, drawn onto a clear picture of its size.
  std::vector<uint32_t> pixels(const std::string& id, int& w, int& h) {
    boost::shared_ptr<Pax::Image> image = skin->find_image(id);
    w = image ? image->GetWidth() : 0;
    h = image ? image->GetHeight() : 0;
    if (!image) return {};
    Pax::MemoryImage copy;
    copy.Create(w, h);
    copy.Clear();
    Pax::Graphics g(&copy);
    g.DrawImage(image.get(), 0, 0);
    return std::vector<uint32_t>(copy.GetBits(), copy.GetBits() + w * h);
  }
  Skin* skin = nullptr;
};

TEST_F(PlayingSkin, EveryKeyTheMapLevelAndTutorialScreensReadResolves) {
  // Pictures by id; a size of 0 means any size.
  struct Picture {
    const char* id;
    int width, height;
  };
  const std::vector<Picture> pictures = {
      {"root/global_map/menu_button/menu_back", 0, 0},
      {"root/global_map/map_navigator/bar", 800, 0},
      {"root/talk_icon", 0, 0},
      {"root/level_icon", 0, 0},
      {"root/highlight_location/t0", 0, 0},
      {"root/highlight_location/t1", 0, 0},
      {"root/highlight_location/t2", 0, 0},
      {"root/highlight_location/t3", 0, 0},
      {"root/game/decor", 800, 600},
      {"root/game/menu_button/menu_back", 0, 0},
      {"root/tooltips/baloon", 0, 0},
      {"root/tooltips/warning_baloon", 0, 0},
      {"root/tooltips/buyer_baloon", 0, 0},
      {"root/start_location/dialog_prev/normal", 48, 48},
      {"root/start_location/dialog_prev/active", 48, 48},
      {"root/start_location/dialog_prev/selected", 48, 48},
      {"root/start_location/dialog_prev/disabled", 48, 48},
      {"root/start_location/dialog_next/normal", 48, 48},
      {"root/start_location/dialog_next/active", 48, 48},
      {"root/start_location/dialog_next/selected", 48, 48},
      {"root/start_location/dialog_next/disabled", 48, 48},
      {"root/tutorial/exclamation_mark", 0, 0},
      {"root/tutorial/gather_ctrl_fader", 0, 0},
      {"root/tutorial/dead_ctrl_fader", 0, 0},
      {"root/tutorial/remove_spec_cell_ctrl_fader", 0, 0},
      // The tutorial balloons grow by 23 pixels for the dagger and 5 of gap.
      {"root/dagger/normal", 18, 18},
      {"root/dagger/active", 18, 18},
      {"root/dagger/selected", 18, 18},
      {"root/dagger/disabled", 18, 18},
  };
  for (const Picture& p : pictures) {
    const boost::shared_ptr<Pax::Image> image = skin->find_image(p.id);
    ASSERT_TRUE(image) << p.id;
    if (p.width) EXPECT_EQ(p.width, image->GetWidth()) << p.id;
    if (p.height) EXPECT_EQ(p.height, image->GetHeight()) << p.id;
  }

  const std::vector<const char*> fonts = {
      "root/tooltips/tooltip/font", "root/tooltips/baloon/font",  "root/tooltips/warning_baloon/font",
      "root/tooltips/buyer_baloon/font", "root/game_over/table/font",
      "root/adventure_complete_screen/table/font", "root/start_location/font", "root/fonts/headers"};
  for (const char* id : fonts) EXPECT_TRUE(skin->find_font(id)) << id;

  const std::vector<const char*> texts = {
      // Map, navigator and menu button.
      "root/tooltips/@global_map_show_locations_hint", "root/tooltips/@points_hint",
      "root/tooltips/@game_menu_button", "root/buttons/menu/@label", "root/mode_enabled/@survival",
      // Dialogue pages.
      "root/buttons/accept_location/@label", "root/buttons/decline_location/@label", "root/buttons/ok/@label",
      "root/tooltips/@dialog_next_hint", "root/tooltips/@dialog_prev_hint",
      // Level screen, its menus and end screens.
      "root/rotate_ill_warning/@text", "root/rotate_ill_warning/@text_last", "root/level_fin/@press_any_key",
      "root/level_fin/@level_failed", "root/tooltips/@no_connection_warning", "root/buttons/exit_game/@label",
      "root/buttons/restart/@label", "root/buttons/options_but/@label", "root/buttons/return/@label",
      "root/pause_screen/@text", "root/headers/@game_over", "root/headers/@adventure_complete_1",
      "root/headers/@adventure_complete_2", "root/level_stat/@points", "root/level_stat/@turns",
      "root/level_stat/@max_avalanche", "root/level_stat/@combs", "root/level_stat/@butterflyes",
      "root/level_stat/@time_text",
      // Every tutorial id's text.
      "root/tutorial/@rotate_1", "root/tutorial/@show_chain", "root/tutorial/@show_gather_ctrl",
      "root/tutorial/@rotate_2", "root/tutorial/@bouquets_buers_order", "root/tutorial/@bouquets_buers_comb",
      "root/tutorial/@bouquets_first_comb", "root/tutorial/@bouquets_buers_gold", "root/tutorial/@ill_flower",
      "root/tutorial/@butterfly", "root/tutorial/@dead_flower", "root/tutorial/@clear_web",
      "root/tutorial/@clear_weed", "root/tutorial/@clear_weed_fairy", "root/tutorial/@puzzle",
      "root/tutorial/@shoot_flowers", "root/tutorial/@find_pairs", "root/tutorial/@select_bonus_cut",
      "root/tutorial/@select_bonus_heal_all", "root/tutorial/@select_bonus_whirl", "root/tutorial/@snow",
      "root/tutorial/@born_ice"};
  for (const char* path : texts) EXPECT_TRUE(skin->text_exist(path)) << path;
  // The points hint names the total it shows.
  EXPECT_NE(std::wstring::npos, skin->text("root/tooltips/@points_hint").find(L"%points%"));

  // Layout in the language scope, by holder and property.
  struct Layout {
    const char* holder;
    std::vector<std::string> names;
  };
  const std::vector<std::string> rect = {"position", "dimensions"};
  const std::vector<Layout> layout = {
      {"root/global_map/menu_button", rect},
      {"root/global_map/locations_hint_baloon", {"position"}},
      {"root/global_map/map_navigator",
       {"position", "dimensions", "loc_pos", "loc_dim", "points_toolotip_pos", "points_toolotip_dim"}},
      {"root/global_map/map_navigator/locations", rect},
      {"root/global_map/map_navigator/points", {"font", "position", "color"}},
      {"root/global_map/map_navigator/points_tooltip_area", rect},
      {"root/game", rect},
      {"root/game/menu_button", rect},
      {"root/game/press_any_key_to_continue",
       {"position", "dimensions", "text_font", "start_color", "end_color", "dp"}},
      {"root/warning_baloon", {"center_x"}},
      {"root/game_menu", {"dimensions"}},
      {"root/pause_screen", {"dimensions"}},
      {"root/pause_screen/text", {"position", "dimensions", "text_font", "text_color"}},
      {"root/game_over", {"dimensions", "row_height", "col_0_width", "col_1_width"}},
      {"root/game_over/header", {"position"}},
      {"root/game_over/table", {"position"}},
      {"root/adventure_complete_screen", {"dimensions", "row_height", "col_0_width", "col_1_width"}},
      {"root/adventure_complete_screen/header_1", {"position"}},
      {"root/adventure_complete_screen/header_2", {"position"}},
      {"root/adventure_complete_screen/table", {"position"}},
      {"root/start_location",
       {"dimensions", "image_pos", "text_pos", "text_color", "text_font", "text_dim"}},
      {"root/start_location/prev", rect},
      {"root/start_location/next", rect},
  };
  for (const Layout& l : layout)
    for (const std::string& name : l.names)
      EXPECT_TRUE(has_property(lang_property_manager_id, l.holder, name)) << l.holder << " " << name;

  // String buttons: placed, sized and given a plate the skin has.
  const std::vector<std::string> buttons = {
      "root/global_map/menu_button/menu", "root/game/menu_button/menu",
      "root/game_menu/exit_game", "root/game_menu/restart", "root/game_menu/options", "root/game_menu/cancel",
      "root/game_menu/without_restart/exit_game", "root/game_menu/without_restart/options",
      "root/game_menu/without_restart/cancel", "root/game_over/ok", "root/adventure_complete_screen/ok",
      "root/start_location/ok", "root/start_location/yes", "root/start_location/no"};
  for (const std::string& button : buttons) {
    for (const std::string& name : button_properties)
      EXPECT_TRUE(has_property(lang_property_manager_id, button, name)) << button << " " << name;
    const std::string plate = property(lang_property_manager_id, button, "back_image");
    if (!plate.empty()) EXPECT_TRUE(skin->get_image(plate)) << button << " " << plate;
  }

  // Fonts named by properties are fonts of the manifest.
  const std::vector<std::vector<std::string>> font_properties = {
      {"root/global_map/map_navigator/points", "font"},
      {"root/game/press_any_key_to_continue", "text_font"},
      {"root/pause_screen/text", "text_font"},
      {"root/start_location", "text_font"}};
  for (const auto& f : font_properties) {
    const std::string id = property(lang_property_manager_id, f[0], f[1]);
    EXPECT_TRUE(skin->find_font(id)) << f[0] << " " << f[1] << " = " << id;
  }

  // Common scope: the balloons' frames and the stars over a lit place.
  for (const char* set : {"root/tooltips/baloon", "root/tooltips/warning_baloon", "root/tooltips/buyer_baloon"})
    for (const char* part : {"/border", "/padding"})
      for (const char* side : {"left", "top", "right", "bottom"})
        EXPECT_TRUE(has_property(common_property_manager_id, std::string(set) + part, side))
            << set << part << " " << side;
  for (int star = 0; star < 4; ++star)
    for (const char* name : {"play_time", "loop", "additive"})
      EXPECT_TRUE(has_property(common_property_manager_id, "root/highlight_location/t" + std::to_string(star), name))
          << star << " " << name;
}

// The balloons drawn with a text of the skin: the letters lie on the
// balloon's body, inside its frame. Written as content-balloons.png.
TEST_F(PlayingSkin, BalloonTextsLieOnTheirBodies) {
  struct Balloon {
    const char* path;
    const char* text;
    int x, y;
  };
  const std::vector<Balloon> balloons = {
      {"root/tooltips/baloon", "root/tooltips/@global_map_show_locations_hint", 20, 20},
      {"root/tooltips/warning_baloon", "root/rotate_ill_warning/@text", 20, 200},
      {"root/tooltips/buyer_baloon", "root/tooltips/@bouquet_order", 420, 200},
      {"root/tooltips/tooltip", "root/tooltips/@game_menu_button", 420, 20}};
  Pax::RegisterSoftwareTriangles();
  Pax::MemoryImage sheet;
  sheet.Create(800, 400);
  sheet.Clear();
  Pax::Graphics sheet_g(&sheet);
  for (const Balloon& b : balloons) {
    SCOPED_TRACE(b.path);
    boost::shared_ptr<corva::fw::TextTooltip> tip = corva::fw::make_text_tooltip(b.path, skin->text(b.text));
    tip->set_width(300);
    tip->layout();
    const int w = tip->dimensions().width, h = tip->dimensions().height;
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    Pax::MemoryImage drawn;
    drawn.Create(w, h);
    drawn.Clear();
    {
      Pax::Graphics g(&drawn);
      tip->draw_at(&g, 0, 0);
    }
    sheet_g.DrawImage(&drawn, b.x, b.y);
    const uint32_t* bits = drawn.GetBits();
    auto solid = [&](int x, int y) { return (bits[y * w + x] >> 24) > 200; };
    // The letters: dark, solid pixels (every balloon's text is darker than its frame).
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t p = bits[y * w + x];
        if (solid(x, y) && ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 300) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
    ASSERT_GE(right, left) << "no text drawn";
    // The body's edges through the middle of the text.
    const int mx = (left + right) / 2, my = (top + bottom) / 2;
    int body_top = 0, body_bottom = h - 1, body_left = 0, body_right = w - 1;
    while (body_top < h && !solid(mx, body_top)) ++body_top;
    while (body_bottom > 0 && !solid(mx, body_bottom)) --body_bottom;
    while (body_left < w && !solid(body_left, my)) ++body_left;
    while (body_right > 0 && !solid(body_right, my)) --body_right;
    EXPECT_GE(top, body_top + 3);
    EXPECT_LE(bottom, body_bottom - 3);
    EXPECT_GE(left, body_left + 3);
    EXPECT_LE(right, body_right - 3);
  }
  fontstest::write_png(previous + "/content-balloons.png", sheet.GetBits(), 800, 400);
}

// A popup is as large as its picture, so the picture frames what the screen lays out.
TEST_F(PlayingSkin, PopupPicturesMatchTheirScreenSizes) {
  for (const char* screen : {"root/game_menu", "root/pause_screen", "root/game_over",
                             "root/adventure_complete_screen", "root/start_location"}) {
    const boost::shared_ptr<Pax::Image> back = skin->find_image(std::string(screen) + "/background");
    ASSERT_TRUE(back) << screen;
    const std::string size = std::to_string(back->GetWidth()) + "; " + std::to_string(back->GetHeight());
    EXPECT_EQ(size, property(lang_property_manager_id, screen, "dimensions")) << screen;
  }
}

// Every location of the adventure has its place and picture on the map and a
// tooltip; every level's background is a picture of the level screen; a talk
// location has its dialogue picture and pages.
TEST_F(PlayingSkin, EveryLocationIsDrawnOnTheMapAndTalkLocationsHaveTheirPages) {
  Levels adventure(adventure_root, levels_file);
  ASSERT_FALSE(adventure.locations().empty());
  const boost::shared_ptr<Pax::Image> map = skin->find_image("root/global_map/bkg");
  ASSERT_TRUE(map);
  // Larger than the window, so the camera has room to move.
  EXPECT_GT(map->GetWidth(), 800);
  EXPECT_GT(map->GetHeight(), 600);
  int talk_locations = 0;
  for (const auto& entry : adventure.locations()) {
    const std::string& name = entry.first;
    const std::string map_name = entry.second.map;
    const std::string path = "root/global_map/locations/" + map_name;
    const boost::shared_ptr<Pax::Image> picture = skin->find_image(path);
    ASSERT_TRUE(picture) << path;
    EXPECT_TRUE(has_property(lang_property_manager_id, path, "position")) << path;
    const corva::math::Point2<int> at = skin->position(path);
    EXPECT_GE(at.x, 0) << path;
    EXPECT_GE(at.y, 0) << path;
    EXPECT_LE(at.x + picture->GetWidth(), map->GetWidth()) << path;
    EXPECT_LE(at.y + picture->GetHeight(), map->GetHeight()) << path;
    EXPECT_TRUE(skin->text_exist("root/locations/tooltips/@" + map_name)) << map_name;
    for (const corva::lumbrel::LevelRecord& level : entry.second.levels) {
      const std::string background = "root/game/background/" + level.background;
      const boost::shared_ptr<Pax::Image> image = skin->find_image(background);
      ASSERT_TRUE(image) << name << " " << background;
      EXPECT_EQ(800, image->GetWidth()) << background;
      EXPECT_EQ(600, image->GetHeight()) << background;
    }
    if (adventure.level_count(name) != 0) continue;
    ++talk_locations;
    const std::string page_root = "root/start_location/" + name;
    EXPECT_TRUE(skin->find_image(page_root)) << page_root;
    // Page 0 is read phrase by phrase; page 1 is one text.
    ASSERT_TRUE(skin->text_exist(page_root + "/p0/@ph0")) << name;
    int phrases = 0;
    while (skin->text_exist(page_root + "/p0/@ph" + std::to_string(phrases))) ++phrases;
    EXPECT_GE(phrases, 2) << name;
    // Every image id a page or phrase names is a picture of the dialogue.
    std::vector<std::string> image_keys = {page_root + "/p0/@image", page_root + "/p1/@image"};
    for (int k = 0; k < phrases; ++k) image_keys.push_back(page_root + "/p0/@image" + std::to_string(k));
    for (const std::string& key : image_keys)
      if (skin->text_exist(key)) {
        const std::string id = "root/start_location/" + corva::narrow(skin->text(key));
        EXPECT_TRUE(skin->find_image(id)) << key << " names " << id;
      }
    EXPECT_FALSE(skin->text_exist(page_root + "/p1/@ph0")) << name;
    EXPECT_TRUE(skin->text_exist(page_root + "/p1/@text")) << name;
  }
  EXPECT_GE(talk_locations, 1);
}

// A location control is invisible until it is lit, so the map picture itself
// shows every place: under the solid part of the place's own picture (the
// glow around it is fainter), at the control's shipped position, at least two
// pixels in five differ clearly from the ground around the control, the
// median colour of a band just outside it. A path or a river crossing a
// bare place stays well below that share (a third at most); a drawn landmark
// covers more than half.
TEST_F(PlayingSkin, EveryLocationIsDrawnOnTheMapPictureUnderItsControl) {
  const int band = 24;              // width of the ground band around the control
  const unsigned solid = 230;       // alpha of the place's picture itself, above its glow
  const int clear_difference = 32;  // in at least one colour channel, of 255
  Levels adventure(adventure_root, levels_file);
  ASSERT_FALSE(adventure.locations().empty());
  int map_width = 0, map_height = 0;
  const std::vector<uint32_t> map = pixels("root/global_map/bkg", map_width, map_height);
  ASSERT_FALSE(map.empty());
  auto channel = [](uint32_t pixel, int c) { return static_cast<int>((pixel >> (8 * c)) & 0xff); };
  for (const auto& entry : adventure.locations()) {
    const std::string path = "root/global_map/locations/" + entry.second.map;
    ASSERT_TRUE(has_property(lang_property_manager_id, path, "position")) << path;
    ASSERT_TRUE(has_property(lang_property_manager_id, path, "dimensions")) << path;
    const corva::math::Point2<int> at = skin->position(path);
    const corva::math::Dimensions2<int> size = skin->dimensions(path);
    ASSERT_TRUE(at.x >= 0 && at.y >= 0 && at.x + size.width <= map_width && at.y + size.height <= map_height)
        << path;
    int width = 0, height = 0;
    const std::vector<uint32_t> place = pixels(path, width, height);
    // The control takes its picture's size.
    ASSERT_EQ(size.width, width) << path;
    ASSERT_EQ(size.height, height) << path;

    std::vector<int> around[3];
    for (int y = std::max(0, at.y - band); y < std::min(map_height, at.y + height + band); ++y)
      for (int x = std::max(0, at.x - band); x < std::min(map_width, at.x + width + band); ++x) {
        if (x >= at.x && x < at.x + width && y >= at.y && y < at.y + height) continue;
        for (int c = 0; c < 3; ++c) around[c].push_back(channel(map[y * map_width + x], c));
      }
    int ground[3];
    for (int c = 0; c < 3; ++c) {
      std::nth_element(around[c].begin(), around[c].begin() + around[c].size() / 2, around[c].end());
      ground[c] = around[c][around[c].size() / 2];
    }
    int covered = 0, marked = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        if ((place[y * width + x] >> 24) < solid) continue;
        ++covered;
        const uint32_t pixel = map[(at.y + y) * map_width + at.x + x];
        int difference = 0;
        for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(channel(pixel, c) - ground[c]));
        marked += difference > clear_difference;
      }
    ASSERT_GT(covered, 0) << path;
    EXPECT_GE(marked * 5, covered * 2) << entry.first << ": " << marked << " of " << covered
                                       << " pixels under the place's picture differ from the ground";
  }
}

// The speech balloon's tail: its tip, the lowest opaque point of the picture,
// lies in the middle of the right border, where the tutorials aim it.
TEST_F(PlayingSkin, BalloonTailTipLiesInTheMiddleOfTheRightBorder) {
  int w = 0, h = 0;
  const std::vector<uint32_t> bits = pixels("root/tooltips/baloon", w, h);
  ASSERT_GT(w, 0);
  const float right = std::stof(property(common_property_manager_id, "root/tooltips/baloon/border", "right"));
  const float bottom = std::stof(property(common_property_manager_id, "root/tooltips/baloon/border", "bottom"));
  int lowest = -1, tip_left = w, tip_right = -1;
  for (int y = h - 1; y >= 0 && lowest < 0; --y)
    for (int x = 0; x < w; ++x)
      if ((bits[y * w + x] >> 24) > 128) {
        lowest = y;
        tip_left = std::min(tip_left, x);
        tip_right = std::max(tip_right, x);
      }
  ASSERT_GE(lowest, 0);
  EXPECT_GE(lowest, h - 6);  // the tail reaches the bottom edge
  const int aim = w - static_cast<int>(right) / 2;
  EXPECT_NEAR(aim, (tip_left + tip_right) / 2, 3);
  // The body ends above the bottom border, so the tail stays in the corner piece.
  EXPECT_GE(static_cast<int>(bottom), h - lowest);
}

// The tutorial steps that go on when their balloon is clicked point their tail
// at what they explain, not at what takes the click: their texts send the
// player to the balloon, never "here". The gold step names the gold too, but
// only as the click after the balloon's: while it shows, the gold takes none.
TEST_F(PlayingSkin, TutorialStepsSayTheBalloonTakesTheClick) {
  for (const char* path : {"root/tutorial/@show_chain", "root/tutorial/@bouquets_buers_gold"}) {
    const std::string text = corva::narrow(skin->text(path));
    EXPECT_EQ(text.find("lick here"), std::string::npos) << path << ": " << text;
    EXPECT_NE(text.find("this balloon"), std::string::npos) << path << ": " << text;
  }
}

// Texts whose path the game builds from a name while it runs: the hint of
// every bonus a cell can carry (the cell reader's own list), the description
// of every bonus of the game's set, and the message of every mode a location
// opens (survival also opens by play time).
TEST_F(PlayingSkin, EveryTextBuiltFromANameResolves) {
  std::vector<std::string> paths;
  const corva::lumbrel::Bonuses bonuses;
  for (const std::string& name : corva::lumbrel::cell_bonus_names()) {
    paths.push_back("root/tutorial/@" + name);
    if (bonuses.has(name)) paths.push_back("root/tooltips/@bonus_desc_" + name);
  }
  paths.push_back("root/mode_enabled/@survival");
  Levels adventure(adventure_root, levels_file);
  for (const auto& entry : adventure.locations())
    if (!entry.second.enable_mode.empty()) paths.push_back("root/mode_enabled/@" + entry.second.enable_mode);
  for (const std::string& path : paths) EXPECT_TRUE(skin->text_exist(path)) << path;
}

// The message a player gets while survival is locked says when it opens, with
// the minutes of play the levels file gives and the end of the adventure,
// where the last location opens it.
TEST_F(PlayingSkin, SurvivalLockedTextSaysWhenItOpens) {
  Levels adventure(adventure_root, levels_file);
  const int minutes = static_cast<int>(adventure.survival_enable_time() / 60.0f + 0.5f);
  bool opened_by_a_location = false;
  for (const auto& entry : adventure.locations()) opened_by_a_location |= entry.second.enable_mode == "survival";
  EXPECT_TRUE(opened_by_a_location);
  const std::string text = corva::narrow(skin->text("root/survival_disabled/@text"));
  EXPECT_NE(text.find(std::to_string(minutes) + " minutes"), std::string::npos) << text;
  EXPECT_NE(text.find("finish the adventure"), std::string::npos) << text;
}

// A rectangle of the layout, left/top inclusive, right/bottom exclusive.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool overlaps(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
  bool inside(const Box& o, int margin) const {
    return left >= o.left - margin && top >= o.top - margin && right <= o.right + margin && bottom <= o.bottom + margin;
  }
};
std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom << ")";
}

// One step of a rotation of a group of places, the content moving one place on.
void rotate_step(Board& board, const std::vector<CellIndex>& group) {
  const corva::lumbrel::Cell last = board.cell(group.back());
  for (std::size_t k = group.size() - 1; k >= 1; --k) board.set_cell(group[k].x, group[k].y, board.cell(group[k - 1]));
  board.set_cell(group[0].x, group[0].y, last);
}

// Whether the player can make a first move on a level that has just arrived:
// cards to turn, flowers flying to shoot, or on a board a group the rules let
// the player turn that lines up a chain (a puzzle gathers nothing: there any
// turn that changes the picture is a move).
std::string first_move(corva::lumbrel::Level& level) {
  if (auto* pairs = dynamic_cast<corva::lumbrel::FindPairsLevel*>(&level)) {
    int closed = 0;
    for (const auto& spot : pairs->spots().spots()) closed += spot->kind < 8 && spot->state == 0;
    return closed >= 2 ? "" : "no cards to turn";
  }
  if (level.record().mode == "shoot_flowers") {
    const auto& shoot = level.board_control()->shoot_controller();
    return shoot && !shoot->flowers().empty() ? "" : "no flowers to shoot";
  }
  corva::lumbrel::BoardManager& manager = *level.board_manager();
  const Board& board = manager.board();
  // The board fills: every place holds a flower or grass.
  for (int y = 0; y < board.height(); ++y)
    for (int x = 0; x < board.width(); ++x) {
      const corva::lumbrel::Cell& cell = board.cell(x, y);
      if (cell.flags() != 0 && cell.type() == corva::lumbrel::cell_empty)
        return "place (" + std::to_string(x) + ", " + std::to_string(y) + ") stays empty";
    }
  if (!manager.cell_selection()) return "no cell selection";
  corva::lumbrel::NoMoreConnectChecker::Groups groups;
  corva::lumbrel::NoMoreConnectChecker::build_rotation_groups(*manager.cell_selection(), groups);
  const corva::lumbrel::CellOperationRules& rules = *level.cell_operation_rules();
  bool gathers = false;
  for (int y = 0; y < board.height(); ++y)
    for (int x = 0; x < board.width(); ++x) gathers = gathers || rules.can_gather(manager.views(), CellIndex(x, y));
  for (const std::vector<CellIndex>& group : groups) {
    bool selectable = true;
    for (const CellIndex& at : group) selectable = selectable && rules.can_select(manager.views(), at);
    if (!selectable) continue;
    Board copy = board;
    for (std::size_t step = 1; step < group.size(); ++step) {
      rotate_step(copy, group);
      if (!gathers) {
        for (const CellIndex& at : group)
          if (copy.cell(at).type() != board.cell(at).type()) return "";
        continue;
      }
      corva::lumbrel::ChainSearch search(copy);
      for (const CellIndex& at : group) search.add_start(at);
      corva::lumbrel::ChainLines lines;
      if (search.find(lines)) return "";
    }
  }
  return "no turn makes a move";
}

// Every level of both games is made, given its controls on a screen and
// played for a few seconds with the shipped skin: the board arrives with the
// level's size and fills, a first move is possible, and nothing the level or
// its controls look up is missing.
TEST_F(PlayingSkin, EveryShippedLevelBuildsAndRuns) {
  corva::lumbrel::set_game_sound_player([](const std::string&) {});
  for_every_level(levels_file, [&](const std::string& mode, const std::string& location, int index,
                                   const corva::lumbrel::LevelRecord&) {
    corva::lumbrel::Game game(mode);
    corva::fw::Control screen;
    screen.set_dimensions(corva::math::Dimensions2<int>(800, 600));
    try {
      ASSERT_TRUE(game.start_level(location, index));
      corva::lumbrel::Level* level = game.level();
      level->create_controls(screen);
      level->start_board_arrival();
      for (int frame = 0; frame < 100; ++frame) game.update(0.05f);
      ASSERT_TRUE(level->board_manager());
      // Cards and falling flowers are not played on the board.
      const std::string& kind = level->record().mode;
      if (kind != "find_pairs" && kind != "shoot_flowers") {
        const corva::lumbrel::BoardRecord& record = level->record().board;
        EXPECT_EQ(record.width, level->board().width());
        EXPECT_EQ(record.height, level->board().height());
      }
      EXPECT_FALSE(level->board_arriving());
      // Nothing was played yet: no level may be lost or won by itself.
      EXPECT_FALSE(level->is_level_failed());
      EXPECT_FALSE(level->is_level_complete());
      EXPECT_EQ("", first_move(*level));
      level->release_controls();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    } catch (const char* text) {
      ADD_FAILURE() << text;
    }
    game.drop_level();
  });
  corva::lumbrel::set_game_sound_player(corva::lumbrel::GameSoundPlayer());
}

// What a new flower carries is drawn by the weights of the levels file; the
// layout file's values, which would win over them, say the same.
TEST_F(PlayingSkin, LocalBonusWeightsAgreeWithTheLevelsFile) {
  corva::fw::xml::Document levels;
  ASSERT_TRUE(levels.load(levels_file));
  const boost::shared_ptr<corva::fw::xml::Node> node = levels.node("root/bonuses");
  ASSERT_TRUE(node);
  ASSERT_FALSE(node->attributes().empty());
  for (const corva::fw::xml::Attribute& a : node->attributes()) {
    const std::string value = property(lang_property_manager_id, "root/bonuses/" + a.name(), "probability");
    ASSERT_FALSE(value.empty()) << a.name();
    EXPECT_FLOAT_EQ(a.as_float(), std::stof(value)) << a.name();
  }
}

// Every piece a new flower may carry in either game is one the game collects:
// a local bonus, which strikes when its chain is gathered, or a piece of a
// bonus of the game's set, which flies to that bonus's count. In the
// adventure every location is completed first, so each level draws from all
// that the story opens; survival allows every name outside the set. The
// bonuses a location opens or gives, and a butterfly's prizes, are of the set
// too, and the local bonuses it opens are local bonuses.
TEST_F(PlayingSkin, EveryPieceTheLevelsDrawIsOneTheGameCollects) {
  corva::lumbrel::set_game_sound_player([](const std::string&) {});
  const auto collected = [](const corva::lumbrel::Game& game, const std::string& name) {
    return corva::lumbrel::is_local_bonus_name(name) || game.bonuses().get(name) != nullptr;
  };
  for (const char* mode : {"adventure", "survival"}) {
    Levels levels(std::string("root/") + mode, levels_file);
    corva::lumbrel::Game game(mode);
    ASSERT_FALSE(game.local_bonus_generator().entries().empty()) << mode;
    for (const auto& entry : levels.locations()) {
      const corva::lumbrel::LocationRecord& location = entry.second;
      for (const std::string& name : location.enable_bonuses)
        EXPECT_TRUE(game.bonuses().has(name)) << entry.first << " opens the bonus " << name;
      for (const std::string& name : location.bonus_prize)
        EXPECT_TRUE(game.bonuses().has(name)) << entry.first << " gives the bonus " << name;
      for (const std::string& name : location.enable_local_bonus)
        EXPECT_TRUE(corva::lumbrel::is_local_bonus_name(name)) << entry.first << " opens the local bonus " << name;
      game.complete_location(entry.first);
    }
    for (const auto& entry : levels.locations())
      for (int index = 0; index < levels.level_count(entry.first); ++index) {
        SCOPED_TRACE(std::string(mode) + " " + entry.first + " " + std::to_string(index));
        ASSERT_TRUE(game.start_level(entry.first, index));
        for (const auto& piece : game.local_bonus_generator().entries())
          if (!piece->name.empty() && piece->probability > 0.0f && game.is_enabled(piece->name))
            EXPECT_TRUE(collected(game, piece->name)) << "a flower may carry " << piece->name;
        game.drop_level();
      }
    for (const corva::lumbrel::BouquetPrize& prize : game.bouquet_prizes())
      EXPECT_TRUE(prize.name == "points" || game.bonuses().has(prize.name)) << "a butterfly brings " << prize.name;
  }
  corva::lumbrel::set_game_sound_player(corva::lumbrel::GameSoundPlayer());
}

// The balloon that shows a bonus of the game's set says what the bonus does,
// as its tooltip does: the healing dew heals the ill and the wilted flowers.
TEST_F(PlayingSkin, BonusBalloonsSayWhatTheBonusDoes) {
  for (const char* path : {"root/tutorial/@select_bonus_heal_all", "root/tooltips/@bonus_desc_heal_all"}) {
    const std::string text = corva::narrow(skin->text(path));
    EXPECT_NE(text.find(" ill "), std::string::npos) << path << ": " << text;
    EXPECT_NE(text.find("wilted"), std::string::npos) << path << ": " << text;
  }
}

// The adventure holds a level of every kind but survival, and the survival
// game holds survival levels only.
TEST_F(InGameFolder, EveryLevelKindIsPlayedOnTheWay) {
  std::set<std::string> kinds;
  Levels adventure(adventure_root, levels_file);
  for (const auto& entry : adventure.locations())
    for (const corva::lumbrel::LevelRecord& level : entry.second.levels) kinds.insert(level.mode);
  EXPECT_EQ((std::set<std::string>{"gather_flowers", "clear_web", "clear_weed", "shoot_flowers", "fairy", "puzzle",
                                   "find_pairs"}),
            kinds);
  Levels survival("root/survival", levels_file);
  int levels = 0;
  for (const auto& entry : survival.locations())
    for (const corva::lumbrel::LevelRecord& level : entry.second.levels) {
      EXPECT_EQ("survival", level.mode) << entry.first;
      ++levels;
    }
  EXPECT_GE(levels, 1);
}

// Every find-pairs level has its own card layout: it loads, places every card
// of the grid inside the level's board (whose control draws the cards, from
// its corner), clear of the panels and of the other cards.
TEST_F(PlayingSkin, FindPairsLayoutsPlaceEveryCard) {
  Levels adventure(adventure_root, levels_file);
  const Box goals = Box{8, 150, 138, 450}, points{636, 360, 792, 424}, menu{660, 538, 800, 600};
  int layouts = 0;
  for (const auto& entry : adventure.locations())
    for (const corva::lumbrel::LevelRecord& level : entry.second.levels) {
      if (level.mode != "find_pairs") continue;
      SCOPED_TRACE(entry.first + " " + std::to_string(level.index));
      ++layouts;
      EXPECT_EQ(0, level.board_dim_width * level.board_dim_height % 2) << "the cards are dealt in pairs";
      corva::lumbrel::FindPairsSkin cards("simple", level, level.index);
      ASSERT_TRUE(cards.loaded());
      const corva::math::Dimensions2<int> size = cards.spot_size();
      std::vector<Box> placed;
      for (int y = 0; y < level.board_dim_height; ++y)
        for (int x = 0; x < level.board_dim_width; ++x) {
          const corva::lumbrel::BoardRecord& b = level.board;
          const corva::math::Point2<int>& p = cards.position(x, y);
          const Box card{b.position_x + p.x, b.position_y + p.y, b.position_x + p.x + size.width,
                         b.position_y + p.y + size.height};
          EXPECT_TRUE(card.inside(Box{b.position_x, b.position_y, b.position_x + b.dimensions_width,
                                      b.position_y + b.dimensions_height},
                                  0))
              << card;
          for (const Box& panel : {goals, points, menu}) EXPECT_FALSE(card.overlaps(panel)) << card << " " << panel;
          for (const Box& other : placed) EXPECT_FALSE(card.overlaps(other)) << card << " " << other;
          placed.push_back(card);
        }
    }
  EXPECT_GE(layouts, 1);
}

struct LevelLayout : PlayingSkin {
  // The bare background, and the level over it as the game screen draws it:
  // the background, the falling flowers of a shoot-flowers level, the
  // level's controls, the decor.
  void draw_level(corva::lumbrel::Level& level, corva::fw::Control& screen, Pax::Image* background,
                  Pax::MemoryImage& plain, Pax::MemoryImage& picture) {
    plain.Create(800, 600);
    plain.Clear();
    picture.Create(800, 600);
    picture.Clear();
    {
      Pax::Graphics g(&plain);
      g.DrawImage(background, 0, 0);
    }
    Pax::Graphics g(&picture);
    g.DrawImage(background, 0, 0);
    if (level.board_control()->shoot_controller()) level.board_control()->shoot_controller()->draw(&g);
    screen.draw_at(&g, 0, 0);
    g.DrawImage(skin->find_image("root/game/decor").get(), 0, 0);
  }
  // Two numbers of a "x; y" property.
  bool pair(const std::string& set, const std::string& name, int& a, int& b) {
    const std::string text = property(lang_property_manager_id, set, name);
    return std::sscanf(text.c_str(), "%d ; %d", &a, &b) == 2;
  }
  Box control(const std::string& set) {
    Box box;
    int w = 0, h = 0;
    EXPECT_TRUE(pair(set, "position", box.left, box.top)) << set;
    EXPECT_TRUE(pair(set, "dimensions", w, h)) << set;
    box.right = box.left + w;
    box.bottom = box.top + h;
    return box;
  }
  // The opaque part of a picture placed at a point.
  Box opaque(const std::string& id, int x, int y) {
    int w = 0, h = 0;
    const std::vector<uint32_t> bits = pixels(id, w, h);
    Box box{w, h, -1, -1};
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if ((bits[j * w + i] >> 24) > 200) {
          box.left = std::min(box.left, i);
          box.top = std::min(box.top, j);
          box.right = std::max(box.right, i + 1);
          box.bottom = std::max(box.bottom, j + 1);
        }
    return Box{box.left + x, box.top + y, box.right + x, box.bottom + y};
  }
};

// The tutorials cut fixed shapes out of their shade at fixed points and
// point their balloons at fixed places: the shipped panels lie under them.
TEST_F(LevelLayout, TutorialCutOutsUncoverThePanelsTheyExplain) {
  const Box goals = control("root/gathered_flowers_control");
  struct CutOut {
    const char* picture;
    int x, y;
    Box panel;
  };
  const std::vector<CutOut> cut_outs = {
      {"root/tutorial/gather_ctrl_fader", 0, 110, goals},
      {"root/tutorial/remove_spec_cell_ctrl_fader", 0, 132, goals},
      {"root/tutorial/dead_ctrl_fader", 50, 70, control("root/dead_limit_control")},
  };
  for (const CutOut& c : cut_outs) {
    const Box hole = opaque(c.picture, c.x, c.y);
    EXPECT_TRUE(c.panel.inside(hole, 6)) << c.picture << ": hole " << hole << ", panel " << c.panel;
    EXPECT_TRUE(hole.inside(c.panel, 6)) << c.picture << ": hole " << hole << ", panel " << c.panel;
  }
  // The bouquets tutorial cuts the counter's own picture out where the counter hangs.
  const Box counter = control("root/bouquets");
  EXPECT_EQ(611, counter.left);
  EXPECT_EQ(0, counter.top);
  // The menu button and the right-hand panels keep apart.
  const std::vector<std::pair<std::string, Box>> right = {
      {"buyers", counter}, {"points", control("root/game_stat")}, {"clock", control("root/levels/survival/time")}};
  const Box menu = control("root/game/menu_button");
  for (const auto& panel : right) EXPECT_FALSE(menu.overlaps(panel.second)) << panel.first;
  // The gathered-panel balloon points at the panel's top edge.
  EXPECT_NEAR(goals.top, 150, 6);
  EXPECT_TRUE(goals.left <= 40 && 40 < goals.right);
}

// Every level's board lies inside the window, clear of the panels around it,
// and its area holds every place of the cell skin.
TEST_F(LevelLayout, BoardsLieClearOfThePanels) {
  corva::lumbrel::set_game_sound_player([](const std::string&) {});
  const Box window{0, 0, 800, 600};
  const std::vector<std::pair<std::string, Box>> always = {
      {"goal slots", control("root/gathered_flowers_control")},
      {"dead limit", control("root/dead_limit_control")},
      {"points", control("root/game_stat")},
      {"menu button", control("root/game/menu_button")}};
  for (const char* mode : {"adventure", "survival"}) {
    Levels levels(std::string("root/") + mode, levels_file);
    for (const auto& entry : levels.locations())
      for (const corva::lumbrel::LevelRecord& level : entry.second.levels) {
        SCOPED_TRACE(entry.first + " " + std::to_string(level.index));
        const corva::lumbrel::BoardRecord& b = level.board;
        const Box board{b.position_x, b.position_y, b.position_x + b.dimensions_width,
                        b.position_y + b.dimensions_height};
        EXPECT_TRUE(board.inside(window, 0)) << board;
        std::vector<std::pair<std::string, Box>> panels = always;
        if (level.combs > 0) panels.push_back({"buyers", control("root/bouquets")});
        if (level.mode == "survival") panels.push_back({"clock", control("root/levels/survival/time")});
        for (const auto& panel : panels) EXPECT_FALSE(board.overlaps(panel.second)) << panel.first << " " << panel.second << " board " << board;
        // The last place of every row fits the area.
        corva::lumbrel::CellSkin cells(level.flowers_set, level.skin_size_set,
                                       corva::math::Point2<int>(b.position_x, b.position_y),
                                       corva::math::Dimensions2<int>(b.dimensions_width, b.dimensions_height));
        for (int y = 0; y < b.height; ++y) {
          const corva::math::Vector2<int> p = cells.cell_position(b.width - 1, y);
          EXPECT_LE(p.x + cells.cell_size().width, b.dimensions_width) << "row " << y;
          EXPECT_LE(p.y + cells.cell_size().height, b.dimensions_height) << "row " << y;
        }
      }
  }
  corva::lumbrel::set_game_sound_player(corva::lumbrel::GameSoundPlayer());
}

// The first tutorial lights its two groups with the "down" outline at fixed
// window points; on the first level of "fairy_wood" the board's own outline
// of each group lies exactly there.
TEST_F(LevelLayout, FirstTutorialHighlightsLieOnTheirGroups) {
  corva::lumbrel::set_game_sound_player([](const std::string&) {});
  corva::lumbrel::Game game("adventure");
  corva::fw::Control screen;
  screen.set_dimensions(corva::math::Dimensions2<int>(800, 600));
  ASSERT_TRUE(game.start_level("fairy_wood", 0));
  corva::lumbrel::Level* level = game.level();
  level->create_controls(screen);
  const corva::lumbrel::CellSelection* selection = level->board_control()->selection();
  ASSERT_TRUE(selection);
  const corva::math::Vector2<int> offset = level->cell_skin()->selection_offset(corva::lumbrel::selection_down);
  struct Highlight {
    CellIndex a, b, c;
    int x, y;
  };
  const std::vector<Highlight> highlights = {{CellIndex(4, 7), CellIndex(5, 7), CellIndex(5, 8), 370, 365},
                                             {CellIndex(0, 6), CellIndex(1, 6), CellIndex(0, 7), 145, 320}};
  for (const Highlight& h : highlights) {
    bool found = false;
    for (const corva::lumbrel::SelectionEntry& e : selection->entries())
      if (e.kind == corva::lumbrel::selection_down && e.a == h.a && e.b == h.b && e.c == h.c) {
        found = true;
        EXPECT_EQ(h.x, e.position.x + offset.x) << h.a;
        EXPECT_EQ(h.y, e.position.y + offset.y) << h.a;
      }
    EXPECT_TRUE(found) << h.a;
  }
  level->release_controls();
  game.drop_level();
  corva::lumbrel::set_game_sound_player(corva::lumbrel::GameSoundPlayer());
}

// The level screen as the player sees it on the first levels of "fairy_wood"
// and "polyana_06": background, board, panels and decor, written as
// content-level-<location>.png for a person to look at. A flower is drawn at
// the centre of every place.
TEST_F(LevelLayout, LevelScreenShowsAFlowerOnEveryPlace) {
  corva::lumbrel::set_game_sound_player([](const std::string&) {});
  for (const char* location : {"fairy_wood", "polyana_06"}) {
    SCOPED_TRACE(location);
    corva::lumbrel::Game game("adventure");
    corva::fw::Control screen;
    screen.set_dimensions(corva::math::Dimensions2<int>(800, 600));
    ASSERT_TRUE(game.start_level(location, 0));
    corva::lumbrel::Level* level = game.level();
    level->create_controls(screen);
    level->start_board_arrival();
    for (int frame = 0; frame < 200; ++frame) game.update(0.05f);
    const boost::shared_ptr<Pax::Image> background =
        skin->find_image("root/game/background/" + level->record().background);
    ASSERT_TRUE(background);
    Pax::MemoryImage plain, picture;
    draw_level(*level, screen, background.get(), plain, picture);
    const corva::lumbrel::CellSkin& cells = *level->cell_skin();
    const corva::math::Dimensions2<int> size = cells.cell_size();
    for (int y = 0; y < level->board().height(); ++y)
      for (int x = 0; x < level->board().width(); ++x) {
        const corva::math::Vector2<int> p = cells.cell_position(x, y);
        const int cx = cells.origin().x + p.x + size.width / 2, cy = cells.origin().y + p.y + size.height / 2;
        EXPECT_NE(plain.GetBits()[cy * 800 + cx], picture.GetBits()[cy * 800 + cx]) << CellIndex(x, y);
      }
    fontstest::write_png(previous + "/content-level-" + location + ".png", picture.GetBits(), 800, 600);
    level->release_controls();
    game.drop_level();
  }
  corva::lumbrel::set_game_sound_player(corva::lumbrel::GameSoundPlayer());
}

// The first level of every kind as the player sees it after a few seconds:
// background, board or cards, panels and decor, written as
// content-kind-<mode>.png for a person to look at. Over the level's board the
// picture differs from the bare background.
TEST_F(LevelLayout, EveryLevelKindIsDrawn) {
  corva::lumbrel::set_game_sound_player([](const std::string&) {});
  Pax::RegisterSoftwareTriangles();
  Levels adventure(adventure_root, levels_file);
  std::set<std::string> drawn;
  for (const auto& entry : adventure.locations())
    for (const corva::lumbrel::LevelRecord& record : entry.second.levels) {
      if (!drawn.insert(record.mode).second) continue;
      SCOPED_TRACE(entry.first + " " + std::to_string(record.index) + " " + record.mode);
      corva::lumbrel::Game game("adventure");
      // Late in the adventure: every bonus and local bonus is open, so the bonus buttons show.
      for (const auto& location : adventure.locations()) game.complete_location(location.first);
      corva::fw::Control screen;
      screen.set_dimensions(corva::math::Dimensions2<int>(800, 600));
      ASSERT_TRUE(game.start_level(entry.first, record.index));
      corva::lumbrel::Level* level = game.level();
      level->create_controls(screen);
      level->start_board_arrival();
      for (int frame = 0; frame < 60; ++frame) game.update(0.05f);
      const boost::shared_ptr<Pax::Image> background = skin->find_image("root/game/background/" + record.background);
      ASSERT_TRUE(background);
      Pax::MemoryImage plain, picture;
      draw_level(*level, screen, background.get(), plain, picture);
      // Falling flowers rain over the whole window, a few at a time.
      corva::lumbrel::BoardRecord b = record.board;
      const bool rain = record.mode == "shoot_flowers";
      if (rain) b.position_x = b.position_y = 0, b.dimensions_width = 800, b.dimensions_height = 600;
      int changed = 0, area = 0;
      for (int y = std::max(0, b.position_y); y < std::min(600, b.position_y + b.dimensions_height); ++y)
        for (int x = std::max(0, b.position_x); x < std::min(800, b.position_x + b.dimensions_width); ++x) {
          ++area;
          changed += plain.GetBits()[y * 800 + x] != picture.GetBits()[y * 800 + x];
        }
      EXPECT_GT(changed, area / (rain ? 100 : 5)) << changed << " of " << area;
      fontstest::write_png(previous + "/content-kind-" + record.mode + ".png", picture.GetBits(), 800, 600);
      level->release_controls();
      game.drop_level();
    }
  EXPECT_EQ(7u, drawn.size());
  corva::lumbrel::set_game_sound_player(corva::lumbrel::GameSoundPlayer());
}

// The map around "fairy_wood" with every place lit, the icons under them and
// the navigator bar: the navigator's pictures and points fit their band and
// well of the bar. Written as content-map.png.
TEST_F(LevelLayout, MapNavigatorFitsItsBar) {
  Pax::RegisterSoftwareTriangles();
  Levels adventure(adventure_root, levels_file);
  corva::lumbrel::GameStat statistics;
  statistics.add_points(123456);
  corva::lumbrel::MapNavigatorControl navigator("root/global_map/map_navigator", nullptr,
                                                [](const std::string&) {}, &statistics);
  const Box bar = control("root/global_map/map_navigator");
  EXPECT_EQ(bar.left, navigator.position().x);
  EXPECT_EQ(bar.top, navigator.position().y);
  EXPECT_EQ(800, bar.right);
  EXPECT_EQ(600, bar.bottom);
  const boost::shared_ptr<Pax::Image> map = skin->find_image("root/global_map/bkg");
  ASSERT_TRUE(map);
  const corva::math::Point2<int> wood = skin->position("root/global_map/locations/fairy_wood");
  const int dx = 400 - wood.x - 80, dy = 300 - wood.y - 65;

  corva::fw::Control layer;
  layer.set_dimensions(corva::math::Dimensions2<int>(800, 600));
  std::vector<std::unique_ptr<corva::lumbrel::LocationControl>> places;
  for (const auto& entry : adventure.locations()) {
    const std::string path = "root/global_map/locations/" + entry.second.map;
    places.emplace_back(new corva::lumbrel::LocationControl(&layer, entry.second.map, path, [] {}));
    corva::lumbrel::LocationControl& place = *places.back();
    const corva::math::Point2<int> at = place.position();
    const corva::math::Dimensions2<int> size = place.dimensions();
    navigator.add_point(entry.first, entry.second.map,
                        corva::math::Point2<int>(at.x + size.width / 2, at.y + size.height / 2), [] {}, [] {});
    place.set_position(corva::math::Point2<int>(at.x + dx, at.y + dy));
    place.set_highlighted(true);
  }
  // The points lie side by side inside the band.
  const Box band{bar.left + navigator.loc_pos().x, bar.top + navigator.loc_pos().y,
                 bar.left + navigator.loc_pos().x + navigator.loc_dim().width,
                 bar.top + navigator.loc_pos().y + navigator.loc_dim().height};
  EXPECT_EQ(adventure.locations().size(), navigator.points().size());
  for (const auto& point : navigator.points()) {
    const corva::math::Point2<int> at = point.second->position();
    const corva::math::Dimensions2<int> size = point.second->dimensions();
    const Box box{bar.left + at.x, bar.top + at.y, bar.left + at.x + size.width, bar.top + at.y + size.height};
    EXPECT_TRUE(box.inside(band, 0)) << point.first << " " << box << " band " << band;
  }
  // The total, in the well of the bar under its tooltip area.
  navigator.refresh_points();
  const corva::fw::StringSpot& total = navigator.points_text();
  const Box text{bar.left + total.rect().left, bar.top + total.rect().top,
                 bar.left + total.rect().left + total.dimensions().width,
                 bar.top + total.rect().top + total.dimensions().height};
  const Box area = control("root/global_map/map_navigator/points_tooltip_area");
  const Box well{bar.left + area.left, bar.top + area.top, bar.left + area.right, bar.top + area.bottom};
  EXPECT_TRUE(text.inside(well, 0)) << text << " well " << well;
  EXPECT_FALSE(text.overlaps(band)) << text;

  Pax::MemoryImage picture;
  picture.Create(800, 600);
  picture.Clear();
  {
    Pax::Graphics g(&picture);
    g.DrawImage(map.get(), dx, dy);
    layer.draw_at(&g, 0, 0);
    // Two levels left under the first place, the talk icon under the talk location.
    const boost::shared_ptr<Pax::Image> level_icon = skin->find_image("root/level_icon");
    const boost::shared_ptr<Pax::Image> talk_icon = skin->find_image("root/talk_icon");
    for (const auto& place : places) {
      const Box box{place->position().x, place->position().y, place->position().x + place->dimensions().width,
                    place->position().y + place->dimensions().height};
      const bool talk = place->map_name() == "owl_hollow";
      Pax::Image* icon = talk ? talk_icon.get() : level_icon.get();
      const int n = talk ? 1 : 2;
      const int x0 = (box.left + box.right) / 2 - n * icon->GetWidth() / 2;
      for (int i = 0; i < n; ++i) g.DrawImage(icon, x0 + i * icon->GetWidth(), box.bottom - icon->GetHeight());
    }
    navigator.draw_at(&g, bar.left, bar.top);
  }
  fontstest::write_png(previous + "/content-map.png", picture.GetBits(), 800, 600);
}

// The map's hint balloon, placed as the map places it (its bottom edge on the
// skin's point, reaching left from it by its width less its left inset), lies
// on the screen with the tip of its tail on the first picture of the
// navigator's locations: with only the first location open, as a new player
// sees it, and with all of them. Written as content-map-hint.png.
TEST_F(LevelLayout, MapHintBalloonPointsAtTheFirstLocationPicture) {
  Pax::RegisterSoftwareTriangles();
  boost::shared_ptr<corva::fw::TextTooltip> balloon = corva::fw::make_text_tooltip("root/tooltips/baloon", L"");
  balloon->set_width(300);
  balloon->set_text(skin->text("root/tooltips/@global_map_show_locations_hint"));
  balloon->layout();
  const corva::math::Point2<int> p = skin->position("root/global_map/locations_hint_baloon");
  const corva::math::Dimensions2<int> size = balloon->dimensions();
  const Box box{p.x - size.width + balloon->padding_left(), p.y - size.height,
                p.x + balloon->padding_left(), p.y};
  EXPECT_TRUE(box.inside(Box{0, 0, 800, 600}, 0)) << box;

  const Box bar = control("root/global_map/map_navigator");
  Levels adventure(adventure_root, levels_file);
  std::vector<std::pair<std::string, std::string>> all;
  for (const auto& entry : adventure.locations()) all.emplace_back(entry.first, entry.second.map);
  const std::vector<std::vector<std::pair<std::string, std::string>>> open = {
      {{"prehistory", adventure.location("prehistory").map}}, all};
  for (const auto& locations : open) {
    SCOPED_TRACE(std::to_string(locations.size()) + " locations open");
    corva::lumbrel::GameStat statistics;
    corva::lumbrel::MapNavigatorControl navigator("root/global_map/map_navigator", nullptr,
                                                  [](const std::string&) {}, &statistics);
    for (const auto& location : locations)
      navigator.add_point(location.first, location.second, corva::math::Point2<int>(0, 0), [] {}, [] {});
    ASSERT_FALSE(navigator.points().empty());
    // The points are laid out left to right: the first is the leftmost.
    const corva::lumbrel::MapNavigatorControl::PointControl* first = nullptr;
    for (const auto& point : navigator.points())
      if (!first || point.second->position().x < first->position().x) first = point.second.get();
    const Box picture{bar.left + first->position().x, bar.top + first->position().y,
                      bar.left + first->position().x + first->dimensions().width,
                      bar.top + first->position().y + first->dimensions().height};

    Pax::MemoryImage screen;
    screen.Create(800, 600);
    screen.Clear();
    {
      Pax::Graphics g(&screen);
      navigator.draw_at(&g, bar.left, bar.top);
    }
    Pax::MemoryImage drawn;
    drawn.Create(800, 600);
    drawn.Clear();
    {
      Pax::Graphics g(&drawn);
      balloon->draw_at(&g, box.left, box.top);
    }
    // The tail's tip: the middle of the balloon's lowest opaque row.
    int lowest = -1, tip_left = 800, tip_right = -1;
    for (int y = 599; y >= 0 && lowest < 0; --y)
      for (int x = 0; x < 800; ++x)
        if ((drawn.GetBits()[y * 800 + x] >> 24) > 128) {
          lowest = y;
          tip_left = std::min(tip_left, x);
          tip_right = std::max(tip_right, x);
        }
    ASSERT_GE(lowest, 0);
    const int tip_x = (tip_left + tip_right) / 2;
    EXPECT_TRUE(picture.left + 4 <= tip_x && tip_x < picture.right - 4) << "tip at x " << tip_x << ", picture " << picture;
    EXPECT_TRUE(picture.top - 8 <= lowest && lowest < picture.bottom) << "tip at y " << lowest << ", picture " << picture;
    {
      Pax::Graphics g(&screen);
      g.DrawImage(&drawn, 0, 0);
    }
    if (locations.size() == 1) fontstest::write_png(previous + "/content-map-hint.png", screen.GetBits(), 800, 600);
  }
}

// A popup's title, a text spot placed by its left edge (the spot keeps a
// margin on each side of the text), stands in the middle of the popup.
TEST_F(LevelLayout, PopupTitlesAreCentred) {
  struct Title {
    const char* popup;
    const char* position;
    const char* font;
    const char* text;
  };
  const std::vector<Title> titles = {{"root/options", "title_pos", "root/fonts/headers", "root/options/@title"}};
  for (const Title& t : titles) {
    SCOPED_TRACE(t.popup);
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(pair(t.popup, t.position, x, y));
    ASSERT_TRUE(pair(t.popup, "dimensions", w, h));
    const boost::shared_ptr<Pax::Font> font = skin->find_font(t.font);
    ASSERT_TRUE(font);
    corva::fw::StringSpot spot;
    spot.set_font(font);
    spot.set_text(skin->text(t.text));
    const int width = spot.text_dimensions().width;
    ASSERT_GT(width, 0);
    EXPECT_NEAR(w / 2, x + width / 2, 1) << "title from " << x << " to " << x + width << " in " << w;
  }
}

// Inside each popup of the level and the dialogue, its parts lie within the
// popup's picture and clear of each other.
TEST_F(LevelLayout, PopupPartsFitTheirPopups) {
  auto inside_popup = [&](const std::string& popup) {
    int w = 0, h = 0;
    EXPECT_TRUE(pair(popup, "dimensions", w, h)) << popup;
    return Box{0, 0, w, h};
  };
  // Row height times six rows and the two column widths, from the screen's own properties.
  auto table = [&](const std::string& popup) {
    Box box;
    EXPECT_TRUE(pair(popup + "/table", "position", box.left, box.top)) << popup;
    const int rows = std::stoi(property(lang_property_manager_id, popup, "row_height"));
    const int c0 = std::stoi(property(lang_property_manager_id, popup, "col_0_width"));
    const int c1 = std::stoi(property(lang_property_manager_id, popup, "col_1_width"));
    box.right = box.left + c0 + c1;
    box.bottom = box.top + 6 * rows;
    return box;
  };
  auto picture = [&](const std::string& popup, const char* position, const std::string& id) {
    Box box;
    EXPECT_TRUE(pair(popup, position, box.left, box.top)) << popup;
    const boost::shared_ptr<Pax::Image> image = skin->find_image(id);
    EXPECT_TRUE(image) << id;
    box.right = box.left + (image ? image->GetWidth() : 0);
    box.bottom = box.top + (image ? image->GetHeight() : 0);
    return box;
  };
  auto text_area = [&](const std::string& popup) {
    Box box;
    int w = 0, h = 0;
    EXPECT_TRUE(pair(popup, "text_pos", box.left, box.top));
    EXPECT_TRUE(pair(popup, "text_dim", w, h));
    box.right = box.left + w;
    box.bottom = box.top + 1;
    return box;
  };
  struct Popup {
    std::string name;
    std::vector<std::pair<std::string, Box>> parts;  // parts that must not overlap
  };
  const std::string m = "root/game_menu", o = "root/game_over", a = "root/adventure_complete_screen",
                    d = "root/start_location", pause = "root/pause_screen";
  const std::vector<Popup> popups = {
      {m, {{"restart", control(m + "/restart")}, {"options", control(m + "/options")},
           {"exit", control(m + "/exit_game")}, {"cancel", control(m + "/cancel")}}},
      {m, {{"options", control(m + "/without_restart/options")},
           {"exit", control(m + "/without_restart/exit_game")},
           {"cancel", control(m + "/without_restart/cancel")}}},
      {pause, {{"text", control(pause + "/text")}}},
      {o, {{"table", table(o)}, {"ok", control(o + "/ok")}}},
      {a, {{"table", table(a)}, {"ok", control(a + "/ok")}}},
      {d, {{"picture", picture(d, "image_pos", d + "/owl_hollow")}, {"text", text_area(d)},
           {"previous", control(d + "/prev")}, {"next", control(d + "/next")}, {"ok", control(d + "/ok")}}},
      {d, {{"picture", picture(d, "image_pos", d + "/owl_lantern")}, {"yes", control(d + "/yes")},
           {"no", control(d + "/no")}}},
  };
  for (const Popup& popup : popups) {
    const Box frame = inside_popup(popup.name);
    for (std::size_t i = 0; i < popup.parts.size(); ++i) {
      EXPECT_TRUE(popup.parts[i].second.inside(frame, 0)) << popup.name << " " << popup.parts[i].first << " "
                                                          << popup.parts[i].second << " in " << frame;
      for (std::size_t j = i + 1; j < popup.parts.size(); ++j)
        EXPECT_FALSE(popup.parts[i].second.overlaps(popup.parts[j].second))
            << popup.name << " " << popup.parts[i].first << " and " << popup.parts[j].first;
    }
  }
  // The end screens' headers, centred on their points, fit across the popup.
  const boost::shared_ptr<Pax::Font> headers = skin->find_font("root/fonts/headers");
  ASSERT_TRUE(headers);
  struct Title {
    std::string popup, spot, text;
  };
  const std::vector<Title> titles = {{o, o + "/header", "root/headers/@game_over"},
                                     {a, a + "/header_1", "root/headers/@adventure_complete_1"},
                                     {a, a + "/header_2", "root/headers/@adventure_complete_2"}};
  for (const Title& t : titles) {
    int x = 0, y = 0;
    ASSERT_TRUE(pair(t.spot, "position", x, y)) << t.spot;
    const int width = headers->StringWidth(skin->text(t.text));
    EXPECT_GE(x - width / 2, 12) << t.spot;
    EXPECT_LE(x + width / 2, inside_popup(t.popup).right - 12) << t.spot;
  }
}

TEST_F(InGameFolder, AdventureLocationsAreReachableFromTheFirst) {
  Levels adventure(adventure_root, levels_file);
  // The first location, then every location that a completed one opens.
  std::set<std::string> reached = {"prehistory"};
  std::vector<std::string> queue = {"prehistory"};
  while (!queue.empty()) {
    const std::string name = queue.back();
    queue.pop_back();
    ASSERT_NO_THROW(adventure.location(name)) << name;
    for (const std::string& next : adventure.location(name).enable)
      if (reached.insert(next).second) queue.push_back(next);
  }
  for (const auto& entry : adventure.locations()) EXPECT_TRUE(reached.count(entry.first)) << entry.first;

  // The locations the tutorials of the first levels are made for.
  ASSERT_GE(adventure.level_count("fairy_wood"), 1);
  EXPECT_EQ("gather_flowers", adventure.level("fairy_wood", 0).mode);
  ASSERT_GE(adventure.level_count("polyana_06"), 1);
  EXPECT_GT(adventure.level("polyana_06", 0).combs, 0);
  int talk = 0;
  for (const auto& entry : adventure.locations()) talk += adventure.level_count(entry.first) == 0;
  EXPECT_GE(talk, 1);
}

// The chains the board reports, each as its set of places.
struct Chains : corva::lumbrel::GameEventsListener {
  void on_chain_submitted(corva::lumbrel::BoardManager&, const std::set<CellIndex>& chain) override {
    chains.push_back(chain);
  }
  void on_cell_rotated(corva::lumbrel::BoardManager&, const CellIndex&) override { ++rotated; }
  std::vector<std::set<CellIndex>> chains;
  int rotated = 0;
};

struct Play : corva::lumbrel::FakePlay {
  corva::lumbrel::SimpleCellOperationRules rules;
  const corva::lumbrel::CellOperationRules& cell_operation_rules() override { return rules; }
  void inc_turns() override {}
};

// The first tutorial's board: read as the tutorial reads it, the size of the
// first level of "fairy_wood", written back to the same bytes, and teaching
// what its steps say when the board manager turns its groups.
TEST_F(InGameFolder, TutorialBoardTeachesTheTwoTurns) {
  const char* const path = "data/tutorial/board.dat";
  Board board;
  {
    corva::io::IFStream in(path, 1, 0);
    ASSERT_TRUE(in.is_open()) << path;
    board.read(in);
    ASSERT_FALSE(in.failed()) << path;
  }
  Levels adventure(adventure_root, levels_file);
  const corva::lumbrel::BoardRecord& level_board = adventure.level("fairy_wood", 0).board;
  ASSERT_EQ(level_board.width, board.width());
  ASSERT_EQ(level_board.height, board.height());

  // The board's own writer gives the same file.
  TempFolder temp;
  const std::string copy = temp.file("board.dat");
  {
    corva::io::OFStream out(copy.c_str());
    board.write(out);
    ASSERT_TRUE(out.close());
  }
  EXPECT_TRUE(read_bytes(path) == read_bytes(copy)) << "board.dat is not in the board writer's form";

  // Flowers on every place, none in a line yet.
  {
    corva::lumbrel::ChainSearch search(board);
    for (int y = 0; y < board.height(); ++y)
      for (int x = 0; x < board.width(); ++x) {
        EXPECT_TRUE(corva::lumbrel::is_flower(board.cell(x, y).type())) << CellIndex(x, y);
        search.add_start(CellIndex(x, y));
      }
    corva::lumbrel::ChainLines lines;
    EXPECT_FALSE(search.find(lines)) << "the board starts with a chain";
  }

  corva::lumbrel::set_game_sound_player([](const std::string&) {});
  Play play;
  Chains log;
  corva::lumbrel::BoardManager manager(nullptr, board, nullptr, &play);
  play.list.add(&log);
  manager.attach_control(nullptr);
  auto settle = [&] {
    for (int i = 0; i < 400; ++i) {
      corva::lumbrel::update_controllers(play.controllers, 0.05f);
      manager.update();
    }
  };
  settle();
  EXPECT_TRUE(log.chains.empty());

  // The first step: the dagger turns (4,7), (5,7), (5,8) in this order.
  ASSERT_TRUE(manager.rotate({CellIndex(4, 7), CellIndex(5, 7), CellIndex(5, 8)}));
  settle();
  EXPECT_EQ(3, log.rotated);
  ASSERT_FALSE(log.chains.empty());
  EXPECT_EQ((std::set<CellIndex>{CellIndex(3, 8), CellIndex(4, 8), CellIndex(5, 8)}), log.chains.front());

  // The last step: a right click turns (0,6), (1,6), (0,7) back, the
  // tutorial's order (0,7), (1,6), (0,6), and lines up flowers of row 6.
  log.chains.clear();
  log.rotated = 0;
  ASSERT_TRUE(manager.rotate({CellIndex(0, 7), CellIndex(1, 6), CellIndex(0, 6)}));
  settle();
  EXPECT_EQ(3, log.rotated);
  ASSERT_FALSE(log.chains.empty());
  EXPECT_TRUE(log.chains.front().count(CellIndex(0, 6)) && log.chains.front().count(CellIndex(1, 6)));
  corva::lumbrel::set_game_sound_player(corva::lumbrel::GameSoundPlayer());
}

}  // namespace
