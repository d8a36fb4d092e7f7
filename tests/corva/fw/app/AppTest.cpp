// The application class through its test host run in a copied tree: the
// first run's folders and files, a second run reading them, the frame step
// taken from "app/@dt", an exception escaping the update step; and the
// inactivity throttle of the main loop.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "ShellSupport.h"
#include "corva/fw/app/AppImpl.h"
#include "platform/window/Headless.h"
#include "tests/support/DemoStep.h"
#include "tests/support/ScratchRuntime.h"

namespace fs = std::filesystem;
using shelltest::fresh_folder;
using shelltest::read_file;
using shelltest::write_file;

namespace {

struct HostRun {
  int code;
  std::string out;
};

// A tree holding only a copy of the test host: no settings files and no
// "publisher/" folder. Gives the copy's path.
std::string make_tree(const std::string& folder) {
  fs::create_directories(folder + "tree");
  const std::string exe = folder + "tree/shell_smoke";
  std::error_code error;
  fs::create_hard_link(SHELL_SMOKE, exe, error);
  if (error) fs::copy_file(SHELL_SMOKE, exe, fs::copy_options::overwrite_existing);
  return exe;
}

HostRun run(const std::string& exe, const std::string& data_home, const std::string& args) {
  const std::string out = exe + ".out";
  // The host is the game's product: a runtime folder of its own keeps its
  // lock apart from the player's game.
  const test_support::ScratchRuntime runtime;
  const std::string command = runtime.env() + "XDG_DATA_HOME='" + data_home + "' SDL_VIDEODRIVER=dummy '" + exe +
                              "' " + args + " > '" + out + "' 2>&1";
  const int status = std::system(command.c_str());
  return HostRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out)};
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(Smoke, FirstRunMakesTheUserFolderAndASecondRunReadsIt) {
  const std::string folder = fresh_folder("smoke");
  const std::string exe = make_tree(folder);
  const std::string share = folder + "share";
  const HostRun first = run(exe, share, "--frames 5");
  ASSERT_EQ(first.code, 0) << first.out;
  EXPECT_TRUE(has(first.out, "step_ms 10\n")) << first.out;
  EXPECT_TRUE(has(first.out, "publisher corvanta71\n")) << first.out;
  EXPECT_TRUE(has(first.out, "runs 1\n")) << first.out;
  EXPECT_TRUE(has(first.out, "frames 5\n")) << first.out;

  const std::string user_config = share + "/Corvanta71/Lumbrel2/corvanta71/config/config_user.cfg.xml";
  EXPECT_TRUE(fs::exists(user_config));
  EXPECT_TRUE(fs::exists(share + "/Corvanta71/Lumbrel2/corvanta71/grm.dat"));
  const std::string publisher = read_file(folder + "tree/publisher/app.xml");
  EXPECT_TRUE(has(publisher, "language=\"en\"")) << publisher;
  EXPECT_TRUE(has(publisher, "publisher=\"corvanta71\"")) << publisher;
  const std::string log = read_file(folder + "tree/shell_smoke.log");
  EXPECT_TRUE(has(log, "Postfix: Corvanta71/Lumbrel2/corvanta71")) << log;
  EXPECT_TRUE(has(log, "fw::~App()")) << log;

  // The same folder, and the count the first run saved at its teardown.
  const HostRun second = run(exe, share, "--frames 1");
  ASSERT_EQ(second.code, 0) << second.out;
  EXPECT_TRUE(has(second.out, "runs 2\n")) << second.out;
  EXPECT_TRUE(has(second.out, "frames 1\n")) << second.out;
  const std::string products = share + "/Corvanta71/Lumbrel2";
  int folders = 0;
  for (const auto& entry : fs::directory_iterator(products)) folders += entry.is_directory();
  EXPECT_EQ(folders, 1);
}

// Every message of the main window reaches the screen system, after the
// window asked for hover and leave notices when it was made.
TEST(Smoke, MainWindowMessagesReachTheScreenSystem) {
  const std::string folder = fresh_folder("messages");
  const std::string exe = make_tree(folder);
  const HostRun r = run(exe, folder + "share", "--headless --messages --frames 5");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(has(r.out, "hover asked 1\n")) << r.out;
  EXPECT_TRUE(has(r.out,
                  "screen system message mouse_hover 0 12,34\n"
                  "screen system message nc_mouse_move 0 -5,7\n"
                  "screen system message key_up 66 0,0\n"
                  "screen system message mouse_leave 0 0,0\n"))
      << r.out;
  // Another window's messages are not the screen system's.
  EXPECT_FALSE(has(r.out, "key_up 65")) << r.out;
}

