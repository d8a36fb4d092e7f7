#pragma once
// A headless window system installed for each test and an application whose
// music interface and hooks can be watched.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "framework/app/PaxAppBase.h"
#include "framework/media/Sound.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/window/Headless.h"

namespace apptest {

struct RecordingMusic : Pax::MusicInterface {
  explicit RecordingMusic(double* volume) : mVolume(volume) {}
  void SetVolume(double volume) override { *mVolume = volume; }
  double* mVolume;
};

class TestApp : public Pax::PaxAppBase {
 public:
  TestApp() {
    // A product of its own per test program, so parallel tests never meet as
    // a second instance.
    mProductName = "AppTest" + std::to_string(getpid());
    mOnlyOneInstance = false;
  }
  Pax::MusicInterface* CreateMusicInterface(platform::WindowId) override { return new RecordingMusic(&mMusicGiven); }
  void OnShutdown() override { ++mShutdownHooks; }
  void UpdateFrames() override {
    mEvents.push_back('U');
    PaxAppBase::UpdateFrames();
  }
  bool DrawDirtyStuff() override {
    mEvents.push_back('D');
    return PaxAppBase::DrawDirtyStuff();
  }

  double mMusicGiven = -1;
  int mShutdownHooks = 0;
  std::string mEvents;
};

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_window_system(&ws);
    ws.set_time(5000);
    // The test program's own arguments are not options of the application.
    Pax::PaxAppBase::SetCommandLineText("app_test");
  }
  void TearDown() override { platform::set_window_system(nullptr); }

  platform::HeadlessWindowSystem ws;
};

}  // namespace apptest
