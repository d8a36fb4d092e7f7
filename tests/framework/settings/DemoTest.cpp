#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "SettingsSupport.h"
#include "corva/Rand.h"
#include "corva/fw/ConfigValues.h"
#include "corva/fw/DemoValues.h"
#include "framework/d3d/D3DInterface.h"
#include "framework/util/Utils.h"
#include "framework/widgets/ListWidget.h"

namespace demo_test_cases {

using namespace settingstest;
using platform::Msg;

using Demo = SettingsFixture;

namespace {
// Reads the records of a stream back as text, one per record, from an
// independent reading of the layout.
std::vector<std::string> records(Pax::Buffer b) {
  std::vector<std::string> out;
  b.ResetRead();
  while (!b.AtEnd()) {
    const int t = b.ReadBits(4, false);
    if (b.ReadBits(1, false)) {
      if (b.ReadBits(1, false) == 0) {
        const int dx = b.ReadBits(6, true), dy = b.ReadBits(6, true);
        out.push_back(std::to_string(t) + " move " + std::to_string(dx) + "," + std::to_string(dy));
      } else {
        const int down = b.ReadBits(1, false), raw = b.ReadBits(3, false);
        out.push_back(std::to_string(t) + " button " + std::to_string(down) + " " + std::to_string(raw));
      }
      continue;
    }
    const int cmd = b.ReadBits(5, false);
    std::string text = std::to_string(t) + " cmd " + std::to_string(cmd);
    if (cmd == 0) {
      const int x = b.ReadBits(12, false);
      const int y = b.ReadBits(12, false);
      text += " " + std::to_string(x) + "," + std::to_string(y);
    } else if (cmd == 20) {
      for (int i = 0; i < 2; ++i) b.ReadByte();
      for (int i = 0; i < 6; ++i) b.ReadLong();
      b.ReadByte();
    } else if (cmd == 23) {
      b.ReadLong();
    } else if (cmd != 9 && cmd != 31) {
      break;  // not needed by these tests
    }
    out.push_back(text);
  }
  return out;
}

void write_demo(apptest::TestApp& app, const std::string& path) {
  app.mRecordingDemo = true;
  app.mDemoFileName = path;
  app.WriteDemoFile();
}
}  // namespace

TEST_F(Demo, FileStartsWithTheHeaderThenMagicAndVersion) {
  apptest::TestApp app;
  app.mRandomSeed = 77;
  write_demo(app, data + "paxapp.dmo");
  const std::string bytes = read_file(data + "paxapp.dmo");
  ASSERT_GE(bytes.size(), 33u);
  const unsigned char want[] = {0x78, 0xef, 0xbe, 0x42, 0x03, 0x00, 0x00, 0x00, 77, 0, 0, 0};
  EXPECT_EQ(bytes.substr(21, 12), std::string(reinterpret_cast<const char*>(want), 12));
  struct stat st {};
  ASSERT_EQ(stat((data + "paxapp.dmo").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A second write keeps the first as "prev_".
  app.mRandomSeed = 78;
  app.WriteDemoFile();
  EXPECT_EQ(read_file(data + "prev_paxapp.dmo"), bytes);
  EXPECT_EQ(static_cast<unsigned char>(read_file(data + "paxapp.dmo")[29]), 78);
}

TEST_F(Demo, TimingBlocksSplitLongGaps) {
  struct Case {
    int gap;
    std::vector<std::string> want;
  } cases[] = {
      {0, {"0 cmd 9"}},
      {15, {"15 cmd 9"}},
      {16, {"15 cmd 31", "1 cmd 9"}},
      {40, {"15 cmd 31", "15 cmd 31", "10 cmd 9"}},
  };
  for (const Case& c : cases) {
    apptest::TestApp app;
    app.mRecordingDemo = true;
    app.mLastRecordUpdate = 100;
    app.mUpdateCount = 100 + c.gap;
    app.WriteDemoCommand(9);
    EXPECT_EQ(records(app.mDemoBuffer), c.want) << c.gap;
    EXPECT_EQ(app.mLastRecordUpdate, app.mUpdateCount);
  }
}

TEST_F(Demo, MouseRecordsAreShortWithinThirtyOne) {
  apptest::TestApp app;
  app.Init();
  ASSERT_TRUE(app.mInitialized);
  const platform::WindowId main = app.mMainWindow.load();
  app.mDemoBuffer.Clear();
  app.mLastRecordUpdate = app.mUpdateCount;
  app.mDemoMouseX.store(100);
  app.mDemoMouseY.store(100);
  auto send = [&](Msg msg, int x, int y) {
    app.WindowProc(main, msg, 0, platform::pack_point(x, y));
    app.DispatchQueuedMessages(false);
  };
  send(Msg::mouse_move, 131, 69);
  send(Msg::mouse_move, 163, 69);
  send(Msg::mouse_move, 163, 101);
  send(Msg::mouse_move, 163, 101);
  send(Msg::left_down, 163, 101);
  send(Msg::right_double, 163, 101);
  send(Msg::right_up, 160, 101);
  const std::vector<std::string> want = {"0 move 31,-31", "0 cmd 0 163,69", "0 cmd 0 163,101",
                                         "0 button 1 1",  "0 button 1 6",   "0 move -3,0",
                                         "0 button 0 7"};
  EXPECT_EQ(records(app.mDemoBuffer), want);
  app.Shutdown();
}

TEST_F(Demo, PlaybackFeedsTheWidgetManager) {
  struct Log : Pax::Widget {
    // Spread over every position the demo can give; reports screen positions.
    void MouseMove(int x, int y) override {
      out += "M" + std::to_string(x + mX) + "," + std::to_string(y + mY) + " ";
    }
    void MouseDown(int, int, int c) override { out += "D" + std::to_string(c) + " "; }
    void MouseUp(int, int, int c) override { out += "U" + std::to_string(c) + " "; }
    void MouseWheel(int n) override { out += "W" + std::to_string(n) + " "; }
    void KeyChar(wchar_t c) override { out += "C" + std::to_string(c) + " "; }
    std::string out;
  } log;
  apptest::TestApp app;
  log.Resize(-40000, -40000, 80000, 80000);
  app.mWidgetManager->AddWidget(&log);
  app.mWidgetManager->SetFocus(&log);
  Pax::Buffer& b = app.mDemoBuffer;
  b.WriteBits(0, 4), b.WriteBits(1, 1), b.WriteBits(0, 1), b.WriteBits(5, 6), b.WriteBits(-3, 6);
  b.WriteBits(0, 4), b.WriteBits(1, 1), b.WriteBits(1, 1), b.WriteBits(1, 1), b.WriteBits(6, 3);
  b.WriteBits(0, 4), b.WriteBits(0, 1), b.WriteBits(18, 5), b.WriteBits(-2, 8);
  b.WriteBits(0, 4), b.WriteBits(0, 1), b.WriteBits(5, 5), b.WriteBits(1, 1), b.WriteBits(0x416, 16);
  b.WriteBits(0, 4), b.WriteBits(0, 1), b.WriteBits(5, 5), b.WriteBits(0, 1), b.WriteBits(0x41, 8);
  b.WriteBits(2, 4), b.WriteBits(0, 1), b.WriteBits(9, 5);
  app.mPlayingDemo.store(true);
  app.PlayDemoCommands();
  EXPECT_EQ(log.out, "M5,-3 D-2 W-2 C1046 C65 ");
  EXPECT_EQ(app.mLastRecordUpdate, 2);  // the update record waits for its update
  EXPECT_TRUE(app.mPlayingDemo.load());
  app.mWidgetManager->RemoveWidget(&log);
}

TEST_F(Demo, ReadErrors) {
  apptest::TestApp writer;
  write_demo(writer, data + "good.dmo");
  const std::string good = read_file(data + "good.dmo");
  std::string bad_magic = good, bad_version = good, other_product = good;
  bad_magic[21] = 0x79;
  bad_version[25] = 2;
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"missing.dmo", "", "Demo file not found: " + data + "missing.dmo"},
      {"magic.dmo", bad_magic, "Invalid demo file."},
      {"version.dmo", bad_version, "Invalid demo file version."},
  };
  for (const Case& c : cases) {
    if (!c.bytes.empty()) write_file(data + c.name, c.bytes);
    apptest::TestApp app;
    app.mDemoFileName = data + c.name;
    std::string error;
    EXPECT_FALSE(app.ReadDemoFile(error)) << c.name;
    EXPECT_EQ(error, c.error);
  }
  apptest::TestApp app;
  app.mDemoFileName = data + "good.dmo";
  app.mProductVersion = "9.9";
  std::string error;
  EXPECT_FALSE(app.ReadDemoFile(error));
  EXPECT_EQ(error, "This demo file appears to be for '" + writer.mProductVersion + "'");
}

TEST_F(Demo, UnreadableDemoEndsInitWithCodeOne) {
  Pax::PaxAppBase::SetCommandLineText("prog -play -demofile=none.dmo");
  apptest::TestApp app;
  int code = -1;
  try {
    app.Init();
  } catch (const EndProcess& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  const auto boxes = ws.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"FATAL ERROR");
  EXPECT_EQ(boxes[0].text.substr(0, 21), u"Demo file not found: ");
}

TEST_F(Demo, FileRoundTripsAndSurvivesEveryCut) {
  apptest::TestApp writer;
  writer.mRandomSeed = 4242;
  writer.mDemoMarkers = {{"start", 10}, {"boss", 4000}};
  writer.mDemoByteValues = {{"blob", std::string("\0\1\2", 3)}};
  corva::fw::demo_values().values = {{"app/@dt", "0.02"}};
  writer.mUpdateCount = 321;
  writer.mRecordingDemo = true;
  writer.WriteDemoCommand(9);
  writer.mDemoBuffer.WriteLong(0x12345678);
  write_demo(writer, data + "rt.dmo");
  corva::fw::demo_values().values.clear();
  const std::string good = read_file(data + "rt.dmo");
  {
    apptest::TestApp app;
    app.mDemoFileName = data + "rt.dmo";
    std::string error;
    ASSERT_TRUE(app.ReadDemoFile(error)) << error;
    EXPECT_EQ(app.mRandomSeed, 4242u);
    EXPECT_EQ(app.mDemoMarkers, writer.mDemoMarkers);
    EXPECT_EQ(app.mDemoByteValues, writer.mDemoByteValues);
    EXPECT_EQ(corva::fw::demo_values().values.at("app/@dt"), "0.02");
    EXPECT_EQ(app.mDemoLength, 321);
    EXPECT_EQ(app.mDemoBuffer.GetDataLen(), writer.mDemoBuffer.GetDataLen());
    EXPECT_EQ(std::memcmp(app.mDemoBuffer.GetDataPtr(), writer.mDemoBuffer.GetDataPtr(),
                          size_t(writer.mDemoBuffer.GetDataLen())),
              0);
  }
  // Every cut: an error of the reader, or a clean load of what is there.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    write_file(data + "cut.dmo", good.substr(0, cut));
    apptest::TestApp app;
    app.mDemoFileName = data + "cut.dmo";
    std::string error;
    const bool ok = app.ReadDemoFile(error);
    if (!ok) {
      EXPECT_FALSE(error.empty()) << cut;
    }
    EXPECT_LE(app.mDemoBuffer.GetDataLen(), int32_t(good.size())) << cut;
  }
  // Huge counts and lengths, plain and in the 0xFFFFFFFE form, at every
  // 32-bit field after the version.
  for (size_t at = 29; at + 4 <= good.size(); ++at) {
    for (uint32_t huge : {0xFFFFFFFFu, 0x7FFFFFFFu, 0xFFFFFFFEu}) {
      std::string bad = good;
      for (int i = 0; i < 4; ++i) bad[at + size_t(i)] = char((huge >> (8 * i)) & 0xFF);
      write_file(data + "huge.dmo", bad);
      apptest::TestApp app;
      app.mDemoFileName = data + "huge.dmo";
      std::string error;
      app.ReadDemoFile(error);
      EXPECT_LE(app.mDemoBuffer.GetDataLen(), int32_t(good.size())) << at;
    }
  }
  corva::fw::demo_values().values.clear();
}

