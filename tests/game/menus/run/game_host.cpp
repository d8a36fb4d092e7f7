// The game's whole run (the real start-up and shut-down) on the headless
// window system, driven by a script of input steps, for the tests that start
// the game as a player would.
//
//   game_host [--script FILE] [--limit FRAMES]
//
// Script lines (blank lines and lines starting with "#" are skipped):
//   until NAME      waits until the screen on top is NAME (see screen_name)
//                   and no screen command waits
//   frames N        waits until N more frames were presented
//   type TEXT       types the text (one character message a byte)
//   key NAME        presses and releases a key: enter, escape or a number
//   click X Y       moves the mouse to (X, Y) and clicks the left button
//   luma            prints the mean brightness of the last presented frame
//   save FILE       writes the last presented frame as a PNG file
// A step that waits longer than the limit (default 6000 frames) ends the run
// (exit code 3). Prints every change of the screen on top ("screen NAME"),
// and at the end the window title, the icon size, the opened web addresses,
// the message boxes and "exit CODE" (the result of the run).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corva/fw/app/App.h"
#include "corva/fw/gui/LoadingScreen.h"
#include "corva/fw/gui/LogoScreen.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "game/app/RunGame.h"
#include "game/screens/GlobalMapScreen.h"
#include "game/screens/HighScoresScreen.h"
#include "game/screens/MainMenuScreen.h"
#include "game/screens/MenuExitScreen.h"
#include "game/screens/MessageScreen.h"
#include "game/screens/OptionsScreen.h"
#include "game/screens/SelectUserScreen.h"
#include "platform/window/Headless.h"
#include "platform/window/Sdl.h"
#include "tests/support/PngFiles.h"

namespace {

using namespace corva::lumbrel;

std::string screen_name(corva::screens::Screen* screen) {
  if (!screen) return "none";
  if (dynamic_cast<NewUserScreen*>(screen)) return "new_user";
  if (dynamic_cast<SelectUserScreen*>(screen)) return "select_user";
  if (dynamic_cast<MainMenuScreen*>(screen)) return "main_menu";
  if (dynamic_cast<MenuExitScreen*>(screen)) return "menu_exit";
  if (dynamic_cast<MessageScreen*>(screen)) return "message";
  if (dynamic_cast<NewOrContinueGameScreen*>(screen)) return "new_or_continue";
  if (dynamic_cast<OptionsScreen*>(screen)) return "options";
  if (dynamic_cast<HighScoresScreen*>(screen)) return "high_scores";
  if (dynamic_cast<GlobalMapScreen*>(screen)) return "global_map";
  if (dynamic_cast<corva::fw::LogoFaderScreen*>(screen)) return "logo";
  if (dynamic_cast<corva::fw::LoadingScreen*>(screen)) return "loading";
  return "other";
}

struct Step {
  std::string command;
  std::vector<std::string> args;
};

uint32_t key_of(const std::string& name) {
  if (name == "enter") return platform::key::enter;
  if (name == "escape") return platform::key::escape;
  if (name == "space") return platform::key::space;
  return static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 0));
}

// The headless window system that feeds the script's input once the game
// reached the state each step waits for. Everything here runs on the main
// thread, in the main loop's message pump.
class ScriptedWindows : public platform::HeadlessWindowSystem {
 public:
  bool peek_message(platform::Message& out) override {
    if (pending() == 0) advance_script();
    return HeadlessWindowSystem::peek_message(out);
  }

  std::vector<Step> steps;
  size_t next = 0;
  int limit = 6000;
  bool timed_out = false;

 private:
  corva::fw::App* app() { return dynamic_cast<corva::fw::App*>(Pax::GetApp()); }

  std::string top_name(bool& settled) {
    settled = false;
    corva::fw::App* a = app();
    corva::screens::ScreenSystem* system = a ? a->screen_system() : nullptr;
    if (!system) return "none";
    settled = system->no_pending_commands();
    return screen_name(system->top_screen().get());
  }

