/*
 * Checks how the application deals with the desktop and the user: web addresses, the clipboard,
 * message boxes, the screen saver log and dialogs. The tests call the application's methods
 * directly, without running its update loop, and look at the outcome through overridden hooks, the
 * fixture's window layer or files on disk. The launcher function, PATH and the current folder
 * belong to the whole process, so a test that changes one puts it back at its end. Removed dialogs
 * are deleted only when the safe delete list is processed, and the dialog tests rely on that
 * delay.
 */
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

#include "SettingsSupport.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/WidgetManager.h"

namespace popup_test_cases {

using namespace settingstest;

using Popups = SettingsFixture;

namespace {
// Shared by the tests that install fake_launch, so it is cleared before launches are counted.
std::vector<std::string> launched;
bool launch_ok = true;
// Stands in for the real opener. It is a plain function without an object, so its record and its
// answer live in the two variables above.
bool fake_launch(const std::string& url) {
  launched.push_back(url);
  return launch_ok;
}

// Notes each failure and then still calls the base handler, so the application's own reaction
// stays part of the test.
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
    // A new application for each case, so no pending open is carried over from the case before.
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
  // Reports success although nothing is launched. Passing false here does not withdraw the
  // shutdown asked for by the first call, as the check of mShutdownOnUrlOpen shows.
  EXPECT_TRUE(app.OpenUrl("https://example.org/a", false));
  EXPECT_EQ(launched.size(), 1u);
  EXPECT_TRUE(app.mShutdownOnUrlOpen);
  // A failing opener is reported through OnUrlOpenFailed.
  launch_ok = false;
  // The first address is still pending here. A different one is tried nevertheless, and its
  // failure leaves nothing pending.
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
  // Called by hand to play the part of the notice that the address was opened; the shutdown asked
  // for above follows from it.
  app.OnUrlOpened("https://example.org");
  EXPECT_FALSE(app.mUrlOpenPending);
  EXPECT_EQ(app.mShutdownHooks, 1);
  Pax::PaxAppBase::sLaunchUrl = saved;
}

namespace {
bool wait_until(const std::function<bool()>& done) {
  // A generous bound: the steps waited for take milliseconds.
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    usleep(10000);
  }
  return done();
}
}  // namespace

TEST_F(Popups, OpenerRunsOnWithoutHoldingTheGameAndIsCollected) {
  // A stand-in opener that keeps running, as one that starts a browser in
  // the foreground does, until it is released (or 20 s have passed).
  const std::string bin = root + "/bin";
  ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
  // The script writes its argument count and arguments first, then its process id to a temporary
  // file that it renames. Once pid exists, both files are therefore complete. It then waits for
  // release, 400 times 0.05 s at most.
  write_file(bin + "/xdg-open",
             "#!/bin/sh\n"
             "dir=$(dirname \"$0\")\n"
             "printf '%s\\n' \"$#\" \"$@\" > \"$dir/args\"\n"
             "echo $$ > \"$dir/pid.tmp\" && mv \"$dir/pid.tmp\" \"$dir/pid\"\n"
             "i=0\n"
             "while [ ! -e \"$dir/release\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
             "echo done > \"$dir/finished\"\n");
  ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0700), 0);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  // The folder goes in front, so this xdg-open is found first. The old path stays behind it
  // because the script itself needs dirname, mv and sleep.
  setenv("PATH", (bin + ":" + old_path).c_str(), 1);

  UrlApp app;
  // A shell would split this at the space, end the command at & and ; and run the touch. Any of
  // these would change the argument count or text that the script writes down.
  const std::string url = "https://example.org/a b?c=1&d=$(touch x);e";
  EXPECT_TRUE(app.OpenUrl(url, false));
  EXPECT_TRUE(app.mUrlOpenPending);
  EXPECT_TRUE(app.failed.empty());
  // The open came back while the opener still runs.
  EXPECT_FALSE(platform::path_exists((bin + "/finished").c_str()));
  ASSERT_TRUE(wait_until([&] { return platform::path_exists((bin + "/pid").c_str()); }));
  // One argument, exactly the address: no shell took it apart.
  EXPECT_EQ(read_file(bin + "/args"), "1\n" + url + "\n");
  const pid_t pid = static_cast<pid_t>(std::atoi(read_file(bin + "/pid").c_str()));
  ASSERT_GT(pid, 0);
  // Once it ends it is collected: no process of that id remains, not even
  // one waiting to be reaped.
  write_file(bin + "/release", "");
  // Signal 0 sends nothing and only asks whether the process exists. An ended process that has not
  // been reaped still counts as existing, so ESRCH proves that it was collected.
  EXPECT_TRUE(wait_until([pid] { return kill(pid, 0) != 0 && errno == ESRCH; }));
  EXPECT_TRUE(platform::path_exists((bin + "/finished").c_str()));

  // Without an opener to start the open fails at once.
  const std::string empty = root + "/empty";
  ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
  // The path is replaced, not extended, so an opener installed on the machine cannot be found
  // either.
  setenv("PATH", empty.c_str(), 1);
  UrlApp other;
  EXPECT_FALSE(other.OpenUrl("https://example.org/b", false));
  EXPECT_EQ(other.failed.size(), 1u);
  EXPECT_FALSE(other.mUrlOpenPending);
  setenv("PATH", old_path.c_str(), 1);
}

