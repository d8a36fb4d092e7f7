/*
 * Shows a game's final statistics in a popup filled at construction, and gives its button and both
 * keys the same way out through close_screen(). The popup only takes itself off the stack; it
 * changes nothing in the game.
 */
#include "game/screens/GameOverScreen.h"

#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenStack.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "game/app/App.h"
#include "game/screens/GameStatTable.h"
#include "game/screens/PopupLayout.h"

namespace corva {
namespace lumbrel {

namespace {

const char* const game_over_path = "root/game_over";

}  // namespace

// The statistics are held by reference, so the caller's object must outlive this screen.
GameOverScreen::GameOverScreen(App& app, const GameStat& stat)
    : fw::BasicScreen(nullptr, game_over_path),
      stat_(stat),
      ok_button_(control(), std::string(game_over_path) + "/ok", "root/button_styles/normal",
                 boost::shared_ptr<fw::StringButtonFontLoader>()),
      push_effect_(this, app, 4),
      holder_(new fw::FwPropertyHolder(game_over_path, false)) {
  // A missing skin leaves the button without its text but does not stop the construction.
  if (fw::Skin* skin = fw::skin()) ok_button_.set_text(skin->text("root/buttons/ok/@label"));
  ok_button_.set_pressed_handler([this] { close_screen(); });
  bind_popup_dimensions(*holder_, *control());
  make_header(header_, *holder_, std::string(game_over_path) + "/header", "root/headers/@game_over",
              "header_pos");
  make_game_stat_table(table_, *holder_, game_over_path, stat_);
}

GameOverScreen::~GameOverScreen() { holder_.reset(); }

void GameOverScreen::close_screen() {
  // Without a screen system there is no stack to pop from, and the call does nothing.
  if (screens::ScreenSystem* system = screens::Screen::system()) system->pop_current_screen();
}

void GameOverScreen::on_escape() { close_screen(); }
void GameOverScreen::on_enter() { close_screen(); }

void GameOverScreen::on_draw(Pax::Graphics* g) {
  header_.draw(g);
  table_.draw(g);
}

// Points to a member, so the effect must not be used after the screen is gone.
fw::ScreenEffect* GameOverScreen::create_push_effect() { return &push_effect_; }

}  // namespace lumbrel
}  // namespace corva
