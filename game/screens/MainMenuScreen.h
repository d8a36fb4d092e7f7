#pragma once
// The main menu: play, survival, high scores, options, exit, the log-off
// button, the title, the star trail of the cursor and the fade from black.

#include <string>

#include "corva/fw/gui/BasicScreen.h"

namespace corva {
namespace lumbrel {

class GameSession;

// Makes the main menu, keeps it in the process-wide holder (letting any
// earlier one go) and pushes it.
void show_main_menu(GameSession& session);
// Empties the holder.
void release_main_menu_holder();

// Opens the web address of a shortcut file (shortcut_url) in the desktop's browser; false when there is none or
// it could not be opened. The file itself is never opened or run.
bool open_publisher_url(const std::string& path);

class MainMenuScreen : public fw::BasicScreen {
 public:
  explicit MainMenuScreen(GameSession& session);
  ~MainMenuScreen() override;

  // Escape is the exit button.
  void on_escape() override;
  // Draws the title.
  void on_draw(Pax::Graphics* g) override;

  struct Impl;

 protected:
  void on_activate() override;
  void on_deactivate() override;
  void on_calculate() override;

 private:
  Impl* impl_;
};

}  // namespace lumbrel
}  // namespace corva
