// Every recorded game under tests/data/replay/ plays back headless through
// the script host ("-play -demofile=", SDL's dummy drivers) in a private
// home holding the files it started from; it must end by itself with exit
// code 0 and leave the player's files, the last frame and the screens come on
// top that its recording left. A failing replay leaves the differences and both frames (and a
// picture of the differing pixels) under replay-failures/ in the build
// folder. Besides: two playbacks of one recording are the same, a recording
// with one click moved fails, and a few results are worked out on their own
// from the files the games left. Without the data folder (no content target
// in the build) the tests skip.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/game/replay/ReplayResults.h"
#include "tests/game/replay/ReplayRun.h"

namespace fs = std::filesystem;

#ifndef MENUS_GAME_DATA

TEST(Replay, Recordings) {
  GTEST_SKIP() << "the content target is not part of this build: there is no data folder to play on";
}

#else

namespace {

// What a failing replay leaves for a look, in the build folder.
std::string failure_folder(const std::string& name) {
  return std::string(CORVA_TEST_BINARY_DIR) + "/replay-failures/" + name;
}

// Plays the recording back and checks it against its expected results.
replay::Run check_replay(const std::string& name) {
  const std::string dir = replay::recording_dir(name);
  TempFolder folder;
  const std::string exe = replay::make_game_tree(folder, dir);
  const replay::Run run = replay::play(folder, exe, dir, dir + "/demo.dmo", "home");
  EXPECT_EQ(run.code, 0) << run.out;
  std::printf("%s: %d frames, %.1f s\n", name.c_str(), run.frames, run.seconds);

  const std::map<std::string, std::string> expected = replay::files_below(dir + "/expected/profiles");
  const std::vector<std::string> lines = replay::differences(expected, run.files);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  EXPECT_TRUE(lines.empty()) << text;

  // The screens and hint balloons that came on top, where the recording
  // kept them.
  const std::string shown = dir + "/expected/screens.txt";
  if (fs::exists(shown)) {
    EXPECT_EQ(run.shown, read_file(shown)) << "the screens that came on top differ";
  }

  const std::string keep = failure_folder(name);
  const std::string expected_frame = dir + "/expected/last_frame.png";
  fs::create_directories(keep);
  const size_t pixels = replay::frame_difference(expected_frame, run.frame, keep + "/diff.png");
  EXPECT_EQ(pixels, 0u) << "the last frame differs; see " << keep;
  if (pixels != 0 || !lines.empty() || run.code != 0) {
    fs::copy_file(expected_frame, keep + "/expected.png", fs::copy_options::overwrite_existing);
    std::error_code ignored;
    fs::copy_file(run.frame, keep + "/actual.png", fs::copy_options::overwrite_existing, ignored);
    write_file(keep + "/differences.txt", text + "\n" + run.out);
  } else {
    fs::remove_all(keep);
    if (fs::is_empty(failure_folder(""))) fs::remove(failure_folder(""));
  }
  return run;
}

class Replay : public testing::TestWithParam<std::string> {};

TEST_P(Replay, EndsWithItsExpectedFilesAndFrame) { check_replay(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Recordings, Replay, testing::ValuesIn(replay::recording_names()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// users.id: the next folder number, the count, then per user the name, the
// folder and the profile file.
struct UserEntry {
  std::string name, folder, file;
};
std::vector<UserEntry> read_users(const std::string& bytes) {
  const std::string body = host_run::stream_body(bytes);
  host_run::Reader r{body};
  r.u32();
  const uint32_t count = r.u32();
  std::vector<UserEntry> users;
  for (uint32_t i = 0; i < count && !r.bad; ++i) {
    UserEntry e;
    e.name = r.text();
    e.folder = r.text();
    e.file = r.text();
    users.push_back(e);
  }
  EXPECT_TRUE(r.at_end()) << "users.id reads to its end";
  return users;
}

}  // namespace

// A won level raises its location's count of levels done in the saved game:
// the first of the two levels of "prehistory" is done.
TEST(ReplayResults, WonGatherLevelRaisesItsLocationCount) {
  const std::string dir = replay::recording_dir("gather_won");
  if (!fs::exists(dir + "/demo.dmo")) GTEST_SKIP() << "gather_won is not recorded yet";
  const std::string game = dir + "/expected/profiles/0/adventure.game";
  ASSERT_TRUE(fs::exists(game));
  EXPECT_EQ(replay::location_levels(game), (std::map<std::string, int32_t>{{"prehistory", 1}}));
}

// The first run, worked out on its own: the one user "Tester" lives in the
// numbered folder "0" of the profiles, and no game was saved.
TEST(ReplayResults, FirstRunMadeTesterInFolderZeroAndNoGame) {
  const std::string expected = replay::recording_dir("first_run") + "/expected/profiles";
  const std::vector<UserEntry> users = read_users(read_file(expected + "/users.id"));
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].name, "Tester");
  EXPECT_EQ(fs::path(users[0].folder).filename().string(), "0") << users[0].folder;
  EXPECT_TRUE(fs::exists(expected + "/0/user.dat"));
  for (const auto& file : replay::files_below(expected))
    EXPECT_FALSE(replay::ends_with(file.first, ".game")) << file.first;
}

// The first run played back in a real window under a virtual X server
// (SDL's X11 driver) ends by itself as it does headless, leaves the same
// files, and its last frame, read back from the server, is the recording's
// last frame.
TEST(ReplayWindow, FirstRunPlaysInAWindowToItsLastFrame) {
  if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const std::string dir = replay::recording_dir("first_run");
  TempFolder folder;
  const std::string exe = replay::make_game_tree(folder, dir);
  const replay::Run run =
      replay::play(folder, exe, dir, dir + "/demo.dmo", "window", replay::max_frames, MENUS_WINDOW_DRIVER);
  ASSERT_EQ(run.code, 0) << run.out;
  const std::vector<std::string> lines = replay::differences(replay::files_below(dir + "/expected/profiles"), run.files);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  EXPECT_TRUE(lines.empty()) << text;
  const std::string keep = failure_folder("first_run-window");
  fs::create_directories(keep);
  const std::string expected_frame = dir + "/expected/last_frame.png";
  const size_t pixels = replay::frame_difference(expected_frame, run.frame, keep + "/diff.png");
  EXPECT_EQ(pixels, 0u) << "the last frame read back from the window differs; see " << keep << "\n" << run.out;
  if (pixels != 0) {
    fs::copy_file(expected_frame, keep + "/expected.png", fs::copy_options::overwrite_existing);
    std::error_code ignored;
    fs::copy_file(run.frame, keep + "/actual.png", fs::copy_options::overwrite_existing, ignored);
  } else {
    fs::remove_all(keep);
    if (fs::is_empty(failure_folder(""))) fs::remove(failure_folder(""));
  }
}

// Two playbacks of one recording leave the same files and the same last
// frame, after the same number of frames.
TEST(ReplayDeterminism, TwoPlaybacksAreTheSame) {
  const std::string dir = replay::recording_dir("first_run");
  TempFolder folder;
  const std::string exe = replay::make_game_tree(folder, dir);
  const replay::Run a = replay::play(folder, exe, dir, dir + "/demo.dmo", "a");
  const replay::Run b = replay::play(folder, exe, dir, dir + "/demo.dmo", "b");
  ASSERT_EQ(a.code, 0) << a.out;
  ASSERT_EQ(b.code, 0) << b.out;
  EXPECT_EQ(a.frames, b.frames);
  EXPECT_TRUE(replay::differences(a.files, b.files).empty());
  EXPECT_EQ(replay::frame_difference(a.frame, b.frame, std::string()), 0u);
}

// The last recorded click (Exit on the exit confirmation) moved to the
// window's top-left corner, where nothing is: the confirmation stays, the
// game does not end with its recording and the host stops it soon after
// the recording is spent, so the replay check fails.
TEST(ReplayDeterminism, OneClickMovedFails) {
  const std::string dir = replay::recording_dir("first_run");
  std::string demo = read_file(dir + "/demo.dmo");
  size_t length = 0;
  const size_t at = replay::demo_stream_at(demo, length);
  ASSERT_NE(at, 0u) << "first_run/demo.dmo is a demo file";
  std::string stream = demo.substr(at, length);
  const std::vector<size_t> clicks = replay::recorded_clicks(stream);
  // Options, Cancel, Exit and the confirmation's Exit.
  ASSERT_EQ(clicks.size(), 4u) << "the recording holds its four clicks";
  replay::set_click(stream, clicks[3], 4, 4);
  demo.replace(at, length, stream);

  TempFolder folder;
  const std::string exe = replay::make_game_tree(folder, dir);
  folder.write("moved.dmo", demo);
  const replay::Run run = replay::play(folder, exe, dir, folder.file("moved.dmo"), "moved");
  std::printf("moved click: %d frames, %.1f s\n", run.frames, run.seconds);
  const std::vector<std::string> lines =
      replay::differences(replay::files_below(dir + "/expected/profiles"), run.files);
  const size_t pixels = replay::frame_difference(dir + "/expected/last_frame.png", run.frame, std::string());
  EXPECT_TRUE(run.code != 0 || !lines.empty() || pixels != 0) << run.out;
  // The confirmation came, and the game was still running when its
  // recording was spent.
  EXPECT_TRUE(host_run::has(run.out, "screen menu_exit")) << run.out;
  EXPECT_TRUE(host_run::has(run.out, "the recording ended")) << run.out;
}

// A recording that cannot be played is refused before anything of the
// player's is touched: cut in the middle, or with its stored "app/@dt_fixed"
// saying variable steps over records of fixed ones (no update could ever
// run). The run ends with code 1, and every file in the home is as the whole
// recording, played first, left it.
TEST(ReplayDamage, RecordingThatCannotPlayIsRefusedAndTouchesNothing) {
  const std::string dir = replay::recording_dir("first_run");
  const std::string demo = read_file(dir + "/demo.dmo");
  ASSERT_NE(demo.find("app/@dt_fixed"), std::string::npos);
  const std::string variable = replay::swap_text(demo, "true", "false");
  ASSERT_EQ(variable.size(), demo.size() + 1) << "one stored value says true";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut.dmo", demo.substr(0, demo.size() / 2)},
      {"variable.dmo", variable},
  };
  TempFolder folder;
  const std::string exe = replay::make_game_tree(folder, dir);
  const replay::Run whole = replay::play(folder, exe, dir, dir + "/demo.dmo", "home");
  ASSERT_EQ(whole.code, 0) << whole.out;
  const std::map<std::string, std::string> before = replay::files_below(folder.file("home"));
  ASSERT_FALSE(before.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write(c.name, c.bytes);
    const replay::Run run = replay::play(folder, exe, dir, folder.file(c.name), "home", 200);
    EXPECT_EQ(run.code, 1) << run.out;
    const std::vector<std::string> lines = replay::differences(before, replay::files_below(folder.file("home")));
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    EXPECT_TRUE(lines.empty()) << text << run.out;
  }
}

#endif
