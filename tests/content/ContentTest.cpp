// The shipped data folder: it parses through the program's own readers, every
// key the start-up, logo, loading and menu screens read resolves, the image
// fonts load and draw, and the generator gives the same bytes on every run.

#include <fnmatch.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corva/Substitutions.h"
#include "corva/fw/ConfigStore.h"
#include "corva/fw/LanguageText.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/StringButton.h"
#include "framework/d3d/D3dImages.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "corva/fw/xml/Document.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/resource/ResourceManager.h"
#include "game/levels/Levels.h"
#include "tests/framework/fonts/FontsTestSupport.h"
#include "tests/content/ShippedContent.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using corva::fw::Skin;

using namespace content_test;

// The manifest must have parsed before a group is loaded, so the first check is an assertion that
// ends the test, while the checks inside the loop go on and report both groups. A group with no
// resources fails even when its load throws nothing.
TEST_F(ShippedSkin, ManifestGroupsLoad) {
  ASSERT_FALSE(manager->HadError()) << manager->GetErrorText();
  for (const char* group : {"Loading", "Common"}) {
    EXPECT_GT(manager->GetNumResources(group), 0) << group;
    EXPECT_NO_THROW(corva::fw::skin()->load_resources(group)) << group;
    EXPECT_TRUE(manager->IsGroupLoaded(group)) << group;
  }
  // The message after << is evaluated only when the check fails, so front() is reached only when
  // there is a popup to show. Streaming it anywhere else would read the front of an empty list.
  EXPECT_TRUE(host.mPopups.empty()) << host.mPopups.front();
}

TEST_F(ShippedSkin, EveryPictureTheScreensReadIsThere) {
  Skin* s = corva::fw::skin();
  s->load_resources("Loading");
  s->load_resources("Common");
  // One expected picture. A width of 0 turns off both size checks, while the column count is
  // compared in either case. Width and height are those of the whole picture with all its columns:
  // the loading progress of 1440 by 120 in 12 columns gives cells 120 pixels wide, and a star
  // strip of 192 by 24 in 8 columns gives cells of 24 by 24.
  struct Picture {
    const char* id;
    int width, height, columns;  // 0: any size
  };
  const std::vector<Picture> pictures = {
      {"cursor/pointer", 32, 32, 1},
      {"cursor/hand", 32, 32, 1},
      {"root/loading/background", 800, 600, 1},
      {"root/loading/progress", 1440, 120, 12},
      {"root/main_menu/background", 800, 600, 1},
      {"root/main_menu/title", 0, 0, 1},
      {"root/main_menu/publisher/normal", 0, 0, 1},
      {"root/main_menu/publisher/active", 0, 0, 1},
      {"root/main_menu/publisher/selected", 0, 0, 1},
      {"root/main_menu/publisher/disabled", 0, 0, 1},
      {"root/main_menu/cursor_menu_star/t0", 192, 24, 8},
      {"root/main_menu/cursor_menu_star/t1", 192, 24, 8},
      {"root/main_menu/cursor_menu_star/t2", 192, 24, 8},
      {"root/main_menu/cursor_menu_star/t3", 192, 24, 8},
      {"root/global_map/background", 800, 600, 1},
      {"root/message_screen/background", 440, 260, 1},
      {"root/new_or_continue_game/background", 440, 300, 1},
      {"root/menu_exit/background", 440, 300, 1},
      {"root/highscores/background", 640, 480, 1},
      {"root/highscores/in_game", 20, 20, 1},
      {"root/select_user/background", 440, 420, 1},
      {"root/new_user/background", 440, 240, 1},
      {"root/new_user/edit", 300, 44, 1},
      {"root/options/background", 480, 440, 1},
      {"root/options/music_volume/track", 0, 0, 1},
      {"root/options/music_volume/thumb", 0, 0, 1},
      {"root/options/sound_volume/track", 0, 0, 1},
      {"root/options/sound_volume/thumb", 0, 0, 1},
      {"root/select_user/list_box/scrollbar/background", 0, 0, 1},
      {"root/select_user/list_box/scrollbar/thumb_normal", 0, 0, 1},
      {"root/select_user/list_box/scrollbar/buttons/up/normal", 0, 0, 1},
      {"root/select_user/list_box/scrollbar/buttons/down/normal", 0, 0, 1},
      {"root/tooltips/tooltip", 0, 0, 1},
  };
  for (const Picture& p : pictures) {
    Skin::ImagePtr image;
    EXPECT_NO_THROW(image = s->image(p.id)) << p.id;
    // When the look-up throws, the failure is already recorded and the pointer stays null.
    // Skipping here keeps the size checks from dereferencing it and lets the rest of the table be
    // tested.
    if (!image) continue;
    if (p.width) {
      EXPECT_EQ(p.width, image->GetWidth()) << p.id;
      EXPECT_EQ(p.height, image->GetHeight()) << p.id;
    }
    EXPECT_EQ(p.columns, image->mNumCols) << p.id;
  }
  // Check buttons: every state of the three options.
  for (const char* button : {"fullscreen", "acceleration", "custom_cursor"})
    for (const char* state : {"normal", "active", "selected", "disabled", "checked-normal", "checked-active",
                              "checked-selected", "checked-disabled"}) {
      // The ids are built from two lists, three buttons by eight states, for example
      // "root/options/fullscreen/checked-normal". A new state or option has to be added to the
      // list here to be covered.
      const std::string id = std::string("root/options/") + button + "/" + state;
      EXPECT_TRUE(s->find_image(id)) << id;
    }
  // Button plates named by the layout, the splash pictures and the icon, by file.
  for (const char* file : {"data/images/buttons/menu.png", "data/images/buttons/normal.png",
                           "data/images/buttons/wide.png", "fsdata/splash1.png", "fsdata/splash2.png",
                           "data/icon.png"}) {
    // These pictures are read straight from their files, without going through the skin and its
    // ids. The caller owns the returned image, so a unique_ptr holds it and frees it at the end of
    // each pass.
    std::unique_ptr<ImageLib::Image> image(ImageLib::GetImage(file, false));
    EXPECT_TRUE(image) << file;
  }
  // The same icon as in the list above, now asked for without its extension, so this also proves
  // that the loader finds the file by its bare name. The assertion must come before the size is
  // read through the pointer.
  std::unique_ptr<ImageLib::Image> icon(ImageLib::GetImage("data/icon", false));
  ASSERT_TRUE(icon);
  EXPECT_EQ(64, icon->mWidth);
  EXPECT_EQ(64, icon->mHeight);
}

