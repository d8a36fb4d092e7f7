#pragma once
// The inside of the game session: what it owns and the steps that the main
// menu's play buttons and the new-or-continue popup lead to.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

#include "game/screens/MessageScreen.h"
#include "game/session/GameSession.h"
#include "game/state/Users.h"

namespace corva {
namespace lumbrel {

class GameLoader;
class GlobalMapScreen;

// The result of the last finished game until the high-score screen shows it.
struct HighScoresData {
  std::string mode;
  int32_t points = 0;
  // The place the score took in its table, or -1 when it did not enter it.
  int place = -1;
};

// The names of the two games: also their high-score tables and save files.
extern const char* const adventure_game;
extern const char* const survival_game;

struct GameSession::Impl {
  // Loads "users.id".
  Impl(App* app, GameSession* session);
  ~Impl();

  // The play button of the game of the name: the new-or-continue popup when
  // a saved game exists, otherwise a new game at once.
  void play(const std::string& name, void (Impl::*start)(bool));
  void start_adventure(bool new_game);
  void start_survival(bool new_game);
  // The popup's answer: 0 starts a new game, 1 continues, 2 does nothing;
  // anything else throws std::runtime_error "Unknown new or continue game
  // result".
  void on_new_or_continue(NewOrContinueGameScreen::Result answer, const boost::function<void(bool)>& start);
  // Loads the saved game of the name; when it cannot be read the player is
  // told so and false comes back.
  bool load_saved(const std::string& name);
  // Tells the player what could not be saved and why, in a message popup;
  // false while no screen is there to show it over, or while the notice of
  // another failed save is still up.
  bool tell_save_failure(SavedData what, const std::string& reason);
  // Tells the player that the list of players was damaged and has been
  // repaired, in a message popup; false while no screen is there to show it
  // over.
  bool tell_users_repaired();
  // Whether a notice can show now (a screen is up and the skin loaded).
  bool can_show_notice() const;
  // Shows the text in a message popup held by holder.
  void show_notice(boost::shared_ptr<MessageScreen>& holder, const std::string& text);
  // A new map screen, pushed.
  void push_map_screen(const math::Point2<int>* camera);
  // points + 5 x bonus points of the finished levels, held at the int32
  // limits.
  int32_t score() const;

  App* app;
  Users users;
  boost::shared_ptr<GameLoader> loader;
  boost::shared_ptr<GlobalMapScreen> map_screen;
  boost::shared_ptr<NewOrContinueGameScreen> choice_screen;
  boost::shared_ptr<User> user;
  boost::shared_ptr<HighScoresData> finished_game;
  WarningBalloon* game_screen = nullptr;
  bool exit_game = false;
  GameSession* session;
  TutorialScreens* tutorial_screens = nullptr;
  // The notice that a saved game could not be read.
  boost::shared_ptr<MessageScreen> message_screen;
  // The notice that a save failed.
  boost::shared_ptr<MessageScreen> save_failure_screen;
  // The notice that the list of players was repaired.
  boost::shared_ptr<MessageScreen> users_repaired_screen;
};

}  // namespace lumbrel
}  // namespace corva