TEST_F(Popups, ClipboardIsRecordedAndReplayed) {
  Pax::Buffer recorded;
  {
    apptest::TestApp app;
    app.mRecordingDemo = true;
    EXPECT_TRUE(app.CopyToClipboard("Привет, clip"));
    EXPECT_EQ(app.GetClipboard(), "Привет, clip");
    // Keeps the recorded bytes beyond the life of the recording application.
    recorded = app.mDemoBuffer;
  }
  ws.set_clipboard_text("live text");
  apptest::TestApp app;
  app.mPlayingDemo.store(true);
  app.mDemoBuffer = recorded;
  // Reading has to start at the beginning of the recording, whatever position came along with the
  // copy.
  app.mDemoBuffer.ResetRead();
  // During playback a copy is refused and the real clipboard is left alone, while GetClipboard
  // answers from the recording. The last check confirms that the live text is still there.
  EXPECT_FALSE(app.CopyToClipboard("ignored"));
  EXPECT_EQ(app.GetClipboard(), "Привет, clip");
  std::string live;
  ws.get_clipboard_text(live);
  EXPECT_EQ(live, "live text");
}

TEST_F(Popups, MessageBoxesGoThroughTheWindowLayer) {
  apptest::TestApp app;
  // The answer has to be queued before the box is shown, because ShowMessageBox returns it
  // straight away.
  ws.push_answer(platform::box::answer_yes);
  EXPECT_EQ(app.ShowMessageBox(std::string("Сохранить?"), std::string("Lumbrel"), platform::box::yes_no),
            platform::box::answer_yes);
  app.ShowErrorPopup(std::wstring(L"bad \u00e9"));
  app.Shutdown();
  // After shutdown no box appears, which is why two are expected below and not three.
  app.ShowErrorPopup(std::string("after shutdown"));
  const auto boxes = ws.boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // The UTF-8 text given to the application arrives at the window layer as UTF-16.
  EXPECT_EQ(boxes[0].text, u"Сохранить?");
  EXPECT_EQ(boxes[0].flags, platform::box::yes_no);
  EXPECT_EQ(boxes[1].text, u"bad \u00e9");
  EXPECT_EQ(boxes[1].caption, u"FATAL ERROR");
}

