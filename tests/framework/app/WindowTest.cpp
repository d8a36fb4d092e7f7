/*
 * Runs a test application against a simulated window system, ws, which supplies the work area,
 * windows, message boxes, cursor and clock. The tests set fields and ws first, then call Init,
 * because window placement, renderer creation and the screen-saver setup happen there. Input goes
 * in through WindowProc, which queues many messages until DispatchQueuedMessages runs them, so
 * tests check results only after that call. Other tests use the single-instance socket, the
 * packing of mouse points or the screen-saver filter directly.
 */
#include "AppTestSupport.h"
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

#include "framework/graphics/MemoryImage.h"
#include "platform/window/SingleInstance.h"

using namespace apptest;
using platform::Msg;

using Window = AppFixture;

namespace {
// Appends every event to one string, so a single comparison checks order, positions and click
// codes together.
struct InputWidget : Pax::Widget {
  void MouseDown(int x, int y, int click) override { mLog += "down " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(click) + ";"; }
  void MouseUp(int x, int y, int click) override { mLog += "up " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(click) + ";"; }
  void MouseWheel(int notches) override { mLog += "wheel " + std::to_string(notches) + ";"; }
  void KeyChar(wchar_t c) override { mLog += "char " + std::to_string(c) + ";"; }
  std::string mLog;
};
}  // namespace

TEST_F(Window, PositionIsClampedIntoTheWorkArea) {
  struct Case {
    // Wanted position and window size, then the expected position. A margin of 4 pixels stays free
    // at the edges: a wanted x of 900 with width 640 in a work area of 1024 becomes 1024 - 4 - 640
    // = 380. The pair -1, -1 asks for centring, while -50 is an ordinary position and is moved to
    // 4.
    int pref_x, pref_y, width, height, x, y;
  } cases[] = {
      {-50, -50, 640, 480, 4, 4},
      {900, 100, 640, 480, 1024 - 4 - 640, 100},
      {100, 700, 640, 480, 100, 768 - 4 - 480},
      {-1, -1, 800, 600, 112, 64},  // centred: 0.382 x 168 truncated
  };
  for (const Case& c : cases) {
    // Set before Init, which creates the window and fixes its position.
    ws.set_work_area({0, 0, 1024, 768});
    TestApp app;
    app.mPreferredX = c.pref_x;
    app.mPreferredY = c.pref_y;
    app.mWidth = c.width;
    app.mHeight = c.height;
    app.Init();
    const auto w = ws.window(app.mMainWindow.load());
    EXPECT_EQ(w.desc.x, c.x) << c.pref_x << "," << c.pref_y;
    EXPECT_EQ(w.desc.y, c.y) << c.pref_x << "," << c.pref_y;
  }
}

// After Init mWidth and mHeight hold the requested area, while the window keeps the size they had
// before. The offset is half the difference: (1024 - 800) / 2 = 112 and (768 - 600) / 2 = 84.
TEST_F(Window, RequestedAreaIsCentred) {
  ws.set_work_area({0, 0, 1280, 1024});
  TestApp app;
  app.mWidth = 1024;
  app.mHeight = 768;
  app.mRequestedAreaWidth = 800;
  app.mRequestedAreaHeight = 600;
  app.mCenterArea = true;
  app.Init();
  int x = -1, y = -1;
  app.GetScreenOffset(&x, &y);
  EXPECT_EQ(x, 112);
  EXPECT_EQ(y, 84);
  EXPECT_EQ(app.mWidth, 800);
  EXPECT_EQ(app.mHeight, 600);
  EXPECT_EQ(app.GetWindowWidth(), 1024);
  EXPECT_EQ(app.GetWindowHeight(), 768);
  EXPECT_EQ(ws.window(app.mMainWindow.load()).desc.width, 1024);
}