TEST_F(Demo, PlaybackKeysAndJumpText) {
  apptest::TestApp app;
  app.mPlayingDemo.store(true);
  app.mDemoLength = 10000;
  app.mFrameTime = 10;
  struct Case {
    char key;
    int target;
  } cases[] = {{'9', 9500}, {'4', -2000}, {'8', 9000}, {'0', 10000}};
  for (const Case& c : cases) {
    app.HandleDemoPlaybackChar(uint32_t(c.key));
    EXPECT_EQ(app.mDemoJumpTarget, c.target) << c.key;
  }
  EXPECT_EQ(app.DemoJumpTargetFromText("1:00"), 3900);
  EXPECT_EQ(app.DemoJumpTargetFromText("::1::00"), 3900);
  EXPECT_EQ(app.DemoJumpTargetFromText("0"), 9900);
  app.HandleDemoPlaybackChar('+');
  EXPECT_DOUBLE_EQ(app.mUpdateMultiplier, 1.5);
  app.HandleDemoPlaybackChar('=');
  EXPECT_DOUBLE_EQ(app.mUpdateMultiplier, 1.0);
  app.mUpdateCount = 41;
  app.HandleDemoPlaybackChar('n');
  EXPECT_EQ(app.mDemoJumpTarget, 42);
  EXPECT_TRUE(app.mSingleStepDemo);
}

