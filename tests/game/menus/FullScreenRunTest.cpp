// The whole game in full screen, as the player's settings have it unless
// they say otherwise, through the script host: the input lands where the
// game shows its controls on the scaled screen, so Exit in the exit popup
// ends the run; and a SIGTERM on the main menu ends it through the normal
// teardown, as the window's closing does. A run that does not end stops at
// its frame limit. The whole game runs only with the data folder (the
// content target).

#include <gtest/gtest.h>

#ifdef MENUS_GAME_DATA

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/menus/run/HostRun.h"
#include "tests/support/ScratchRuntime.h"
#include "tests/support/TempFolder.h"

namespace full_screen_run_test_cases {

namespace {

using host_run::has;

const char* const user_folder = "home/.local/share/Corvanta71/Lumbrel2/corvanta71/config";

// The player's settings: full screen left to its default.
void write_settings(const TempFolder& folder) {
  write_file(folder.file(std::string(user_folder) + "/config_user.cfg.xml"),
             "<root><options custom_cursor=\"0\"/></root>");
}

std::string settings(const TempFolder& folder) {
  return read_file(folder.file(std::string(user_folder) + "/config_user.cfg.xml"));
}

// Far more frames than a run that ends needs: a run that does not end stops
// here with code 3.
const char* const frame_limit = "2000";

}  // namespace

TEST(FullScreenRun, ExitInThePopupEndsTheGame) {
  TempFolder folder;
  const std::string exe = host_run::make_tree(folder, MENUS_GAME_DATA, MENUS_GAME_HOST);
  write_settings(folder);
  const host_run::GameRun run = host_run::run(
      folder, exe, "first",
      "until new_user\ntype Tester\nkey enter\nuntil main_menu\nframes 150\nkey escape\nuntil menu_exit\npress /exit\n",
      "home", std::string(), std::string("--max-frames ") + frame_limit);
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_FALSE(has(run.out, "frame limit")) << run.out;
  EXPECT_TRUE(has(run.out, "\nexit 0\n")) << run.out;
  // Still in full screen for the next start.
  EXPECT_TRUE(has(settings(folder), "full_screen=\"1\"")) << settings(folder);
}

TEST(FullScreenRun, TerminateSignalEndsTheGameThroughItsTeardown) {
  TempFolder folder;
  const std::string exe = host_run::make_tree(folder, MENUS_GAME_DATA, MENUS_GAME_HOST);
  write_settings(folder);
  // The script stays on the main menu; the signal comes once it is there.
  folder.write("stay", "until new_user\ntype Tester\nkey enter\nuntil main_menu\nframes 100000\n");
  const test_support::ScratchRuntime runtime;
  ASSERT_FALSE(runtime.path().empty());
  const std::string home = folder.file("home");
  const std::string out = folder.file("stay.out");
  // Everything the child needs is made before the fork: it only opens its
  // output and starts the host.
  std::vector<std::string> env_texts;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "HOME" && name != "XDG_DATA_HOME" && name != "XDG_CONFIG_HOME" && name != "XDG_RUNTIME_DIR" &&
        name != "SDL_AUDIODRIVER" && name != "SDL_VIDEODRIVER")
      env_texts.push_back(entry);
  }
  for (const std::string& entry :
       {"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share", "XDG_CONFIG_HOME=" + home + "/.config",
        "XDG_RUNTIME_DIR=" + runtime.path(), std::string("SDL_AUDIODRIVER=dummy"), std::string("SDL_VIDEODRIVER=dummy")})
    env_texts.push_back(entry);
  std::vector<char*> env;
  for (std::string& entry : env_texts) env.push_back(entry.data());
  env.push_back(nullptr);
  std::string script = folder.file("stay");
  std::vector<std::string> arg_texts{exe, "--script", script, "--limit", "200000", "--max-frames", frame_limit};
  std::vector<char*> args;
  for (std::string& arg : arg_texts) args.push_back(arg.data());
  args.push_back(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) _exit(127);
    dup2(fd, 1);
    dup2(fd, 2);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  // Waits for the main menu (or for the run to end on its own).
  int status = 0;
  bool ended = false;
  while (!has(read_file(out), "screen main_menu")) {
    if (waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(ended) << read_file(out);
  ASSERT_EQ(kill(child, SIGTERM), 0);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string printed = read_file(out);
  ASSERT_TRUE(WIFEXITED(status)) << printed;
  EXPECT_FALSE(has(printed, "frame limit")) << printed;
  // The game's own end: the host tells the code the run gave and that the
  // script was cut short.
  EXPECT_TRUE(has(printed, "\nexit 0\n")) << printed;
  EXPECT_TRUE(has(printed, "script stopped before step 5")) << printed;
  // The teardown wrote the settings back with the play time.
  EXPECT_TRUE(has(settings(folder), "elapsed_time=")) << settings(folder);
  EXPECT_TRUE(has(settings(folder), "full_screen=\"1\"")) << settings(folder);
}

}  // namespace full_screen_run_test_cases

#else

TEST(FullScreenRun, ExitInThePopupEndsTheGame) {
  GTEST_SKIP() << "the content target is not part of this build: there is no data folder to play on";
}

#endif