TEST_F(Window, QueueDropsRepeatedTimersAndDisplayChanges) {
  TestApp app;
  app.Init();
  const platform::WindowId main = app.mMainWindow.load();
  app.WindowProc(main, Msg::timer, 100, 0);
  app.WindowProc(main, Msg::timer, 100, 0);
  EXPECT_EQ(app.mDeferredMessages.size(), 1u) << "a timer behind a queued timer is dropped";
  // The key now stands last in the queue, so the next timer no longer follows a timer and is kept:
  // timer, key, timer make 3.
  app.WindowProc(main, Msg::key_down, 'A', 0);
  app.WindowProc(main, Msg::timer, 100, 0);
  EXPECT_EQ(app.mDeferredMessages.size(), 3u);
  // The display change and the colour change together add a single entry, taking the queue from 3
  // to 4.
  app.WindowProc(main, Msg::display_change, 0, 0);
  app.WindowProc(main, Msg::sys_color_change, 0, 0);
  EXPECT_EQ(app.mDeferredMessages.size(), 4u);
  app.WindowProc(main, Msg::close, 0, 0);
  app.WindowProc(main, Msg::key_down, 'B', 0);
  EXPECT_EQ(app.mDeferredMessages.size(), 5u) << "nothing is queued behind a close";
}

TEST_F(Window, AltF4AsksToClose) {
  TestApp app;
  app.Init();
  const platform::WindowId main = app.mMainWindow.load();
  // Another key with Alt is answered with 0 and posts nothing, so the close found below can only
  // come from F4.
  EXPECT_EQ(app.WindowProc(main, Msg::sys_key_down, 'X', 0), 0);
  EXPECT_EQ(ws.pending(), 0u);
  app.WindowProc(main, Msg::sys_key_down, platform::key::f4, 0);
  platform::Message m;
  ASSERT_TRUE(ws.peek_message(m));
  EXPECT_EQ(m.msg, Msg::close);
  EXPECT_EQ(m.window, main);
}

// A switch out of windowed mode creates a new window, so a changed last_window shows that it took
// place. When windowed mode is forced, both the mode and the window stay as they were.
TEST_F(Window, AltEnterSwitchesUnlessForced) {
  const bool forced[] = {false, true};
  for (bool force : forced) {
    TestApp app;
    app.Init();
    // Set after Init, so both rounds start from the same windowed application.
    app.mForceWindowed = force;
    const platform::WindowId before = ws.last_window();
    app.WindowProc(app.mMainWindow.load(), Msg::sys_key_down, platform::key::enter, 0);
    app.DispatchQueuedMessages(false);
    EXPECT_EQ(app.mIsWindowed, force) << force;
    EXPECT_EQ(ws.last_window() != before, !force) << force;
  }
}

// The first failure makes the application try the other window mode; the second leaves nothing to
// try, so it shows one error box and shuts down.
TEST_F(Window, TwoRendererFailuresShowTheMessageAndShutDown) {
  TestApp app;
  ws.fail_frame_sinks(2);
  app.Init();
  const auto boxes = ws.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"This application requires 3D Acceleration to run.");
  EXPECT_EQ(boxes[0].caption, u"You need 3D Acceleration");
  EXPECT_TRUE(boxes[0].flags & platform::box::icon_error);
  EXPECT_TRUE(app.mShutdown.load());
  EXPECT_TRUE(app.mForceWindowed);
  EXPECT_FALSE(app.mInitialized);
  // A new application has no sound manager, so null here means Init stopped before making one.
  EXPECT_EQ(app.mSoundManager, nullptr);
}

TEST_F(Window, OneRendererFailureFallsBackToFullScreen) {
  TestApp app;
  ws.fail_frame_sinks(1);
  app.Init();
  EXPECT_TRUE(ws.boxes().empty());
  EXPECT_FALSE(app.mShutdown.load());
  EXPECT_TRUE(app.mForceFullscreen);
  EXPECT_FALSE(app.mCreatedWindowed);
}