TEST_F(Demo, ScreenModeRecordClampsTheFrameRate) {
  apptest::TestApp app;
  app.mRecordingDemo = true;
  app.mD3DInterface->mRefreshRate = 360;
  app.WriteDemoScreenMode();
  EXPECT_EQ(app.mMaxFrameRate, 360);
  Pax::Buffer b = app.mDemoBuffer;
  b.ResetRead();
  b.ReadBits(10, false);
  b.ReadByte();
  EXPECT_EQ(b.ReadByte(), 255);
}

namespace {
// Plays the part of the user of a playback dialog: when the dialog opens,
// posts its scripted input to the main window, as the window layer would.
class DialogUserApp : public apptest::TestApp {
 public:
  void OnModalOpen() override {
    Pax::Dialog* d = mDialogList.back();
    const platform::WindowId main = mMainWindow.load();
    auto post = [&](Msg msg, uint64_t w, int64_t l) {
      platform::window_system().post_message(platform::Message{main, msg, w, l});
    };
    for (char c : typed) post(Msg::character, uint32_t(c), 0);
    if (press_enter) {
      post(Msg::key_down, platform::key::enter, 0);
      post(Msg::key_up, platform::key::enter, 0);
    }
    if (cancel && d->mNoButton) {
      const int x = d->mX + d->mNoButton->mX + d->mNoButton->mWidth / 2;
      const int y = d->mY + d->mNoButton->mY + d->mNoButton->mHeight / 2;
      post(Msg::mouse_move, 0, platform::pack_point(x, y));
      post(Msg::left_down, 0, platform::pack_point(x, y));
      post(Msg::left_up, 0, platform::pack_point(x, y));
    }
    if (pick_line >= 0) {
      Pax::Widget* list = nullptr;
      for (Pax::Widget* w : d->GetChildren())
        if (dynamic_cast<Pax::ListWidget*>(w)) list = w;
      if (!list) return;
      const int x = d->mX + list->mX + 10;
      const int y = d->mY + list->mY + 4 + 16 * pick_line + 8;
      post(Msg::mouse_move, 0, platform::pack_point(x, y));
      post(Msg::left_double, 0, platform::pack_point(x, y));
      post(Msg::left_up, 0, platform::pack_point(x, y));
    }
    ++opened;
  }
  // A script that never answers ends the run instead of the test hanging.
  bool DrawDirtyStuff() override {
    if (++draws > 2000) Shutdown();
    return TestApp::DrawDirtyStuff();
  }
  int draws = 0;
  std::string typed;
  bool press_enter = false, cancel = false;
  int pick_line = -1;
  int opened = 0;
};

void start_playing(DialogUserApp& app) {
  app.mRegKey = "Corvanta71\\Lumbrel2";
  app.mWidth = 800;
  app.mHeight = 600;
  app.Init();
  app.mRecordingDemo = false;
  app.mPlayingDemo.store(true);
  app.mDemoBuffer.Clear();
  app.mDemoBuffer.WriteBits(0xFFFF, 16);  // records far ahead: nothing is due
  app.mDemoBuffer.ResetRead();
  app.mDemoLength = 10000;
  app.mFrameTime = 10;
}
}  // namespace

