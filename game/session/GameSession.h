#pragma once
// The object every game screen is given: the users and the logged-in user,
// the loader of that user's saved game, the map screen of the running game,
// the result of the last finished game until the high-score screen shows it,
// the attached game screen and the player's wish to leave the game.
//
// Levels reach it through the virtual operations below; tests of the levels
// stand in for it with the protected constructor, which makes a session
// without application, users or files.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

namespace corva {
namespace lumbrel {

class App;
class Game;
class GameLoader;
class GlobalMapScreen;
class Level;
class TutorialScreens;
class User;
class Users;
class WarningBalloon;
class HighScoresScreen;
enum class SavedData;

class GameSession {
 public:
  explicit GameSession(App& app);
  // Stores the user's progress, then lets everything go.
  virtual ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  App& app() const;
  Users& users() const;
  boost::shared_ptr<User> user() const;
  // Logs the user in (a loader over the user's folder) or out (null).
  void set_user(const boost::shared_ptr<User>& user);

  // True when a loader exists and holds a game.
  bool has_game() const;
  // The loader's game; the caller checks has_game first.
  Game* game() const;
  // The running level of the loaded game, or null.
  virtual Level* level() const;

  // The shown-tutorial set of the logged-in user; false / nothing without one.
  virtual bool tutorial_shown(const std::string& key) const;
  virtual void insert_tutorial_shown(const std::string& key);

  // The attached game screen (its warning balloon); null outside a level.
  virtual WarningBalloon* game_screen() const;
  void set_game_screen(WarningBalloon* screen);
  // What makes the tutorial screens; null when the session shows none.
  virtual TutorialScreens* tutorial_screens() const;
  void set_tutorial_screens(TutorialScreens* screens);

  bool exit_game() const;
  void set_exit_game(bool exit);

  // The main menu's play buttons: nothing without a user; with a saved game
  // the new-or-continue popup, otherwise a new game at once.
  void play_adventure();
  void play_survival();
  // Saves the user, the game file and the running high score.
  virtual void store_progress();
  // Records the finished game into its high-score table and removes it.
  void finish_game();
  // The high-score screen of the last finished game once, then null.
  boost::shared_ptr<HighScoresScreen> open_high_scores();
  // Lets the map screen and the loaded game go; the saved file stays.
  void close_game();
  // Makes the game mode of that name available to the user.
  virtual void enable_mode(const std::string& mode);

  // The map screen of the running game, or null.
  boost::shared_ptr<GlobalMapScreen> map_screen() const;

  struct Impl;
  Impl* impl() const { return impl_; }

 protected:
  // A session without application, users or files (stand-ins in tests).
  GameSession();

 private:
  Impl* impl_;
};

// The notice of a failed save: the skin's text for what was not saved, with
// the reason put in; empty without a skin.
std::string save_failure_text(SavedData what, const std::string& reason);

}  // namespace lumbrel
}  // namespace corva
