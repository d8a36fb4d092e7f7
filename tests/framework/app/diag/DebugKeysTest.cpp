// The developer aids: function keys and their modes, the overlays' content,
// the memory report, the screenshot numbering and the image list.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "../AppTestSupport.h"
#include "framework/app/DebugReports.h"
#include "framework/d3d/D3DInterface.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/util/StringUtil.h"
#include "platform/Files.h"

namespace debug_keys_test_cases {

namespace {

namespace dbg = Pax::Debug;

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A font of fixed metrics that keeps what it was asked to draw.
struct TestFont : Pax::Font {
  TestFont() { mAscent = 9, mHeight = 12; }
  Pax::Font* Clone() override { return new TestFont(*this); }
  void DrawString(Pax::Graphics*, int x, int y, const std::wstring& text, const Pax::Color&, const Pax::Rect&) override {
    drawn.push_back({x, y, text});
  }
  struct Call {
    int x, y;
    std::wstring text;
  };
  std::vector<Call> drawn;
};

constexpr uint32_t kF3 = 0x72, kF5 = 0x74, kF8 = 0x77, kF10 = 0x79;

class DebugKeys : public apptest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    app.reset(new apptest::TestApp);
    app->Init();
    app->mRecordingDemo = false;
  }
  void TearDown() override {
    app.reset();
    AppFixture::TearDown();
  }
  void hold(uint32_t key, bool down) { app->mWidgetManager->mKeyDown[key] = down; }
  std::unique_ptr<apptest::TestApp> app;
};

TEST_F(DebugKeys, F3ShowsAndCyclesTheOverlay) {
  struct Step {
    bool shift;
    bool shown;
    int mode;
  } steps[] = {
      {true, true, 1},    // from hidden, Shift+F3 shows the mouse position
      {true, true, 0},    // again: back to the statistics
      {false, false, 0},  // F3 hides
      {false, true, 0},   // F3 shows the statistics
  };
  for (const auto& s : steps) {
    hold(0x10, s.shift);
    EXPECT_FALSE(app->HandleDebugKey(kF3));
    EXPECT_EQ(app->mShowFPS, s.shown);
    EXPECT_EQ(app->mShowFPSMode, s.mode);
  }
  hold(0x10, false);
  // Shown again: 0 frames per second until a second has passed.
  TestFont font;
  app->mDebugFont = &font;
  app->DrawDebugOverlay();
  ASSERT_FALSE(app->mOverlayLines.empty());
  EXPECT_EQ(app->mOverlayLines[0], L"FPS: 0");
  ASSERT_TRUE(app->mStatsImage);
  EXPECT_EQ(app->mStatsImage->mWidth, 150);
  EXPECT_EQ(app->mStatsImage->mHeight, 8 * 12 + 32);
  for (int i = 0; i < 49; ++i) app->DrawDebugOverlay();
  ws.set_time(ws.time_ms() + 1000);
  app->DrawDebugOverlay();  // the 50th frame closes the second
  EXPECT_EQ(app->mOverlayLines[0], L"FPS: 50");
  ASSERT_EQ(app->mOverlayLines.size(), 9u);
  EXPECT_EQ(app->mOverlayLines[5], L"c(a, p, f): 32, 0, 32");
  EXPECT_EQ(app->mOverlayLines[6].substr(app->mOverlayLines[6].find(L'/')), L"/ 512");
  // Nine lines at x = 2: the first on the ascent, line k at ascent + k x height + 4.
  ASSERT_GE(font.drawn.size(), 9u);
  const auto last = std::vector<TestFont::Call>(font.drawn.end() - 9, font.drawn.end());
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(last[k].x, 2);
    EXPECT_EQ(last[k].y, k == 0 ? 9 : 9 + k * 12 + 4) << k;
  }
  app->mDebugFont = nullptr;
}

TEST_F(DebugKeys, MousePositionOverlay) {
  TestFont font;
  app->mDebugFont = &font;
  app->DrawMousePosOverlay(12, 345);
  ASSERT_TRUE(app->mMouseImage);
  EXPECT_EQ(app->mMouseImage->mWidth, 50);
  EXPECT_EQ(app->mMouseImage->mHeight, 16);
  ASSERT_EQ(font.drawn.size(), 1u);
  EXPECT_EQ(font.drawn[0].text, L"12,345");
  EXPECT_EQ(font.drawn[0].y, 9);
  app->mDebugFont = nullptr;
}

