// The game's application object: the play time read from and stored into
// the user settings, counted across a wrap of the tick counter and past
// 2^32 milliseconds; the end of the program only once no screen and no
// screen command is left; the lost-focus hook; the custom-cursor option.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "corva/fw/UserPath.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/ScreenStack.h"
#include "corva/fw/app/AppImpl.h"
#include "game/app/App.h"
#include "game/state/GamePaths.h"
#include "platform/window/Headless.h"
#include "tests/support/TempFolder.h"

namespace app_test_cases {

namespace {

using corva::lumbrel::App;

class AppClass : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_window_system(&windows);
    share = folder.path() + "/share";
    setenv("XDG_DATA_HOME", share.c_str(), 1);
    corva::fw::reset_user_paths();
  }
  void TearDown() override {
    app.reset();
    corva::fw::reset_user_paths();
    platform::set_window_system(nullptr);
  }
  std::string user_settings() const { return share + "/Corvanta71/Lumbrel2/corvanta71/config/config_user.cfg.xml"; }
  // The application with its settings and publisher files in the test's
  // folder; Init() comes next.
  void make_app() {
    // The test program's own options are not the application's.
    Pax::PaxAppBase::SetCommandLineText("test_menus");
    app.reset(new App);
    app->impl()->config.program_folder = folder.path() + "/";
    app->impl()->config.work_folder = folder.path() + "/";
    app->mOnlyOneInstance = false;
    app->mWidth = 800;
    app->mHeight = 600;
  }
  static std::string nine_digits(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<float>(seconds));
    return text;
  }

  TempFolder folder;
  platform::HeadlessWindowSystem windows;
  std::string share;
  std::unique_ptr<App> app;
};

TEST_F(AppClass, StoredPlayTimeIsRoundedToMillisecondsAndStoredBackWithNineDigits) {
  write_file(user_settings(), "<root><app elapsed_time=\"1.2345\"/></root>\n");
  make_app();
  const uint32_t made = windows.time_ms();
  app->Init();
  ASSERT_TRUE(app->mInitialized);
  const uint32_t passed = windows.time_ms() - made;
  EXPECT_EQ(app->play_time(), static_cast<float>((1235 + passed) / 1000.0));
  if (passed == 0) EXPECT_EQ(app->play_time(), 1.235f);

  const uint32_t at_exit = windows.time_ms() - made;
  app.reset();
  const std::string stored = read_file(user_settings());
  EXPECT_NE(stored.find("elapsed_time=\"" + nine_digits((1235 + at_exit) / 1000.0) + "\""), std::string::npos)
      << stored;
  if (at_exit == 0) EXPECT_NE(stored.find("elapsed_time=\"1.23500001\""), std::string::npos) << stored;
}

TEST_F(AppClass, PlayTimeCountsOverATickWrapAndPast49Days) {
  // 4294967 s of earlier play: 704 ms short of 2^32 ms.
  write_file(user_settings(), "<root><app elapsed_time=\"4294967\"/></root>\n");
  const uint32_t start = 0xFFFF0000u;
  windows.set_time(start);
  make_app();
  app->Init();
  ASSERT_TRUE(app->mInitialized);
  windows.advance(400000);
  ASSERT_LT(windows.time_ms(), start) << "the tick counter wrapped";
  const uint64_t ticks = (uint64_t(1) << 32) + windows.time_ms() - start;
  const double seconds = (4294967000.0 + static_cast<double>(ticks)) / 1000.0;
  EXPECT_EQ(app->play_time(), static_cast<float>(seconds));
  EXPECT_GT(app->play_time(), 4294967.296f) << "more than 2^32 ms in all";

  app.reset();
  const std::string stored = read_file(user_settings());
  EXPECT_NE(stored.find("elapsed_time=\"" + nine_digits(seconds) + "\""), std::string::npos) << stored;
}

TEST_F(AppClass, QuitsOnlyWithNoScreenAndNoScreenCommandLeft) {
  make_app();
  app->Init();
  ASSERT_TRUE(app->mInitialized);
  corva::screens::ScreenSystem* system = app->screen_system();
  ASSERT_NE(system, nullptr);
  EXPECT_TRUE(app->quit_requested());

  system->push_screen(boost::make_shared<corva::fw::BasicScreen>());
  EXPECT_TRUE(system->empty());
  EXPECT_FALSE(app->quit_requested()) << "a push only queued keeps the program";
  system->calculate();
  EXPECT_FALSE(system->empty());
  EXPECT_FALSE(app->quit_requested());

  system->pop_current_screen();
  EXPECT_FALSE(app->quit_requested()) << "the pop is only queued";
  system->calculate();
  EXPECT_TRUE(app->quit_requested());
}

TEST_F(AppClass, LostFocusRunsTheHandlerWhileOneIsSet) {
  make_app();
  app->OnLostFocus();  // none set: the base hook alone
  int calls = 0;
  app->set_lost_focus_handler([&calls] { ++calls; });
  app->OnLostFocus();
  EXPECT_EQ(calls, 1);
  app->set_lost_focus_handler(boost::function<void()>());
  app->OnLostFocus();
  EXPECT_EQ(calls, 1);
}

TEST_F(AppClass, CursorOptionInstallsCursorsOnlyWhenOn) {
  make_app();
  for (const bool on : {false, true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    corva::lumbrel::set_custom_cursor_option(on);
    for (auto& drawer : app->mCursorDrawers) drawer.reset();
    app->mCustomCursorsEnabled = !on;
    app->mCursorKind = 1;
    app->apply_cursor_option();
    EXPECT_EQ(app->mCustomCursorsEnabled, on);
    // Before the resources are loaded the cursors are empty pictures.
    for (int kind : {0, 1, 2}) EXPECT_EQ(app->mCursorDrawers[kind] != nullptr, on) << kind;
    EXPECT_EQ(app->mCursorDrawers[3], nullptr);
    EXPECT_EQ(app->GetCursorKind(), on ? 0 : 1);
  }
}

}  // namespace

}  // namespace app_test_cases
