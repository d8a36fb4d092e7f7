#pragma once
// The main menu: play, survival, high scores, options, exit, the log-off
// button, the title, the star trail of the cursor and the fade from black.

#include "corva/fw/gui/BasicScreen.h"

namespace corva {
namespace lumbrel {

class GameSession;

// Makes the main menu, keeps it in the process-wide holder (letting any
// earlier one go) and pushes it.
void show_main_menu(GameSession& session);
// Empties the holder.
void release_main_menu_holder();

class MainMenuScreen : public fw::BasicScreen {
 public:
  explicit MainMenuScreen(GameSession& session);
  ~MainMenuScreen() override;

  struct Impl;

 private:
  Impl* impl_;
};

}  // namespace lumbrel
}  // namespace corva