  void advance_script() {
    bool settled = false;
    const std::string top = top_name(settled);
    if (top != shown_) {
      shown_ = top;
      std::printf("screen %s\n", top.c_str());
      std::fflush(stdout);
    }
    while (next < steps.size() && !timed_out) {
      const Step& step = steps[next];
      if (!step_started_) {
        step_started_ = true;
        start_presents_ = present_count();
      }
      const int waited = present_count() - start_presents_;
      if (step.command == "until") {
        if (!(settled && !step.args.empty() && top == step.args[0])) {
          if (waited > limit) fail();
          return;
        }
      } else if (step.command == "frames") {
        if (waited < (step.args.empty() ? 1 : std::atoi(step.args[0].c_str()))) return;
      } else {
        run(step);
      }
      std::printf("step %zu %s done\n", next + 1, step.command.c_str());
      std::fflush(stdout);
      ++next;
      step_started_ = false;
      // Input goes out one step at a time: the game takes it first.
      if (pending() != 0) return;
    }
  }

  void run(const Step& step) {
    corva::fw::App* a = app();
    const platform::WindowId window = a ? a->mMainWindow.load() : 0;
    if (step.command == "type") {
      for (const std::string& word : step.args)
        for (unsigned char c : word) post_message({window, platform::Msg::character, c, 0});
    } else if (step.command == "key" && !step.args.empty()) {
      const uint32_t key = key_of(step.args[0]);
      post_message({window, platform::Msg::key_down, key, 0});
      post_message({window, platform::Msg::key_up, key, 0});
    } else if (step.command == "click" && step.args.size() >= 2) {
      const int x = std::atoi(step.args[0].c_str()), y = std::atoi(step.args[1].c_str());
      set_cursor_pos({x, y});
      post_message({window, platform::Msg::mouse_move, 0, platform::pack_point(x, y)});
      post_message({window, platform::Msg::left_down, 1, platform::pack_point(x, y)});
      post_message({window, platform::Msg::left_up, 0, platform::pack_point(x, y)});
    } else if (step.command == "luma") {
      const Frame frame = last_frame();
      double sum = 0;
      for (uint32_t p : frame.pixels)
        sum += 0.299 * ((p >> 16) & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * (p & 0xFF);
      std::printf("luma %.2f\n", frame.pixels.empty() ? -1.0 : sum / static_cast<double>(frame.pixels.size()));
    } else if (step.command == "save" && !step.args.empty()) {
      const Frame frame = last_frame();
      if (frame.pixels.empty() || !corva_test::write_png(step.args[0], frame.pixels, frame.width, frame.height))
        std::printf("cannot save %s\n", step.args[0].c_str());
    } else {
      std::printf("unknown step %s\n", step.command.c_str());
    }
  }

  void fail() {
    timed_out = true;
    std::printf("timeout at step %zu (%s)\n", next + 1, steps[next].command.c_str());
    std::fflush(stdout);
    if (Pax::PaxAppBase* a = Pax::GetApp()) a->Shutdown();
  }

  std::string shown_;
  bool step_started_ = false;
  int start_presents_ = 0;
};

std::vector<Step> read_script(const std::string& file) {
  std::vector<Step> steps;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    Step step;
    if (!(words >> step.command) || step.command[0] == '#') continue;
    for (std::string word; words >> word;) step.args.push_back(word);
    steps.push_back(step);
  }
  return steps;
}

}  // namespace

int main(int argc, char** argv) {
  ScriptedWindows windows;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--script" && i + 1 < argc) {
      windows.steps = read_script(argv[++i]);
    } else if (arg == "--limit" && i + 1 < argc) {
      windows.limit = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  const char* app_args[] = {argv[0]};
  Pax::PaxAppBase::SetCommandLineArgs(1, app_args);
  platform::set_window_system(&windows);
  const int code = run_game();
  for (platform::WindowId id = 1; id <= windows.last_window(); ++id) {
    const auto w = windows.window(id);
    if (!w.title.empty()) std::printf("title %s\n", w.title.c_str());
    if (w.icon_width > 0) std::printf("icon %dx%d\n", w.icon_width, w.icon_height);
  }
  for (const std::string& url : windows.opened_urls()) std::printf("url %s\n", url.c_str());
  for (const auto& box : windows.boxes()) std::printf("box %s\n", platform::utf16_to_utf8(box.text).c_str());
  if (windows.next < windows.steps.size()) std::printf("script stopped before step %zu\n", windows.next + 1);
  std::printf("exit %d\n", code);
  std::fflush(stdout);
  platform::set_window_system(nullptr);
  return windows.timed_out ? 3 : code;
}
