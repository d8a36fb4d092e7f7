#include "game/app/RunGame.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>

#include "corva/Log.h"
#include "corva/fw/ConfigTree.h"
#include "corva/fw/ConfigValues.h"
#include "corva/fw/Encoding.h"
#include "corva/fw/app/AppAccess.h"
#include "corva/fw/app/MusicPlayer.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/graphics/ImageLib.h"
#include "framework/raster/SoftRaster.h"
#include "framework/util/StringUtil.h"
#include "game/app/App.h"
#include "game/app/ShortcutFile.h"
#include "game/screens/LoadingScreens.h"
#include "game/screens/MainMenuScreen.h"
#include "game/session/GameSession.h"
#include "game/state/GamePaths.h"
#include "game/tutorials/GameTutorialScreens.h"
#include "platform/Files.h"
#include "platform/window/Sdl.h"
#include "platform/window/Window.h"

namespace corva {
namespace lumbrel {

namespace {

// The program's folder becomes the current one, where its data are; the
// application does the same when it is made, but the language is read
// before that.
void enter_program_folder() {
  const std::string exe = platform::executable_path();
  const size_t cut = exe.rfind('/');
  if (cut == std::string::npos) return;
  if (chdir(exe.substr(0, cut + 1).c_str()) != 0) {
    // The current folder stays as it was.
  }
}

// Tells the player why the game cannot start, before any window exists.
void tell_start_failure(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  platform::window_system().message_box(platform::utf8_to_utf16(text.c_str()), u"Lumbrel2",
                                        platform::box::icon_error);
}

// Sets the program's picture as the icon of the window that is there.
void set_window_icon(App& app) {
  const platform::WindowId window = app.mMainWindow.load();
  if (!window) return;
  std::unique_ptr<ImageLib::Image> icon(ImageLib::GetImage(icon_picture, false));
  if (!icon || !icon->mBits || icon->mWidth <= 0 || icon->mHeight <= 0) return;
  platform::window_system().set_icon(window, icon->mBits, icon->mWidth, icon->mHeight, icon->mWidth * 4);
}

}  // namespace

const std::string& language_id() {
  static std::string id;
  if (id.empty()) {
    fw::ConfigTree tree;
    if (tree.load(language_id_file)) id = tree.get("language/@lang");
  }
  return id;
}

void load_properties(App& app) {
  const std::string& language = language_id();
  const std::string lang_file = xml_folder() + "/" + language + "/properties_" + language + ".xml";
  app.set_lang_properties_file(lang_file);
  if (properties::PropertyManager* lang = fw::lang_property_manager()) lang->load(lang_file);
  const std::string common_file = xml_folder() + "/properties.xml";
  app.set_common_properties_file(common_file);
  if (properties::PropertyManager* common = fw::common_property_manager()) common->load(common_file);
  // The shipped layout is edited only with the developer tools on; a player's
  // run never rewrites the data folder.
  if (!fw::config_developer_tools())
    if (const auto selecter = fw::PropertyManagerSelecter::instance()) selecter->set_read_only();
}

void apply_user_options(App& app) {
  fw::set_music_volume(music_volume_option());
  fw::set_sfx_volume(sound_volume_option());
  // The software device counts as accelerated here.
  const bool acceleration = acceleration_option();
  if (auto* system = dynamic_cast<fw::ScreenSystem*>(app.screen_system()))
    system->set_windowed(!full_screen_option(), acceleration);
  app.apply_cursor_option();
}

void open_shortcut_files() {
  // Only the web address inside a shortcut is handed to the browser, and
  // only an http or https one; the file itself is never opened, and the
  // program of the old release ("fscommand/wgame.exe") is never started.
  for (const char* file : {"play.url", "Homepage.url"}) {
    if (!platform::path_exists(file)) continue;
    const std::string url = shortcut_url(file);
    if (!url.empty()) platform::window_system().open_url(url);
  }
}

void close_game_loop(App& app) {
  release_logo_screen_holder();
  release_loading_screen_holder();
  release_main_menu_holder();
  if (screens::ScreenSystem* system = app.screen_system()) system->clear();
  set_full_screen_option(!app.mIsWindowed);
  open_shortcut_files();
}

int run_game() {
  // Nothing is logged during the run.
  log_limit_levels(7, INT_MIN + 1);
  enter_program_folder();
  const std::string& language = language_id();
  if (language.empty()) {
    tell_start_failure(std::string("The game cannot start: \"") + language_id_file +
                       "\" is missing or names no language (attribute \"lang\" of \"language\").");
    return 1;
  }
  fw::Skin::set_language(language.c_str());

  App app;
  app.mWidth = 800;
  app.mHeight = 600;
  fw::set_default_dt(0.01f);
  app.Init();
  if (!app.mInitialized) return 1;
  Pax::SoftRaster::InitFillTable();
  set_window_icon(app);
  Pax::SetAppDataSubfolder("\\Corvanta71\\Lumbrel2\\");
  load_properties(app);

  const std::string skin_file = xml_folder() + "/" + language + "/skin_" + language + ".xml";
  const std::string text_file = xml_folder() + "/" + language + "/" + language + ".xml";
  fw::Skin::set_skin_file(skin_file.c_str());
  fw::Skin::set_language_text_file(text_file.c_str());
  fw::Skin::set_resources_file("xml/resource.xml");
  fw::Skin::set_design_size(app.mWidth, app.mHeight);
  const bool show_load_progress = fw::config_show_load_progress();
  if (show_load_progress)
    fw::Skin::create(app.mResourceManager);
  else
    fw::Skin::create_and_load(app.mResourceManager, "Common");
  fw::Skin::set_common_skin_file("xml/properties.xml");
  fw::Skin::create_common(app.mResourceManager);

  apply_user_options(app);
  if (fw::Skin* skin = fw::skin()) app.mTitle = skin->text("root/app/@title");
  if (const platform::WindowId window = app.mMainWindow.load())
    platform::window_system().set_title(window, fw::to_utf8(app.mTitle));

  {
    // The levels ask the session for their tutorial screens; these outlive
    // the session.
    GameTutorialScreens tutorials;
    GameSession session(app);
    session.set_tutorial_screens(&tutorials);
    if (show_load_progress)
      show_loading_screen(session);
    else
      show_main_menu(session);
    app.music_player().load_playlist(music_play_list_path());
    app.Start();
    close_game_loop(app);
  }
  // The skins' pictures go while the application that made them is still
  // there.
  fw::Skin::destroy();
  fw::Skin::destroy_common();
  // A run ended by an error the player was shown is no success.
  return app.ended_by_error() ? 1 : 0;
}

}  // namespace lumbrel
}  // namespace corva
