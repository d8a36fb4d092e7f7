/*
 * Drives the application's outer parts: resource loaders and shared images, the renderer's cursor
 * and Present, the cursor thread, the statistics written at exit, and key messages. Each test
 * builds its own TestApp and reads its members directly, while the fixture's `ws` supplies the
 * mouse position and hands back the last presented frame. Tests of the exit statistics route debug
 * output into the one `captured` string, so they clear it and set the sink before Start, then
 * remove the sink before reading. The texture table is shared too, beyond the life of one
 * application.
 */
#include <thread>

#include "AppTestSupport.h"
#include "animation/a3d/ResourceA3d.h"
#include "corva/fw/ResourceSound.h"
#include "framework/d3d/D3DInterface.h"
#include "framework/graphics/CursorDrawer.h"
#include "framework/graphics/ImageResources.h"
#include "framework/fonts/FontResources.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/resource/ResourceManager.h"
#include "platform/Debugger.h"
#include "resources/ResourceManager.h"

using namespace apptest;

using Front = AppFixture;

TEST_F(Front, ResourceLoadersAreRegistered) {
  TestApp app;
  app.Init();
  ASSERT_NE(app.mTypedResourceManager, nullptr);
  // An empty pointer and a loader of another type both fail the cast, so one check covers the name
  // and the type registered under it.
  EXPECT_TRUE(std::dynamic_pointer_cast<Pax::ResourceImageLoader>(app.mTypedResourceManager->loader("pax::image")));
  EXPECT_TRUE(std::dynamic_pointer_cast<Pax::ResourceFontLoader>(app.mTypedResourceManager->loader("pax::font")));
  EXPECT_TRUE(std::dynamic_pointer_cast<corva::fw::ResourceA3dLoader>(app.mTypedResourceManager->loader("a3d::animation")));
  EXPECT_TRUE(
      std::dynamic_pointer_cast<corva::fw::ResourceSoundLoader>(app.mTypedResourceManager->loader("corva::fw::sound")));
  // Starts at true so the check passes only if the call itself wrote false.
  bool is_new = true;
  app.GetSharedImage("images/none.png", "", &is_new);
  EXPECT_FALSE(is_new);
  app.DestroyResourceManager();
  EXPECT_EQ(app.mTypedResourceManager, nullptr);
  EXPECT_FALSE(Pax::GetResourceImage("images/none.png"));
}

TEST_F(Front, ManifestDeletesByGroup) {
  TestApp app;
  app.Init();
  Pax::ResourceManager::ResMap map;
  // The map holds bare pointers; this vector owns the records and must outlive every use of the
  // map.
  std::vector<std::unique_ptr<Pax::ResourceManager::SoundRes>> owned;
  const struct {
    const char* id;
    const char* group;
    int sound;
  } records[] = {{"a", "menu", 3}, {"b", "game", 4}, {"c", "menu", -1}};
  // Record c starts at -1, the value a released sound gets, so the group delete also meets a
  // record with nothing to release.
  for (const auto& r : records) {
    auto res = std::make_unique<Pax::ResourceManager::SoundRes>();
    res->mResGroup = r.group;
    res->mSoundId = r.sound;
    res->mApp = &app;
    map[r.id] = res.get();
    owned.push_back(std::move(res));
  }
  // The downcast holds because only SoundRes records are put in the map. Ask only for a, b or c:
  // operator[] would insert a null pointer for another id, and it would be dereferenced.
  auto sound = [&](const char* id) { return static_cast<Pax::ResourceManager::SoundRes&>(*map[id]).mSoundId; };
  app.mResourceManager->DeleteResourcesInMap(map, "menu");
  EXPECT_EQ(sound("a"), -1);
  EXPECT_EQ(sound("b"), 4);
  EXPECT_EQ(sound("c"), -1);
  app.mResourceManager->DeleteResourcesInMap(map, "");
  EXPECT_EQ(sound("b"), -1);
  EXPECT_EQ(map.size(), 3u) << "the records stay";
}

TEST_F(Front, SharedTextureTableCountsUses) {
  Pax::MemoryImage parent;
  auto& table = Pax::SharedTextureTable::Get();
  table.AddUse(&parent);
  table.AddUse(&parent);
  table.ReleaseUse(&parent);
  EXPECT_EQ(table.UseCount(&parent), 1);
  table.ReleaseUse(&parent);
  EXPECT_EQ(table.UseCount(&parent), 0);
  // This use is left open for the application's destructor to drop.
  table.AddUse(&parent);
  { TestApp app; }
  EXPECT_EQ(table.UseCount(&parent), 0) << "the application's end empties the table";
}

TEST_F(Front, RendererCursorAndFlush) {
  TestApp app;
  app.Init();
  Pax::D3DInterface& d3d = *app.mD3DInterface;
  auto drawer = std::make_shared<Pax::CursorImageDrawer>(nullptr);
  EXPECT_TRUE(d3d.SetCursorDrawer(drawer));
  EXPECT_FALSE(d3d.SetCursorDrawer(drawer)) << "the drawer already held";
  EXPECT_TRUE(d3d.SetCursorImage(nullptr));
  // Read after the set-up, so the difference counts only the Present that follows.
  const int before = d3d.mFlushWithoutDrawing;
  d3d.Present();
  EXPECT_EQ(d3d.mFlushWithoutDrawing, before + 1) << "nothing was drawn since the last present";
  EXPECT_EQ(ws.present_count(), 1) << "it still presents";
  // A cursor image is drawn centred on the cursor position.
  auto arrow = std::make_shared<Pax::MemoryImage>();
  const uint32_t pixels[4] = {0xFFFF00FFu, 0xFFFF00FFu, 0xFFFF00FFu, 0xFFFF00FFu};
  arrow->SetBits(pixels, 2, 2, true);
  d3d.SetCursorImage(arrow);
  d3d.SetCursorPosition(100, 50);
  d3d.Present();
  const auto frame = ws.last_frame();
  // Pixels are indexed as y * 640 + x. The 2 by 2 image centred on (100, 50) starts at (99, 49)
  // and ends at (100, 50), so (101, 51) lies just outside and keeps the black of the cleared
  // frame.
  EXPECT_EQ(frame.pixels[49 * 640 + 99], 0xFFFF00FFu);
  EXPECT_EQ(frame.pixels[50 * 640 + 100], 0xFFFF00FFu);
  EXPECT_EQ(frame.pixels[51 * 640 + 101], 0xFF000000u);
}

