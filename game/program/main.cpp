// The game's program: the window system over SDL, then the whole run.
// An exception that escapes the run goes to the crash report.

#include <cstdio>

#include "corva/Log.h"
#include "framework/app/CrashHandler.h"
#include "game/app/App.h"
#include "game/app/RunGame.h"
#include "platform/window/Sdl.h"

int main() {
  // The log goes into the player's data folder, never beside the program.
  corva::set_log_folder(corva::lumbrel::player_data_folder());
  Pax::CrashHandler::Install();
  platform::SdlWindowSystem windows;
  if (!windows.ok()) {
    std::fprintf(stderr, "The game cannot start: no display could be opened.\n");
    return 1;
  }
  platform::set_window_system(&windows);
  const int code = corva::lumbrel::run_game();
  platform::set_window_system(nullptr);
  return code;
}