// Mutes nest: after two mutes and one unmute the count is 1 and both volumes given out stay at
// zero. Only the unmute that reaches 0 brings back 0.85.
TEST_F(Window, MuteCountsAndManagersHoldZero) {
  TestApp app;
  app.Init();
  app.Mute();
  app.Mute();
  app.Unmute();
  EXPECT_TRUE(app.IsMuted());
  EXPECT_DOUBLE_EQ(app.mMusicGiven, 0.0);
  EXPECT_DOUBLE_EQ(app.mSoundManager->GetVolume(), 0.0);
  app.Unmute();
  EXPECT_FALSE(app.IsMuted());
  EXPECT_DOUBLE_EQ(app.mMusicGiven, 0.85);
  EXPECT_DOUBLE_EQ(app.mSoundManager->GetVolume(), 0.85);
  // One unmute too many leaves the count at 0. At -1, the next Mute would only bring it back to 0.
  app.Unmute();
  EXPECT_EQ(app.mMuteCount, 0);
}

// The setting and the volume given to the music are separate: while muted the getter returns the
// new 0.5 but the music gets 0, and the unmute hands on the new value.
TEST_F(Window, MusicVolumeWhileMutedIsStored) {
  TestApp app;
  app.Init();
  app.Mute();
  app.SetMusicVolume(0.5);
  EXPECT_DOUBLE_EQ(app.GetMusicVolume(), 0.5);
  EXPECT_DOUBLE_EQ(app.mMusicGiven, 0.0);
  app.Unmute();
  EXPECT_DOUBLE_EQ(app.mMusicGiven, 0.5);
}

// Without a sound manager the master volume is the stored sound volume.
TEST_F(Window, MasterVolumeWithoutSoundManager) {
  // Init is left out on purpose, so that no sound manager exists.
  TestApp app;
  ASSERT_EQ(app.mSoundManager, nullptr);
  app.SetMasterVolume(0.3);
  EXPECT_DOUBLE_EQ(app.GetMasterVolume(), 0.3);
  EXPECT_DOUBLE_EQ(app.GetSfxVolume(), 0.3);
}

TEST_F(Window, FocusLossMutesAndReleasesButtons) {
  TestApp app;
  app.Init();
  const platform::WindowId main = app.mMainWindow.load();
  // The button is still down when focus goes, and no release message follows; the application has
  // to let go of it itself.
  app.WindowProc(main, Msg::left_down, 0, platform::pack_point(10, 10));
  app.WindowProc(main, Msg::activate_app, 0, 0);
  app.DispatchQueuedMessages(false);
  EXPECT_FALSE(app.mHasFocus);
  EXPECT_TRUE(app.IsMuted());
  EXPECT_EQ(app.mAutoMuteCount, 1);
  EXPECT_EQ(app.mWidgetManager->mDownButtons, 0);
  // A first parameter of 1 means the application is active again, which lifts the automatic mute
  // without a call to Unmute.
  app.WindowProc(main, Msg::activate_app, 1, 0);
  app.DispatchQueuedMessages(false);
  EXPECT_TRUE(app.mHasFocus);
  EXPECT_FALSE(app.IsMuted());
}

