/*
 * Fills a popup once, in its constructor, from skin paths under one root and a property holder for
 * the layout. The OK button, Escape and Enter all end in close_screen(), which pops the current
 * screen. The drawing code covers the headers and the table, while the button hangs on the
 * screen's own control.
 */
#include "game/screens/AdventureCompleteScreen.h"

#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenStack.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "game/app/App.h"
#include "game/screens/GameStatTable.h"
#include "game/screens/PopupLayout.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"

namespace corva {
namespace lumbrel {

namespace {

const char* const complete_path = "root/adventure_complete_screen";

}  // namespace

AdventureCompleteScreen::AdventureCompleteScreen(GameSession& session)
    : fw::BasicScreen(nullptr, complete_path),
      session_(session),
      ok_button_(control(), std::string(complete_path) + "/ok", "root/button_styles/normal",
                 boost::shared_ptr<fw::StringButtonFontLoader>()),
      push_effect_(this, session.app(), 4),
      holder_(new fw::FwPropertyHolder(complete_path, false)) {
  // Without a skin the button just gets no text; the rest of the popup is still built.
  if (fw::Skin* skin = fw::skin()) ok_button_.set_text(skin->text("root/buttons/ok/@label"));
  ok_button_.set_pressed_handler([this] { close_screen(); });
  bind_popup_dimensions(*holder_, *control());
  const std::string path = complete_path;
  make_header(header_1_, *holder_, path + "/header_1", "root/headers/@adventure_complete_1",
              "header_1_pos");
  make_header(header_2_, *holder_, path + "/header_2", "root/headers/@adventure_complete_2",
              "header_2_pos");
  // The stand-by no_game_ is a member and so is already constructed when this body runs, although
  // it is declared last.
  const GameStat& stat = session_.has_game() ? session_.game()->stat() : no_game_;
  make_game_stat_table(table_, *holder_, complete_path, stat);
}

AdventureCompleteScreen::~AdventureCompleteScreen() { holder_.reset(); }

// Pops whatever screen is current, so it counts on this popup being on top when its button or key
// fires.
void AdventureCompleteScreen::close_screen() {
  if (screens::ScreenSystem* system = screens::Screen::system()) system->pop_current_screen();
}

void AdventureCompleteScreen::on_escape() { close_screen(); }
void AdventureCompleteScreen::on_enter() { close_screen(); }

void AdventureCompleteScreen::on_draw(Pax::Graphics* g) {
  header_1_.draw(g);
  header_2_.draw(g);
  table_.draw(g);
}

// The effect is a member, so it lives as long as the screen and the caller must not delete it.
fw::ScreenEffect* AdventureCompleteScreen::create_push_effect() { return &push_effect_; }

}  // namespace lumbrel
}  // namespace corva