TEST_F(ShippedSkin, FontsLoadAndDraw) {
  Skin* s = corva::fw::skin();
  s->load_resources("Loading");
  s->load_resources("Common");
  const std::vector<std::string> fonts = {
      "root/fonts/small", "root/fonts/normal", "root/fonts/menu", "root/fonts/headers",
      "root/version/font", "root/main_menu/version/font", "root/main_menu/publisher_text/font",
      "root/header/font", "root/title/font", "root/loading/font", "root/options/labels/font",
      "root/highscores/font", "root/message_screen/font", "root/menu_exit/text/font",
      "root/new_or_continue_game/text/font", "root/select_user/list_box/font", "root/new_user/edit/font",
      "root/tooltips/tooltip/font"};
  for (const std::string& id : fonts) {
    Skin::FontPtr font;
    EXPECT_NO_THROW(font = s->font(id)) << id;
    // The width, ascent and initialised state are read from the image font class, so the general
    // font pointer is cast down first. If the look-up threw, the pointer is still null, the cast
    // gives null as well, and the assertion ends the test before anything is dereferenced.
    Pax::ImageFont* image_font = dynamic_cast<Pax::ImageFont*>(font.get());
    ASSERT_TRUE(image_font) << id;
    EXPECT_TRUE(image_font->IsInitialized()) << id;
    EXPECT_GT(image_font->GetHeight(), 10) << id;
    EXPECT_GT(image_font->GetAscent(), 8) << id;
    EXPECT_GT(image_font->StringWidth(L"Tester"), 30) << id;
  }
  // Larger fonts are wider; accented and Cyrillic names have glyphs.
  const int small = s->font("root/fonts/small")->StringWidth(L"Play");
  const int headers = s->font("root/fonts/headers")->StringWidth(L"Play");
  EXPECT_LT(small, headers);
  Skin::FontPtr normal = s->font("root/fonts/normal");
  EXPECT_GT(normal->StringWidth(L"\u00c9lo\u00efse"), normal->StringWidth(L"lo"));
  // The letters are written as escapes, so the text does not depend on the encoding the source
  // file is read with. A font whose glyphs for these four letters were missing or had no width
  // would fall short of 20 pixels.
  EXPECT_GT(normal->StringWidth(L"\u0418\u0432\u0430\u043d"), 20);

  // Drawn white on a clear picture: the main layer leaves white pixels, the
  // shadow layer dark ones below and right of them.
  Pax::MemoryImage picture;
  picture.Create(160, 48);
  picture.Clear();
  {
    Pax::Graphics g(&picture);
    normal->DrawString(&g, 8, 30, L"Play", Pax::Color(255, 255, 255, 255), Pax::Rect(0, 0, 160, 48));
  }
  int white = 0, dark = 0;
  const uint32_t* bits = picture.GetBits();
  for (int i = 0; i < 160 * 48; ++i) {
    // A pixel is 32 bits with alpha in the top byte and blue in the lowest. Both counts ask for
    // some alpha, because an untouched pixel of the cleared picture is 0 and would otherwise pass
    // as dark. For example 0xFFFFFFFF counts as white, 0x80000000 (alpha 128, blue 0) counts as
    // dark, and 0 counts as neither. The lower alpha limit of 40 for dark pixels lets a
    // half-transparent shadow count.
    const uint32_t p = bits[i];
    if ((p >> 24) > 200 && (p & 0xFF) > 200) ++white;
    if ((p >> 24) > 40 && (p & 0xFF) < 60) ++dark;
  }
  // The limits are far below what four letters cover, so they tell a drawn layer from a missing
  // one without tying the test to exact glyph shapes. The position of the dark pixels is not
  // tested, just their number.
  EXPECT_GT(white, 40);
  EXPECT_GT(dark, 10);
  EXPECT_TRUE(host.mPopups.empty()) << host.mPopups.front();
}

TEST_F(ShippedSkin, EveryTextTheScreensReadIsThere) {
  Skin* s = corva::fw::skin();
  const std::vector<std::string> keys = {
      "root/app/@title",
      "root/buttons/play/@label", "root/buttons/survival/@label", "root/buttons/highscores/@label",
      "root/buttons/options/@label", "root/buttons/exit/@label", "root/buttons/exit_menu/@label",
      "root/buttons/logoff/@label", "root/buttons/menu_logoff/@label", "root/buttons/cancel/@label",
      "root/buttons/ok/@label", "root/buttons/yes/@label", "root/buttons/no/@label",
      "root/buttons/new_user/@label", "root/buttons/delete/@label", "root/buttons/new_game/@label",
      "root/buttons/continue_game/@label", "root/buttons/return/@label",
      "root/main_menu/@publisher_text", "root/main_menu/version", "root/main_menu/publisher_text",
      "root/headers/@adventure_header", "root/headers/@survival_header", "root/headers/@select_user",
      "root/headers/@enter_new_user_name",
      "root/highscores/@out_line", "root/tooltips/@in_game", "root/tooltips/tooltip/text",
      "root/survival_disabled/@text", "root/delete_confirmation/@text", "root/messages/@save_damaged",
      "root/messages/@save_unreadable", "root/messages/@save_failed_progress",
      "root/messages/@save_failed_settings", "root/messages/@save_failed_scores",
      "root/messages/@save_failed_players", "root/messages/@users_damaged", "root/messages/@users_damaged_unkept",
      "root/messages/@users_missing", "root/messages/@users_unlisted", "root/messages/@profile_damaged",
      "root/messages/@profile_unreadable", "root/messages/@profile_missing",
      "root/menu_exit/text", "root/new_or_continue_game/text", "root/new_or_continue_game/confirmation",
      "root/loading/@text",
      "root/options/@title", "root/options/music_volume/@text", "root/options/sound_volume/@text",
      "root/options/fullscreen/@text", "root/options/acc/@text", "root/options/custom_cursor/@text"};
  for (const std::string& key : keys) {
    // Two separate checks, because a key can be present with an empty text: the first finds a
    // missing key, the second a text that was left blank.
    EXPECT_TRUE(s->text_exist(key)) << key;
    EXPECT_FALSE(s->text(key).empty()) << key;
  }
  // One substitution set serves both texts. The menu label is compared as a whole, so any change
  // of its wording in the language data must be made here too. The delete question is searched for
  // the name alone, so its wording can change freely as long as the name placeholder stays.
  corva::Substitutions names;
  names.set(L"%name%", L"Tester");
  EXPECT_EQ(L"Welcome, Tester! Not you?", s->text_replaced("root/buttons/menu_logoff/@label", names));
  EXPECT_NE(std::wstring::npos, s->text_replaced("root/delete_confirmation/@text", names).find(L"Tester"));
}