// A left press on a screen that asks for heatmaps reaches the usage statistics
// with its window position.
TEST(Smoke, HeatmapPressesReachTheStatistics) {
  const std::string folder = fresh_folder("heatmap");
  const std::string exe = make_tree(folder);
  const HostRun r = run(exe, folder + "share", "--headless --heatmap --frames 8");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(has(r.out, "value=#heatmap&group=menu&location=main&x=30&y=40\n")) << r.out;
}

TEST(Timing, FrameStepFromTheSetting) {
  const std::string folder = fresh_folder("timing");
  const std::string exe = make_tree(folder);
  const std::string share = folder + "share";
  ASSERT_EQ(run(exe, share, "--frames 1").code, 0);
  const std::string settings = folder + "tree/config/config.cfg.xml";
  const std::string written = read_file(settings);
  const std::regex dt("dt=\"[^\"]*\"");
  ASSERT_TRUE(std::regex_search(written, dt)) << written;
  struct Case {
    const char* dt;
    int step_ms;
  } cases[] = {{"0", 1},      {"0.0004", 1}, {"0.01", 10}, {"0.032", 32}, {"-0.5", 1},
               // Beyond the longest step of 1 s: that step; not a number: the default.
               {"1", 1000},    {"1.5", 1000}, {"1e9", 1000}, {"1e16", 1000}, {"-1e16", 1},
               {"nan", 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    write_file(settings, std::regex_replace(written, dt, std::string("dt=\"") + c.dt + "\""));
    const HostRun r = run(exe, share, "--frames 1");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "step_ms " + std::to_string(c.step_ms) + "\n")) << r.out;
  }
}

// The step a run took is part of its recording: played back under other
// settings, a fixed-step run keeps its own step.
TEST(Timing, PlaybackRunsWithTheRecordedStep) {
  const std::string folder = fresh_folder("replay-step");
  const std::string exe = make_tree(folder);
  const std::string share = folder + "share";
  const std::string demo = folder + "run.dmo";
  ASSERT_EQ(run(exe, share, "--headless --frames 1").code, 0);
  const std::string settings = folder + "tree/config/config.cfg.xml";
  const std::string written = read_file(settings);
  const std::regex dt("dt=\"[^\"]*\""), fixed("dt_fixed=\"[^\"]*\"");
  ASSERT_TRUE(std::regex_search(written, fixed)) << written;
  auto set_timing = [&](const char* step, const char* fixed_step) {
    std::string text = std::regex_replace(written, fixed, std::string("dt_fixed=\"") + fixed_step + "\"");
    write_file(settings, std::regex_replace(text, dt, std::string("dt=\"") + step + "\""));
  };
  set_timing("0.02", "true");
  const HostRun recorded = run(exe, share, "--headless --frames 3 --record " + demo);
  ASSERT_EQ(recorded.code, 0) << recorded.out;
  EXPECT_TRUE(has(recorded.out, "step_ms 20\nfixed 1\n")) << recorded.out;
  ASSERT_TRUE(fs::exists(demo));

  set_timing("0.05", "false");
  const HostRun played = run(exe, share, "--headless --frames 3 --play " + demo);
  ASSERT_EQ(played.code, 0) << played.out;
  EXPECT_TRUE(has(played.out, "step_ms 20\nfixed 1\n")) << played.out;
  // Without the demo the new settings hold.
  const HostRun live = run(exe, share, "--headless --frames 1");
  EXPECT_TRUE(has(live.out, "step_ms 50\nfixed 0\n")) << live.out;
}

namespace {
using test_support::with_recorded_dt;

// Every file below the folder with its bytes.
std::map<std::string, std::string> files_below(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = read_file(entry.path());
  return files;
}
}  // namespace