TEST_F(Popups, ScreenSaverModeLogsToAFile) {
  // Leftovers from an earlier run. The first write has to drop them; otherwise this line would
  // fail the five-field check below.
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
    // A line looks like "first 12:34:56 1000": text, time of day and clock value. The width of 31
    // leaves room for the terminator in text.
    ASSERT_EQ(std::sscanf(line.c_str(), "%31s %2d:%2d:%2d %u", text, &h, &m, &s, &tick), 5) << line;
    EXPECT_EQ(line.substr(line.find(' ') + 1, 8).size(), 8u);
    // The test never advances the clock, so every line must carry the present value.
    EXPECT_EQ(tick, ws.time_ms());
    texts.push_back(text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));
  std::remove("ScrError.txt");
}

TEST_F(Popups, ScreenSaverLogNeverWritesThroughALink) {
  // A link planted under the log's name: neither the first write of the run
  // (which empties the log) nor a later one (which appends) reaches its
  // target.
  // The log lies in the current folder: this test's own.
  char cwd[4096];
  // Kept so that the test can leave its own folder again at the end.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(root.c_str()), 0);
  const std::string target = data + "elsewhere.txt";
  write_file(target, "keep\n");
  ASSERT_EQ(symlink(target.c_str(), "ScrError.txt"), 0);
  apptest::TestApp app;
  app.mScreenSaverMode = true;
  app.ShowErrorPopup(std::string("first"));
  app.ShowErrorPopup(std::string("second"));
  EXPECT_EQ(read_file(target), "keep\n");
  struct stat st {};
  // lstat looks at the link itself rather than its target, so this shows that the link was not
  // replaced by a regular file.
  ASSERT_EQ(lstat("ScrError.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(chdir(cwd), 0);
}

namespace {
// Shared between tests; a test that counts dialogs sets it to zero first.
int dialogs_alive = 0;

// Counts its instances, so a test sees when the application deletes one.
class CountedDialog : public Pax::Dialog {
 public:
  CountedDialog(int id, bool modal, int mode)
      : Pax::Dialog(nullptr, nullptr, id, modal, L"Header", L"Line one", L"", mode) {
    ++dialogs_alive;
  }
  ~CountedDialog() override { --dialogs_alive; }
};

// Overriding MakeDialog makes ShowDialog build counted dialogs; the texts passed in are ignored.
// The other overrides note the notices in the order they arrive.
class DialogApp : public apptest::TestApp {
 public:
  Pax::Dialog* MakeDialog(int id, bool modal, const std::wstring&, const std::wstring&, const std::wstring&,
                          int mode) override {
    return new CountedDialog(id, modal, mode);
  }
  using Pax::PaxAppBase::OnButtonPress;
  void OnButtonPress(int id) override { events.push_back("press " + std::to_string(id)); }
  void OnButtonDepress(int id) override { events.push_back("depress " + std::to_string(id)); }
  void OnModalOpen() override { events.push_back("open"); }
  void OnModalClose() override { events.push_back("close"); }
  std::vector<std::string> events;
};
}  // namespace

TEST_F(Popups, ShowDialogReplacesTheDialogOfTheSameId) {
  dialogs_alive = 0;
  {
    DialogApp app;
    app.mWidth = 800;
    app.mHeight = 600;
    Pax::Dialog* first = app.ShowDialog(4, true, L"Quit?", L"", L"", Pax::Dialog::BUTTONS_YES_NO);
    ASSERT_NE(first, nullptr);
    // Without a size: half the game area wide, centred, a fifth down.
    EXPECT_EQ(first->mX, 200);
    EXPECT_EQ(first->mY, 120);
    EXPECT_EQ(first->mWidth, 400);
    EXPECT_EQ(first->mHeight, first->GetPreferredHeight(400));
    EXPECT_EQ(app.mWidgetManager->mBaseModalWidget, first);
    EXPECT_TRUE(app.mWidgetManager->HasWidget(first));

    Pax::Dialog* second = app.ShowDialog(4, false, L"Again", L"", L"", Pax::Dialog::BUTTONS_FOOTER);
    ASSERT_NE(second, first);
    // The replaced dialog can still be read here because its deletion waits for the safe delete
    // list.
    EXPECT_EQ(first->mResult, 0);
    EXPECT_FALSE(app.mWidgetManager->HasWidget(first));
    // The second dialog is not modal, so replacing the first leaves no modal widget behind.
    EXPECT_EQ(app.mWidgetManager->mBaseModalWidget, nullptr);
    EXPECT_EQ(app.GetDialog(4), second);
    EXPECT_EQ(app.GetDialogCount(), 1);
    app.ProcessSafeDeleteList();
    EXPECT_EQ(dialogs_alive, 1);
    // Only the first dialog was modal, so there is one open and one close, and nothing for the
    // second.
    EXPECT_EQ(app.events, (std::vector<std::string>{"open", "close"}));
  }
  // The destructor deletes the dialogs still shown.
  EXPECT_EQ(dialogs_alive, 0);
}

TEST_F(Popups, RemoveDialogFlagsAndUnknownIds) {
  dialogs_alive = 0;
  DialogApp app;
  app.mWidth = 640;
  app.mHeight = 480;
  Pax::Dialog* kept = app.ShowDialog(9, false, L"", L"", L"", Pax::Dialog::BUTTONS_NONE);
  // A value other than zero, to tell whether removing the dialog resets its answer.
  kept->SetResult(1000);
  EXPECT_FALSE(app.RemoveDialog(10));
  EXPECT_EQ(app.GetDialogCount(), 1);
  EXPECT_EQ(app.GetDialog(10), nullptr);
  // Neither removing nor deleting: the widget stays in the tree, the answer stays.
  EXPECT_TRUE(app.RemoveDialog(9, false, false));
  EXPECT_EQ(kept->mResult, 1000);
  EXPECT_TRUE(app.mWidgetManager->HasWidget(kept));
  EXPECT_EQ(app.GetDialogCount(), 0);
  // The application no longer knows this dialog, so removing it by pointer fails just like an
  // unknown id.
  EXPECT_FALSE(app.RemoveDialog(kept));
  // With both flags false the dialog is left to the caller, so the test takes it out of the tree
  // before deleting it.
  app.mWidgetManager->RemoveWidget(kept);
  delete kept;

  Pax::Dialog* added = new CountedDialog(12, false, Pax::Dialog::BUTTONS_NONE);
  // Hands the dialog over to the application: the removal below resets its result and puts it up
  // for deletion, so the test must not delete it.
  app.AddDialog(added);
  EXPECT_EQ(app.GetDialog(12), added);
  EXPECT_TRUE(app.RemoveDialog(added));
  EXPECT_EQ(added->mResult, 0);
  app.ProcessSafeDeleteList();
  EXPECT_EQ(dialogs_alive, 0);
}

TEST_F(Popups, DialogButtonsBecomeApplicationButtons) {
  DialogApp app;
  // Yes on dialog 5 becomes 2000 + 5 = 2005, and No on dialog 7 becomes 3000 + 7 = 3007. Button
  // 1002 and the button of dialog 0 are not passed on.
  struct Case {
    int dialog, button;
    const char* expected;  // empty: nothing reaches the application
  } cases[] = {{5, Pax::Dialog::ID_YES, "2005"}, {7, Pax::Dialog::ID_NO, "3007"}, {7, 1002, ""}, {0, 1, ""}};
  for (const Case& c : cases) {
    app.events.clear();
    app.OnDialogButtonPress(c.dialog, c.button);
    app.OnDialogButtonDepress(c.dialog, c.button);
    const std::string e = c.expected;
    std::vector<std::string> expected;
    if (!e.empty()) expected = {"press " + e, "depress " + e};
    EXPECT_EQ(app.events, expected) << c.dialog << " " << c.button;
  }
}

}  // namespace popup_test_cases