TEST_F(ShippedSkin, EverySkinValueTheScreensReadIsThere) {
  Skin* s = corva::fw::skin();
  // Values of the main skin, by full path.
  for (const char* path :
       {"root/main_menu/title/@position", "root/message_screen/text/@position",
        "root/message_screen/text/@dimensions", "root/message_screen/text/@color", "root/menu_exit/text/@color",
        "root/new_or_continue_game/text/@color", "root/highscores/line/@color",
        "root/highscores/selected_line/@color", "root/highscores/first_line/@position",
        "root/highscores/first_line/@offset", "root/highscores/out_line/@position",
        "root/highscores/adventure_header/@position", "root/highscores/survival_header/@position",
        "root/select_user/header/@position", "root/new_user/header/@position",
        "root/select_user/list_box/@position", "root/select_user/list_box/@dimensions",
        "root/select_user/list_box/scrollbar/@dimensions", "root/new_user/edit/@position",
        "root/new_user/edit/@dimensions", "root/loading/progress/@position", "root/loading/text/@position",
        "root/tooltips/tooltip/text/@color", "root/sounds/slider/@path"})
    EXPECT_TRUE(s->value_exist(path)) << path;
  const corva::math::Vector2<int> offset = s->offset("root/highscores/first_line");
  EXPECT_GT(offset.x, 100);
  EXPECT_GT(offset.y, 15);

  using corva::fw::names::common_property_manager_id;
  using corva::fw::names::lang_property_manager_id;
  // The layout of the screens' controls in the language scope: every control
  // placed and sized, every button given its plate and style.
  const std::vector<std::string> screens = {"root/main_menu", "root/global_map", "root/message_screen",
                                            "root/new_or_continue_game", "root/menu_exit", "root/highscores",
                                            "root/select_user", "root/new_user", "root/options"};
  // Each screen path names a property set in the language scope, and position and dimensions are
  // looked up in it by name. These are the screens themselves; the controls on them are covered by
  // the lists below.
  for (const std::string& screen : screens) {
    EXPECT_TRUE(has_property(lang_property_manager_id, screen, "position")) << screen;
    EXPECT_TRUE(has_property(lang_property_manager_id, screen, "dimensions")) << screen;
  }
  const std::vector<std::string> buttons = {
      "root/main_menu/play", "root/main_menu/survival", "root/main_menu/highscores", "root/main_menu/options",
      "root/main_menu/exit", "root/message_screen/ok", "root/message_screen/yes", "root/message_screen/no",
      "root/new_or_continue_game/new_game", "root/new_or_continue_game/continue_game",
      "root/new_or_continue_game/return", "root/menu_exit/exit", "root/menu_exit/logoff",
      "root/menu_exit/cancel", "root/highscores/ok", "root/select_user/ok", "root/select_user/new",
      "root/select_user/delete", "root/new_user/ok", "root/new_user/cancel", "root/options/ok",
      "root/options/cancel"};
  for (const std::string& button : buttons) {
    for (const char* name : {"position", "dimensions", "back_image", "align"})
      EXPECT_TRUE(has_property(lang_property_manager_id, button, name)) << button << " " << name;
    corva::properties::Properties* set = scope(lang_property_manager_id)->properties(button);
    // A missing set or a missing plate has already been reported by the loop above, so the button
    // is skipped here instead of being read through a null pointer.
    if (!set || !set->property("back_image")) continue;
    // The property's value is itself the name of a picture, so its presence is not enough: it is
    // handed to the skin to prove that it leads to an image that loads.
    const std::string plate = set->property("back_image")->value();
    EXPECT_TRUE(s->get_image(plate)) << plate;
  }
  for (const char* control : {"root/main_menu/publisher", "root/main_menu/version", "root/main_menu/publisher_text",
                              "root/menu_exit/text", "root/new_or_continue_game/text", "root/options/music_volume",
                              "root/options/sound_volume", "root/options/fullscreen", "root/options/acceleration",
                              "root/options/custom_cursor"})
    for (const char* name : {"position", "dimensions"})
      EXPECT_TRUE(has_property(lang_property_manager_id, control, name)) << control << " " << name;
  // The log-off control is not in the list of buttons above because less is demanded of it: a y
  // and a style in place of a full position, dimensions, plate and alignment.
  for (const char* name : {"y", "button_style"})
    EXPECT_TRUE(has_property(lang_property_manager_id, "root/main_menu/logoff", name)) << name;
  EXPECT_TRUE(has_property(lang_property_manager_id, "root/highscores", "right_side_x_offset"));
  for (const char* name :
       {"title_pos", "music_volume_text_pos", "sound_volume_text_pos", "full_screen_text_pos", "text_3d_acc_pos",
        "custom_cursor_text_pos", "full_screen_text_dim", "text_3d_acc_dim", "custom_cursor_text_dim",
        "music_slider_x", "music_slider_y", "music_slider_width", "music_slider_height", "sound_slider_x",
        "sound_slider_y", "sound_slider_width", "sound_slider_height", "check_fullscreen_pos", "check_3d_pos",
        "check_custom_cursor_pos", "check_fullscreen_dim", "check_3d_dim", "check_custom_cursor_dim"})
    EXPECT_TRUE(has_property(lang_property_manager_id, "root/options", name)) << name;
  // The three button styles name fonts of the manifest.
  s->load_resources("Common");
  for (const char* style : {"root/button_styles/menu", "root/button_styles/normal", "root/button_styles/logoff"})
    for (const char* name : {"normal_font", "active_font", "disabled_font", "normal_color", "active_color",
                             "disabled_color", "on_select_scale"}) {
      // An assertion and not an expectation, because the lines below read the property through its
      // pointer. The first missing property therefore ends the test, and the styles and common
      // values after it are not looked at in that run.
      ASSERT_TRUE(has_property(lang_property_manager_id, style, name)) << style << " " << name;
      // Of the seven names, the three that contain "font" hold a font id, which must also resolve
      // among the loaded fonts. The colours and the scale are checked for presence alone. A new
      // style property that holds a font id is picked up here if its name contains "font".
      if (std::string(name).find("font") != std::string::npos) {
        const std::string id = scope(lang_property_manager_id)->properties(style)->property(name)->value();
        EXPECT_TRUE(s->find_font(id)) << style << " " << id;
      }
    }
  // Common scope: the star trail and the tooltip frame.
  for (int star = 0; star < 4; ++star)
    for (const char* name : {"play_time", "loop", "additive"})
      EXPECT_TRUE(has_property(common_property_manager_id,
                               "root/main_menu/cursor_menu_star/t" + std::to_string(star), name))
          << star << " " << name;
  for (const char* set : {"root/tooltips/tooltip/border", "root/tooltips/tooltip/padding"})
    for (const char* side : {"left", "top", "right", "bottom"})
      EXPECT_TRUE(has_property(common_property_manager_id, set, side)) << set << " " << side;
}