// A settings value beyond the longest step is recorded at that step, so the
// recording plays. A recording whose stored step no run records is refused
// as damaged, naming the file, before anything of the player's is touched;
// one at the longest step plays with it.
TEST(Timing, RecordedStepBeyondItsBoundsIsRefused) {
  const std::string folder = fresh_folder("demo-step");
  const std::string exe = make_tree(folder);
  const std::string share = folder + "share";
  ASSERT_EQ(run(exe, share, "--headless --frames 1").code, 0);
  const std::string settings = folder + "tree/config/config.cfg.xml";
  const std::string written = read_file(settings);
  const std::regex dt("dt=\"[^\"]*\"");
  write_file(settings, std::regex_replace(written, dt, "dt=\"1e16\""));
  const std::string demo = folder + "run.dmo";
  const HostRun recorded = run(exe, share, "--headless --frames 3 --record " + demo);
  ASSERT_EQ(recorded.code, 0) << recorded.out;
  EXPECT_TRUE(has(recorded.out, "step_ms 1000\n")) << recorded.out;
  const std::string bytes = read_file(demo);
  ASSERT_FALSE(with_recorded_dt(bytes, "1").empty());
  EXPECT_EQ(with_recorded_dt(bytes, "1"), bytes) << "the step recorded is the one taken";
  const HostRun replayed = run(exe, share, "--headless --frames 3 --play " + demo);
  ASSERT_EQ(replayed.code, 0) << replayed.out;
  EXPECT_TRUE(has(replayed.out, "step_ms 1000\n")) << replayed.out;

  write_file(settings, written);
  const struct {
    const char* dt;
    int code;
    const char* out;
  } cases[] = {
      {"1e16", 1, ""}, {"1e9", 1, ""}, {"1.001", 1, ""}, {"-1", 1, ""}, {"nan", 1, ""},
      {"1", 0, "step_ms 1000\n"}, {"0.25", 0, "step_ms 250\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dt);
    const std::string played = folder + "played.dmo";
    write_file(played, with_recorded_dt(bytes, c.dt));
    const std::map<std::string, std::string> before = files_below(share);
    const HostRun r = run(exe, share, "--headless --frames 3 --play " + played);
    EXPECT_EQ(r.code, c.code) << r.out;
    if (c.code == 0) {
      EXPECT_TRUE(has(r.out, c.out)) << r.out;
      continue;
    }
    EXPECT_TRUE(has(r.out, "message boxes 1\nbox Damaged demo file: " + played + "\n")) << r.out;
    EXPECT_FALSE(has(r.out, "step_ms")) << r.out;
    EXPECT_TRUE(files_below(share) == before) << "the player's files are as they were";
  }
}

TEST(Smoke, ExceptionInTheUpdateStepEndsThroughTeardown) {
  const std::string folder = fresh_folder("throw");
  const std::string exe = make_tree(folder);
  const std::string share = folder + "share";
  // Every step from the third on throws: one box, then the normal end.
  const HostRun r = run(exe, share, "--headless --frames 50 --throw-from 3");
  EXPECT_EQ(r.code, 3) << r.out;
  EXPECT_TRUE(has(r.out, "frames 3\n")) << r.out;
  EXPECT_TRUE(has(r.out, "message boxes 1\n")) << r.out;
  EXPECT_TRUE(has(r.out, "box Can't load resources: group \"shell\"\n")) << r.out;
  const std::string log = read_file(folder + "tree/shell_smoke.log");
  EXPECT_TRUE(has(log, "Exception in the update step: Can't load resources")) << log;
  EXPECT_TRUE(has(log, "fw::~App()")) << log;
  // The user settings were saved by the teardown.
  const std::string user = read_file(share + "/Corvanta71/Lumbrel2/corvanta71/config/config_user.cfg.xml");
  EXPECT_TRUE(has(user, "runs=\"1\"")) << user;
  EXPECT_TRUE(fs::exists(share + "/Corvanta71/Lumbrel2/corvanta71/grm.dat"));
}

TEST(Timing, InactiveWindowSleepsAfterFiveSeconds) {
  platform::HeadlessWindowSystem headless;
  platform::set_window_system(&headless);
  {
    corva::fw::App_Impl_ impl(nullptr);
    // The inactive stretch is timed on the window system's clock, which the
    // test moves before each step.
    struct Step {
      const char* what;
      bool active;
      uint32_t advance_ms;
      bool sleeps;
    } steps[] = {
        {"active", true, 0, false},
        {"deactivated: timed from 0", false, 9000, false},
        {"inactive 4 s", false, 4000, false},
        {"inactive 5 s", false, 1000, false},
        {"inactive 6 s", false, 1000, true},
        {"still inactive", false, 0, true},
        {"reactivated", true, 0, false},
        {"inactive again: from 0", false, 0, false},
        {"inactive again 4 s", false, 4000, false},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      headless.advance(s.advance_ms);
      const int before = headless.sleep_count();
      EXPECT_EQ(impl.throttle(s.active), s.sleeps);
      EXPECT_EQ(headless.sleep_count() - before, s.sleeps ? 1 : 0);
    }
  }
  platform::set_window_system(nullptr);
}