TEST_F(Window, MouseAndCharactersReachTheWidgets) {
  TestApp app;
  app.Init();
  InputWidget widget;
  // Covers the whole application area, so every point below hits this widget.
  widget.Resize(0, 0, app.mWidth, app.mHeight);
  app.mWidgetManager->AddWidget(&widget);
  app.mWidgetManager->SetFocus(&widget);  // wheel and characters go to the focus widget
  const platform::WindowId main = app.mMainWindow.load();
  // Wheel values count 120 to a notch, and the rest is cut off: 240 gives 2, -120 gives -1, 100
  // gives 0. The negative value travels sign-extended in the unsigned parameter.
  const struct {
    Msg msg;
    uint64_t wparam;
    int64_t lparam;
  } input[] = {
      {Msg::left_down, 0, platform::pack_point(10, 20)},  {Msg::left_up, 0, platform::pack_point(10, 20)},
      {Msg::left_double, 0, platform::pack_point(11, 21)}, {Msg::right_double, 0, platform::pack_point(1, 2)},
      {Msg::middle_down, 0, platform::pack_point(3, 4)},  {Msg::mouse_wheel, uint64_t(int64_t(240)), 0},
      {Msg::mouse_wheel, uint64_t(int64_t(-120)), 0},     {Msg::mouse_wheel, uint64_t(int64_t(100)), 0},
      {Msg::character, 0x416, 0},
  };
  for (const auto& m : input) app.WindowProc(main, m.msg, m.wparam, m.lparam);
  app.DispatchQueuedMessages(false);
  // The last number of a button event is its click code: 1 for left, 2 for a left double click, -2
  // for a right double click, 3 for middle. Character 0x416 is logged as 1046.
  EXPECT_EQ(widget.mLog,
            "down 10,20 1;up 10,20 1;down 11,21 2;down 1,2 -2;down 3,4 3;wheel 2;wheel -1;wheel 0;char 1046;");
  // The widget is declared after the application and so is destroyed first; the manager must not
  // keep a pointer to it.
  app.mWidgetManager->RemoveWidget(&widget);
}

// Positions too far for 16 bits are clamped, never wrapped.
TEST_F(Window, MousePositionsAreClampedToSixteenBits) {
  // Input point, then what comes back from the packed value. Cut to 16 bits, 70000 would turn into
  // 4464 and 65536 into 0; both must give 32767. Small negative values keep their sign.
  const struct {
    int x, y, px, py;
  } cases[] = {{40000, -40000, 32767, -32768}, {-5, 7, -5, 7}, {32767, -32768, 32767, -32768}, {70000, 65536, 32767, 32767}};
  for (const auto& c : cases) {
    const int64_t l = platform::pack_point(c.x, c.y);
    EXPECT_EQ(platform::point_x(l), c.px);
    EXPECT_EQ(platform::point_y(l), c.py);
  }
}

TEST_F(Window, WideAspect) {
  const struct {
    int w, h;
    // The 4:3 sizes, ratio 1.33, are not wide; 1280 x 800, ratio 1.6, and 1280 x 720, ratio 1.78,
    // are.
    bool wide;
  } cases[] = {{640, 480, false}, {1024, 768, false}, {800, 600, false}, {1280, 800, true}, {1280, 720, true}};
  for (const auto& c : cases) {
    TestApp app;
    app.mWidth = c.w;
    app.mHeight = c.h;
    EXPECT_EQ(app.IsWideAspect(), c.wide) << c.w << "x" << c.h;
  }
}

TEST_F(Window, NotifyTypeZeroRestoresAndRaises) {
  TestApp app;
  app.Init();
  const platform::WindowId main = app.mMainWindow.load();
  ws.set_minimized(main, true);
  // With no window active, the final check can only pass if the notice itself raised the main
  // window.
  ws.set_active(0);
  app.WindowProc(main, Msg::notify, 1, 0);
  EXPECT_EQ(ws.window(main).state, platform::Show::minimize) << "other types do nothing";
  app.WindowProc(main, Msg::notify, 0, 0);
  EXPECT_NE(ws.window(main).state, platform::Show::minimize);
  EXPECT_EQ(ws.active_window(), main);
}

TEST_F(Window, CursorImageShowsForKindTwelve) {
  TestApp app;
  app.Init();
  // No mouse message is sent in this test, so the flag is set by hand.
  app.mMouseInWindow = true;
  auto image = std::make_shared<Pax::MemoryImage>();
  app.SetCursorImage(12, image);
  app.SetCursorKind(12);
  EXPECT_FALSE(app.mSysCursor);
  EXPECT_EQ(ws.cursor(), platform::Cursor::none);
  app.SetCursorImage(1, image);
  app.SetCursorKind(1);
  EXPECT_TRUE(app.mSysCursor) << "custom cursors are off: the hand shows";
  EXPECT_EQ(ws.cursor(), platform::Cursor::custom_1);
}