TEST_F(Demo, JumpDialogTakesTheTimeBeforeTheEnd) {
  struct Case {
    const char* stored;  // "DemoJumpTime" before the dialog, null: empty
    const char* typed;
    bool cancel;
    int result, target;
    const char* stored_after;
  } cases[] = {
      {nullptr, "1:00", false, 1, 3900, "1:00"},
      {"0:30", "", false, 1, 6900, "0:30"},
      {nullptr, "::2", false, 1, 9700, "::2"},
      {"0:30", "", true, 2, -1, "0:30"},
  };
  for (const Case& c : cases) {
    DialogUserApp app;
    start_playing(app);
    const std::string key = "SOFTWARE\\Corvanta71\\Lumbrel2";
    ASSERT_TRUE(platform::registry::key_exists(key) || platform::registry::create_key(key));
    const char* stored = c.stored ? c.stored : "";
    platform::registry::set_value(key, "DemoJumpTime", platform::registry::type_text,
                                  reinterpret_cast<const uint8_t*>(stored), strlen(stored) + 1);
    app.typed = c.typed;
    app.press_enter = !c.cancel;
    app.cancel = c.cancel;
    app.mDemoJumpTarget = -1;
    const int updates = app.mUpdateCount;
    // "J" typed during playback opens the dialog.
    ws.post_message(platform::Message{app.mMainWindow.load(), Msg::character, 'J', 0});
    app.UpdateAppStep();
    EXPECT_EQ(app.opened, 1) << c.typed;
    EXPECT_EQ(app.mDemoJumpTarget, c.target) << c.typed;
    EXPECT_EQ(app.mUpdateCount, updates) << "the playback waits while the dialog stands";
    EXPECT_EQ(app.GetDialogCount(), 0);
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::registry::get_value(key, "DemoJumpTime", type, bytes)) << c.typed;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(c.stored_after) + '\0');
    if (c.cancel) continue;
    // The dialog returns its answer when called directly too.
    app.typed.clear();
    EXPECT_EQ(app.ShowDemoJumpDialog(), c.result);
  }
}