// The main menu's background, title and buttons drawn as the menu lays them
// out: every label lies inside its plate, centred within a few pixels. The
// picture is written as content-menu.png for a person to look at.
TEST_F(ShippedSkin, MenuButtonLabelsSitOnTheirPlates) {
  Skin* s = corva::fw::skin();
  s->load_resources("Common");
  Pax::RegisterSoftwareTriangles();
  // The parent is declared before the buttons, and locals are destroyed in reverse order, so no
  // button outlives the control it was given as its parent. Keep this order when moving the
  // declarations.
  corva::fw::Control parent;
  parent.set_dimensions(corva::math::Dimensions2<int>(800, 600));
  struct Item {
    const char* path;
    const wchar_t* label;
  };
  const Item items[] = {{"root/main_menu/play", L"Play"},
                        {"root/main_menu/survival", L"Survival"},
                        {"root/main_menu/highscores", L"High Scores"},
                        {"root/main_menu/options", L"Options"},
                        {"root/main_menu/exit", L"Exit"}};
  std::vector<std::unique_ptr<corva::fw::StringButton>> buttons;
  for (const Item& item : items) {
    // The item's path is handed over as the button's name. Its place, size and plate are not set
    // here but come from the layout stored under that path, which is what the checks below
    // measure. The font loader is left empty.
    buttons.emplace_back(new corva::fw::StringButton(&parent, item.path, std::string("root/button_styles/menu"), boost::shared_ptr<corva::fw::StringButtonFontLoader>()));
    buttons.back()->set_text(item.label);
  }
  Pax::MemoryImage screen;
  screen.Create(800, 600);
  screen.Clear();
  Pax::Graphics g(&screen);
  // The background goes first, then the title, then the buttons in the loop, since later drawing
  // covers earlier drawing in the same picture.
  g.DrawImage(s->image("root/main_menu/background").get(), 0, 0);
  const corva::math::Point2<int> title_at = s->position("root/main_menu/title");
  g.DrawImage(s->image("root/main_menu/title").get(), title_at.x, title_at.y);
  // Each label alone on a clear picture, to find where its letters are.
  for (const auto& button : buttons) {
    const corva::math::Point2<int> at = button->position();
    const corva::math::Dimensions2<int> size = button->dimensions();
    // The size is pinned because the margins below are taken from it. If the layout gives a menu
    // button another size, these two numbers have to change along with it.
    EXPECT_EQ(260, size.width) << button->name();
    EXPECT_EQ(56, size.height) << button->name();
    button->draw_at(&g, at.x, at.y);

    // A fresh cleared picture for each button, as large as the window. A label found in it can
    // belong to no other button, and its pixel coordinates can be compared directly with the
    // button's position on the screen.
    Pax::MemoryImage alone;
    alone.Create(800, 600);
    alone.Clear();
    Pax::Graphics label_only(&alone);
    corva::fw::StringButton copy(&parent, button->name(), std::string("root/button_styles/menu"), boost::shared_ptr<corva::fw::StringButtonFontLoader>());
    copy.set_text(button->text());
    // Taking the plate away leaves the label as the thing drawn. With the plate in place, its
    // light pixels would be counted as letters and the measured box would grow to the size of the
    // button.
    copy.set_back_image(boost::shared_ptr<Pax::Image>());
    copy.draw_at(&label_only, at.x, at.y);
    // The box starts inside out: left and top beyond the last pixel, right and bottom before the
    // first. Each light pixel pulls the edges to itself. If none is found, right is still -1 and
    // left still 800, which the assertion after the loops recognises as a label that was not
    // drawn.
    int left = 800, right = -1, top = 600, bottom = -1;
    const uint32_t* bits = alone.GetBits();
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x)
        if ((bits[y * 800 + x] >> 24) > 128 && (bits[y * 800 + x] & 0xFF) > 128) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    // This must come before the margin checks, which would otherwise judge the starting values. It
    // also ends the test, so in that case the picture for viewing is not written.
    ASSERT_GE(right, left) << button->name() << ": no label drawn";
    // The letters must keep 8 pixels from the sides and 6 from the top and bottom. For a button at
    // x 270, 260 wide, that allows letters from 278 to 522; at y 300, 56 high, it allows 306 to
    // 350. Only pixels with alpha and blue above 128 were measured, so a dark shadow may reach
    // closer to the edge.
    EXPECT_GE(left, at.x + 8) << button->name();
    EXPECT_LE(right, at.x + size.width - 8) << button->name();
    EXPECT_GE(top, at.y + 6) << button->name();
    EXPECT_LE(bottom, at.y + size.height - 6) << button->name();
    // The middle of the letters is compared with the middle of the button, in whole pixels. For a
    // button at x 270 the middle is 400, so letters from 350 to 447 give 398 and pass. The limit
    // is wider vertically, 6 against 4, as the height of a label depends on whether its letters
    // rise or hang below the line.
    EXPECT_NEAR((left + right) / 2, at.x + size.width / 2, 4) << button->name();
    EXPECT_NEAR((top + bottom) / 2, at.y + size.height / 2, 6) << button->name();
  }
  fontstest::write_png(previous + "/content-menu.png", screen.GetBits(), 800, 600);
}