TEST_F(DebugKeys, OverlayWithoutAFontMakesTheDebugFont) {
  // No font given: the first overlay makes Tahoma 8 and sizes its image by it.
  app->mDebugFont = nullptr;
  app->DrawMousePosOverlay(1, 2);
  ASSERT_NE(app->mDebugFont, nullptr);
  EXPECT_EQ(app->mDebugFont, app->mOwnDebugFont.get());
  ASSERT_TRUE(app->mMouseImage);
  EXPECT_GT(app->mDebugFont->GetHeight(), 0);
  EXPECT_EQ(app->mMouseImage->mHeight, app->mDebugFont->GetHeight() + 4);
  Pax::Font* made = app->mDebugFont;
  app->DrawDebugOverlay();
  EXPECT_EQ(app->mDebugFont, made);
  app->mDebugFont = nullptr;
}

TEST_F(DebugKeys, F10SlowsAndStepsAndOtherKeys) {
  struct Case {
    bool ctrl, shift;
    double multiplier_before, multiplier_after;
    int step_mode;
  } cases[] = {
      {true, false, 1.5, 0.25, 0},  // slow motion on
      {true, false, 0.25, 1.0, 0},  // and off again
      {false, true, 1.0, 1.0, 0},   // run
      {false, false, 1.0, 1.0, 1},  // one update, then stop
  };
  for (const auto& c : cases) {
    hold(0x11, c.ctrl);
    hold(0x10, c.shift);
    app->mUpdateMultiplier = c.multiplier_before;
    app->mStepMode = 2;
    app->mUpdateTimeAccumulator = 55;
    EXPECT_TRUE(app->HandleDebugKey(kF10));
    EXPECT_EQ(app->mUpdateMultiplier, c.multiplier_after);
    EXPECT_EQ(app->mStepMode, c.ctrl ? 2 : c.step_mode);
    if (c.shift) {
      EXPECT_EQ(app->mUpdateTimeAccumulator, 0.0);
    }
  }
  hold(0x11, false);
  hold(0x10, false);
  EXPECT_FALSE(app->HandleDebugKey(kF5));
  EXPECT_TRUE(app->mDebugDraw);
  EXPECT_FALSE(app->HandleDebugKey(kF5));
  EXPECT_FALSE(app->mDebugDraw);
  EXPECT_FALSE(app->HandleDebugKey('A'));
  for (uint32_t ch : {13u, uint32_t('r'), uint32_t('R')}) EXPECT_TRUE(app->IsAltKeyReserved(ch)) << ch;
  for (uint32_t ch : {uint32_t('a'), 10u, uint32_t('s')}) EXPECT_FALSE(app->IsAltKeyReserved(ch)) << ch;
}

TEST_F(DebugKeys, FrameStatisticsKeepMaximaForAHundredFrames) {
  app->mStatsCountdown = 0;
  app->ResetFrameStats();  // clears and counts 100 down
  app->UpdateFrameStats(10, 5, 1, 3);
  for (int i = 0; i < 100; ++i) {
    app->ResetFrameStats();
    app->UpdateFrameStats(2, 1, 0, 1);
  }
  EXPECT_EQ(app->mMaxTriangles, 10);
  EXPECT_EQ(app->mMaxDrawCalls, 3);
  app->ResetFrameStats();  // the 101st reset starts again
  EXPECT_EQ(app->mMaxTriangles, 0);
}

// Fills its rectangle with one colour.
struct Fill : Pax::Widget {
  void Draw(Pax::Graphics* g) override {
    g->SetColor(Pax::Color(255, 255, 255));
    g->FillRect(0, 0, mWidth, mHeight);
  }
};

