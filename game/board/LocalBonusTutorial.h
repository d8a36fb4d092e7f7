#pragma once
// The first time a player meets a bonus button or a special cell (a cell's
// bonus icon, ice, born ice) a balloon explains it, pointing at the button or
// the cell. Each explanation is shown once per user: its key goes into the
// user's shown-tutorial set before the balloon opens. While a balloon is
// open the game screen does not step the level, and the cell selection and
// the menu button are off.

#include <boost/shared_ptr.hpp>

#include <string>

#include "game/board/GameEventsListener.h"

namespace corva {
namespace fw {
class Control;
}  // namespace fw

namespace lumbrel {

class GameSession;
class TooltipWithDagger;

class LocalBonusTutorial : public GameEventsListener {
 public:
  // Balloons are added to the parent; neither is owned.
  LocalBonusTutorial(fw::Control* parent, GameSession* game_session);
  ~LocalBonusTutorial() override;

  void on_board_shown(BoardManager&) override { check(); }
  void on_board_stable(BoardManager&) override { check(); }

  // Shows at most one due explanation.
  void check();
  // A balloon is open.
  bool is_showing() const { return static_cast<bool>(balloon_); }
  // At the start of every frame: once the player closed the balloon, play
  // goes on and the next due explanation follows at once.
  void update(float dt);
  // Opens the balloon of the explanation with the key, with the text, at the
  // point (screen coordinates) moved as the content places that key's balloon.
  void show(const std::string& key, int x, int y, const std::string& text);

  const boost::shared_ptr<TooltipWithDagger>& balloon() const { return balloon_; }

 private:
  fw::Control* parent_;
  GameSession* game_session_;
  boost::shared_ptr<TooltipWithDagger> balloon_;
  bool closed_ = false;
};

}  // namespace lumbrel
}  // namespace corva
