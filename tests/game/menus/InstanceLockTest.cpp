// The game's single-instance lock while the tests run beside the player's
// game. The test's own environment points at a scratch folder that stands
// for the player's runtime folder ($XDG_RUNTIME_DIR), where the player's
// game, when it runs, holds "Lumbrel2Mutex" and hears on "NotifyLumbrel2".
// A test program started from that environment (this one, its application
// made as the menu tests make theirs) and the game as the replay and
// first-run tests start it must neither stop there nor keep the player's
// game from starting.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "corva/fw/UserPath.h"
#include "corva/fw/app/AppImpl.h"
#include "game/app/App.h"
#include "platform/window/Headless.h"
#include "platform/window/SingleInstance.h"
#include "tests/game/menus/run/HostRun.h"
#include "tests/support/ScratchRuntime.h"
#include "tests/support/TempFolder.h"

extern char** environ;

namespace instance_lock_test_cases {

namespace {

// Set in a copy of this program started by a test below: the player's
// runtime folder. The copy makes and starts the game's application as the
// menu tests do, then starts the player's game (its lock) in that folder,
// and ends before any test runs.
const char* const player_variable = "CORVA_LOCK_PLAYER_RUNTIME";

int run_app_child(const std::string& player_runtime) {
  TempFolder folder;
  if (folder.path().empty()) return 2;
  setenv("XDG_DATA_HOME", (folder.path() + "/share").c_str(), 1);
  corva::fw::reset_user_paths();
  platform::HeadlessWindowSystem windows;
  platform::set_window_system(&windows);
  Pax::PaxAppBase::SetCommandLineText("test_menus");
  {
    std::unique_ptr<corva::lumbrel::App> app(new corva::lumbrel::App);
    app->impl()->config.program_folder = folder.path() + "/";
    app->impl()->config.work_folder = folder.path() + "/";
    app->mWidth = 800;
    app->mHeight = 600;
    app->Init();
    std::printf("initialised %d\n", app->mInitialized ? 1 : 0);
    std::fflush(stdout);
    // While the application runs, the player starts the game.
    setenv("XDG_RUNTIME_DIR", player_runtime.c_str(), 1);
    platform::SingleInstance game("Lumbrel2");
    std::printf("the player's game starts %d\n", game.acquire() ? 1 : 0);
    std::fflush(stdout);
  }
  corva::fw::reset_user_paths();
  platform::set_window_system(nullptr);
  return 0;
}

class LockChild : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* player = std::getenv(player_variable);
    if (!player) return;
    // An ordinary exit: the copy's own runtime folder goes with it.
    std::exit(run_app_child(player));
  }
};

[[maybe_unused]] ::testing::Environment* const lock_child = ::testing::AddGlobalTestEnvironment(new LockChild);

// Starts a copy of this program from the current environment (the player's
// runtime folder in it) plus the variable that makes it the child above;
// its output, standard error included, goes to `out`. The exit code, or -1.
int start_app_child(const std::string& player_runtime, const std::string& out) {
  std::vector<std::string> settings{std::string(player_variable) + "=" + player_runtime};
  for (char** e = environ; *e; ++e) settings.push_back(*e);
  std::vector<char*> env;
  for (std::string& s : settings) env.push_back(&s[0]);
  env.push_back(nullptr);
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = 0;
  char filter[] = "--gtest_filter=InstanceLock.*";
  char* argv[] = {self, filter, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = 0;
  const int started = posix_spawn(&child, self, &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Points the runtime folder of the test's environment at the player's for
// one case, as a test run started from the player's session has it; puts
// the one before back after.
class PlayerRuntime {
 public:
  explicit PlayerRuntime(const std::string& path) {
    if (const char* was = std::getenv("XDG_RUNTIME_DIR")) {
      had_ = true;
      before_ = was;
    }
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
  }
  ~PlayerRuntime() {
    if (had_)
      setenv("XDG_RUNTIME_DIR", before_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }

 private:
  bool had_ = false;
  std::string before_;
};

const char* const first_run_script =
    "until new_user\ntype Tester\nkey enter\nuntil main_menu\nkey escape\nuntil menu_exit\npress /exit\n";

}  // namespace

TEST(InstanceLock, TestsLeaveThePlayersGameAlone) {
  enum class Start { app, game };
  struct Case {
    const char* name;
    bool game_runs;  // the player's game holds its lock from the start
    Start start;
  } cases[] = {
      {"a test's application starts while the player's game runs", true, Start::app},
      {"the player's game starts while a test's application runs", false, Start::app},
      {"the game as the replay tests start it, while the player's game runs", true, Start::game},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test_support::ScratchRuntime player;
    ASSERT_FALSE(player.path().empty());
    const PlayerRuntime environment(player.path());
    std::unique_ptr<platform::SingleInstance> game;
    if (c.game_runs) {
      game.reset(new platform::SingleInstance("Lumbrel2"));
      ASSERT_EQ(game->lock_path(), player.path() + "/Lumbrel2Mutex");
      ASSERT_TRUE(game->acquire());
    }
    TempFolder folder;
    if (c.start == Start::app) {
      const int code = start_app_child(player.path(), folder.file("child.out"));
      const std::string out = folder.read("child.out");
      EXPECT_EQ(code, 0) << out;
      EXPECT_TRUE(host_run::has(out, "initialised 1\n")) << out;
      if (!c.game_runs) EXPECT_TRUE(host_run::has(out, "the player's game starts 1\n")) << out;
    } else {
#ifndef MENUS_GAME_DATA
      continue;
#else
      const std::string exe = host_run::make_tree(folder, MENUS_GAME_DATA, MENUS_GAME_HOST);
      const host_run::GameRun run = host_run::run(folder, exe, "first", first_run_script);
      EXPECT_EQ(run.code, 0) << run.out;
      EXPECT_TRUE(host_run::has(run.out, "exit 0\n")) << run.out;
#endif
    }
    // Nothing came to the player's game as from a second copy of it.
    uint32_t type = 0, parameter = 0;
    if (game) {
      EXPECT_FALSE(game->poll(type, parameter)) << "notice " << type << " " << parameter;
    }
  }
}

}  // namespace instance_lock_test_cases