TEST_F(DebugKeys, OverlayAndFrameStatisticsReachTheScreen) {
  Fill fill;
  fill.Resize(0, 0, app->mWidth, app->mHeight);
  app->mWidgetManager->AddWidget(&fill);
  TestFont font;
  app->mDebugFont = &font;
  app->mStatsCountdown = 0;
  EXPECT_FALSE(app->HandleDebugKey(kF3));
  ASSERT_TRUE(app->mShowFPS);
  ASSERT_TRUE(app->PaxAppBase::DrawDirtyStuff());
  const auto frame = ws.last_frame();
  ASSERT_EQ(frame.width, app->mWidth);
  ASSERT_EQ(frame.height, app->mHeight);
  // The statistics image (150 wide, 8 x 12 + 32 high, black) sits 10 pixels
  // from the bottom right corner over the white widget.
  const int w = frame.width, h = frame.height, ow = 150, oh = 8 * 12 + 32;
  const auto px = [&](int x, int y) { return frame.pixels[size_t(y) * w + x] & 0xFFFFFF; };
  EXPECT_EQ(px(w - 10 - ow, h - 10 - oh), 0x000000u);
  EXPECT_EQ(px(w - 11, h - 11), 0x000000u);
  EXPECT_EQ(px(w - 11 - ow, h - 10 - oh), 0xFFFFFFu);
  EXPECT_EQ(px(w - 10, h - 11), 0xFFFFFFu);
  EXPECT_EQ(px(w - 11, h - 11 - oh), 0xFFFFFFu);
  // The device's counts of this frame went into the maxima: the widget's fill
  // and the overlay each took a draw call of two triangles at least.
  EXPECT_GE(app->mMaxDrawCalls, 2);
  EXPECT_GE(app->mMaxTriangles, 4);
  EXPECT_GT(app->mMaxStateChanges, 0);

  // F5's debug drawing reaches the device's draw paths.
  EXPECT_FALSE(app->HandleDebugKey(kF5));
  EXPECT_TRUE(app->mD3DInterface->mDebugDraw);
  EXPECT_FALSE(app->HandleDebugKey(kF5));
  EXPECT_FALSE(app->mD3DInterface->mDebugDraw);
  app->mWidgetManager->RemoveWidget(&fill);
  app->mDebugFont = nullptr;
}