TEST_F(Demo, MarkerListShowsMarkersAheadAndJumpsToOne) {
  DialogUserApp app;
  start_playing(app);
  app.mDemoMarkers = {{"start", 100}, {"boss", 4000}, {"end", 9999}};
  app.mUpdateCount = 100;
  using Entries = std::vector<std::pair<std::string, int>>;
  // t = (10000 - update) x 10 ms.
  EXPECT_EQ(app.DemoMarkerEntries(), (Entries{{"boss (00:01:00)", 4000}, {"end (00:00:00)", 9999}}));
  app.mDemoLength = 364000;
  EXPECT_EQ(app.DemoMarkerEntries()[0].first, "boss (01:00:00)");
  app.mDemoLength = 10000;
  app.mUpdateCount = 4000;
  EXPECT_EQ(app.DemoMarkerEntries(), (Entries{{"end (00:00:00)", 9999}}));

  app.mUpdateCount = 100;
  app.mDemoJumpTarget = -1;
  app.pick_line = 0;
  EXPECT_EQ(app.ShowMarkerListDialog(), 1);
  EXPECT_EQ(app.mDemoJumpTarget, 4000);
  EXPECT_EQ(app.GetDialogCount(), 0);
}

// A write that fails midway (the file size limit of a full disk) leaves the
// recording there was and its "prev_" copy as they were. The write runs in a
// child process with a small size limit, which holds for root too.
TEST_F(Demo, FailedWriteKeepsTheRecordingsThereWere) {
  const std::string file = data + "paxapp.dmo";
  write_file(file, "the last recording");
  write_file(data + "prev_paxapp.dmo", "the one before");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    apptest::TestApp app;
    for (int i = 0; i < 4096; ++i) app.mDemoBuffer.WriteLong(i);
    const struct rlimit limit = {1024, 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(90);
    write_demo(app, file);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(file), "the last recording");
  EXPECT_EQ(read_file(data + "prev_paxapp.dmo"), "the one before");
  // Nothing half written is left beside them.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(data)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"paxapp.dmo", "prev_paxapp.dmo"}));
}

