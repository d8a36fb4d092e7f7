/*
 * Checks how command line text becomes options and what those options do to an application. The
 * text is set on PaxAppBase, raw or joined from an argument array, and ParseCommandLine splits it
 * into name and value pairs; ParseCommandLineText takes options without a program name in front.
 * Each pair reaches HandleCommandLineParam, where the test application records it and, if told to,
 * passes it on to the framework. Tests of splitting compare the recorded pairs, the others the
 * resulting modes, file names, demo files and popup.
 */
#include "SettingsSupport.h"

namespace command_line_test_cases {

using namespace settingstest;

namespace {
// Keeps every option handed over, then applies it as the framework does.
class ParamApp : public apptest::TestApp {
 public:
  void HandleCommandLineParam(const std::string& name, const std::string& value) override {
    // Recorded before the base call, which may throw. An option without a value ends in the bar,
    // as in "-play|".
    mCalls.push_back(name + "|" + value);
    if (mApply) PaxAppBase::HandleCommandLineParam(name, value);
  }
  std::vector<std::string> mCalls;
  // Off for the splitting tests, so that their options have no effect.
  bool mApply = false;
};
}  // namespace

using CommandLine = SettingsFixture;

// The first word is the program and is never handed over. Quotes keep spaces but are dropped
// themselves, an unclosed one swallows the rest of the line, and repeated spaces make no empty
// option. An equals sign inside a quoted value is lost: "a=b.dmo" arrives as ab.dmo.
TEST_F(CommandLine, SplitsTheArgumentText) {
  struct Case {
    const char* line;
    std::vector<std::string> calls;
  } cases[] = {
      {"\"/usr/bin/lumbrel 2\"", {}},
      {"lumbrel", {}},
      {"\"unclosed -play", {}},
      {"lumbrel -play", {"-play|"}},
      {"\"/opt/a b/lumbrel\" -play -recnum=3", {"-play|", "-recnum|3"}},
      {"lumbrel -demofile=\"/home/x/my demos/a.dmo\"", {"-demofile|/home/x/my demos/a.dmo"}},
      {"lumbrel a  b", {"a|", "b|"}},
      {"lumbrel -demofile=\"a=b.dmo\"", {"-demofile|ab.dmo"}},
      // A closing quote ends the word: what follows has no name.
      {"lumbrel \"-x y\"=1", {"-x y|"}},
  };
  for (const Case& c : cases) {
    ParamApp app;
    Pax::PaxAppBase::SetCommandLineText(c.line);
    app.ParseCommandLine();
    EXPECT_TRUE(app.mCommandLineParsed) << c.line;
    EXPECT_EQ(app.mCalls, c.calls) << c.line;
  }
}

// Joined without quotes, the program path would leave "games/lumbrel" as an option and the demo
// path would break at its space.
TEST_F(CommandLine, ArgumentsWithSpacesAreQuotedWhenJoined) {
  const char* argv[] = {"/opt/my games/lumbrel", "-demofile=/tmp/a b.dmo", "-play"};
  ParamApp app;
  Pax::PaxAppBase::SetCommandLineArgs(3, argv);
  app.ParseCommandLine();
  EXPECT_EQ(app.mCalls, (std::vector<std::string>{"-demofile|/tmp/a b.dmo", "-play|"}));
}

TEST_F(CommandLine, OptionsSetModesAndFiles) {
  struct Case {
    const char* args;
    bool recording, playing, screensaver;
    std::string demo_file;  // relative names are in the app-data folder
  } cases[] = {
      {"-play", false, true, false, "paxapp.dmo"},
      {"-record", true, false, false, "paxapp.dmo"},
      {"-demofile=x.dmo", true, false, false, "@x.dmo"},
      {"-demofile=\"/abs/with space/d.dmo\"", true, false, false, "/abs/with space/d.dmo"},
      {"-screensaver", true, false, true, "paxapp.dmo"},
  };
  for (const Case& c : cases) {
    ParamApp app;
    app.mApply = true;
    // Set beforehand so that -play has to clear it, while the other options must leave it on.
    app.mRecordingDemo = true;
    app.ParseCommandLineText(c.args);
    EXPECT_EQ(app.mRecordingDemo, c.recording) << c.args;
    EXPECT_EQ(app.mPlayingDemo.load(), c.playing) << c.args;
    EXPECT_EQ(app.mScreenSaverMode, c.screensaver) << c.args;
    // "@x.dmo" stands for x.dmo in the data folder; the untouched default is compared as it is.
    const std::string want = c.demo_file[0] == '@' ? data + c.demo_file.substr(1) : c.demo_file;
    EXPECT_EQ(app.mDemoFileName, want) << c.args;
  }
  ParamApp app;
  app.mApply = true;
  app.ParseCommandLineText("-changedir=\"/srv/game data\"");
  EXPECT_EQ(app.mProgramFolder, "/srv/game data");
}

// -recnum prunes the lowest numbers and records to the highest plus one: 3 with files 1 to 4
// removes 1 and picks 5. -playnum counts back from the newest and removes nothing: 2 with files 3
// to 7 picks 6, and a value that is no number picks 7.
TEST_F(CommandLine, NumberedDemoFiles) {
  struct Case {
    const char* option;
    std::vector<int> present;
    std::vector<int> left;
    std::string file;
    bool playing;
  } cases[] = {
      {"-recnum=3", {1, 2, 3, 4}, {2, 3, 4}, "paxapp5.dmo", false},
      {"-recnum=5", {1, 2, 3, 4}, {1, 2, 3, 4}, "paxapp5.dmo", false},
      {"-recnum=0", {2, 3, 4, 5, 6}, {3, 4, 5, 6}, "paxapp7.dmo", false},
      {"-recnum=2", {}, {}, "paxapp1.dmo", false},
      {"-playnum=2", {3, 4, 5, 6, 7}, {3, 4, 5, 6, 7}, "paxapp6.dmo", true},
      {"-playnum=x", {3, 4, 5, 6, 7}, {3, 4, 5, 6, 7}, "paxapp7.dmo", true},
  };
  for (const Case& c : cases) {
    // Files left by the previous case would change the numbering.
    platform::remove_tree(data.c_str());
    mkdir(data.c_str(), 0700);
    for (int n : c.present) write_file(data + "paxapp" + std::to_string(n) + ".dmo", "d");
    // The unnumbered file must neither count, so an empty set still starts at 1, nor be pruned.
    write_file(data + "paxapp.dmo", "unnumbered");
    ParamApp app;
    app.mApply = true;
    app.ParseCommandLineText(c.option);
    EXPECT_EQ(app.mDemoFileName, data + c.file) << c.option;
    EXPECT_EQ(app.mPlayingDemo.load(), c.playing) << c.option;
    EXPECT_EQ(app.mRecordingDemo, !c.playing) << c.option;
    std::vector<int> left;
    for (int n = 0; n < 10; ++n)
      if (platform::path_exists((data + "paxapp" + std::to_string(n) + ".dmo").c_str())) left.push_back(n);
    // The new recording is only named by now, not yet on disk, so its number is absent here.
    EXPECT_EQ(left, c.left) << c.option;
    EXPECT_TRUE(platform::path_exists((data + "paxapp.dmo").c_str())) << c.option;
  }
}

TEST_F(CommandLine, UnknownOptionShowsThePopupAndExitsWithOne) {
  ParamApp app;
  // Without this the option would only be recorded and no popup would appear.
  app.mApply = true;
  int code = -1;
  try {
    // Names are case sensitive: "-play" is known, "-Play" is not. The exit arrives as an
    // exception, and code stays -1 if none is thrown.
    app.ParseCommandLineText("-Play");
  } catch (const EndProcess& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  const auto boxes = ws.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Invalid command line parameter: -Play");
  EXPECT_EQ(boxes[0].caption, u"FATAL ERROR");
  EXPECT_EQ(boxes[0].flags, platform::box::icon_error);
}

}  // namespace command_line_test_cases
