#include "game/session/GameSession.h"

#include "game/app/App.h"
#include "game/levels/LevelSession.h"
#include "game/screens/GlobalMapScreen.h"
#include "game/screens/HighScoresScreen.h"

namespace corva {
namespace lumbrel {

// Stand-in until the session is written: every operation is a no-op on a
// session without an Impl.
struct GameSession::Impl {
  App* app = nullptr;
  WarningBalloon* game_screen = nullptr;
  TutorialScreens* tutorial_screens = nullptr;
  bool exit_game = false;
};

GameSession::GameSession(App& app) : impl_(new Impl) { impl_->app = &app; }
GameSession::GameSession() : impl_(nullptr) {}
GameSession::~GameSession() { delete impl_; }

App& GameSession::app() const { return *impl_->app; }
Users& GameSession::users() const { throw "no users"; }
boost::shared_ptr<User> GameSession::user() const { return {}; }
void GameSession::set_user(const boost::shared_ptr<User>&) {}
bool GameSession::has_game() const { return false; }
Game* GameSession::game() const { return nullptr; }
Level* GameSession::level() const { return nullptr; }
bool GameSession::tutorial_shown(const std::string&) const { return false; }
void GameSession::insert_tutorial_shown(const std::string&) {}
WarningBalloon* GameSession::game_screen() const { return impl_ ? impl_->game_screen : nullptr; }
void GameSession::set_game_screen(WarningBalloon* screen) {
  if (impl_) impl_->game_screen = screen;
}
TutorialScreens* GameSession::tutorial_screens() const {
  return impl_ ? impl_->tutorial_screens : nullptr;
}
void GameSession::set_tutorial_screens(TutorialScreens* screens) {
  if (impl_) impl_->tutorial_screens = screens;
}
bool GameSession::exit_game() const { return impl_ && impl_->exit_game; }
void GameSession::set_exit_game(bool exit) {
  if (impl_) impl_->exit_game = exit;
}
void GameSession::play_adventure() {}
void GameSession::play_survival() {}
void GameSession::store_progress() {}
void GameSession::finish_game() {}
boost::shared_ptr<HighScoresScreen> GameSession::open_high_scores() { return {}; }
void GameSession::close_game() {}
void GameSession::enable_mode(const std::string&) {}
boost::shared_ptr<GlobalMapScreen> GameSession::map_screen() const { return {}; }

}  // namespace lumbrel
}  // namespace corva