namespace {
// Keeps the main loop running until the cursor thread has delivered the position the test waits
// for, then ends it from inside an update.
class CursorApp : public TestApp {
 public:
  void UpdateFrames() override {
    TestApp::UpdateFrames();
    const bool moved = mD3DInterface->mCursorX.load() == 100 && mD3DInterface->mCursorY.load() == 50;
    // The five-second limit turns a cursor that never arrives into failed position checks instead
    // of a hang. The sleep gives the cursor thread time to run.
    if (moved || std::chrono::steady_clock::now() - mStarted > std::chrono::seconds(5)) Shutdown();
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::chrono::steady_clock::time_point mStarted = std::chrono::steady_clock::now();
};

std::string captured;
// Appends by length, since the text need not end in a zero, and collects the output of several
// calls.
void capture(const char* text, std::size_t length, void*) { captured.append(text, length); }
}  // namespace

// The cursor thread follows the mouse in virtual coordinates; Start reports
// its statistics without "Avg FPS" when nothing took time to draw.
TEST_F(Front, StartRunsTheCursorThread) {
  CursorApp app;
  app.Init();
  const auto w = ws.window(app.mMainWindow.load());
  // The mouse is placed in desktop coordinates, so the window's origin is added: a window at (192,
  // 110) puts it at (292, 160), which the application must report as (100, 50).
  ws.set_cursor_pos({w.desc.x + 100, w.desc.y + 50});
  captured.clear();
  platform::set_debug_output_sink(&capture, nullptr);
  app.Start();
  platform::set_debug_output_sink(nullptr, nullptr);
  EXPECT_EQ(app.mD3DInterface->mCursorX.load(), 100);
  EXPECT_EQ(app.mD3DInterface->mCursorY.load(), 50);
  // The thread must have ended when Start returns, because the application it uses is destroyed at
  // the end of the test.
  EXPECT_FALSE(app.mCursorThreadRunning.load());
  EXPECT_NE(captured.find("Seconds       = "), std::string::npos);
  EXPECT_NE(captured.find("Update Count  = "), std::string::npos);
  EXPECT_EQ(captured.find("Avg FPS"), std::string::npos);
}

namespace {
// Lets one update through and then shuts down, so Start goes almost straight to its statistics.
class StopAtOnceApp : public TestApp {
 public:
  void UpdateFrames() override {
    TestApp::UpdateFrames();
    Shutdown();
  }
};
}  // namespace

// The statistics at exit are plain lines on standard error: each ends in a
// line feed alone, with no carriage return left in front of it.
TEST_F(Front, StartStatisticsLinesEndInLineFeed) {
  StopAtOnceApp app;
  app.Init();
  // Some drawing time must be on record, or the "Avg FPS" line is left out and only six of the
  // seven lines appear.
  app.mDrawTime = 40;
  app.mScreenBltTime = 60;
  captured.clear();
  platform::set_debug_output_sink(&capture, nullptr);
  app.Start();
  platform::set_debug_output_sink(nullptr, nullptr);
  EXPECT_EQ(captured.find('\r'), std::string::npos) << captured;
  std::vector<std::string> lines;
  // Cuts the text at each line feed: "a\nb\n" gives "a" and "b" and stops at the end, while text
  // after the last line feed fails the assertion.
  for (size_t at = 0; at < captured.size();) {
    const size_t end = captured.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "an unfinished line: " << captured.substr(at);
    lines.push_back(captured.substr(at, end - at));
    at = end + 1;
  }
  const char* const labels[] = {"Seconds       = ", "Sleep Count   = ", "Update Count  = ", "Draw Count    = ",
                                "Draw Time     = ", "Screen Blt    = ", "Avg FPS       = "};
  // Must stop the test on a mismatch, as the loop below indexes `labels` by the number of lines
  // found.
  ASSERT_EQ(lines.size(), std::size(labels)) << captured;
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(labels[i], 0), 0u) << lines[i];
}

TEST_F(Front, CtrlAltDTogglesTheDebugKeys) {
  TestApp app;
  app.Init();
  const platform::WindowId main = app.mMainWindow.load();
  // A key pressed while Alt is down arrives as a system key, so Alt and D use sys_key_down and
  // only Control comes as key_down.
  app.WindowProc(main, platform::Msg::key_down, platform::key::control, 0);
  app.WindowProc(main, platform::Msg::sys_key_down, platform::key::alt, 0);
  app.WindowProc(main, platform::Msg::sys_key_down, 'D', 0);
  app.DispatchQueuedMessages(false);
  EXPECT_TRUE(app.mDebugKeysEnabled);
  EXPECT_FALSE(app.mWidgetManager->mKeyDown['D']) << "the toggle is not passed on";
}
