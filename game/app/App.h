#pragma once
// The game's application object: its names and version, the background
// music, the play-time clock, the lost-focus hook, the custom cursors, the
// usage statistics and the rule that ends the program when no screen is left.

#include <boost/function.hpp>

#include <cstdint>

#include "corva/fw/app/App.h"

namespace corva {
namespace fw {
class MusicPlayer;
}  // namespace fw
namespace lumbrel {

class App : public fw::App {
 public:
  App();
  ~App() override;

  void Init() override;
  bool UpdateApp() override;
  // One frame, then what failed to save in it is told.
  void UpdateFrames() override;
  void OnLostFocus() override;
  void start_web_statistics() override;
  bool quit_requested() override;
  screens::ScreenSystem* create_screen_system() override;
  // Told to the player as every failed save is.
  void settings_not_saved(const std::string& file, const std::string& reason) override;

  fw::MusicPlayer& music_player();
  // Replaces the hook run when the window loses the focus; empty clears it.
  void set_lost_focus_handler(const boost::function<void()>& handler);
  // Brings the play time up to date; seconds over every run.
  float play_time();
  // Installs or removes the custom cursors after the option.
  void apply_cursor_option();

 private:
  struct Impl;
  Impl* impl_;
};

// The player's data folder of the game (the per-user application-data
// folder, then the company's and the game's folders), made private when
// missing; empty when there is no home.
std::string player_data_folder();

}  // namespace lumbrel
}  // namespace corva
