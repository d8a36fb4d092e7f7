#pragma once
// The game menu popup of the level and map screens: exit the game, restart
// the level (not while the level is finishing, nor on the map), the options,
// and return. The opener reads the choice from the two flags when it is the
// active screen again; neither flag means the menu was just closed.

#include <boost/shared_ptr.hpp>

#include <memory>

#include "corva/fw/gui/BasicScreen.h"
#include "game/screens/PopupLayout.h"
#include "game/screens/PushEffects.h"

namespace corva {
namespace fw {
class FwPropertyHolder;
class StringButton;
}  // namespace fw
namespace lumbrel {

class GameSession;
class OptionsScreen;

class GameMenuScreen : public fw::BasicScreen {
 public:
  // The menu with its restart button; the opener holds it in a shared
  // pointer and pushes it as a popup.
  explicit GameMenuScreen(GameSession& session);
  ~GameMenuScreen() override;

  // Builds the four buttons again, replacing those held before. Without
  // restart the others come from the "/without_restart" sub-paths.
  void create_buttons(bool with_restart);

  bool exit_chosen() const { return exit_chosen_; }
  bool restart_chosen() const { return restart_chosen_; }

  void on_escape() override;
  fw::ScreenEffect* create_push_effect() override;

 protected:
  // Back from the options: the menu closes as well.
  void on_activate() override;

 private:
  void open_options();
  void close_menu();

  GameSession& session_;
  boost::shared_ptr<fw::StringButton> exit_button_;
  boost::shared_ptr<fw::StringButton> restart_button_;
  boost::shared_ptr<fw::StringButton> options_button_;
  boost::shared_ptr<fw::StringButton> cancel_button_;
  ArriveOutsidePushScreenEffect push_effect_;
  bool exit_chosen_ = false;
  bool restart_chosen_ = false;
  boost::shared_ptr<OptionsScreen> options_;
  std::unique_ptr<fw::FwPropertyHolder> holder_;
};

}  // namespace lumbrel
}  // namespace corva
