#include "SettingsSupport.h"

using namespace settingstest;

using Popups = SettingsFixture;

namespace {
std::vector<std::string> launched;
bool launch_ok = true;
bool fake_launch(const std::string& url) {
  launched.push_back(url);
  return launch_ok;
}

class UrlApp : public apptest::TestApp {
 public:
  void OnUrlOpenFailed(const std::string& url) override {
    failed.push_back(url);
    PaxAppBase::OnUrlOpenFailed(url);
  }
  std::vector<std::string> failed;
};
}  // namespace

TEST_F(Popups, OnlyWebAddressesAreOpened) {
  auto saved = Pax::PaxAppBase::sLaunchUrl;
  Pax::PaxAppBase::sLaunchUrl = fake_launch;
  struct Case {
    const char* url;
    bool launch;
  } cases[] = {
      {"https://example.org/play", true}, {"HTTP://example.org", true},     {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},          {"play.url", false},              {"javascript:alert(1)", false},
      {"http://a\nb", false},             {"--help", false},
  };
  for (const Case& c : cases) {
    launched.clear();
    UrlApp app;
    EXPECT_EQ(app.OpenUrl(c.url, false), c.launch) << c.url;
    EXPECT_EQ(launched.size(), c.launch ? 1u : 0u) << c.url;
    EXPECT_EQ(app.failed.size(), c.launch ? 0u : 1u) << c.url;
    EXPECT_EQ(app.mUrlOpenPending, c.launch) << c.url;
  }
  // A second open of the pending address starts nothing.
  launched.clear();
  UrlApp app;
  EXPECT_TRUE(app.OpenUrl("https://example.org/a", true));
  EXPECT_TRUE(app.OpenUrl("https://example.org/a", false));
  EXPECT_EQ(launched.size(), 1u);
  EXPECT_TRUE(app.mShutdownOnUrlOpen);
  // A failing opener is reported through OnUrlOpenFailed.
  launch_ok = false;
  EXPECT_FALSE(app.OpenUrl("https://example.org/b", false));
  EXPECT_EQ(app.failed.size(), 1u);
  EXPECT_FALSE(app.mUrlOpenPending);
  launch_ok = true;
  Pax::PaxAppBase::sLaunchUrl = saved;
}

TEST_F(Popups, OpenedUrlShutsDownWhenAsked) {
  auto saved = Pax::PaxAppBase::sLaunchUrl;
  Pax::PaxAppBase::sLaunchUrl = fake_launch;
  apptest::TestApp app;
  app.OpenUrl("https://example.org", true);
  app.OnUrlOpened("https://example.org");
  EXPECT_FALSE(app.mUrlOpenPending);
  EXPECT_EQ(app.mShutdownHooks, 1);
  Pax::PaxAppBase::sLaunchUrl = saved;
}

TEST_F(Popups, ClipboardIsRecordedAndReplayed) {
  Pax::Buffer recorded;
  {
    apptest::TestApp app;
    app.mRecordingDemo = true;
    EXPECT_TRUE(app.CopyToClipboard("Привет, clip"));
    EXPECT_EQ(app.GetClipboard(), "Привет, clip");
    recorded = app.mDemoBuffer;
  }
  ws.set_clipboard_text("live text");
  apptest::TestApp app;
  app.mPlayingDemo.store(true);
  app.mDemoBuffer = recorded;
  app.mDemoBuffer.ResetRead();
  EXPECT_FALSE(app.CopyToClipboard("ignored"));
  EXPECT_EQ(app.GetClipboard(), "Привет, clip");
  std::string live;
  ws.get_clipboard_text(live);
  EXPECT_EQ(live, "live text");
}

TEST_F(Popups, MessageBoxesGoThroughTheWindowLayer) {
  apptest::TestApp app;
  ws.push_answer(platform::box::answer_yes);
  EXPECT_EQ(app.ShowMessageBox(std::string("Сохранить?"), std::string("Lumbrel"), platform::box::yes_no),
            platform::box::answer_yes);
  app.ShowErrorPopup(std::wstring(L"bad \u00e9"));
  app.Shutdown();
  app.ShowErrorPopup(std::string("after shutdown"));
  const auto boxes = ws.boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"Сохранить?");
  EXPECT_EQ(boxes[0].flags, platform::box::yes_no);
  EXPECT_EQ(boxes[1].text, u"bad \u00e9");
  EXPECT_EQ(boxes[1].caption, u"FATAL ERROR");
}

TEST_F(Popups, ScreenSaverModeLogsToAFile) {
  write_file("ScrError.txt", "old contents\n");
  apptest::TestApp app;
  app.mScreenSaverMode = true;
  EXPECT_EQ(app.ShowMessageBox(std::string("first"), std::string("c"), 0), 1);
  app.ShowErrorPopup(std::wstring(L"second"));
  EXPECT_TRUE(ws.boxes().empty());
  const std::string log = read_file("ScrError.txt");
  std::istringstream lines(log);
  std::string line;
  std::vector<std::string> texts;
  while (std::getline(lines, line)) {
    char text[32] = {0};
    int h = -1, m = -1, s = -1;
    unsigned tick = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%31s %2d:%2d:%2d %u", text, &h, &m, &s, &tick), 5) << line;
    EXPECT_EQ(line.substr(line.find(' ') + 1, 8).size(), 8u);
    EXPECT_EQ(tick, ws.time_ms());
    texts.push_back(text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));
  std::remove("ScrError.txt");
}
