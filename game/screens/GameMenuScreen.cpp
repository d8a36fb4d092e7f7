/*
 * Builds a popup of buttons whose handlers set a flag and close the menu, close it plainly, or
 * open the options over it. The flags are not cleared again, so a menu object serves for one
 * choice and the opener makes a new one next time. The pointer to the options screen doubles as
 * the mark that the menu must close when it becomes active again.
 */
#include "game/screens/GameMenuScreen.h"

#include <stdexcept>

#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenStack.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/StringButton.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "game/app/App.h"
#include "game/screens/OptionsScreen.h"
#include "game/screens/PopupLayout.h"
#include "game/session/GameSession.h"

namespace corva {
namespace lumbrel {

namespace {

const char* const menu_path = "root/game_menu";
const char* const button_style = "root/button_styles/normal";

}  // namespace

GameMenuScreen::GameMenuScreen(GameSession& session)
    : fw::BasicScreen(nullptr, menu_path),
      session_(session),
      push_effect_(this, session.app(), 4),
      holder_(new fw::FwPropertyHolder(menu_path, false)) {
  // An opener that must not offer a restart calls create_buttons(false) afterwards, which replaces
  // this set.
  create_buttons(true);
  bind_popup_dimensions(*holder_, *control());
}

GameMenuScreen::~GameMenuScreen() {
  holder_.reset();
  options_.reset();
}

void GameMenuScreen::create_buttons(bool with_restart) {
  fw::Skin* skin = &fw::required_skin("The game menu");
  const std::string path = skin_path();
  const std::string variant = with_restart ? path : path + "/without_restart";
  // Captures the locals by reference, which holds because it is called only before this method
  // returns. The pressed handlers outlive the method, so they capture nothing but this.
  auto make = [&](const std::string& button_path, const char* label,
                  const boost::function<void()>& pressed) {
    boost::shared_ptr<fw::StringButton> button(new fw::StringButton(
        control(), button_path, button_style, boost::shared_ptr<fw::StringButtonFontLoader>()));
    button->set_text(skin->text(label));
    button->set_pressed_handler(pressed);
    return button;
  };
  exit_button_ = make(variant + "/exit_game", "root/buttons/exit_game/@label", [this] {
    exit_chosen_ = true;
    close_menu();
  });
  // Emptied first, so that a rebuild without restart does not keep holding the earlier button.
  restart_button_.reset();
  if (with_restart)
    restart_button_ = make(path + "/restart", "root/buttons/restart/@label", [this] {
      restart_chosen_ = true;
      close_menu();
    });
  options_button_ =
      make(variant + "/options", "root/buttons/options_but/@label", [this] { open_options(); });
  cancel_button_ = make(variant + "/cancel", "root/buttons/return/@label", [this] { close_menu(); });
}

void GameMenuScreen::open_options() {
  options_.reset(new OptionsScreen(session_));
  if (screens::ScreenSystem* system = screens::Screen::system()) system->push_popup(options_);
}

void GameMenuScreen::close_menu() {
  if (screens::ScreenSystem* system = screens::Screen::system()) system->pop_current_screen();
}

void GameMenuScreen::on_activate() {
  fw::BasicScreen::on_activate();
  // Only open_options() sets the pointer, so an activation without options leaves the menu open.
  // It is cleared before the pop, so one visit to the options closes the menu once.
  if (options_) {
    options_.reset();
    close_menu();
  }
}

void GameMenuScreen::on_escape() { close_menu(); }

fw::ScreenEffect* GameMenuScreen::create_push_effect() { return &push_effect_; }

}  // namespace lumbrel
}  // namespace corva
