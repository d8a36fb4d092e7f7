#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "AppTestSupport.h"
#include "framework/d3d/D3DInterface.h"
#include "framework/graphics/CursorDrawer.h"
#include "framework/graphics/Graphics.h"

using namespace apptest;

using Loop = AppFixture;

namespace {
struct TrackedWidget : Pax::Widget {
  explicit TrackedWidget(bool* deleted) : mDeleted(deleted) {}
  ~TrackedWidget() override { *mDeleted = true; }
  bool* mDeleted;
};
}  // namespace

// The variable step sleeps 1 ms at a time until a frame (10 ms at 100 frames
// a second) has gathered, then updates once with the whole milliseconds and
// keeps the fraction.
TEST_F(Loop, VariableStepSleepsUntilAFrameIsDue) {
  struct Case {
    double multiplier;
    int sleeps;
    int delta;
    double rest;
  } cases[] = {{1.0, 10, 10, 0.0}, {1.5, 7, 10, 0.5}, {0.25, 40, 10, 0.0}, {3.0, 4, 12, 0.0}};
  for (const Case& c : cases) {
    TestApp app;
    app.mUpdateMultiplier = c.multiplier;
    const int sleeps_before = ws.sleep_count();
    ASSERT_TRUE(app.UpdateApp());
    EXPECT_EQ(ws.sleep_count() - sleeps_before, c.sleeps) << c.multiplier;
    EXPECT_EQ(app.mUpdateCount, 1);
    EXPECT_EQ(app.mUpdateDelta, c.delta) << c.multiplier;
    EXPECT_DOUBLE_EQ(app.mUpdateTimeAccumulator, c.rest) << c.multiplier;
  }
}

TEST_F(Loop, AStallGivesAtMostOneSecond) {
  TestApp app;
  ASSERT_TRUE(app.UpdateApp());
  ws.advance(5000);
  ASSERT_TRUE(app.UpdateApp());
  EXPECT_EQ(app.mUpdateDelta, 1000);
  EXPECT_EQ(app.mUpdateCount, 2);
}

TEST_F(Loop, FixedStepDrawsAfterAtMostNineUpdates) {
  TestApp app;
  app.mUnfixedStep = false;
  app.UpdateTimeAccumulator();
  ws.advance(5000);  // a second of updates is due
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(app.UpdateAppStep());
  int run = 0, longest = 0, draws = 0;
  for (char e : app.mEvents) {
    if (e == 'U') {
      longest = std::max(longest, ++run);
    } else {
      run = 0;
      ++draws;
    }
  }
  EXPECT_EQ(longest, 9);
  EXPECT_GT(draws, 1);
  EXPECT_EQ(app.mEvents.substr(0, 10), "UUUUUUUUUD");
}

TEST_F(Loop, FixedStepWithMultiplierTwoUpdatesEveryFiveMs) {
  TestApp app;
  app.mUnfixedStep = false;
  app.mUpdateMultiplier = 2.0;
  app.UpdateTimeAccumulator();
  ws.advance(5);  // 5 ms count as 10 at twice the speed: one 5 ms period is due twice
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(app.UpdateAppStep());
  EXPECT_EQ(app.mUpdateCount, 2);
}

// With fractional updates at 60 frames a second the period is 16.67 ms. On
// a clock that only sleeping moves, the first sleep gathers 16 ms, and the
// rest of 0.67 ms must still be slept: the update then comes at 17 ms, and
// the 0.33 ms slept past the period stay in the accumulator.
TEST_F(Loop, FixedStepSleepsARestBelowOneMillisecond) {
  TestApp app;
  app.mUnfixedStep = false;
  app.mFractionalUpdates = true;
  app.mMaxFrameRate = 60;
  app.mVSyncBroken = true;  // not locked to the display: the clock decides
  app.UpdateTimeAccumulator();
  const uint32_t start = ws.time_ms();
  for (int i = 0; i < 40 && app.mUpdateCount == 0; ++i) ASSERT_TRUE(app.UpdateAppStep());
  ASSERT_EQ(app.mUpdateCount, 1) << "no update within 40 steps";
  EXPECT_EQ(ws.time_ms() - start, 17u);
  ASSERT_TRUE(app.UpdateAppStep());  // the pass after the update takes the period off
  EXPECT_EQ(app.mUpdateCount, 1);
  EXPECT_NEAR(app.mUpdateTimeAccumulator, 17.0 - 1000.0 / 60.0, 1e-9);
}

TEST_F(Loop, SafeDeleteWaitsForItsDepth) {
  struct Case {
    int queued, processed;
    bool deleted;
  } cases[] = {{2, 3, false}, {2, 2, true}, {2, 1, true}};
  for (const Case& c : cases) {
    TestApp app;
    bool deleted = false;
    app.mUpdateDepth = c.queued;
    app.SafeDeleteWidget(new TrackedWidget(&deleted));
    app.mUpdateDepth = c.processed;
    app.ProcessSafeDeleteList();
    EXPECT_EQ(deleted, c.deleted) << c.queued << " at " << c.processed;
    app.mUpdateDepth = 0;
    app.ProcessSafeDeleteList();
    EXPECT_TRUE(deleted);
  }
}

