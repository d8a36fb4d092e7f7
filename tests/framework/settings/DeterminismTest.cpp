// A scripted headless run recorded, written, read and played back repeats
// the same input calls, update deltas and random draws.

#include "SettingsSupport.h"
#include "corva/fw/ConfigValues.h"
#include "corva/fw/DemoValues.h"
#include "framework/util/Utils.h"

namespace determinism_test_cases {

using namespace settingstest;
using platform::Msg;

namespace {

// Turns each callback into one short line and appends it to out, so two runs are compared by
// comparing two vectors. Adding mX and mY undoes the widget's offset: with the widget at -40000, a
// press at screen point (135,70) still reads D135,70,1.
struct Log : Pax::Widget {
  // The live run and its playback must deliver the same moves, also to the
  // place the pointer already is: the input layer (Processor below) takes
  // every one, and the application may act on any (take a cleared selection
  // again under a still pointer).
  void MouseMove(int x, int y) override { add("M" + std::to_string(x + mX) + "," + std::to_string(y + mY)); }
  // Spread over the whole screen and beyond; reports screen positions.
  void MouseDown(int x, int y, int c) override {
    add("D" + std::to_string(x + mX) + "," + std::to_string(y + mY) + "," + std::to_string(c));
  }
  void MouseUp(int, int, int c) override { add("U" + std::to_string(c)); }
  void MouseWheel(int n) override { add("W" + std::to_string(n)); }
  void KeyDown(int k) override { add("K" + std::to_string(k)); }
  void KeyUp(int k) override { add("k" + std::to_string(k)); }
  void KeyChar(wchar_t c) override { add("C" + std::to_string(c)); }
  // Each line holds the update number, its delta and one fresh random draw. One draw too many or
  // too few during playback would therefore show in the lines that follow.
  void Update() override {
    Pax::PaxAppBase* app = Pax::GetApp();
    std::string line = "u" + std::to_string(app->mUpdateCount) + " d" + std::to_string(app->mUpdateDelta) + " r" +
                       std::to_string(Pax::Rand());
    // The reads of outside values are tied to fixed update numbers, so recording and playback make
    // them at the same points of the run.
    if (app->mUpdateCount == 3) line += " cfg" + std::to_string(value->get());
    if (app->mUpdateCount == 5) {
      uint8_t b[4] = {0, 0, 0, 0};
      uint32_t type = 0, len = 4;
      // Only the first byte goes into the line: the stored {42, 0, 0, 0} gives reg42. A failed
      // read gives reg- instead, so it cannot pass for a value of zero.
      line += app->RegistryRead("Level", &type, b, &len) ? " reg" + std::to_string(b[0]) : " reg-";
    }
    if (app->mUpdateCount == 8) line += " paste" + app->GetClipboard();
    add(line);
  }
  void add(const std::string& s) { out.push_back(s); }
  std::vector<std::string> out;
  // Not owned. It must be set before the third update, which dereferences it without a check.
  corva::fw::DemoConfigValueReadOnly<int>* value = nullptr;
};

// What the application's input layer is given: every move the widget
// manager takes, before it works out whether a widget sees it.
struct Processor : Pax::InputProcessorBase {
  // Writes into the same Log as the widget, so the P lines stand among the M lines and their
  // relative order is compared too. The Log must outlive the processor, which keeps only a
  // reference.
  explicit Processor(Log& l) : log(l) {}
  void MouseMove(int x, int y) override { log.add("P" + std::to_string(x) + "," + std::to_string(y)); }
  void MouseDown(int, int, int) override {}
  void MouseUp(int, int, int) override {}
  void MouseWheel(int) override {}
  void MouseHover(int, int) override {}
  void MouseLeave() override {}
  void KeyUp(int) override {}
  void KeyDown(int) override {}
  void KeyChar(wchar_t) override {}
  Log& log;
};

}  // namespace

class Determinism : public SettingsFixture {
 protected:
  // Runs the application until it has made `updates` updates, feeding the
  // script's messages at their steps.
  void run(apptest::TestApp& app, Log& log, int updates, bool script) {
    // The window is read once, so the application must already be initialised when run is called.
    const platform::WindowId main = app.mMainWindow.load();
    auto post = [&](Msg msg, uint64_t w, int64_t l) { ws.post_message(platform::Message{main, msg, w, l}); };
    // The loop ends on the number of updates, not steps; the step limit only stops a run whose
    // updates never come. The script reaches up to step 52, so the updates asked for must not be
    // done before then.
    for (int step = 0; app.mUpdateCount < updates && step < 20000; ++step) {
      if (script) {
        switch (step) {
          case 3: post(Msg::mouse_move, 0, platform::pack_point(120, 80)); break;
          case 9: post(Msg::mouse_move, 0, platform::pack_point(135, 70)); break;
          // The same point as at step 9, to show that a move without any change of place is
          // recorded as well.
          case 12: post(Msg::mouse_move, 0, platform::pack_point(135, 70)); break;
          case 15: post(Msg::left_down, 0, platform::pack_point(135, 70)); break;
          case 21: post(Msg::left_up, 0, platform::pack_point(135, 71)); break;
          // A double click of the right button is delivered as a click count of -2, hence
          // D400,300,-2 in the list of expected parts.
          case 27: post(Msg::right_double, 0, platform::pack_point(400, 300)); break;
          // Going through int64_t keeps the sign in the unsigned parameter. The widget sees W-2,
          // which is -240 / 120.
          case 33: post(Msg::mouse_wheel, uint64_t(int64_t(-240)), 0); break;
          case 39: post(Msg::key_down, 'A', 0); break;
          // 0x416 is 1046, a Cyrillic letter that does not fit in one byte; it is expected as
          // C1046.
          case 40: post(Msg::character, 0x416, 0); break;
          case 45: post(Msg::key_up, 'A', 0); break;
          case 51: post(Msg::middle_down, 0, platform::pack_point(10, 10)); break;
          case 52: post(Msg::middle_up, 0, platform::pack_point(10, 10)); break;
          default: break;
        }
      }
      // Three steps take 7 + 13 + 13 = 33 ms. Both runs use this pattern, but from different start
      // times.
      ws.advance(step % 3 == 0 ? 7 : 13);
      app.UpdateAppStep();
    }
  }
};

TEST_F(Determinism, RecordedRunReplaysTheSame) {
  const std::string file = data + "det.dmo";
  ws.set_time(987654);
  {
    const std::vector<uint8_t> level = {42, 0, 0, 0};
    ASSERT_TRUE(platform::registry::create_key("SOFTWARE\\Corvanta71\\Lumbrel2"));
    ASSERT_TRUE(platform::registry::set_value("SOFTWARE\\Corvanta71\\Lumbrel2", "Level",
                                              platform::registry::type_number, level.data(), 4));
  }
  ws.set_clipboard_text("recorded paste");
  corva::fw::DemoConfigValueReadOnly<int> value_rec("test/@determinism", 17);
  Log recorded;
  recorded.value = &value_rec;
  uint32_t seed = 0;
  {
    Pax::PaxAppBase::SetCommandLineText("prog -demofile=" + file);
    apptest::TestApp app;
    app.mRegKey = "Corvanta71\\Lumbrel2";
    app.Init();
    ASSERT_TRUE(app.mInitialized);
    ASSERT_TRUE(app.mRecordingDemo);
    seed = app.mRandomSeed;
    // Covers -40000 to 40000 on both axes, so every scripted point falls on the widget.
    recorded.Resize(-40000, -40000, 80000, 80000);
    app.mWidgetManager->AddWidget(&recorded);
    app.mWidgetManager->SetFocus(&recorded);
    app.mWidgetManager->mInputProcessor = std::make_shared<Processor>(recorded);
    run(app, recorded, 60, true);
    // The log is a local object, so it is taken out of the widget manager before the application
    // shuts down.
    app.mWidgetManager->RemoveWidget(&recorded);
    app.Shutdown();
  }
  EXPECT_NE(seed, 1u);
  ASSERT_TRUE(platform::path_exists(file.c_str()));
  // These values are reached through a global function and outlive the first application. Left in
  // place, they could supply the 17 that the playback has to get from the file.
  corva::fw::demo_values().values.clear();

  // Everything live differs now.
  ws.set_time(5);
  ws.set_clipboard_text("live paste");
  {
    const std::vector<uint8_t> level = {7, 0, 0, 0};
    // A live read during playback would now give reg7 instead of the recorded reg42.
    platform::registry::set_value("SOFTWARE\\Corvanta71\\Lumbrel2", "Level", platform::registry::type_number,
                                  level.data(), 4);
  }
  // The default is 3 here against 17 in the recording, so cfg17 in the played log can only come
  // from the demo.
  corva::fw::DemoConfigValueReadOnly<int> value_play("test/@determinism", 3);
  Log played;
  played.value = &value_play;
  {
    Pax::PaxAppBase::SetCommandLineText("prog -play -demofile=" + file);
    apptest::TestApp app;
    app.mRegKey = "Corvanta71\\Lumbrel2";
    app.Init();
    ASSERT_TRUE(app.mInitialized);
    ASSERT_TRUE(app.mPlayingDemo.load());
    EXPECT_EQ(app.mRandomSeed, seed);
    played.Resize(-40000, -40000, 80000, 80000);
    app.mWidgetManager->AddWidget(&played);
    app.mWidgetManager->SetFocus(&played);
    app.mWidgetManager->mInputProcessor = std::make_shared<Processor>(played);
    // Without the script no message is posted, so the input lines in the played log come from the
    // recording alone.
    run(app, played, 60, false);
    app.mWidgetManager->RemoveWidget(&played);
    app.Shutdown();
  }
  // There must be more lines than the 60 updates asked for, so two empty logs cannot pass as
  // equal.
  ASSERT_GT(recorded.out.size(), 60u);
  EXPECT_EQ(played.out, recorded.out);
  // The script's inputs all took part.
  std::string all;
  // The lines are joined so that a part can be looked for inside one, such as cfg17 at the end of
  // the third update's line. Checking the recorded log is enough, since the played one has just
  // been compared with it.
  for (const std::string& s : recorded.out) all += s + " ";
  for (const char* part : {"M135,70", "D135,70,1", "U1", "D400,300,-2", "W-2", "K65", "C1046", "k65", "D10,10,3",
                           "cfg17", "reg42", "pasterecorded paste"})
    EXPECT_NE(all.find(part), std::string::npos) << part;
}

}  // namespace determinism_test_cases