TEST_F(Window, ImagesRegisterWithTheApplication) {
  // Held by pointer so that the application can be destroyed before an image that belongs to it.
  auto app = std::make_unique<TestApp>();
  {
    Pax::MemoryImage image(app.get());
    EXPECT_EQ(app->mMemoryImageSet.count(&image), 1u);
  }
  EXPECT_TRUE(app->mMemoryImageSet.empty());
  // An image that outlives the application no longer reports to it.
  auto survivor = std::make_unique<Pax::MemoryImage>(app.get());
  // The application's destructor clears the image's back pointer; without that, the image's own
  // destructor would reach into freed memory.
  app.reset();
  EXPECT_EQ(survivor->mApp, nullptr);
  survivor.reset();
}

// A notice of another size is dropped; the running copy hears the right one.
TEST_F(Window, SingleInstanceNotices) {
  // The process id keeps test processes running at the same time from sharing one instance name.
  const std::string product = "AppTestNotice" + std::to_string(getpid());
  platform::SingleInstance first(product), second(product);
  ASSERT_TRUE(first.acquire());
  EXPECT_FALSE(second.acquire());
  // Start values that differ from the notice's 0 and 7, so the checks show that poll really wrote
  // them.
  uint32_t type = 99, parameter = 99;
  EXPECT_FALSE(first.poll(type, parameter));
  {
    // A stray datagram of four bytes.
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = first.socket_path();
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const char junk[4] = {1, 2, 3, 4};
    ASSERT_EQ(sendto(fd, junk, sizeof(junk), 0, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 4);
    // Datagrams keep their boundaries, so poll meets one message that is too short and one that is
    // too long. The single poll after the notify must pass over both and return the real notice.
    const char longer[12] = {};
    ASSERT_EQ(sendto(fd, longer, sizeof(longer), 0, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 12);
    close(fd);
  }
  ASSERT_TRUE(second.notify(0, 7));
  ASSERT_TRUE(first.poll(type, parameter));
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(parameter, 7u);
  EXPECT_FALSE(first.poll(type, parameter));
}

// In screen-saver mode three moves to new places are swallowed; the fourth
// ends the screen saver, but not within a second after the monitor was
// powered down.
TEST_F(Window, ScreenSaverEndsOnTheFourthMove) {
  TestApp app;
  app.mScreenSaverMode = true;
  app.Init();
  EXPECT_FALSE(app.mOnlyOneInstance);
  EXPECT_EQ(app.GetCursorKind(), 11);
  const platform::WindowId main = app.mMainWindow.load();
  int64_t result = -1;
  for (int i = 1; i <= 3; ++i)
    EXPECT_TRUE(Pax::ScreenSaverFilter(main, Msg::mouse_move, 0, platform::pack_point(10 * i, 0), result)) << i;
  // Were this repeat counted, it would be the fourth move and end the screen saver.
  EXPECT_TRUE(Pax::ScreenSaverFilter(main, Msg::mouse_move, 0, platform::pack_point(30, 0), result))
      << "the same place is no move";
  EXPECT_FALSE(Pax::ScreenSaverFilter(main, Msg::sys_command, platform::sys_command::monitor_power, 0, result));
  // This is the fourth new place, so it is no longer swallowed, but the clock has not moved since
  // the monitor message and no close is posted.
  EXPECT_FALSE(Pax::ScreenSaverFilter(main, Msg::mouse_move, 0, platform::pack_point(40, 0), result));
  EXPECT_EQ(ws.pending(), 0u) << "too soon after the monitor went off";
  // After a full 1000 ms the next move to a new place posts the close.
  ws.advance(1000);
  EXPECT_FALSE(Pax::ScreenSaverFilter(main, Msg::mouse_move, 0, platform::pack_point(50, 0), result));
  platform::Message m;
  ASSERT_TRUE(ws.peek_message(m));
  EXPECT_EQ(m.msg, Msg::close);
  EXPECT_FALSE(Pax::ScreenSaverFilter(main, Msg::key_down, 'A', 0, result)) << "closing: nothing is handled";
}