TEST_F(ShippedSkin, SoundsAndMusicDecode) {
  Skin* s = corva::fw::skin();
  Pax::DSoundManager* sound = host.GetSoundManager();
  // Decoded sounds are cached as WAV files; here in a folder of the test's own.
  TempFolder cache;
  // Set before the first sound is loaded, so that no decoded file is written into the shipped
  // folder or read back from an earlier run.
  sound->SetCacheFolder(cache.path());
  const std::string slider = s->path("root/sounds/slider");
  struct Track {
    std::string file;
    float shortest, longest;  // seconds
  };
  // Sounds are named without their extension; the slider's sample is also
  // played as music, by its name and ".ogg".
  EXPECT_TRUE(fs::is_regular_file(slider + ".ogg")) << slider;
  // Each track has bounds for its length in seconds. They are wide on purpose: they catch a sound
  // that decodes to nothing, to a fragment or to far too much, and leave room to change the sound
  // itself.
  std::vector<Track> tracks = {{"data/sounds/screen/modal_screen_arrive", 0.2f, 2.0f}, {slider, 0.05f, 1.0f}};
  std::ifstream list("data/music/play_list.txt");
  std::string line;
  int listed = 0;
  while (std::getline(list, line))
    if (!line.empty()) {
      // The next line cuts off the last four characters, which is right only for names ending in
      // ".ogg". The assertion also guarantees that the line has at least four characters, so the
      // subtraction cannot wrap round.
      ASSERT_EQ(".ogg", fs::path(line).extension().string()) << line;
      // For example "data/music/meadow_waltz.ogg" is stored as "data/music/meadow_waltz", the form
      // in which the sound manager is given names. Music must last from half a minute to five
      // minutes.
      tracks.push_back(Track{line.substr(0, line.size() - 4), 30.0f, 300.0f});
      ++listed;
    }
  // Opening the list is not checked by itself. A missing file gives no lines and leaves the count
  // at 0, so it fails here. A second tune in the play list needs this number changed.
  EXPECT_EQ(1, listed);
  for (const Track& t : tracks) {
    const int id = sound->GetFreeSoundId();
    ASSERT_GE(id, 0);
    ASSERT_TRUE(sound->LoadSound(id, t.file)) << t.file;
    EXPECT_GE(sound->GetSoundDuration(id), t.shortest) << t.file;
    EXPECT_LE(sound->GetSoundDuration(id), t.longest) << t.file;
    // The slot is given back after each track, so the test holds one sound at a time however long
    // the play list grows.
    sound->ReleaseSound(id);
  }
}

TEST_F(InGameFolder, LevelsScoresAndConfigurationParse) {
  corva::lumbrel::Levels adventure("root/adventure", "xml/levels.xml");
  // The story opens at a talk location; the first level is the first tutorial's.
  EXPECT_EQ(0, adventure.level_count("prehistory"));
  // An assertion, because the next lines read the level at index 0, which has to exist.
  ASSERT_GE(adventure.level_count("fairy_wood"), 1);
  EXPECT_EQ("gather_flowers", adventure.level("fairy_wood", 0).mode);
  EXPECT_EQ(80u, adventure.level("fairy_wood", 0).board.cells.size());
  corva::lumbrel::Levels survival("root/survival", "xml/levels.xml");
  ASSERT_GE(survival.level_count("survival"), 1);
  EXPECT_EQ("survival", survival.level("survival", 0).mode);

  // The default scores, read as the high-score tables read them: ten named
  // entries per mode, best first.
  corva::fw::xml::Document scores("xml/en/default_scores_en.xml");
  for (const char* mode : {"adventure", "survival"}) {
    const corva::fw::xml::Node::Ptr node = scores.node(std::string("root/scores/") + mode);
    ASSERT_TRUE(node) << mode;
    ASSERT_EQ(10u, node->children().size()) << mode;
    // The starting value 1 << 30 is 1073741824, above any score expected here, so the first entry
    // passes and sets the mark for the next. The comparison is strict: points of 5000, 4500, 4500
    // fail at the third entry, since equal scores are not accepted as ordered.
    int previous = 1 << 30;
    for (const corva::fw::xml::Node::Ptr& entry : node->children()) {
      const corva::fw::xml::Attribute* name = entry->find_attribute("name");
      const corva::fw::xml::Attribute* points = entry->find_attribute("points");
      ASSERT_TRUE(name && points) << mode;
      EXPECT_FALSE(name->value().empty());
      EXPECT_LT(points->as_int(), previous) << mode;
      previous = points->as_int();
    }
  }

  corva::fw::xml::Document language("xml/language_id.xml");
  std::wstring lang;
  ASSERT_TRUE(language.attribute("language", "lang", lang));
  EXPECT_EQ(L"en", lang);

  // The publisher file is in the form the program writes, so its save at
  // start-up does not change it.
  corva::fw::xml::Document publisher;
  ASSERT_TRUE(publisher.load("publisher/app.xml"));
  // The file is parsed and written back in memory, and the bytes must equal those on disk. A
  // difference in spacing, attribute order or line ends is enough to fail, so an edit by hand has
  // to keep the writer's exact form.
  EXPECT_EQ(read_bytes("publisher/app.xml"), publisher.to_bytes());
  std::wstring value;
  ASSERT_TRUE(publisher.attribute("app", "publisher", value));
  EXPECT_EQ(L"corvanta71", value);
  ASSERT_TRUE(publisher.attribute("app", "language", value));
  EXPECT_EQ(L"en", value);
  EXPECT_TRUE(fs::is_directory("publisher/logo"));

  // Both settings files are in the store's own form and hold every key the
  // program adds, so reading them changes nothing.
  corva::fw::ConfigStore app;
  ASSERT_TRUE(app.load("config/config.cfg.xml"));
  EXPECT_EQ(read_bytes("config/config.cfg.xml"), app.to_bytes());
  // The second argument is the value given back when the key is absent. Here and in the checks
  // below it is chosen to differ from the expected one, such as 0 against 0.01 or true against an
  // expected false, so a missing key fails instead of passing by its default.
  EXPECT_FLOAT_EQ(0.01f, app.get_float("app/@dt", 0));
  EXPECT_TRUE(app.get_bool("debug/@show_load_progress", false));
  EXPECT_FALSE(app.get_bool("debug/@developer_tools", true));
  EXPECT_FALSE(app.get_bool("debug/@cheats_enable", true));
  for (const char* key : {"app/@dt_fixed", "app/@mouse_hover_time", "app/@allow_sleep",
                          "app/@use_visual_property_holders", "app/@save_window_pos", "app/@grm_create",
                          "debug/@survival_always_enabled", "debug/@can_edit_text", "statistics/@url",
                          "debug/@create_path_in_language_xml"})
    EXPECT_TRUE(app.has(key)) << key;
  corva::fw::ConfigStore user;
  ASSERT_TRUE(user.load("config/config_user.cfg.xml"));
  EXPECT_EQ(read_bytes("config/config_user.cfg.xml"), user.to_bytes());
  EXPECT_EQ(50, user.get_int("options/@music_volume", 0));
  EXPECT_EQ(100, user.get_int("options/@sound_volume", 0));
  EXPECT_FALSE(user.get_bool("options/@full_screen", true));  // a new player starts in a window
  EXPECT_TRUE(user.get_bool("options/@acceleration", false));
  EXPECT_TRUE(user.get_bool("options/@custom_cursor", false));
  EXPECT_TRUE(user.has("app/@elapsed_time"));
}

