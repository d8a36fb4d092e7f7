/*
 * Checks the application's state after construction, after Init and after Shutdown: defaults,
 * window placement, crash report, random seed and demo file path. Order matters throughout: the
 * clock is set before the TestApp is built, and members that Init reads are changed between
 * construction and Init. Most expectations are exact values, so changing a default means changing
 * it here as well.
 */
#include <filesystem>
#include <sstream>

#include "AppTestSupport.h"
#include "corva/Rand.h"
#include "framework/media/Sound.h"

using namespace apptest;

using LifeCycle = AppFixture;

TEST_F(LifeCycle, NewObjectHasTheDefaults) {
  TestApp app;
  EXPECT_EQ(Pax::GetApp(), &app);
  EXPECT_EQ(app.mWidth, 640);
  EXPECT_EQ(app.mHeight, 480);
  EXPECT_TRUE(app.mIsWindowed);
  EXPECT_DOUBLE_EQ(app.GetMusicVolume(), 0.85);
  EXPECT_DOUBLE_EQ(app.GetSfxVolume(), 0.85);
  EXPECT_EQ(app.mFrameTime, 10);
  EXPECT_EQ(app.mMaxFrameRate, 100);
  EXPECT_TRUE(app.mUnfixedStep);
  EXPECT_EQ(app.mTitle, L"PaxApp");
  // Read from a plain base object to see the base's own default. It comes after the GetApp check,
  // so a second application object cannot disturb that.
  EXPECT_EQ(Pax::PaxAppBase().mProductName, "Product");
  EXPECT_EQ(app.mDemoFileName, "paxapp.dmo");
}

TEST_F(LifeCycle, AdditiveTableSaturates) {
  TestApp app;
  const uint8_t* table = app.GetSaturationTable();
  // The index is a sum of two colour bytes and the entry is that sum held at 255: 200 + 200 looks
  // up 400 and gives 255. 255 and 256 sit on either side of the limit.
  const int cases[][2] = {{0, 0}, {100, 100}, {255, 255}, {256, 255}, {400, 255}, {511, 255}};
  for (const auto& c : cases) EXPECT_EQ(table[c[0]], c[1]) << c[0];
}

TEST_F(LifeCycle, ShutdownTwiceRunsOnce) {
  TestApp app;
  app.Shutdown();
  app.Shutdown();
  EXPECT_EQ(app.mShutdownHooks, 1);
  EXPECT_TRUE(app.mShutdown.load());
}

TEST_F(LifeCycle, InitAfterShutdownDoesNothing) {
  TestApp app;
  app.Shutdown();
  app.Init();
  // A window id of 0 means that no window was opened.
  EXPECT_EQ(ws.last_window(), 0u);
  EXPECT_FALSE(app.mInitialized);
  EXPECT_EQ(app.mSoundManager, nullptr);
}

TEST_F(LifeCycle, CrashInfoHasFiveLines) {
  struct Case {
    uint32_t seconds;
    const char* loaded;
  } cases[] = {{3725, "Time Loaded: 01:02:05"}, {59, "Time Loaded: 00:00:59"}, {86399, "Time Loaded: 23:59:59"}};
  for (const Case& c : cases) {
    // A start time other than zero shows that loading time counts from construction: measured from
    // zero, the first case would read 01:02:12.
    ws.set_time(7000);
    TestApp app;
    // The extra 999 ms must be cut off, not rounded up: 59,999 ms still reads 00:00:59.
    ws.advance(c.seconds * 1000 + 999);
    const std::string info = app.GetCrashInfo();
    std::vector<std::string> lines;
    size_t start = 0;
    // `start` steps past each CR LF, so it equals the text's size only if nothing follows the last
    // one.
    for (size_t at; (at = info.find("\r\n", start)) != std::string::npos; start = at + 2)
      lines.push_back(info.substr(start, at - start));
    EXPECT_EQ(start, info.size()) << "every line ends with CR LF";
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Product: " + app.mProductName);
    EXPECT_EQ(lines[1].rfind("Version: ", 0), 0u);
    EXPECT_EQ(lines[2], c.loaded);
    EXPECT_EQ(lines[3], "Fullscreen: No");
    EXPECT_EQ(lines[4].rfind("Primary ThreadId: ", 0), 0u);
  }
}

TEST_F(LifeCycle, InitOpensTheWindowAndTheSoundFront) {
  TestApp app;
  app.Init();
  ASSERT_TRUE(app.mInitialized);
  const platform::WindowId main = app.mMainWindow.load();
  ASSERT_NE(main, 0u);
  const auto window = ws.window(main);
  EXPECT_EQ(window.desc.title, u"PaxApp");
  EXPECT_EQ(window.desc.width, 640);
  EXPECT_EQ(window.desc.height, 480);
  // Centred on the 1024 by 768 work area: x by halves, y at 0.382 of the room.
  EXPECT_EQ(window.desc.x, 192);
  // The free height is 768 - 480 = 288, and 288 * 0.382 = 110.016 gives 110; across, (1024 - 640)
  // / 2 = 192.
  EXPECT_EQ(window.desc.y, 110);
  ASSERT_NE(app.mSoundManager, nullptr);
  EXPECT_DOUBLE_EQ(app.mSoundManager->GetVolume(), 0.85);
  EXPECT_DOUBLE_EQ(app.mMusicGiven, 0.85);
  EXPECT_TRUE(app.mRecordingDemo);
  EXPECT_EQ(app.mMaxFrameRate, 60) << "the renderer's refresh rate";
  ws.set_refresh_rate(144);
  // The new refresh rate reaches the frame limit through the mode switch.
  app.SwitchScreenMode(false);
  EXPECT_EQ(app.mMaxFrameRate, 144);
  EXPECT_FALSE(app.mCreatedWindowed);
}

// Every run, a recording one too, seeds from the tick count, never from 1.
TEST_F(LifeCycle, EveryRunSeedsFromTheTickCount) {
  const uint32_t ticks[] = {123456u, 987654321u};
  for (uint32_t tick : ticks) {
    ws.set_time(tick);
    TestApp app;
    app.Init();
    EXPECT_TRUE(app.mRecordingDemo);
    EXPECT_EQ(app.mRandomSeed, tick);
    // The runtime generator follows the classic step from that seed.
    uint32_t x = tick;
    x = x * 214013u + 2531011u;
    // The result is bits 16 to 30 of the state, 0 to 32767. This must be the first number drawn
    // after seeding, so Init may not draw one afterwards.
    EXPECT_EQ(corva::rand(), int((x >> 16) & 0x7FFF));
  }
}

TEST_F(LifeCycle, RelativeDemoFileGetsTheAppDataFolder) {
  TestApp app;
  // Set before Init, which builds the path from it.
  app.mCompanyName = "Maker";
  app.Init();
  const std::string suffix = "/Maker/" + app.mProductName + "/paxapp.dmo";
  // Guards the subtraction below, which would wrap around for a shorter path. Only the end is
  // compared, since the folder in front depends on the machine.
  ASSERT_GT(app.mDemoFileName.size(), suffix.size());
  EXPECT_EQ(app.mDemoFileName.substr(app.mDemoFileName.size() - suffix.size()), suffix);
  EXPECT_EQ(app.mDemoFileName[0], '/');
}

TEST_F(LifeCycle, AbsoluteDemoFileIsKept) {
  // In the temporary folder of the process, which is its own.
  const std::string file = (std::filesystem::temp_directory_path() / "run.dmo").string();
  ASSERT_EQ(file[0], '/');
  TestApp app;
  app.mDemoFileName = file;
  app.Init();
  EXPECT_EQ(app.mDemoFileName, file);
}