// The file's own folder is made with its parents, and the file reads back.
TEST_F(Demo, FileInFoldersThatDoNotExistIsWritten) {
  for (const char* name : {"new/x.dmo", "two/deeper/x.dmo", "x.dmo"}) {
    apptest::TestApp writer;
    writer.mRandomSeed = 99;
    write_demo(writer, data + name);
    apptest::TestApp app;
    app.mDemoFileName = data + name;
    std::string error;
    EXPECT_TRUE(app.ReadDemoFile(error)) << name << ": " << error;
    EXPECT_EQ(app.mRandomSeed, 99u) << name;
  }
}

// Playback applies the recorded updates to the last, each with its recorded
// delta, reads no record from the zero bits that pad the stream's last byte,
// and then goes on live.
TEST_F(Demo, PlaybackRunsEveryRecordedUpdateAndNoPadding) {
  struct Log : Pax::Widget {
    void Update() override {
      Pax::PaxAppBase* app = Pax::GetApp();
      out.push_back("u" + std::to_string(app->mUpdateCount) + " d" + std::to_string(app->mUpdateDelta));
    }
    void MouseMove(int x, int y) override { out.push_back("M" + std::to_string(x) + "," + std::to_string(y)); }
    void KeyDown(int k) override { out.push_back("K" + std::to_string(k)); }
    std::vector<std::string> out;
  };
  // Updates recorded, and whether a key press follows the last of them.
  const struct {
    int updates;
    bool key_after;
  } cases[] = {{1, false}, {2, false}, {3, false}, {4, false}, {3, true}, {4, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.updates) + (c.key_after ? " and a key" : ""));
    apptest::TestApp app;
    app.Init();
    ASSERT_TRUE(app.mInitialized);
    Log log;
    log.Resize(0, 0, 640, 480);
    app.mWidgetManager->AddWidget(&log);
    app.mWidgetManager->SetFocus(&log);
    // Each update: its frame delta (20 + n), then its update record.
    Pax::Buffer& b = app.mDemoBuffer;
    b.Clear();
    std::vector<std::string> want;
    for (int n = 0; n < c.updates; ++n) {
      b.WriteBits(n == 0 ? 0 : 1, 4), b.WriteBits(0, 1), b.WriteBits(23, 5), b.WriteLong(20 + n);
      b.WriteBits(0, 4), b.WriteBits(0, 1), b.WriteBits(9, 5);
      want.push_back("u" + std::to_string(n + 1) + " d" + std::to_string(20 + n));
    }
    if (c.key_after) {
      b.WriteBits(1, 4), b.WriteBits(0, 1), b.WriteBits(3, 5), b.WriteBits(65, 8);
      want.push_back("K65");
    }
    b.ResetRead();
    app.mRecordingDemo = false;
    app.mPlayingDemo.store(true);
    app.mHeaderNeeded = true;
    app.mUpdateCount = app.mLastRecordUpdate = 0;
    for (int step = 0; step < 400 && app.mUpdateCount < c.updates + 3; ++step) {
      ws.advance(13);
      app.UpdateAppStep();
    }
    EXPECT_FALSE(app.mPlayingDemo.load());
    ASSERT_GE(log.out.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(log.out.begin(), log.out.begin() + want.size()), want);
    // After the recording the run goes on live: updates, and no mouse move
    // made up from the padding.
    for (size_t i = want.size(); i < log.out.size(); ++i) EXPECT_EQ(log.out[i][0], 'u') << log.out[i];
    app.mWidgetManager->RemoveWidget(&log);
    app.Shutdown();
  }
}