// Every file below a folder with its bytes, by path relative to the folder.
std::map<std::string, std::string> tree(const std::string& folder) {
  // Folders are entered too, under a name ending in "/" and with empty contents. An empty folder
  // present in one tree and absent from the other is thus noticed, and callers can tell a folder
  // from an empty file by the last character of the path.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).string()] = read_bytes(entry.path().string());
    else if (entry.is_directory())
      files[fs::relative(entry.path(), folder).string() + "/"] = std::string();
  return files;
}

// The output of a shell command (standard output and error) and its exit status.
int run_command(const std::string& command, std::string& output) {
  output.clear();
  // Error output is joined to standard output because callers search the text for messages that
  // may go to either. The redirection is added at the end, so it applies to the last command if
  // the text holds several.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // The pipe is read to its end before this, so the command cannot be stuck on a full pipe while
  // it is waited for. The value is the wait status and not the bare exit code: an exit code of 1
  // comes back as 256 on Linux. Callers compare it with 0 and nothing else, which holds in both
  // forms.
  return pclose(pipe);
}

// Single quotes keep the shell from splitting at spaces or expanding characters such as $ and *.
// The text must not contain a single quote itself, as that would end the quoting early.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Gives the command as text and does not run it, so that a caller can put an environment setting
// in front or add options behind. The tool paths come from the build's definitions; the script and
// output folder vary by test.
std::string generate_command(const std::string& script, const std::string& out) {
  return quoted(CORVA_PYTHON) + " " + quoted(script) + " --out " + quoted(out) + " --font-tool " +
         quoted(CORVA_CONTENT_FONT_TOOL) + " --synth-tool " + quoted(CORVA_CONTENT_SYNTH_TOOL);
}

// The packages scripts/deps installs for the build.
std::set<std::string> deps_packages() {
  const std::string text = read_bytes(std::string(CORVA_SOURCE_DIR) + "/scripts/deps");
  // The shell script is read as text, not run. The package names are taken from between the
  // opening of the array and the first ")" after it, so no ")" may stand inside the list, not even
  // in a comment.
  const size_t begin = text.find("CORVA_PACKAGES=(");
  const size_t end = text.find(')', begin);
  std::set<std::string> packages;
  if (begin == std::string::npos || end == std::string::npos) return packages;
  // 16 is the length of "CORVA_PACKAGES=(". For "CORVA_PACKAGES=(a b)" begin is 0 and end is 19,
  // so three characters from index 16 are taken, "a b", and split into two names. If the array is
  // renamed, this number must follow.
  std::istringstream words(text.substr(begin + 16, end - begin - 16));
  for (std::string word; words >> word;) packages.insert(word);
  return packages;
}

// The Debian package that installed the file, as dpkg knows it.
std::string owner(const std::string& file) {
  std::string output;
  // A failed query gives text in parentheses, which can equal no package name, so the caller's
  // comparison fails and shows what dpkg said.
  if (run_command("dpkg-query -S " + quoted(file), output) != 0) return "(no package: " + output + ")";
  // The answer has the form "package: /path". Cutting at the first colon also drops an
  // architecture, as in "libc6:amd64: /path", which gives "libc6".
  return output.substr(0, output.find(':'));
}