// A paused run ends each step, so the next step pumps messages again and the
// pause can be ended.
TEST_F(Loop, APausedRunStillPumps) {
  const bool unfixed[] = {false, true};
  for (bool step : unfixed) {
    TestApp app;
    app.Init();
    app.mUnfixedStep = step;
    app.mPaused = true;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(app.UpdateAppStep());
    ws.post_message({app.mMainWindow.load(), platform::Msg::key_down, 'P', 0});
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(app.UpdateAppStep());
    EXPECT_TRUE(app.mWidgetManager->mKeyDown['P']) << step;
    EXPECT_EQ(app.mUpdateCount, 0);
  }
}

TEST_F(Loop, RunMainLoopEndsOnClose) {
  TestApp app;
  app.Init();
  ws.post_message({app.mMainWindow.load(), platform::Msg::close, 0, 0});
  app.RunMainLoop();
  EXPECT_TRUE(app.mShutdown.load());
  EXPECT_TRUE(app.mClosedByUser);
}

TEST_F(Loop, DrawPresentsTheScreenToTheSink) {
  TestApp app;
  app.Init();
  app.mCursorChanged = true;
  EXPECT_TRUE(app.PaxAppBase::DrawDirtyStuff());
  const auto frame = ws.last_frame();
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);
  EXPECT_EQ(frame.pixels[0], 0xFF000000u) << "a cleared frame";
  EXPECT_EQ(app.mPresentCount, 1);
  EXPECT_EQ(app.mDrawCount.load(), 1);
}

// During playback each presented frame draws the cursor where the played
// input has put the pointer by then, whatever the cursor thread last set;
// while recording the cursor thread's position stays.
TEST_F(Loop, PlaybackDrawsTheCursorAtThePlayedPointer) {
  struct Spot : Pax::BaseCursorDrawer {
    void Update(float) override {}
    void Draw(Pax::Graphics*, int x, int y) override { drawn.emplace_back(x, y); }
    std::vector<std::pair<int, int>> drawn;
  };
  TestApp app;
  app.Init();
  ASSERT_TRUE(app.mInitialized);
  const auto spot = std::make_shared<Spot>();
  app.mD3DInterface->SetCursorDrawer(spot);
  app.mD3DInterface->SetCursorPosition(7, 9);  // as the cursor thread left it
  app.mDemoMouseX.store(120);
  app.mDemoMouseY.store(45);
  app.mCursorChanged = true;
  ASSERT_TRUE(app.PaxAppBase::DrawDirtyStuff());
  app.mPlayingDemo.store(true);
  app.mCursorChanged = true;
  ASSERT_TRUE(app.PaxAppBase::DrawDirtyStuff());
  app.mPlayingDemo.store(false);
  EXPECT_EQ(spot->drawn, (std::vector<std::pair<int, int>>{{7, 9}, {120, 45}}));
}

// A draw with nothing marked dirty draws and presents nothing and sets the
// skipped flag; a change draws and presents at once; with nothing changed
// the screen is still presented once a second, and when the cursor changed,
// drawn whole again: the last present cleared the back buffer, and a frame
// of nothing would show black.
TEST_F(Loop, UnchangedScreenIsPresentedOnlyOnceASecond) {
  struct Counted : Pax::Widget {
    void Draw(Pax::Graphics* g) override {
      ++draws;
      g->SetColor(Pax::Color(0x20, 0x60, 0xA0));
      g->FillRect(0, 0, mWidth, mHeight);
    }
    int draws = 0;
  } widget, other;
  TestApp app;
  app.Init();
  ASSERT_TRUE(app.mInitialized);
  widget.Resize(10, 10, 50, 50);
  other.Resize(300, 300, 20, 20);
  app.mWidgetManager->AddWidget(&widget);
  app.mWidgetManager->AddWidget(&other);
  EXPECT_TRUE(app.PaxAppBase::DrawDirtyStuff());  // the new window and widgets
  EXPECT_EQ(widget.draws, 1);
  const struct {
    const char* what;
    std::function<void()> before;
    bool presented;
    bool skipped;
    int draws;
  } steps[] = {
      {"nothing changed", [] {}, false, true, 1},
      {"still nothing, 999 ms on", [&] { ws.advance(999); }, false, true, 1},
      {"a widget marked dirty", [&] { widget.MarkDirty(); }, true, false, 2},
      {"nothing changed again", [] {}, false, true, 2},
      {"a second since the last present", [&] { ws.advance(1000); }, true, false, 3},
      {"the cursor changed", [&] { app.mCursorChanged = true; }, true, false, 4},
      {"a widget moved", [&] { widget.Move(20, 10); }, true, false, 5},
      {"another widget taken away", [&] { app.mWidgetManager->RemoveWidget(&other); }, true, false, 6},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    const int presents = app.mPresentCount;
    const int drawn = app.mDrawCount.load();
    app.mUpdatedSinceDraw = true;
    s.before();
    EXPECT_EQ(app.PaxAppBase::DrawDirtyStuff(), s.presented);
    EXPECT_EQ(app.mPresentCount - presents, s.presented ? 1 : 0);
    EXPECT_EQ(app.mDrawCount.load() - drawn, s.presented ? 1 : 0);
    EXPECT_EQ(app.mLastDrawSkipped, s.skipped);
    EXPECT_FALSE(app.mUpdatedSinceDraw);
    EXPECT_EQ(widget.draws, s.draws);
    // The window shows the widget, never a frame of nothing.
    const auto frame = ws.last_frame();
    ASSERT_EQ(frame.width, 640);
    EXPECT_EQ(frame.pixels[size_t(25) * 640 + 25], 0xFF2060A0u);
  }
  app.mWidgetManager->RemoveWidget(&widget);
  app.Shutdown();
}
