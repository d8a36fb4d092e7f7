#pragma once
// The game's application over the skin a ShippedSkin fixture has open, in a
// headless window system, as the game has it when its popups open.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "framework/app/PaxAppBase.h"
#include "game/app/App.h"
#include "platform/window/Headless.h"
#include "tests/content/ShippedContent.h"

namespace content_test {

inline void start_app(platform::HeadlessWindowSystem& windows, std::unique_ptr<corva::lumbrel::App>& app) {
  corva::fw::skin()->load_resources("Common");
  platform::set_window_system(&windows);
  static const char* args[] = {"test_content"};
  Pax::PaxAppBase::SetCommandLineArgs(1, args);
  app.reset(new corva::lumbrel::App);
  // The application makes its program's folder current: the test stays in
  // the data folder.
  ASSERT_EQ(chdir(game_dir), 0);
}

// Ends the application (if one runs) and gives the fonts back their host.
inline void stop_app(std::unique_ptr<corva::lumbrel::App>& app, fontstest::TestHost& host) {
  if (app) {
    app.reset();
    Pax::SetAppHost(&host);
  }
  platform::set_window_system(nullptr);
}

}  // namespace content_test
