#pragma once
// A benchmark that runs the whole game on its real data folder: the program
// copies the data folder into a temporary folder, puts itself beside it (the
// game reads its data beside the program), and runs again from there with
// its own home, data, settings and runtime folders, headless. The copy is
// removed when that run ends.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "game/app/RunGame.h"
#include "platform/window/Window.h"

namespace bench_support {

// Copies the data folder's folders into a new temporary folder named after
// `name`, with this program beside them as `name`; empty when that fails.
inline std::string make_game_tree(const std::string& data, const std::string& name) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return std::string();
  const fs::path tree = pattern;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(data, error)) {
    const std::string folder = entry.path().filename().string();
    if (!entry.is_directory() || folder == "CMakeFiles" || folder == "program") continue;
    fs::copy(entry.path(), tree / folder, fs::copy_options::recursive, error);
    if (error) return std::string();
  }
  fs::copy_file("/proc/self/exe", tree / name, error);
  for (const char* folder : {"home", "runtime"}) fs::create_directories(tree / folder, error);
  fs::permissions(tree / "runtime", fs::perms::owner_all, fs::perm_options::replace, error);
  return error ? std::string() : tree.string();
}

// Outside the copy (the environment variable unset): makes the copy, runs
// this program there with the same arguments, removes the copy and returns
// the run's exit code. Inside it: enters the copy and returns -1, and the
// caller goes on with its benchmarks.
inline int run_in_game_tree(const char* variable, const std::string& data, const std::string& name, char** argv) {
  const char* tree = std::getenv(variable);
  if (tree) return chdir(tree) == 0 ? -1 : 1;
  const std::string made = make_game_tree(data, name);
  if (made.empty()) {
    std::fprintf(stderr, "cannot copy the data folder %s\n", data.c_str());
    return 1;
  }
  setenv(variable, made.c_str(), 1);
  setenv("HOME", (made + "/home").c_str(), 1);
  setenv("XDG_DATA_HOME", (made + "/home/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (made + "/home/.config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (made + "/runtime").c_str(), 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string program = made + "/" + name;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    execv(program.c_str(), argv);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::error_code ignored;
  std::filesystem::remove_all(made, ignored);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Runs the whole game in a child process on a window system of type Windows
// (which drives and measures it); the child hands back the doubles `report`
// gives of it once the game has ended, through a pipe. Empty when the child
// failed or reported nothing.
template <class Windows, class Report>
std::vector<double> game_in_child(Report report) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    Windows windows;
    platform::set_window_system(&windows);
    corva::lumbrel::run_game();
    const std::vector<double> values = report(windows);
    platform::set_window_system(nullptr);
    const ssize_t bytes = static_cast<ssize_t>(values.size() * sizeof(double));
    const bool written = !values.empty() && write(pipe_ends[1], values.data(), size_t(bytes)) == bytes;
    close(pipe_ends[1]);
    _exit(written ? 0 : 1);
  }
  close(pipe_ends[1]);
  std::vector<double> values;
  double value;
  while (read(pipe_ends[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value)) values.push_back(value);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return values;
}
template <class Windows>
std::vector<double> game_in_child(std::vector<double> (*report)(Windows&)) {
  return game_in_child<Windows, std::vector<double> (*)(Windows&)>(report);
}

}  // namespace bench_support
