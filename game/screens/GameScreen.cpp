#include "game/screens/GameScreen.h"

#include "game/app/App.h"
#include "game/session/GameSession.h"

namespace corva {
namespace lumbrel {

// Stand-in until the level screen is written: a plain screen over the level.
struct GameScreen::Impl {
  Impl(GameScreen* owner, GameSession& s) : session(s), start_effect(owner, s.app()) {}
  GameSession& session;
  AdventureStartLevelPushScreenEffect start_effect;
  boost::shared_ptr<Pax::MemoryImage> last_frame;
};

GameScreen::GameScreen(GameSession& session)
    : fw::BasicScreen(nullptr, "root/game"), impl_(new Impl(this, session)) {}

GameScreen::~GameScreen() { delete impl_; }

void GameScreen::show_warning(const std::string&) {}
bool GameScreen::has_warning() const { return false; }
void GameScreen::set_menu_button_enabled(bool) {}

AdventureStartLevelPushScreenEffect& GameScreen::adventure_start_effect() { return impl_->start_effect; }
boost::shared_ptr<Pax::MemoryImage> GameScreen::last_frame_image() const { return impl_->last_frame; }

void GameScreen::on_activate() { fw::BasicScreen::on_activate(); }
void GameScreen::on_calculate() { fw::BasicScreen::on_calculate(); }
void GameScreen::on_attached() {
  fw::BasicScreen::on_attached();
  impl_->session.set_game_screen(this);
}
void GameScreen::on_detached() { impl_->session.set_game_screen(nullptr); }
void GameScreen::on_escape() {}
void GameScreen::on_draw(Pax::Graphics*) {}
fw::ScreenEffect* GameScreen::create_push_effect() { return nullptr; }

}  // namespace lumbrel
}  // namespace corva