namespace {
// What a recording starts with: the fields of its screen mode, the settings it
// stores, and the width of a second screen mode recorded before the second
// update (none when 0).
struct Start {
  int rate = 60, saved_width = 0, saved_height = 0, width = 640, height = 480, offset_x = 0, offset_y = 0;
  std::map<std::string, std::string> values = {{"app/@dt_fixed", "false"}};
  int later_width = 0;
};

Start dt(const char* text) {
  Start s;
  s.values["app/@dt"] = text;
  return s;
}

// A recording of three updates whose stored "app/@dt_fixed" says variable
// steps: its screen mode, then per update a frame delta of 20 ms (when
// `deltas`) and the update record.
std::string recording(const std::string& data, const Start& start, bool deltas = true, int updates = 3) {
  apptest::TestApp writer;
  writer.mRecordingDemo = true;
  writer.mD3DInterface->mRefreshRate = start.rate;
  writer.mSavedWindowWidth = start.saved_width;
  writer.mSavedWindowHeight = start.saved_height;
  writer.mWidth = start.width;
  writer.mHeight = start.height;
  writer.mAreaOffsetX = start.offset_x;
  writer.mAreaOffsetY = start.offset_y;
  writer.WriteDemoScreenMode();
  for (int n = 0; n < updates; ++n) {
    if (n == 1 && start.later_width != 0) {
      writer.mWidth = start.later_width;
      writer.WriteDemoScreenMode();
    }
    if (deltas) {
      writer.WriteDemoCommand(23);
      writer.mDemoBuffer.WriteLong(20);
    }
    writer.WriteDemoCommand(9);
    ++writer.mUpdateCount;
  }
  corva::fw::demo_values().values = start.values;
  write_demo(writer, data + "written.dmo");
  writer.mRecordingDemo = false;  // nothing more is written when it ends
  corva::fw::demo_values().values.clear();
  const std::string bytes = read_file(data + "written.dmo");
  std::remove((data + "written.dmo").c_str());
  std::remove((data + "prev_written.dmo").c_str());
  return bytes;
}

// A recording of the given screen width (640 by 480 unless given).
std::string recording(const std::string& data, int width, bool deltas, int updates = 3) {
  Start start;
  start.width = width;
  return recording(data, start, deltas, updates);
}

Start screen(int width, int height) {
  Start s;
  s.width = width;
  s.height = height;
  return s;
}

std::vector<std::string> files_below(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    names.push_back(std::filesystem::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

// A damaged recording, or one whose updates can never run, is refused at the
// start of its playback (or at the record that shows it) with one box naming
// the file; the run ends with code 1 and nothing but the recording is in the
// user's folders afterwards. The whole recording plays to its end.
TEST_F(Demo, DamagedRecordingIsRefusedNamingTheFile) {
  const std::string whole = recording(data, 640, true);
  // Header (21 bytes), magic, version, seed, then the product version.
  const size_t version_at = 21 + 12;
  ASSERT_GT(whole.size(), version_at + 8);
  // A whole file whose stream, of 10 bytes, is shorter than its first record,
  // the screen mode (29 bytes): the file's stream length and stream replaced.
  const std::string screen_only = recording(data, 640, true, 0);
  ASSERT_EQ(static_cast<uint8_t>(screen_only[screen_only.size() - 33]), 29);
  const std::string short_stream = screen_only.substr(0, screen_only.size() - 33) + std::string("\x0a\0\0\0", 4) +
                                   screen_only.substr(screen_only.size() - 29, 10);
  const std::string damaged = "Damaged demo file: ", stuck = "Demo file cannot be played: its time steps do not advance: ";
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;  // the start of the box's text, empty: plays
  } cases[] = {
      {"whole.dmo", whole, ""},
      {"half.dmo", whole.substr(0, whole.size() / 2), damaged},
      {"last-byte-cut.dmo", whole.substr(0, whole.size() - 1), damaged},
      {"seed-cut.dmo", whole.substr(0, version_at - 2), damaged},
      {"version-cut.dmo", whole.substr(0, version_at + 6), damaged},
      {"short-stream.dmo", short_stream, damaged},
      {"no-screen.dmo", recording(data, 0, true), damaged},
      // Records of fixed steps (no frame deltas) under a stored value of
      // variable steps, which the application plays with: no update can
      // ever run.
      {"fixed-steps.dmo", recording(data, 640, false), stuck},
  };
  // Values no run records: a frame step beyond 0 to 1 s or no number, a
  // screen or window side beyond 8192 or below its least, an offset beyond
  // 8192, no frame rate. Each value at its bound plays.
  const int most = Pax::PaxAppBase::kMaxScreenSide;
  ASSERT_EQ(8192, most);
  Start saved_huge, saved_over, saved_negative, saved_most, offset_over, offset_most, rate_none, rate_one;
  Start later_huge, later_most;
  saved_huge.saved_width = 2147483647;
  saved_over.saved_height = most + 1;
  saved_negative.saved_width = -1;
  saved_most.saved_width = most;
  offset_over.offset_x = -most - 1;
  offset_most.offset_x = most;
  offset_most.offset_y = -most;
  rate_none.rate = 0;
  rate_one.rate = 1;
  later_huge.later_width = 2147483647;
  later_most.later_width = most;
  const Case bounds[] = {
      {"dt-1e16.dmo", recording(data, dt("1e16")), damaged},
      {"dt-1e9.dmo", recording(data, dt("1e9")), damaged},
      {"dt-above-1.dmo", recording(data, dt("1.00001")), damaged},
      {"dt-below-0.dmo", recording(data, dt("-0.001")), damaged},
      {"dt-nan.dmo", recording(data, dt("nan")), damaged},
      {"dt-text.dmo", recording(data, dt("ten")), damaged},
      {"dt-1.dmo", recording(data, dt("1")), ""},
      {"dt-0.dmo", recording(data, dt("0")), ""},
      {"screen-width-max.dmo", recording(data, screen(2147483647, 1)), damaged},
      {"screen-16384.dmo", recording(data, screen(16384, 16384)), damaged},
      {"screen-width-8193.dmo", recording(data, screen(most + 1, 480)), damaged},
      {"screen-height-8193.dmo", recording(data, screen(640, most + 1)), damaged},
      {"screen-height-0.dmo", recording(data, screen(640, 0)), damaged},
      {"screen-width-8192.dmo", recording(data, screen(most, 480)), ""},
      {"screen-height-8192.dmo", recording(data, screen(640, most)), ""},
      {"saved-width-max.dmo", recording(data, saved_huge), damaged},
      {"saved-height-8193.dmo", recording(data, saved_over), damaged},
      {"saved-negative.dmo", recording(data, saved_negative), damaged},
      {"saved-width-8192.dmo", recording(data, saved_most), ""},
      {"offset-beyond.dmo", recording(data, offset_over), damaged},
      {"offset-8192.dmo", recording(data, offset_most), ""},
      {"rate-0.dmo", recording(data, rate_none), damaged},
      {"rate-1.dmo", recording(data, rate_one), ""},
      {"later-screen-max.dmo", recording(data, later_huge), damaged},
      {"later-screen-8192.dmo", recording(data, later_most), ""},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(bounds), std::end(bounds));
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    write_file(data + c.name, c.bytes);
    const size_t boxes_before = ws.boxes().size();
    const std::string path = data + c.name;
    Pax::PaxAppBase::SetCommandLineText("prog -play -demofile=" + path);
    int code = -1;
    {
      apptest::TestApp app;
      try {
        app.Init();
        for (int step = 0; step < 300 && app.mUpdateCount < 6; ++step) {
          ws.advance(13);
          app.UpdateAppStep();
        }
        EXPECT_FALSE(app.mPlayingDemo.load());
        EXPECT_GE(app.mUpdateCount, 3);
        app.Shutdown();
      } catch (const EndProcess& e) {
        code = e.code;
      }
    }
    auto boxes = ws.boxes();
    boxes.erase(boxes.begin(), boxes.begin() + static_cast<std::ptrdiff_t>(boxes_before));
    const std::vector<std::string> left = files_below(root);
    EXPECT_EQ(read_file(path), c.bytes);
    std::remove(path.c_str());
    if (c.text.empty()) {
      EXPECT_EQ(code, -1);
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    EXPECT_EQ(code, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"FATAL ERROR");
    const std::string text = c.text + path;
    EXPECT_EQ(boxes[0].text, std::u16string(text.begin(), text.end()));
    EXPECT_EQ(left, (std::vector<std::string>{"data", std::string("data/") + c.name}));
  }
}

}  // namespace demo_test_cases