// The faces of content/fonts.txt: file and package.
std::map<std::string, std::string> listed_faces() {
  std::map<std::string, std::string> faces;
  std::istringstream lines(read_bytes(std::string(CORVA_SOURCE_DIR) + "/content/fonts.txt"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind, file, package;
    // A line counts if it has at least three words and the first is "face"; further words are
    // ignored, and other lines are passed over. The file is the key, so if a file is listed twice,
    // the later package replaces the earlier.
    if (words >> kind >> file >> package && kind == "face") faces[file] = package;
  }
  return faces;
}

// A font look-up that sees the font files of the packages scripts/deps installs and nothing else,
// as on a fresh machine: a configuration file in the folder with links to those files.
std::string packages_only_fonts(const std::string& folder) {
  const std::string fonts = folder + "/fonts";
  fs::create_directories(fonts);
  for (const std::string& package : deps_packages()) {
    // Searching backwards from position 0 can match only at the start, so this keeps the packages
    // whose names begin with "fonts-". A font installed by a package with another kind of name
    // would not be linked.
    if (package.rfind("fonts-", 0) != 0) continue;
    std::string files;
    EXPECT_EQ(0, run_command("dpkg-query -L " + quoted(package), files)) << package;
    std::istringstream lines(files);
    for (std::string file; std::getline(lines, file);) {
      const std::string extension = fs::path(file).extension().string();
      // dpkg lists folders, documents and other files of the package as well, so the extension and
      // file type are both checked. The links are named by file name alone and all lie in one
      // folder, so two font files of the same name would make create_symlink throw.
      if ((extension == ".ttf" || extension == ".otf") && fs::is_regular_file(file))
        fs::create_symlink(file, fonts + "/" + fs::path(file).filename().string());
    }
  }
  const std::string conf = folder + "/fonts.conf";
  // The configuration names a single font folder and includes no system file, so fonts installed
  // elsewhere are not found. The cache has its own folder too, which keeps this look-up apart from
  // the machine's font cache.
  write_file(conf, "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + fonts + "</dir>\n  <cachedir>" + folder +
                       "/cache</cachedir>\n</fontconfig>\n");
  return conf;
}

// Two runs where the font look-up sees only the font packages scripts/deps installs give the same
// bytes, and the same bytes as the build made with this machine's fonts: the data does not depend
// on what else is installed.
TEST(Generator, TwoRunsGiveTheSameBytes) {
  TempFolder temp;
  const std::string conf = packages_only_fonts(temp.file("look-up"));
  std::map<std::string, std::string> runs[2];
  for (int run = 0; run < 2; ++run) {
    const std::string out = temp.file("run" + std::to_string(run));
    // The record lies beside the output folder, not in it, so it does not turn up in the tree that
    // is compared.
    const std::string record = out + ".record";
    // The setting in front of the command applies to this one run and leaves the test's own
    // environment as it was.
    const std::string command = "FONTCONFIG_FILE=" + quoted(conf) + " " +
                                generate_command(CORVA_CONTENT_SCRIPT, out) + " --record " + quoted(record);
    ASSERT_EQ(0, std::system(command.c_str())) << command;
    runs[run] = tree(out);
    // The run used the same outside files as the build.
    EXPECT_EQ(read_bytes(CORVA_CONTENT_RECORD), read_bytes(record));
  }
  // Guards the comparison below: two runs that both made next to nothing would agree with each
  // other and prove little.
  ASSERT_GT(runs[0].size(), 50u);
  // Equal sizes, together with the loop that finds each path of the first run in the second, mean
  // that both runs have exactly the same paths. Without this check a file made by the second run
  // alone would go unseen.
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (const auto& [path, bytes] : runs[0]) {
    auto other = runs[1].find(path);
    ASSERT_NE(other, runs[1].end()) << path;
    // The bytes are compared inside EXPECT_TRUE because EXPECT_EQ would print both contents on
    // failure, and many of these files are pictures and sounds.
    EXPECT_TRUE(bytes == other->second) << path << " differs between two runs";
  }
  // The run made what the build put beside the program: every file.
  for (const char* file : {"xml/resource.xml", "data/fonts/normal.txt", "data/fonts/normal.png",
                           "data/images/menu/background.png", "data/music/meadow_waltz.ogg",
                           "data/sounds/screen/modal_screen_arrive.ogg", "config/config_user.cfg.xml",
                           "data/tutorial/board.dat", "data/images/paths/comb_path.png",
                           "data/particles/salute_shoot.psi", "data/images/en/title.png", "fsdata/splash1.png"})
    EXPECT_TRUE(runs[0].count(file)) << file;
  // The comparison goes one way: each file made by the run must be in the game folder with the
  // same bytes, while further files in that folder, such as the program, do not matter. Folder
  // entries have no bytes and are skipped.
  for (const auto& [path, bytes] : runs[0]) {
    if (path.back() != '/')
      EXPECT_TRUE(bytes == read_bytes(std::string(game_dir) + "/" + path)) << path << " differs from the build's";
  }
}

// An entry of content/LICENSES: an outside file, its package, whether a licence is given, and
// the sources here (paths or patterns) that use it.
struct LicenceEntry {
  std::string package;
  bool licence = false;
  std::vector<std::string> used_by;
};

std::map<std::string, LicenceEntry> licence_entries() {
  std::map<std::string, LicenceEntry> entries;
  std::istringstream lines(read_bytes(std::string(CORVA_SOURCE_DIR) + "/content/LICENSES"));
  // Points to the entry that indented lines belong to, or is null outside an entry. It points into
  // the map, whose elements stay where they are when others are added, so it stays valid while the
  // file is read.
  LicenceEntry* entry = nullptr;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    if (line[0] == '/') {
      // Spaces after the path are trimmed so that the key equals the path in the generator's
      // record: in "/usr/share/a.ttf  " the last character that is not a space is at 15, so 16
      // characters are kept. A path listed twice adds to the same entry.
      entry = &entries[line.substr(0, line.find_last_not_of(" ") + 1)];
      continue;
    }
    if (line[0] != ' ') {
      // Text at the start of a line that is not a path, such as a heading, closes the entry.
      // Indented lines after it are then ignored instead of being credited to the file above.
      // Blank lines do not close an entry.
      entry = nullptr;
      continue;
    }
    if (!entry) continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "Package:") {
      words >> entry->package;
    } else if (word == "Licence:") {
      // Any line that starts with this word counts, and its wording is not examined.
      entry->licence = true;
    } else if (word == "Used") {
      words >> word;  // "by:"
      // The rest of the line is the list of users, so a path cannot contain spaces and the list
      // must stay on its line: the first word of a continuation line would be read as a keyword. A
      // second "Used by:" line adds to the list.
      for (std::string path; words >> path;) entry->used_by.push_back(path);
    }
  }
  return entries;
}