TEST_F(DebugKeys, MemoryReportAndImageList) {
  Pax::MemoryImage image(app.get());
  image.Create(100, 50);
  image.GetBits();
  image.mFilePath = "images/board";
  Pax::TextureData texture;
  texture.mByteTotal = 20000;
  texture.mFormatKind = 1;
  image.mTextureData = &texture;
  Pax::MemoryImage small(app.get());
  small.Create(2, 2);
  small.GetBits();

  const dbg::ImageRow row = dbg::MeasureImage(image);
  EXPECT_EQ(row.bits, 20000);
  EXPECT_EQ(row.texture, 20000);
  EXPECT_EQ(row.Total(), 40000);

  const std::string report = app->MemoryUsageText();
  EXPECT_NE(report.find("Num Images: " + std::to_string(app->mMemoryImageSet.size()) + "\r\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("Texture Memory: 19 KB\r\n"), std::string::npos);
  EXPECT_NE(report.find("A8R8G8B8: 1 - 19 KB\r\n"), std::string::npos);
  EXPECT_NE(report.find("Texture UnPacked Memory: 19 KB\r\n"), std::string::npos);
  ws.push_answer(1);
  EXPECT_TRUE(app->HandleDebugKey(kF8));
  ASSERT_FALSE(ws.boxes().empty());
  const std::u16string caption = ws.boxes().back().caption;
  EXPECT_EQ(std::string(caption.begin(), caption.end()), "Video Stats");

  // An old dump folder holds a link to a file outside: the delete removes the
  // link, never the file.
  const std::string dump = Pax::RemoveTrailingSlash(Pax::GetAppDataFolder()) + "/_dump";
  Pax::MakeDirectories(dump);
  const std::string outside = Pax::GetAppDataFolder() + "outside.txt";
  std::ofstream(outside) << "keep";
  symlink(outside.c_str(), (dump + "/link").c_str());
  hold(0x10, true);
  EXPECT_TRUE(app->HandleDebugKey(0x7A));
  hold(0x10, false);
  EXPECT_EQ(read_file(outside), "keep");
  const std::string html = read_file(dump + "/imagelist.html");
  EXPECT_EQ(html.rfind("<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>", 0), 0u) << html;
  EXPECT_NE(html.find("Total Image Allocation: "), std::string::npos) << html;
  // The larger image comes first.
  EXPECT_NE(html.find("<TD><A HREF=img0000.png><IMG SRC=thumb0000.jpg WIDTH=64 HEIGHT=64></A></TD>\n"
                      "<TD ALIGN=RIGHT>100 x 50<BR>40,000 bytes</TD>\n<TD>mBits<BR>20,000</TD>\n"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<TD>Texture<BR>A8R8G8B8<BR>20,000</TD>\n"), std::string::npos);
  EXPECT_NE(html.find("2 x 2<BR>16 bytes"), std::string::npos);
  EXPECT_NE(html.find("<TD>images/board</TD>"), std::string::npos);
  EXPECT_EQ(html.substr(html.size() - 31), "</TABLE></CENTER></BODY></HTML>");
  struct stat st {};
  for (const char* f : {"/img0000.png", "/thumb0000.jpg", "/img0001.png", "/thumb0001.jpg"})
    EXPECT_EQ(stat((dump + f).c_str(), &st), 0) << f;
  EXPECT_NE(lstat((dump + "/link").c_str(), &st), 0);
  image.mTextureData = nullptr;
  unlink(outside.c_str());

  // Without a data folder of our own nothing is deleted or written.
  const std::string saved = Pax::GetAppDataFolder();
  Pax::SetAppDataFolder("");
  mkdir("_dump", 0700);
  std::ofstream("_dump/mine") << "x";
  app->DumpImageList();
  EXPECT_EQ(read_file("_dump/mine"), "x");
  unlink("_dump/mine");
  rmdir("_dump");
  Pax::SetAppDataFolder(saved);
}

TEST_F(DebugKeys, ImageListReplacesALinkedDumpFolder) {
  // A data folder of this test's own, whose "_dump" is a link to a folder
  // elsewhere.
  const std::string saved = Pax::GetAppDataFolder();
  const std::string base = std::string(CORVA_TEST_BINARY_DIR) + "/test-home/linked-dump-" + std::to_string(getpid());
  const std::string elsewhere = base + "-elsewhere";
  Pax::MakeDirectories(base);
  Pax::MakeDirectories(elsewhere);
  std::ofstream(elsewhere + "/imagelist.html") << "keep";
  const std::string dump = base + "/_dump";
  ASSERT_EQ(symlink(elsewhere.c_str(), dump.c_str()), 0);
  Pax::SetAppDataFolder(base);
  Pax::MemoryImage image(app.get());
  image.Create(4, 4);
  image.GetBits();

  hold(0x10, true);
  EXPECT_TRUE(app->HandleDebugKey(0x7A));
  hold(0x10, false);
  // The link itself went; what it pointed to is untouched; the list was
  // written into a new folder of its own.
  EXPECT_EQ(read_file(elsewhere + "/imagelist.html"), "keep");
  struct stat st {};
  ASSERT_EQ(lstat(dump.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(read_file(dump + "/imagelist.html").rfind("<HTML><BODY BGCOLOR=EEEEFF>", 0), 0u);
  EXPECT_EQ(stat((dump + "/img0000.png").c_str(), &st), 0);

  Pax::SetAppDataFolder(saved);
  platform::remove_tree(base.c_str());
  platform::remove_tree(elsewhere.c_str());
}

TEST(DebugReports, ScreenshotNumbers) {
  struct Case {
    std::vector<std::string> names;
    int next;
  } cases[] = {
      {{}, 1},
      {{"image1.png", "image7.png"}, 8},
      {{".", "..", "image3.png.bak", "imagex.png", "image10.png"}, 11},
      {{"image2.jpg", "photo9.png"}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(dbg::NextScreenshotNumber(c.names), c.next);
}

TEST(DebugReports, ThumbnailSampling) {
  struct Case {
    int size;
    int expected[3];
  } cases[] = {{640, {5, 15, 25}}, {480, {3, 11, 18}}, {64, {0, 1, 2}}, {1, {0, 0, 0}}};
  for (const auto& c : cases)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dbg::ThumbnailSource(i, c.size), c.expected[i]) << c.size << " " << i;
  EXPECT_EQ(dbg::ThumbnailSource(63, 640), 635);
}

TEST(DebugReports, ProcValues) {
  const std::string status = "Name:\tgame\nVmPeak:\t  123456 kB\nVmRSSX:\t 1 kB\nVmRSS:\t    2048 kB\nBad:\tx kB";
  struct Case {
    const char* key;
    int64_t bytes;
  } cases[] = {{"VmRSS", 2048 * 1024}, {"VmPeak", 123456ll * 1024}, {"VmHWM", -1}, {"Bad", -1}, {"Name", -1}};
  for (const auto& c : cases) EXPECT_EQ(dbg::ProcValueBytes(status, c.key), c.bytes) << c.key;
  std::ifstream in("/proc/self/status");
  const std::string real((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GT(dbg::ProcValueBytes(real, "VmRSS"), 0);
}

TEST(DebugReports, FolderCreationRetriesForALimitedTime) {
  unlink("retry-file");
  std::ofstream("retry-file") << "x";  // a file where the folder should go
  EXPECT_FALSE(dbg::CreateFolderRetrying("retry-file", 300));
  unlink("retry-file");
  EXPECT_FALSE(dbg::CreateFolderRetrying("no-such-parent/child"));
  rmdir("retry-folder");
  EXPECT_TRUE(dbg::CreateFolderRetrying("retry-folder"));
  rmdir("retry-folder");
}

}  // namespace

}  // namespace debug_keys_test_cases
