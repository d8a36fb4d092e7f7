// Every recorded game under tests/data/replay/ plays back headless through
// the script host ("-play -demofile=", SDL's dummy drivers) in a private
// home holding the files it started from; it must end by itself with exit
// code 0 and leave the player's files, the last frame, the screens come on
// top and the pictures taken inside the game that its recording left. It
// does so on the test clock and on a clock three times slower than the
// game's frame rate needs, and a few recordings also on the machine's own
// clock: what a recording plays depends on its file alone. A failing replay leaves the differences and
// both frames (and a picture of the differing pixels) under replay-failures/
// in the build folder. Besides: two playbacks of one recording are the
// same, a recording with one click of play moved fails, one recording plays
// in a real window through the game program itself, and a few results are
// worked out on their own from the files the games left. Without the data
// folder (no content target in the build) the tests skip.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/game/replay/ReplayResults.h"
#include "tests/game/replay/ReplayRun.h"
#include "tests/support/DemoStep.h"
#include "tests/support/ScratchRuntime.h"

namespace replay_test_cases {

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

const char* clock_name(replay::Clock clock) {
  switch (clock) {
    case replay::Clock::slow: return "slow";
    case replay::Clock::real: return "real";
    default: return "test";
  }
}

// Plays the recording back on the clock and checks it against its expected
// results. The last frame is compared on the test clock only: on the other
// clocks which update the last drawn frame follows depends on the machine.
replay::Run check_replay(const std::string& name, replay::Clock clock = replay::Clock::test) {
  const std::string dir = replay::recording_dir(name);
  TempFolder folder;
  const std::string exe = replay::make_game_tree(folder, dir);
  replay::PlayOptions options;
  options.clock = clock;
  if (fs::exists(dir + "/expected/shots.txt")) options.shots = dir + "/expected/shots.txt";
  const replay::Run run = replay::play(folder, exe, dir, dir + "/demo.dmo", "home", options);
  EXPECT_EQ(run.code, 0) << run.out;
  std::printf("%s (%s clock): %d frames, %d updates, %.1f s\n", name.c_str(), clock_name(clock), run.frames,
              run.updates, run.seconds);
  const std::string keep = failure_folder(clock == replay::Clock::test ? name : name + "-" + clock_name(clock));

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

  // The pictures taken inside the game, after the same update steps.
  const std::vector<std::string> shots = replay::shot_differences(dir, run, keep);
  std::string shot_text;
  for (const std::string& line : shots) shot_text += line + "\n";
  EXPECT_TRUE(shots.empty()) << "pictures inside the game differ; see " << keep << "\n" << shot_text;

  const std::string expected_frame = dir + "/expected/last_frame.png";
  fs::create_directories(keep);
  size_t pixels = 0;
  if (clock == replay::Clock::test) {
    pixels = replay::frame_difference(expected_frame, run.frame, keep + "/diff.png");
    EXPECT_EQ(pixels, 0u) << "the last frame differs; see " << keep;
  }
  if (pixels != 0 || !lines.empty() || !shots.empty() || run.code != 0) {
    std::error_code ignored;
    fs::copy_file(expected_frame, keep + "/expected.png", fs::copy_options::overwrite_existing, ignored);
    fs::copy_file(run.frame, keep + "/actual.png", fs::copy_options::overwrite_existing, ignored);
    write_file(keep + "/differences.txt", text + shot_text + "\n" + run.out);
  } else {
    // Other replays run at the same time: a folder still in use stays.
    std::error_code in_use;
    fs::remove_all(keep, in_use);
    fs::remove(failure_folder(""), in_use);
  }
  return run;
}

class Replay : public testing::TestWithParam<std::string> {};

TEST_P(Replay, EndsWithItsExpectedFilesAndFrame) { check_replay(GetParam()); }

// About three update steps pass between two drawn frames: play is the same.
TEST_P(Replay, SlowClockLeavesTheSame) { check_replay(GetParam(), replay::Clock::slow); }

INSTANTIATE_TEST_SUITE_P(Recordings, Replay, testing::ValuesIn(replay::recording_names()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// The machine's own clock, as slow as the sanitized build is (many update
// steps between two drawn frames, a different number each time): play is
// the same, for every recording.
class ReplayRealClock : public testing::TestWithParam<std::string> {};

TEST_P(ReplayRealClock, LeavesTheSame) { check_replay(GetParam(), replay::Clock::real); }

INSTANTIATE_TEST_SUITE_P(Recordings, ReplayRealClock, testing::ValuesIn(replay::recording_names()),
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
  replay::PlayOptions options;
  options.window_driver = MENUS_WINDOW_DRIVER;
  const replay::Run run = replay::play(folder, exe, dir, dir + "/demo.dmo", "window", options);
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
    // Other replays run at the same time: a folder still in use stays.
    std::error_code in_use;
    fs::remove_all(keep, in_use);
    fs::remove(failure_folder(""), in_use);
  }
}

// The game program itself plays a recording back in a real window under a
// virtual X server (SDL's X11 driver), on the machine's clock, as a player
// would start it ("-play -demofile="): it ends by itself and leaves the
// recorded files, and its log in the player's data folder. The recording
// plays a level.
TEST(ReplayWindow, GameProgramPlaysARecordingInAWindow) {
  if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const std::string dir = replay::recording_dir("gather_won");
  TempFolder folder;
  const std::string exe = host_run::make_tree(folder, MENUS_GAME_DATA, GAME_PROGRAM);
  for (const auto& file : replay::files_below(dir + "/tree")) write_file(folder.file("game/" + file.first), file.second);
  const std::string home = folder.file("home");
  replay::lay_home(dir, home);
  const test_support::ScratchRuntime runtime;
  ASSERT_FALSE(runtime.path().empty());
  const std::string out = folder.file("program.out");
  const std::string command =
      "HOME='" + home + "' XDG_DATA_HOME='" + home + "/.local/share' XDG_CONFIG_HOME='" + home + "/.config' " +
      runtime.env() +
      "SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software "
      "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" timeout 900 xvfb-run -a -s '-screen 0 1024x768x24' '" +
      exe + "' -play '-demofile=" + dir + "/demo.dmo' > '" + out + "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(out);
  const std::vector<std::string> lines =
      replay::differences(replay::files_below(dir + "/expected/profiles"), replay::player_files(home));
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  EXPECT_TRUE(lines.empty()) << text << read_file(out);
  // Its log is in the player's data folder; nothing is written beside the
  // program.
  EXPECT_FALSE(fs::exists(folder.file("game/lumbrel.log")));
  EXPECT_TRUE(fs::exists(replay::user_data(home) + "/Corvanta71/Lumbrel2/lumbrel.log"));
}

// Two playbacks of one recording of play, one of them on a clock three
// times slower than the game's frame rate needs, leave the same files and
// the same pictures, after the same number of update steps, though the
// slow one draws fewer frames.
TEST(ReplayDeterminism, TwoPlaybacksAreTheSame) {
  const std::string dir = replay::recording_dir("gather_won");
  TempFolder folder;
  const std::string exe = replay::make_game_tree(folder, dir);
  replay::PlayOptions options;
  options.shots = dir + "/expected/shots.txt";
  const replay::Run a = replay::play(folder, exe, dir, dir + "/demo.dmo", "a", options);
  options.clock = replay::Clock::slow;
  const replay::Run b = replay::play(folder, exe, dir, dir + "/demo.dmo", "b", options);
  ASSERT_EQ(a.code, 0) << a.out;
  ASSERT_EQ(b.code, 0) << b.out;
  EXPECT_EQ(a.updates, b.updates);
  EXPECT_LT(b.frames, a.frames) << "the slow clock draws fewer frames";
  EXPECT_TRUE(replay::differences(a.files, b.files).empty());
  ASSERT_FALSE(a.shots.empty());
  EXPECT_EQ(a.shot_steps, b.shot_steps);
  for (const auto& shot : a.shots) {
    SCOPED_TRACE(shot.first);
    ASSERT_TRUE(b.shots.count(shot.first));
    EXPECT_EQ(replay::frame_difference(shot.second, b.shots.at(shot.first), std::string()), 0u);
  }
}

// A click of play moved: the first click on the board of the won gather
// level goes to the window's top-left corner, where nothing is. The level
// then plays otherwise (the recorded clicks that follow turn other flowers,
// or none), so the playback does not leave what the recording left.
TEST(ReplayDeterminism, OneClickMovedFails) {
  const std::string dir = replay::recording_dir("gather_won");
  std::string demo = read_file(dir + "/demo.dmo");
  size_t length = 0;
  const size_t at = replay::demo_stream_at(demo, length);
  ASSERT_NE(at, 0u) << "gather_won/demo.dmo is a demo file";
  std::string stream = demo.substr(at, length);
  // The clicks that follow a jump of the pointer: the menu's Play, then
  // the moves on the board (the first move's pointer comes from the menu).
  const std::vector<size_t> clicks = replay::recorded_clicks(stream);
  ASSERT_GE(clicks.size(), 3u) << "the recording holds the menu's click and moves on the board";
  replay::set_click(stream, clicks[1], 4, 4);
  demo.replace(at, length, stream);

  TempFolder folder;
  const std::string exe = replay::make_game_tree(folder, dir);
  folder.write("moved.dmo", demo);
  replay::PlayOptions options;
  options.shots = dir + "/expected/shots.txt";
  const replay::Run run = replay::play(folder, exe, dir, folder.file("moved.dmo"), "moved", options);
  std::printf("moved click: %d frames, %.1f s\n", run.frames, run.seconds);
  const std::vector<std::string> lines =
      replay::differences(replay::files_below(dir + "/expected/profiles"), run.files);
  const std::vector<std::string> shots = replay::shot_differences(dir, run);
  EXPECT_TRUE(run.code != 0 || !lines.empty() || !shots.empty()) << run.out;
}

namespace {

// The recording with one of the first four longs of its first record, the
// screen mode, set: 0 and 1 the saved window width and height, 2 and 3 the
// screen's. They follow the record's 10-bit header and two 8-bit fields.
std::string with_screen_field(const std::string& demo, int field, uint32_t value) {
  size_t length = 0;
  const size_t at = replay::demo_stream_at(demo, length);
  std::string out = demo;
  const size_t first = 10 + 16 + 32 * size_t(field);
  for (size_t i = 0; i < 32; ++i) {
    const size_t bit = first + i;
    char& byte = out[at + bit / 8];
    const char mask = char(1 << (bit % 8));
    byte = (value >> i & 1) ? char(byte | mask) : char(byte & ~mask);
  }
  return out;
}
}  // namespace

// A recording that cannot be played is refused before anything of the
// player's is touched: cut in the middle, with its stored "app/@dt_fixed"
// saying variable steps over records of fixed ones (no update could ever
// run), with a stored step no run records (beyond 1 s), or asking for a
// window or screen beyond 8192 a side. The run ends with code 1, and every
// file in the home is as the whole recording, played first, left it.
TEST(ReplayDamage, RecordingThatCannotPlayIsRefusedAndTouchesNothing) {
  const std::string dir = replay::recording_dir("first_run");
  const std::string demo = read_file(dir + "/demo.dmo");
  ASSERT_NE(demo.find("app/@dt_fixed"), std::string::npos);
  const std::string variable = replay::swap_text(demo, "true", "false");
  ASSERT_EQ(variable.size(), demo.size() + 1) << "one stored value says true";
  ASSERT_FALSE(test_support::with_recorded_dt(demo, "0.01").empty());
  // The first record is the screen mode (command 20) of an 800 x 600 screen.
  size_t length = 0;
  const size_t stream_at = replay::demo_stream_at(demo, length);
  ASSERT_GT(length, 29u);
  ASSERT_EQ(20, (uint8_t(demo[stream_at]) >> 5) | (uint8_t(demo[stream_at + 1]) & 3) << 3);
  ASSERT_EQ(with_screen_field(with_screen_field(demo, 2, 800), 3, 600), demo);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut.dmo", demo.substr(0, demo.size() / 2)},
      {"variable.dmo", variable},
      {"step-1e16.dmo", test_support::with_recorded_dt(demo, "1e16")},
      {"step-1e9.dmo", test_support::with_recorded_dt(demo, "1e9")},
      {"window-width.dmo", with_screen_field(with_screen_field(demo, 2, 0x7FFFFFFFu), 3, 1)},
      {"saved-window-width.dmo", with_screen_field(demo, 0, 0x7FFFFFFFu)},
      {"screen-16384.dmo", with_screen_field(with_screen_field(demo, 2, 16384), 3, 16384)},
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
    replay::PlayOptions options;
    options.frame_limit = 200;
    const replay::Run run = replay::play(folder, exe, dir, folder.file(c.name), "home", options);
    EXPECT_EQ(run.code, 1) << run.out;
    const std::vector<std::string> lines = replay::differences(before, replay::files_below(folder.file("home")));
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    EXPECT_TRUE(lines.empty()) << text << run.out;
  }
}

#endif

}  // namespace replay_test_cases