// Every outside file the generator opened or started is listed in content/LICENSES with the
// package that installs it (one scripts/deps installs), a licence and exactly the sources that
// used it; nothing is listed that the generator did not use.
TEST(Generator, LicencesListEveryOutsideFileTheGeneratorUsed) {
  std::map<std::string, std::set<std::string>> used;
  std::istringstream lines(read_bytes(CORVA_CONTENT_RECORD));
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    // Each record line is an outside file, a tab and the source that used it. A file used by
    // several sources gathers them in one set, and repeated lines collapse into one.
    used[line.substr(0, tab)].insert(line.substr(tab + 1));
  }
  ASSERT_FALSE(used.empty()) << CORVA_CONTENT_RECORD;
  // The fonts the pictures and image fonts are drawn with are among what was opened.
  for (const auto& [file, package] : listed_faces()) EXPECT_TRUE(used.count(file)) << file << " was never opened";

  const std::map<std::string, LicenceEntry> entries = licence_entries();
  const std::set<std::string> packages = deps_packages();
  auto matches = [](const std::string& pattern, const std::string& path) {
    return fnmatch(pattern.c_str(), path.c_str(), 0) == 0;
  };
  for (const auto& [file, sources] : used) {
    auto entry = entries.find(file);
    if (entry == entries.end()) {
      // Adds a failure without ending the test, so one run names all the files that are missing
      // from the list.
      ADD_FAILURE() << file << " is used but content/LICENSES does not list it";
      continue;
    }
    // First direction: each source that used the file must fit at least one of the entry's
    // patterns.
    for (const std::string& source : sources)
      EXPECT_TRUE(std::any_of(entry->second.used_by.begin(), entry->second.used_by.end(),
                              [&](const std::string& p) { return matches(p, source); }))
          << source << " uses " << file << ", which content/LICENSES does not say";
  }
  // Second direction: each listed file must have been used, and each of its patterns must fit at
  // least one recorded source. This is what makes a stale entry or a pattern that no longer
  // matches fail.
  for (const auto& [file, entry] : entries) {
    SCOPED_TRACE(file);
    auto use = used.find(file);
    EXPECT_NE(use, used.end()) << "listed, but the generator does not use it";
    EXPECT_TRUE(entry.licence);
    EXPECT_FALSE(entry.used_by.empty());
    // The search result is compared with end() again before it is read, because the expectation
    // above records a failure but does not stop. An unused entry thus fails for each pattern
    // instead of dereferencing end().
    for (const std::string& pattern : entry.used_by)
      EXPECT_TRUE(use != used.end() && std::any_of(use->second.begin(), use->second.end(),
                                                   [&](const std::string& s) { return matches(pattern, s); }))
          << pattern << " does not use it";
    EXPECT_EQ(owner(file), entry.package);
    EXPECT_TRUE(packages.count(entry.package)) << "scripts/deps does not install " << entry.package;
  }
}

// Every font file the generator reads is named with the package that installs it, and scripts/deps
// installs that package.
TEST(Generator, FontFilesComeFromThePackagesTheScriptsInstall) {
  const std::map<std::string, std::string> faces = listed_faces();
  // Without this, a list that could not be read would leave the loop with nothing to do and the
  // test would pass.
  ASSERT_FALSE(faces.empty());
  const std::set<std::string> packages = deps_packages();
  for (const auto& [file, package] : faces) {
    EXPECT_EQ(owner(file), package) << file;
    EXPECT_TRUE(packages.count(package)) << "scripts/deps does not install " << package << " for " << file;
  }
}

// A font file that is not installed, or a picture's text asking for a face that is not named,
// stops the content build with a message that says what to do, before any tool runs.
TEST(Generator, MissingFontOrUnnamedFaceStopsTheBuild) {
  const std::string content = std::string(CORVA_SOURCE_DIR) + "/content";
  const std::string oblique = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";
  // One way to break the content. Either old_text is replaced in the font list or a picture is
  // added; an empty string leaves that step out. All the texts in said must appear in the
  // generator's output.
  struct Case {
    const char* what;
    std::string old_text, new_text;  // in fonts.txt
    std::string picture;             // an added pictures/extra.svg, when not empty
    std::vector<std::string> said;
  };
  // Builds a tiny picture whose text takes its font from the group around it, so the generator
  // must follow inherited attributes to know which face is meant.
  auto svg = [](const std::string& attributes) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\"><g " + attributes +
           "><text x=\"2\" y=\"16\" font-size=\"12\">Hello</text></g></svg>\n";
  };
  // The second case names its font by an attribute and the third by a style declaration, so both
  // spellings are covered. In the third the family is one the list knows, and it is the pairing of
  // bold with italic that has no face, hence the expected "DejaVu Sans bold italic".
  const std::vector<Case> cases = {
      {"a font file not installed", oblique, "/nowhere/DejaVuSans-Oblique.ttf", "",
       {"/nowhere/DejaVuSans-Oblique.ttf", "fonts-dejavu-extra"}},
      {"a family not named", "", "", svg("font-family=\"DejaVu Serif\""),
       {"pictures/extra.svg", "DejaVu Serif"}},
      {"a style not named", "", "", svg("style=\"font-family: DejaVu Sans; font-weight: bold; font-style: italic\""),
       {"pictures/extra.svg", "DejaVu Sans bold italic"}},
      {"no family", "", "", svg("font-weight=\"bold\""), {"pictures/extra.svg", "(no family)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    const std::string copy = temp.file("content");
    // Each case works on its own copy, so the source tree is never changed and the breakage of one
    // case cannot reach the next.
    fs::copy(content, copy, fs::copy_options::recursive);
    if (!c.old_text.empty()) {
      std::string fonts = read_bytes(copy + "/fonts.txt");
      const size_t at = fonts.find(c.old_text);
      // If the font list no longer names this file, there is nothing to replace and the case would
      // test unbroken content, so the test stops here.
      ASSERT_NE(at, std::string::npos);
      write_file(copy + "/fonts.txt", fonts.replace(at, c.old_text.size(), c.new_text));
    }
    if (!c.picture.empty()) write_file(copy + "/pictures/extra.svg", c.picture);
    std::string output;
    // The script is started from the copy, so that the changed font list and the added picture
    // beside it are the ones used.
    EXPECT_NE(0, run_command(generate_command(copy + "/generate.py", temp.file("out")), output));
    for (const std::string& text : c.said) EXPECT_NE(output.find(text), std::string::npos) << output;
    // The music is made by a tool, so the absence of its folder shows that the run stopped before
    // that stage and did not fail halfway through.
    EXPECT_FALSE(fs::exists(temp.file("out/data/music"))) << "a tool ran";
  }
}

}  // namespace
