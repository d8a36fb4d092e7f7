// The game's whole run (the real start-up and shut-down) on the headless
// window system, driven by a script of input steps, for the tests that start
// the game as a player would.
//
//   game_host [--script FILE] [--limit FRAMES] [--seconds SECONDS] [--window]
//             [--lookups FILE] [--record DEMO | --play DEMO]
//             [--last-frame PNG] [--max-frames FRAMES]
//             [--slow-clock N | --real-clock]
//             [--shots LIST] [--shot-folder FOLDER]
//
// With --record the run records its demo into DEMO ("-record
// -demofile=DEMO"); with --play it plays DEMO back ("-play -demofile=DEMO"),
// the script then usually empty. --last-frame writes the last presented
// frame as a PNG file once the run ended; in a real window the driver reads
// it back from the server as the game hides its window at the end. --max-frames ends
// a run that presented more frames than that (exit code 3); a playback that
// does not end within 50 updates after its recording is spent ends so too.
// Headless, --slow-clock N makes every sleep of the game last N times as
// long on its clock (a machine too slow for the game's frame rate), and
// --real-clock runs the game on the machine's own clock. --shots names a
// file of lines "U NAME": a picture of the game after update step U is
// written as NAME.png into the --shot-folder (see take_shots).
//
// With --lookups every data look-up of the run (skin values, properties,
// texts, images, fonts, animations, particle effects, sounds) is recorded
// and written at the end to FILE, one line a key: "KIND found KEY" or, when
// the program fell back to a default, an empty picture or silence at least
// once, "KIND fallback KEY".
// With --window the game runs in a real SDL window and the input comes from
// the window driver (window_driver.cpp) through the X server.
//
// Script lines (blank lines and lines starting with "#" are skipped):
//   until NAME [N]  waits until the screen on top is NAME (see screen_name)
//                   and no screen command waits; with N, until it has been
//                   so for N update steps in a row
//   frames N        waits until the game made N more update steps
//   type TEXT       types the text (one character message a byte)
//   key NAME        presses and releases a key: enter, escape, space, a
//                   letter (a-z), f1-f12 or a number; "ctrl+NAME" holds
//                   Control down around it
//   click X Y       moves the mouse to (X, Y) of the game's area (in full
//                   screen, where the scaled screen shows it) and clicks
//                   the left button
//   press NAME      clicks the middle of the first visible control of the
//                   top screen whose skin path ends with NAME (such as
//                   "/exit"), once there is one
//   wait KIND       waits until the top screen shows a control of that
//                   kind (press_any_key: the level's press-any-key text)
//   dismiss         when a one-balloon tutorial is on top, clicks the middle
//                   of its balloon (once the balloon shows) and waits until
//                   the tutorial is gone; otherwise does nothing
//   map             prints what the map on top shows: "map selected NAME
//                   icons N talk M" (the level icons and the talk icons of
//                   every location)
//   highlight       prints the high-score popup's highlighted table and
//                   place: "highlight MODE PLACE"
//   bonuses         prints the bonuses of the level on top: "bonus NAME
//                   count C" for each the player has, then "armed NAME" (or
//                   "armed none") for the bonus armed on the board
//   luma            prints the mean brightness of the last presented frame
//   save FILE       writes the last presented frame as a PNG file
//   shot NAME       prints "picture U NAME", U the update steps so far, and
//                   writes a picture of the game drawn now as NAME.png into
//                   the shot folder (--shot-folder), if one is set
//   skip on|off     while on, whatever stands between the script and its
//                   next screen is clicked through by the host: the dagger
//                   of a tutorial's balloon or of a hint balloon over the
//                   level (which does the step the balloon asks for, or
//                   closes it) and a start-location page (next phrase, then
//                   OK), a click at most every 30 update steps
//   quit            ends the run as the window's closing would, wherever the
//                   game stands (so does a SIGINT or SIGTERM to the host)
//   win             plays the level on top until it shows its press-any-key
//                   text, as a player would: each time the board rests, the
//                   first triangle (in the selection's order) whose turn by
//                   one step gives a chain, by the game's own chain search,
//                   is pointed at and clicked (left for a step forward,
//                   right for a step back), a chain that takes a bound
//                   flower (the fairy's) before any other, and when none
//                   does, a turn near one that sets such a chain up for the
//                   next turn before any chain elsewhere; on a puzzle, the
//                   first turn of a shortest way to the sample picture; on
//                   the cards of find-pairs, a closed card, then its twin;
//                   otherwise a chain that takes a cell the level still
//                   wants (a wanted flower, a covered place) before any
//                   other; headless only
//   lose            plays the level on top until a message shows (its
//                   failed message, or the question whether to turn ill
//                   flowers): each time the board rests, the first triangle
//                   whose turn gives no chain, one holding an ill flower
//                   first, is turned, so that flowers fall ill and die;
//                   headless only
//   shoot           plays the shoot level on top until it shows its
//                   press-any-key text: a few frames after each shot, the
//                   front-most falling flower that the level still gathers,
//                   wholly in the window, is clicked at its middle;
//                   headless only
//   moves N         makes N moves of that player on the level on top (for a
//                   level that is not won, such as survival); headless only
// Every wait counts the game's update steps, never drawn frames or the
// clock, so that a script gives the same input on any machine (see
// count_steps). A step that waits longer than the limit (default 3000
// update steps, or 300 seconds) ends the run (exit code 3) with a line
// naming the step and the screen on top; a run
// that ends before its script gives 4. Prints every change of the screen on
// top ("screen NAME"; on the game-over screen also "game over level points
// P level bonus points B", the sums of the game that ended), every hint
// balloon over the level coming and going ("hint shown", "hint gone": a
// balloon with a dagger), each step done ("step N COMMAND done at frame F
// update U", F the frames presented and U the update steps counted so far), and at the end (headless) the window
// title, the icon size, the opened web addresses and the message boxes,
// then the framework's application-data subfolder and "exit CODE" (the
// result of the run).

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <SDL.h>

#include "corva/Lookups.h"
#include "corva/fw/app/App.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/LoadingScreen.h"
#include "corva/fw/gui/LogoScreen.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Tooltip.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/util/StringUtil.h"
#include "framework/util/Utils.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/RunGame.h"
#include "game/board/BoardLevel.h"
#include "game/board/BoardManager.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSelection.h"
#include "game/board/ChainSearch.h"
#include "game/controls/BoardControl.h"
#include "game/controls/PressAnyKeyToContinueControl.h"
#include "game/effects/ArriveCellForShootController.h"
#include "game/effects/FallCellForShootController.h"
#include "game/levels/ShootFlowersLevel.h"
#include "game/screens/AdventureCompleteScreen.h"
#include "game/screens/GameMenuScreen.h"
#include "game/screens/GameOverScreen.h"
#include "game/screens/GameScreen.h"
#include "game/screens/GameScreenImpl.h"
#include "game/levels/FindPairsLevel.h"
#include "game/levels/PuzzleLevel.h"
#include "game/levels/Bonus.h"
#include "game/levels/BonusCounts.h"
#include "game/controls/FindPairsControl.h"
#include "game/session/Game.h"
#include "game/screens/GlobalMapScreen.h"
#include "game/screens/HighScoresScreen.h"
#include "game/screens/MainMenuScreen.h"
#include "game/screens/MenuExitScreen.h"
#include "game/screens/MessageScreen.h"
#include "game/screens/OptionsScreen.h"
#include "game/screens/PauseScreen.h"
#include "game/screens/SelectUserScreen.h"
#include "game/screens/StartLocationScreen.h"
#include "game/tutorials/TutorialBouquetsScreen.h"
#include "game/tutorials/TutorialFirstScreen.h"
#include "game/tutorials/TutorialSimpleScreen.h"
#include "platform/window/Headless.h"
#include "platform/window/Sdl.h"
#include "tests/support/FindControl.h"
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
  if (dynamic_cast<GameScreen*>(screen)) return "game";
  if (dynamic_cast<StartLocationScreen*>(screen)) return "start_location";
  if (dynamic_cast<GameMenuScreen*>(screen)) return "game_menu";
  if (dynamic_cast<AdventureCompleteScreen*>(screen)) return "adventure_complete";
  if (dynamic_cast<PauseScreen*>(screen)) return "pause";
  if (dynamic_cast<GameOverScreen*>(screen)) return "game_over";
  if (dynamic_cast<TutorialFirstScreen*>(screen) || dynamic_cast<TutorialSimpleScreen*>(screen) ||
      dynamic_cast<TutorialBouquetsScreen*>(screen))
    return "tutorial";
  if (dynamic_cast<corva::fw::LogoFaderScreen*>(screen)) return "logo";
  if (dynamic_cast<corva::fw::LoadingScreen*>(screen)) return "loading";
  return "other";
}

struct Step {
  std::string command;
  std::vector<std::string> args;
};

// "ctrl+NAME" is NAME with Control held.
bool with_control(const std::string& name) { return name.rfind("ctrl+", 0) == 0; }

// The virtual-key code of a key name (the input layer's codes).
uint32_t key_of(std::string name) {
  if (with_control(name)) name = name.substr(5);
  if (name == "enter") return platform::key::enter;
  if (name == "escape") return platform::key::escape;
  if (name == "space") return platform::key::space;
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return static_cast<uint32_t>(name[0] - 'a' + 'A');
  if (name.size() >= 2 && name[0] == 'f' && std::isdigit(static_cast<unsigned char>(name[1]))) {
    const int n = std::atoi(name.c_str() + 1);
    if (n >= 1 && n <= 12) return platform::key::f1 + static_cast<uint32_t>(n - 1);
  }
  return static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 0));
}

// A window system that feeds the script's input once the game reached the
// state each step waits for. Headless, the input is posted here; in a real
// window (`announce` set) each input step is printed as "input N COMMAND
// ARGS" for the window driver to send through the X server, and the game
// waits until the window's messages show it arrived; a "save" is printed as
// "save N FILE" and the game waits until the driver wrote the file. With the
// headless clock, a window run thus steps frame for frame as the headless
// run. Everything here runs on the main thread, in the main loop's message
// pump.
template <class Base>
class Scripted : public Base {
 public:
  using Base::Base;

  bool peek_message(platform::Message& out) override {
    if (max_frames > 0 && presents_ > max_frames && !timed_out) {
      timed_out = true;
      std::printf("frame limit: %d frames presented\n", presents_);
      std::fflush(stdout);
      if (Pax::PaxAppBase* a = Pax::GetApp()) a->Shutdown();
    }
    if (playback) watch_playback();
    count_steps();
    take_shots();
    if (held_.empty() && Base::pending_input() == 0) advance_script();
    if (!held_.empty()) {
      // Seen when it was held.
      out = held_.front();
      held_.pop_front();
      return true;
    }
    if (!Base::peek_message(out)) return false;
    observe(out);
    return true;
  }
  bool present_frame(platform::WindowId window, const uint32_t* argb, int width, int height, int pitch) override {
    ++presents_;
    return Base::present_frame(window, argb, width, height, pitch);
  }
  // In a real window the last frame is read back by the driver while the
  // window still shows it: before the game hides its main window at the end.
  void show_window(platform::WindowId window, platform::Show show) override {
    corva::fw::App* a = app();
    if (announce && !last_frame.empty() && !last_frame_saved_ && show == platform::Show::hide && presents_ > 0 && a &&
        window == a->mMainWindow.load()) {
      last_frame_saved_ = true;
      const Step save{"save", {last_frame}};
      std::printf("save 0 save %s\n", last_frame.c_str());
      std::fflush(stdout);
      if (!hold_until_arrived(save)) std::printf("cannot save %s\n", last_frame.c_str());
    }
    Base::show_window(window, show);
  }

  std::vector<Step> steps;
  size_t next = 0;
  int limit = 3000;
  int seconds = 300;
  bool timed_out = false;
  bool announce = false;
  int max_frames = 0;
  bool playback = false;
  std::string last_frame;
  // Pictures of the game taken after given update steps (see take_shots),
  // by the step, and the folder they are written to.
  std::map<int, std::string> shots;
  std::string shot_folder;

  int presents() const { return presents_; }
  int update_steps() const { return steps_; }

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

  void observe(const platform::Message& m) {
    corva::fw::App* a = app();
    if (!announce || !a || m.window != a->mMainWindow.load()) return;
    if (m.msg == platform::Msg::character) ++characters_;
    if (m.msg == platform::Msg::key_up) keys_up_.push_back(static_cast<uint32_t>(m.wparam));
    if (m.msg == platform::Msg::left_up) ++clicks_;
  }

  static bool is_input(const std::string& command) {
    return command == "type" || command == "key" || command == "click";
  }

  void advance_script() {
    bool settled = false;
    const std::string top = top_name(settled);
    if (top != shown_) {
      shown_ = top;
      std::printf("screen %s\n", top.c_str());
      if (top == "game_over") print_game_over();
      std::fflush(stdout);
    }
    remember_session();
    // A hint balloon over the level (its dagger shows) coming and going.
    int x = 0, y = 0;
    const bool hint = settled && top == "game" && find_control("/dagger", x, y);
    if (hint != hint_shown_) {
      hint_shown_ = hint;
      std::printf("hint %s\n", hint ? "shown" : "gone");
      std::fflush(stdout);
    }
    if (skip_ && settled && skip_through(top)) return;
    while (next < steps.size() && !timed_out) {
      const Step& step = steps[next];
      if (!step_started_) {
        step_started_ = true;
        start_steps_ = steps_;
        step_start_ = std::chrono::steady_clock::now();
        characters_ = clicks_ = moves_made_ = 0;
        keys_up_.clear();
        resolved_ = false;
        if (announce && (is_input(step.command) || step.command == "save")) {
          std::printf("%s %zu %s", is_input(step.command) ? "input" : "save", next + 1, step.command.c_str());
          if (step.command == "click" && step.args.size() >= 2) {
            int x = std::atoi(step.args[0].c_str()), y = std::atoi(step.args[1].c_str());
            to_window(x, y);
            std::printf(" %d %d", x, y);
          } else {
            for (const std::string& arg : step.args) std::printf(" %s", arg.c_str());
          }
          std::printf("\n");
          std::fflush(stdout);
        }
      }
      // The wait is also bounded on the wall clock, should the updates stop
      // (a failure either way).
      const bool too_long = steps_ - start_steps_ > limit ||
                            std::chrono::steady_clock::now() - step_start_ > std::chrono::seconds(seconds);
      if (step.command == "press") {
        // Found, the press is a click at the control's middle.
        if (!resolved_) {
          int x = 0, y = 0;
          if (step.args.empty() || !find_control(step.args[0], x, y)) {
            if (too_long) fail();
            return;
          }
          resolved_ = true;
          click_ = Step{"click", {std::to_string(x), std::to_string(y)}};
          if (announce) {
            to_window(x, y);
            std::printf("input %zu click %d %d\n", next + 1, x, y);
            std::fflush(stdout);
          } else {
            run(click_);
          }
        }
        if (announce && !hold_until_arrived(click_)) {
          fail();
          return;
        }
      } else if (step.command == "dismiss") {
        // The click goes in once; then the step waits for the fade out.
        if (on_simple_tutorial()) {
          if (!resolved_) {
            int x = 0, y = 0;
            if (!tutorial_balloon(x, y)) {
              if (too_long) fail();
              return;
            }
            resolved_ = true;
            run(Step{"click", {std::to_string(x), std::to_string(y)}});
          }
          if (too_long) fail();
          return;
        }
      } else if (step.command == "until") {
        if (!(settled && !step.args.empty() && top == step.args[0])) {
          on_top_since_ = -1;
          if (too_long) fail();
          return;
        }
        if (on_top_since_ < 0) on_top_since_ = steps_;
        if (step.args.size() > 1 && steps_ - on_top_since_ < std::atoi(step.args[1].c_str())) {
          if (too_long) fail();
          return;
        }
        on_top_since_ = -1;
      } else if (step.command == "wait") {
        if (!(settled && !step.args.empty() && shows_control_kind(step.args[0]))) {
          if (too_long) fail();
          return;
        }
      } else if (step.command == "win" || step.command == "shoot") {
        if (!(settled && shows_control_kind("press_any_key"))) {
          if (too_long) {
            fail();
            return;
          }
          if (!announce && top == "game") {
            if (step.command == "win") play_one_move(true);
            else shoot_one();
          }
          return;
        }
      } else if (step.command == "lose") {
        if (!(settled && top == "message")) {
          if (too_long) {
            fail();
            return;
          }
          if (!announce && top == "game") play_one_move(false);
          return;
        }
      } else if (step.command == "moves") {
        if (moves_made_ < (step.args.empty() ? 1 : std::atoi(step.args[0].c_str()))) {
          if (too_long) {
            fail();
            return;
          }
          if (!announce && settled && top == "game" && play_one_move()) ++moves_made_;
          return;
        }
      } else if (step.command == "frames") {
        if (steps_ - start_steps_ < (step.args.empty() ? 1 : std::atoi(step.args[0].c_str()))) return;
      } else if (announce && (is_input(step.command) || step.command == "save")) {
        if (!hold_until_arrived(step)) {
          fail();
          return;
        }
      } else {
        run(step);
      }
      std::printf("step %zu %s done at frame %d update %d\n", next + 1, step.command.c_str(), presents_, steps_);
      std::fflush(stdout);
      ++next;
      step_started_ = false;
      // Input goes out one step at a time: the game takes it first.
      if (Base::pending_input() != 0 || !held_.empty()) return;
    }
  }

  // A click through a tutorial balloon or a start-location page on top,
  // at most every 30 update steps; true when one went out.
  bool skip_through(const std::string& top) {
    if (steps_ - last_skip_ < 30) return false;
    int x = 0, y = 0;
    bool found = false;
    if (top == "tutorial") {
      found = find_control("/dagger", x, y, true);
    } else if (top == "game") {
      // A hint balloon with a dagger over the level holds the level still.
      found = find_control("/dagger", x, y);
    } else if (top == "start_location") {
      found = find_control("/ok", x, y) || find_control("/dialog_next", x, y);
    }
    if (!found) return false;
    last_skip_ = steps_;
    run(Step{"click", {std::to_string(x), std::to_string(y)}});
    return true;
  }

  // The middle of the first visible control of the top screen whose skin
  // path ends with the name, in window coordinates; failing that, with
  // `over_screens`, of the widgets laid over every screen (the tutorials'
  // balloons), topmost first.
  bool find_control(const std::string& name, int& x, int& y, bool over_screens = false) {
    corva::fw::App* a = app();
    corva::screens::ScreenSystem* system = a ? a->screen_system() : nullptr;
    auto* screen = system ? dynamic_cast<corva::fw::BasicScreen*>(system->top_screen().get()) : nullptr;
    if (screen && screen->control() && corva_test::find_control_in(screen->control()->widget(), name, x, y)) return true;
    if (!over_screens || !a || !a->mWidgetManager) return false;
    const std::list<Pax::Widget*>& over = a->mWidgetManager->GetChildren();
    for (auto it = over.rbegin(); it != over.rend(); ++it) {
      // The screens' own widgets were searched above, or lie below the top.
      if (corva::fw::Control::from_widget(*it) == nullptr) continue;
      if (corva_test::find_control_in(*it, name, x, y)) return true;
    }
    return false;
  }
  // Whether the top screen is a tutorial of one balloon.
  bool on_simple_tutorial() {
    corva::fw::App* a = app();
    corva::screens::ScreenSystem* system = a ? a->screen_system() : nullptr;
    return system && dynamic_cast<TutorialSimpleScreen*>(system->top_screen().get());
  }
  // The middle of the top tutorial's balloon, once it shows.
  bool tutorial_balloon(int& x, int& y) {
    corva::fw::App* a = app();
    corva::screens::ScreenSystem* system = a ? a->screen_system() : nullptr;
    auto* tutorial = system ? dynamic_cast<TutorialSimpleScreen*>(system->top_screen().get()) : nullptr;
    const corva::fw::Tooltip* balloon = tutorial ? tutorial->balloon().get() : nullptr;
    if (!balloon || !balloon->is_visible()) return false;
    const corva::math::Point2<int> at = balloon->absolute_position();
    const corva::math::Dimensions2<int> size = balloon->dimensions();
    if (size.width <= 0 || size.height <= 0) return false;
    x = at.x + size.width / 2;
    y = at.y + size.height / 2;
    return true;
  }

  // Whether the top screen shows a visible control of the kind.
  bool shows_control_kind(const std::string& kind) {
    corva::fw::App* a = app();
    corva::screens::ScreenSystem* system = a ? a->screen_system() : nullptr;
    auto* screen = system ? dynamic_cast<corva::fw::BasicScreen*>(system->top_screen().get()) : nullptr;
    if (!screen || !screen->control() || kind != "press_any_key") return false;
    return has_kind<PressAnyKeyToContinueControl>(screen->control()->widget());
  }
  template <class Kind>
  static bool has_kind(Pax::Widget* widget) {
    if (!widget) return false;
    corva::fw::Control* control = corva::fw::Control::from_widget(widget);
    if (control && !control->is_visible()) return false;
    if (dynamic_cast<Kind*>(control)) return true;
    for (Pax::Widget* child : widget->GetChildren())
      if (has_kind<Kind>(child)) return true;
    return false;
  }

  // A playback that ends its recording ends the run within it: the recording
  // holds every update up to the shut-down. Once the recorded stream is
  // spent, the run is given a short grace of updates (half a second at the
  // recordings' step) and then stopped as a failure (exit code 3), rather
  // than left to idle on: a dialog over a screen costs a sanitized build
  // about half a second a frame.
  void watch_playback() {
    Pax::PaxAppBase* a = Pax::GetApp();
    if (!a || timed_out) return;
    if (a->mPlayingDemo.load()) {
      played_ = true;
      return;
    }
    if (!played_) return;
    if (spent_at_ < 0) spent_at_ = a->mUpdateCount;
    if (a->mUpdateCount - spent_at_ <= playback_grace_updates) return;
    timed_out = true;
    std::printf("the recording ended %d updates ago and the game did not\n", a->mUpdateCount - spent_at_);
    std::fflush(stdout);
    a->Shutdown();
  }

  // The board control of the top screen, if it shows one.
  BoardControl* board_control() {
    corva::fw::App* a = app();
    corva::screens::ScreenSystem* system = a ? a->screen_system() : nullptr;
    auto* screen = system ? dynamic_cast<corva::fw::BasicScreen*>(system->top_screen().get()) : nullptr;
    return screen && screen->control() ? find_board(screen->control()->widget()) : nullptr;
  }
  static BoardControl* find_board(Pax::Widget* widget) {
    if (!widget) return nullptr;
    corva::fw::Control* control = corva::fw::Control::from_widget(widget);
    if (control && !control->is_visible()) return nullptr;
    if (auto* board = dynamic_cast<BoardControl*>(control)) return board;
    for (Pax::Widget* child : widget->GetChildren())
      if (BoardControl* found = find_board(child)) return found;
    return nullptr;
  }

  // The level of the game screen on top once it can be played: the level
  // runs (no start text, pause or menu), its board has slid in and rests,
  // and it is neither won nor lost yet; otherwise none.
  Level* playable_level() {
    corva::fw::App* a = app();
    corva::screens::ScreenSystem* system = a ? a->screen_system() : nullptr;
    auto* screen = system ? dynamic_cast<GameScreen*>(system->top_screen().get()) : nullptr;
    GameScreen::Impl* d = screen ? screen->impl() : nullptr;
    Level* level = d ? d->session.level() : nullptr;
    if (!level || !d->running || d->paused || !d->board_arrival_started || d->completing || d->failing ||
        d->level_finished)
      return nullptr;
    const boost::shared_ptr<BoardControl>& board = level->board_control();
    const CellSkin* skin = level->cell_skin();
    if (!board || !skin || board->position().x != skin->origin().x || !d->board_settled(*level)) return nullptr;
    return level;
  }

  // One step of the player, by the level's kind; true when it clicked. A
  // few frames pass after each click before the next look.
  // To lose (`to_win` false), a board of flowers is turned where no chain
  // comes of it.
  bool play_one_move(bool to_win = true) {
    if (steps_ < next_move_at_) return false;
    Level* level = playable_level();
    if (!level) return false;
    bool moved = false;
    if (auto* pairs = dynamic_cast<FindPairsLevel*>(level)) moved = to_win && play_pairs_move(*pairs);
    else moved = play_board_move(dynamic_cast<PuzzleLevel*>(level), to_win);
    // The turn and what falls after it start before the next look.
    if (moved) next_move_at_ = steps_ + move_pause;
    return moved;
  }

  // One shot of the shoot level's player, a few frames after the last: the
  // front-most falling flower the level still gathers is clicked at its
  // middle, while it is wholly in the window.
  void shoot_one() {
    if (steps_ < next_move_at_) return;
    BoardControl* control = board_control();
    BoardManager* manager = control ? control->board_manager() : nullptr;
    auto* level = manager ? dynamic_cast<ShootFlowersLevel*>(manager->level()) : nullptr;
    const boost::shared_ptr<ArriveCellForShootController>& rain = control ? control->shoot_controller() : nullptr;
    if (!level || !rain || control->mode() != BoardControl::mode_shoot) return;
    auto& flowers = rain->flowers();
    for (auto it = flowers.rbegin(); it != flowers.rend(); ++it) {
      if (it->controller->is_done() || !it->view || !it->cell || !level->can_gather_shot(it->cell->type())) continue;
      const CellView& view = *it->view;
      const CellView::ImagePtr image = view.image();
      if (!image) continue;
      const int w = image->GetWidth(), h = image->GetHeight();
      const int x = view.position_x() + w / 2, y = view.position_y() + h / 2;
      // A flower half out of the window, or under another, is left alone.
      if (view.position_x() < 0 || view.position_y() < 0 || view.position_x() + w > 800 ||
          view.position_y() + h > 600 || rain->flower_at(corva::math::Point2<int>(x, y)) != &*it)
        continue;
      click_at(x, y, true);
      std::printf("shot %d %d\n", x, y);
      std::fflush(stdout);
      next_move_at_ = steps_ + move_pause;
      return;
    }
  }

  // The triangles the player may turn now, each with its places in turning
  // order.
  struct Turnable {
    const SelectionEntry* entry;
    std::vector<CellIndex> group;
  };
  // The board with the group turned one step: forward, the content moves
  // one place along the group; back, the other way, as the right button
  // turns it.
  static void turn(Board& board, const std::vector<CellIndex>& group, bool forward) {
    const size_t n = group.size();
    if (forward) {
      const Cell last = board.cell(group[n - 1]);
      for (size_t k = n - 1; k >= 1; --k) board.set_cell(group[k].x, group[k].y, board.cell(group[k - 1]));
      board.set_cell(group[0].x, group[0].y, last);
    } else {
      const Cell first = board.cell(group[0]);
      for (size_t k = 0; k + 1 < n; ++k) board.set_cell(group[k].x, group[k].y, board.cell(group[k + 1]));
      board.set_cell(group[n - 1].x, group[n - 1].y, first);
    }
  }

  // On a board of flowers, once the board rests: a turn of one step either
  // way that gives a chain, by the game's own chain search, preferring one
  // whose chain takes a bound flower (the fairy's), then one whose chain
  // takes a cell the level still wants (a wanted flower, a covered place);
  // on a puzzle, the first turn of a shortest way to the sample picture.
  // To lose: the first turn that gives no chain, one holding an ill flower
  // before any other, so that turned flowers fall ill and die.
  bool play_board_move(PuzzleLevel* puzzle, bool to_win) {
    BoardControl* control = board_control();
    BoardManager* manager = control ? control->board_manager() : nullptr;
    CellSelection* selection = control ? control->selection() : nullptr;
    if (!manager || !selection || !manager->board_level() || selection->large() || !selection->enabled() ||
        control->mode() != BoardControl::mode_normal || !manager->is_stable())
      return false;
    const CellOperationRules& rules = manager->board_level()->cell_operation_rules();
    std::vector<Turnable> turnable;
    for (const SelectionEntry& entry : selection->entries()) {
      Turnable t{&entry, {}};
      entry_cells(entry, t.group);
      bool selectable = true;
      for (const CellIndex& at : t.group) selectable = selectable && rules.can_select(manager->views(), at);
      if (selectable) turnable.push_back(t);
    }
    if (puzzle) return to_win && play_puzzle_move(manager->board(), puzzle->record().puzzle.cells, turnable);
    if (!to_win) return play_losing_move(*manager, turnable);
    BoardLevel& level = *manager->board_level();
    const Turnable* chosen = nullptr;
    bool chosen_forward = true;
    bool chosen_bound = false;
    // 3 a chain that takes a bound flower, 2 one that takes a wanted cell, 1 any.
    int chosen_rank = 0;
    for (const Turnable& t : turnable) {
      for (const bool forward : {true, false}) {
        Board copy = manager->board();
        turn(copy, t.group, forward);
        bool bound = false;
        ChainLines lines;
        if (!makes_chain(copy, t.group, &bound, &lines)) continue;
        int rank = bound ? 3 : 1;
        if (rank == 1) {
          // Where the cell that the turn brought to a place came from.
          const size_t n = t.group.size();
          std::map<CellIndex, CellIndex> source;
          for (size_t k = 0; k < n; ++k) source[t.group[k]] = t.group[forward ? (k + n - 1) % n : (k + 1) % n];
          for (const ChainLine& line : lines)
            for (const CellIndex& at : line) {
              const auto moved = source.find(at);
              if (!level.is_plain_cell(moved == source.end() ? at : moved->second)) rank = 2;
            }
        }
        if (rank > chosen_rank) {
          chosen = &t;
          chosen_forward = forward;
          chosen_bound = bound;
          chosen_rank = rank;
        }
      }
    }
    // No turn takes a bound flower now: a turn that makes no chain but sets
    // one up for the next turn goes first.
    if (!chosen_bound) {
      const std::vector<CellIndex> bound = bound_places(manager->board());
      if (!bound.empty()) {
        for (const Turnable& t : turnable) {
          if (!near(t.group, bound)) continue;
          for (const bool forward : {true, false}) {
            Board copy = manager->board();
            turn(copy, t.group, forward);
            if (makes_chain(copy, t.group, nullptr)) continue;
            for (const Turnable& u : turnable) {
              if (!near(u.group, bound)) continue;
              for (const bool again : {true, false}) {
                Board next = copy;
                turn(next, u.group, again);
                bool takes_bound = false;
                if (makes_chain(next, u.group, &takes_bound) && takes_bound) {
                  click_entry(*t.entry, forward);
                  return true;
                }
              }
            }
          }
        }
      }
    }
    if (!chosen) return false;
    click_entry(*chosen->entry, chosen_forward);
    return true;
  }

  // The places of bound flowers (place flag 0x2) still on the board.
  static std::vector<CellIndex> bound_places(const Board& board) {
    std::vector<CellIndex> out;
    for (int32_t y = 0; y < board.height(); ++y)
      for (int32_t x = 0; x < board.width(); ++x)
        if ((board.cell(x, y).flags() & 0x2) != 0 && board.cell(x, y).type() != 9) out.emplace_back(x, y);
    return out;
  }
  // Whether a place of the group lies within two places of a bound one.
  static bool near(const std::vector<CellIndex>& group, const std::vector<CellIndex>& bound) {
    for (const CellIndex& a : group)
      for (const CellIndex& b : bound)
        if (std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2) return true;
    return false;
  }
  // The losing player's turn: the first that gives no chain, one holding an
  // ill flower before any other.
  bool play_losing_move(BoardManager& manager, const std::vector<Turnable>& turnable) {
    const Turnable* chosen = nullptr;
    bool chosen_forward = true;
    bool chosen_ill = false;
    for (const Turnable& t : turnable) {
      bool ill = false;
      for (const CellIndex& at : t.group) ill = ill || manager.board().cell(at).state() == state_ill;
      for (const bool forward : {true, false}) {
        Board copy = manager.board();
        turn(copy, t.group, forward);
        if (makes_chain(copy, t.group, nullptr)) continue;
        if (!chosen || (ill && !chosen_ill)) {
          chosen = &t;
          chosen_forward = forward;
          chosen_ill = ill;
        }
      }
      if (chosen_ill) break;
    }
    if (!chosen) return false;
    click_entry(*chosen->entry, chosen_forward);
    return true;
  }

  // Whether the turned group makes a chain on the board; with `bound`, also
  // whether one of its chains takes a bound flower; with `found`, the chains.
  static bool makes_chain(const Board& board, const std::vector<CellIndex>& group, bool* bound,
                          ChainLines* found = nullptr) {
    ChainSearch search(board);
    for (const CellIndex& at : group) search.add_start(at);
    ChainLines own;
    ChainLines& lines = found ? *found : own;
    if (!search.find(lines)) return false;
    if (bound) {
      *bound = false;
      for (const ChainLine& line : lines)
        for (const CellIndex& at : line) *bound = *bound || (board.cell(at).flags() & 0x2) != 0;
    }
    return true;
  }

  // A breadth-first search over the turns of the puzzle's flowers; the
  // first turn of the shortest way to the picture is clicked.
  bool play_puzzle_move(const Board& board, const std::vector<int>& sample, const std::vector<Turnable>& turnable) {
    if (PuzzleLevel::matches_sample(board, sample)) return false;
    struct Node {
      Board board;
      int first = -1;  // index into the turns below
    };
    std::vector<std::pair<size_t, bool>> turns;
    for (size_t i = 0; i < turnable.size(); ++i)
      for (const bool forward : {true, false}) turns.emplace_back(i, forward);
    const auto key = [](const Board& b) {
      std::vector<int> types;
      for (int32_t y = 0; y < b.height(); ++y)
        for (int32_t x = 0; x < b.width(); ++x) types.push_back(static_cast<int>(b.cell(x, y).type()));
      return types;
    };
    std::set<std::vector<int>> seen{key(board)};
    std::deque<Node> queue{Node{board, -1}};
    while (!queue.empty() && seen.size() < 100000) {
      const Node node = queue.front();
      queue.pop_front();
      for (size_t k = 0; k < turns.size(); ++k) {
        Board next = node.board;
        turn(next, turnable[turns[k].first].group, turns[k].second);
        if (!seen.insert(key(next)).second) continue;
        const int first = node.first < 0 ? static_cast<int>(k) : node.first;
        if (PuzzleLevel::matches_sample(next, sample)) {
          click_entry(*turnable[turns[first].first].entry, turns[first].second);
          return true;
        }
        queue.push_back(Node{next, first});
      }
    }
    return false;
  }

  void click_entry(const SelectionEntry& entry, bool forward) {
    click_at(entry.position.x, entry.position.y, forward);
    std::printf("move %d %d %s\n", entry.position.x, entry.position.y, forward ? "left" : "right");
    std::fflush(stdout);
  }

  // On the cards, once none is turning: a closed card is opened, then its
  // twin, as a player who remembers every card would.
  bool play_pairs_move(FindPairsLevel& level) {
    const boost::shared_ptr<FindPairsControl>& control = level.find_pairs_control();
    FindPairsBoard& board = level.spots();
    FindPairsLogic& logic = level.logic();
    if (!control || logic.second() || logic.close_timer() > 0.0f) return false;
    for (int32_t y = 0; y < board.height(); ++y)
      for (int32_t x = 0; x < board.width(); ++x)
        if (control->is_turning(x, y)) return false;
    FindPairsSpot* first = logic.first();
    if (first && first->state != 1) return false;
    for (int32_t y = 0; y < board.height(); ++y)
      for (int32_t x = 0; x < board.width(); ++x) {
        FindPairsSpot* card = board.at(x, y);
        if (logic.found().count(card) || card == first || (first && card->kind != first->kind)) continue;
        const corva::math::Point2<int> corner = control->absolute_position();
        const corva::math::Point2<int>& at = level.find_pairs_skin().position(x, y);
        const corva::math::Dimensions2<int> size = level.find_pairs_skin().spot_size();
        const int cx = corner.x + at.x + size.width / 2, cy = corner.y + at.y + size.height / 2;
        click_at(cx, cy, true);
        std::printf("card %d %d\n", x, y);
        std::fflush(stdout);
        return true;
      }
    return false;
  }

  // The update steps since the last look. The input a recording keeps is
  // stamped with the update it came in, so the script paces its input by
  // updates: by the drawn frames or by the clock, recording twice would not
  // give the same input. Updates while the recording is suspended (a
  // loading screen waiting for its loader threads) are not counted: their
  // number depends on the machine, and the update count goes back to the
  // recorded one when the recording resumes.
  void count_steps() {
    corva::fw::App* a = app();
    if (!a) return;
    const int now = a->mUpdateCount;
    if (now > seen_update_ && !a->mDemoSuspended.load()) steps_ += now - seen_update_;
    seen_update_ = now;

  }

  // The pictures asked for by update step: each is taken when the step
  // count reaches its step. Between two looks of the host the game makes
  // one update, or two where its fractional updates add one; which counts
  // a look sees does not depend on the clock (the pattern starts anew where
  // a recording resumes), so a picture asked at a step a look saw in the
  // recorded run is taken at that step in every playback. One passed over
  // is reported and not taken.
  void take_shots() {
    while (!shots.empty() && shots.begin()->first <= steps_) {
      const auto shot = *shots.begin();
      shots.erase(shots.begin());
      if (shot.first == steps_) shoot(shot.second);
      else std::printf("picture %s missed: asked at update %d, seen at %d\n", shot.second.c_str(), shot.first, steps_);
    }
  }
  // A picture of everything the game shows after the update steps so far,
  // drawn for it now rather than taken from the last presented frame: which
  // updates are followed by a drawn frame depends on the clock. Printed as
  // "picture U NAME"; written as NAME.png into the shot folder, if one is set.
  void shoot(const std::string& name) {
    std::printf("picture %d %s\n", steps_, name.c_str());
    std::fflush(stdout);
    corva::fw::App* a = app();
    if (shot_folder.empty() || !a || !a->mWidgetManager) return;
    const int width = a->GetWidth(), height = a->GetHeight();
    Pax::MemoryImage image;
    image.Create(width, height);
    image.Clear();
    // Drawn as a frame is: the framework's own generator serves what the
    // drawing asks of chance, the game's is left alone.
    Pax::AdjustRandomDepth(false);
    {
      Pax::Graphics g(&image);
      g.SetFastScaling(false);
      g.SetSmoothFiltering(true);
      a->mWidgetManager->DrawWidgetsTo(&g);
    }
    Pax::AdjustRandomDepth(true);
    const uint32_t* bits = image.GetBits();
    std::vector<uint32_t> pixels(bits, bits + static_cast<size_t>(width) * static_cast<size_t>(height));
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    if (!corva_test::write_png(shot_folder + "/" + name + ".png", pixels, width, height))
      std::printf("cannot save shot %s\n", name.c_str());
  }

  // The session of the last game screen seen on top: it outlives every
  // screen.
  void remember_session() {
    corva::fw::App* a = app();
    corva::screens::ScreenSystem* system = a ? a->screen_system() : nullptr;
    auto* screen = system ? dynamic_cast<GameScreen*>(system->top_screen().get()) : nullptr;
    if (screen && screen->impl()) session_ = &screen->impl()->session;
  }
  // What the game-over screen sums up: the finished levels' points and
  // bonus points of the game that ended.
  void print_game_over() {
    if (!session_ || !session_->has_game()) return;
    const GameStat& stat = session_->game()->stat();
    std::printf("game over level points %d level bonus points %d\n", stat.level_points(), stat.level_bonus_points());
  }

  // The point of the window's client area that the game takes for (x, y)
  // of its own area: the first one that maps back onto it. Windowed they
  // are the same; in full screen the game's area is scaled to the screen.
  void to_window(int& x, int& y) {
    corva::fw::App* a = app();
    if (!a || !a->mWidgetManager) return;
    Pax::MappingRect game, window;
    a->mWidgetManager->GetScreenMapping(game, window);
    if (game.width <= 0 || game.height <= 0 || window.width <= 0 || window.height <= 0) return;
    const auto up = [](int64_t n, int64_t d) { return n >= 0 ? (n + d - 1) / d : n / d; };
    x = window.x + static_cast<int>(up((int64_t(x) - game.x) * window.width, game.width));
    y = window.y + static_cast<int>(up((int64_t(y) - game.y) * window.height, game.height));
  }

  // Points at (x, y) of the game's area and clicks there with the left or
  // the right button.
  void click_at(int x, int y, bool left) {
    corva::fw::App* a = app();
    const platform::WindowId window = a ? a->mMainWindow.load() : 0;
    to_window(x, y);
    const platform::Point origin = Base::client_origin(window);
    Base::move_cursor({origin.x + x, origin.y + y});
    Base::post_message({window, platform::Msg::mouse_move, 0, platform::pack_point(x, y)});
    Base::post_message({window, left ? platform::Msg::left_down : platform::Msg::right_down, left ? 1u : 2u,
                        platform::pack_point(x, y)});
    Base::post_message({window, left ? platform::Msg::left_up : platform::Msg::right_up, 0,
                        platform::pack_point(x, y)});
  }

  // The bonuses of the level on top: "bonus NAME count C" for each the
  // player has, in name order, then "armed NAME" for the bonus armed on the
  // board ("armed none" when none is).
  void print_bonuses() {
    corva::fw::App* a = app();
    corva::screens::ScreenSystem* system = a ? a->screen_system() : nullptr;
    auto* screen = system ? dynamic_cast<GameScreen*>(system->top_screen().get()) : nullptr;
    Level* level = screen && screen->impl() ? screen->impl()->session.level() : nullptr;
    if (!level || !level->game()) {
      std::printf("bonuses none\n");
      return;
    }
    for (const auto& entry : level->game()->bonus_counts().counts())
      if (entry.second.prototype) std::printf("bonus %s count %d\n", entry.first.c_str(), entry.second.count);
    const boost::shared_ptr<BoardControl>& board = level->board_control();
    const bool armed = board && board->bonus();
    std::printf("armed %s\n", armed ? board->bonus()->name().c_str() : "none");
  }

  // What the map on top shows, or what the high-score popup on top
  // highlights.
  void print_map() {
    corva::fw::App* a = app();
    corva::screens::ScreenSystem* system = a ? a->screen_system() : nullptr;
    auto* map = system ? dynamic_cast<GlobalMapScreen*>(system->top_screen().get()) : nullptr;
    if (!map) {
      std::printf("map none\n");
      return;
    }
    size_t levels = 0, talks = 0;
    for (const auto& entry : map->level_icons()) levels += entry.second.size();
    for (const auto& entry : map->talk_icons()) talks += entry.second.size();
    std::printf("map selected %s icons %zu talk %zu\n",
                map->selected_location().empty() ? "-" : map->selected_location().c_str(), levels, talks);
  }
  void print_highlight() {
    corva::fw::App* a = app();
    corva::screens::ScreenSystem* system = a ? a->screen_system() : nullptr;
    auto* scores = system ? dynamic_cast<HighScoresScreen*>(system->top_screen().get()) : nullptr;
    if (!scores) {
      std::printf("highlight none\n");
      return;
    }
    std::printf("highlight %s %d\n", scores->highlighted_mode().empty() ? "-" : scores->highlighted_mode().c_str(),
                scores->highlighted_place());
  }

  // In a real window the game stands still until the driver's input came
  // in through the server (held here, to be taken in this frame as the
  // headless run takes its posted input) or its picture of the window is
  // written: the input lands on the same frame, and the picture is of the
  // frame, that the headless run has. False once the step took too long.
  bool hold_until_arrived(const Step& step) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      platform::Message m;
      while (Base::peek_message(m)) {
        observe(m);
        held_.push_back(m);
      }
      if (arrived(step)) return true;
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Whether the input the driver sent through the X server came in (or the
  // picture it saved is there).
  bool arrived(const Step& step) {
    if (step.command == "type") {
      size_t length = 0;
      for (const std::string& word : step.args) length += word.size();
      return characters_ >= length;
    }
    if (step.command == "key")
      return !step.args.empty() &&
             std::find(keys_up_.begin(), keys_up_.end(), key_of(step.args[0])) != keys_up_.end();
    if (step.command == "click") return clicks_ > 0;
    std::ifstream saved(step.args.empty() ? std::string() : step.args[0]);
    return saved.good();
  }

  void run(const Step& step) {
    corva::fw::App* a = app();
    const platform::WindowId window = a ? a->mMainWindow.load() : 0;
    if (step.command == "type") {
      for (const std::string& word : step.args)
        for (unsigned char c : word) Base::post_message({window, platform::Msg::character, c, 0});
    } else if (step.command == "key" && !step.args.empty()) {
      const uint32_t key = key_of(step.args[0]);
      const bool control = with_control(step.args[0]);
      if (control) Base::post_message({window, platform::Msg::key_down, platform::key::control, 0});
      Base::post_message({window, platform::Msg::key_down, key, 0});
      Base::post_message({window, platform::Msg::key_up, key, 0});
      if (control) Base::post_message({window, platform::Msg::key_up, platform::key::control, 0});
    } else if (step.command == "click" && step.args.size() >= 2) {
      int x = std::atoi(step.args[0].c_str()), y = std::atoi(step.args[1].c_str());
      to_window(x, y);
      // The pointer's place on the screen: the window's origin plus the
      // point in the window, as a real click has it.
      const platform::Point origin = Base::client_origin(window);
      Base::move_cursor({origin.x + x, origin.y + y});
      Base::post_message({window, platform::Msg::mouse_move, 0, platform::pack_point(x, y)});
      Base::post_message({window, platform::Msg::left_down, 1, platform::pack_point(x, y)});
      Base::post_message({window, platform::Msg::left_up, 0, platform::pack_point(x, y)});
    } else if (step.command == "map") {
      print_map();
    } else if (step.command == "highlight") {
      print_highlight();
    } else if (step.command == "bonuses") {
      print_bonuses();
    } else if (step.command == "skip") {
      skip_ = !step.args.empty() && step.args[0] == "on";
    } else if (step.command == "luma") {
      std::vector<uint32_t> pixels;
      int width = 0, height = 0;
      Base::frame(pixels, width, height);
      double sum = 0;
      for (uint32_t p : pixels) sum += 0.299 * ((p >> 16) & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * (p & 0xFF);
      std::printf("luma %.2f\n", pixels.empty() ? -1.0 : sum / static_cast<double>(pixels.size()));
    } else if (step.command == "save" && !step.args.empty()) {
      std::vector<uint32_t> pixels;
      int width = 0, height = 0;
      Base::frame(pixels, width, height);
      if (pixels.empty() || !corva_test::write_png(step.args[0], pixels, width, height))
        std::printf("cannot save %s\n", step.args[0].c_str());
    } else if (step.command == "shot" && !step.args.empty()) {
      shoot(step.args[0]);
    } else if (step.command == "quit") {
      if (Pax::PaxAppBase* running = Pax::GetApp()) running->Shutdown();
    } else {
      std::printf("unknown step %s\n", step.command.c_str());
    }
  }

  void fail() {
    timed_out = true;
    bool settled = false;
    const std::string top = top_name(settled);
    std::string what = steps[next].command;
    for (const std::string& arg : steps[next].args) what += " " + arg;
    const long long waited_s = static_cast<long long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - step_start_).count());
    std::printf("timeout at step %zu (%s) after %d updates and %lld s, the top screen is %s%s\n", next + 1,
                what.c_str(), steps_ - start_steps_, waited_s, top.c_str(),
                settled ? "" : " with screen commands waiting");
    std::fflush(stdout);
    if (Pax::PaxAppBase* a = Pax::GetApp()) a->Shutdown();
  }

  std::string shown_;
  bool hint_shown_ = false;
  bool skip_ = false;
  int on_top_since_ = -1;
  int last_skip_ = -1000;
  bool step_started_ = false;
  bool resolved_ = false;
  Step click_;
  int presents_ = 0;
  // The game's update steps counted while its input is recorded (see
  // count_steps); every wait of the script counts these.
  int steps_ = 0;
  int start_steps_ = 0;
  int seen_update_ = 0;
  std::chrono::steady_clock::time_point step_start_;
  size_t characters_ = 0;
  int clicks_ = 0;
  std::vector<uint32_t> keys_up_;
  std::deque<platform::Message> held_;
  // The update steps the player lets pass after a move or a shot before it looks
  // again (a move also waits for the board to rest).
  static constexpr int move_pause = 5;
  int next_move_at_ = 0;
  int moves_made_ = 0;
  GameSession* session_ = nullptr;
  bool played_ = false;
  int spent_at_ = -1;
  bool last_frame_saved_ = false;
  static constexpr int playback_grace_updates = 50;
};

// The two window systems as the script sees them: what waits, the cursor
// and the last frame (the real window's frame is the driver's to read).
class HeadlessBase : public platform::HeadlessWindowSystem {
 public:
  // The game's clock. By default the test clock, which only the game's
  // sleeping moves. Slowed (`slow` above 1): every sleep lasts that many
  // times as long as asked, as on a machine too slow for the game's frame
  // rate: several update steps then pass between two drawn frames. Real:
  // the machine's monotonic clock, and sleeping sleeps.
  int slow = 1;
  bool real_clock = false;

  uint32_t time_ms() override {
    follow_real_clock();
    return HeadlessWindowSystem::time_ms();
  }
  void sleep_ms(uint32_t ms) override {
    if (!real_clock) {
      HeadlessWindowSystem::sleep_ms(ms * static_cast<uint32_t>(slow));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    follow_real_clock();
  }
  // Timers and hovers follow the same clock.
  bool peek_message(platform::Message& out) override {
    follow_real_clock();
    take_quit_request();
    return HeadlessWindowSystem::peek_message(out);
  }

 protected:
  size_t pending_input() { return pending(); }
  void move_cursor(platform::Point p) { set_cursor_pos(p); }
  void frame(std::vector<uint32_t>& pixels, int& width, int& height) {
    const Frame f = last_frame();
    pixels = f.pixels;
    width = f.width;
    height = f.height;
  }

 private:
  // SDL, started for the sound, takes SIGINT and SIGTERM and turns them
  // into its quit event, which only a window system over SDL reads. Here,
  // as there, the quit closes the main window: the run ends through the
  // game's own teardown instead of going on for ever.
  void take_quit_request() {
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
      SDL_Event e;
      while (SDL_PollEvent(&e))
        if (e.type == SDL_QUIT) quit_asked_ = true;
    }
    if (!quit_asked_) return;
    Pax::PaxAppBase* a = Pax::GetApp();
    const platform::WindowId window = a ? a->mMainWindow.load() : 0;
    if (!window) return;
    quit_asked_ = false;
    post_message({window, platform::Msg::close, 0, 0});
  }

  void follow_real_clock() {
    if (!real_clock) return;
    const auto now = std::chrono::steady_clock::now();
    if (!started_) {
      started_ = true;
      start_ = now;
      start_ms_ = HeadlessWindowSystem::time_ms();
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
    set_time(start_ms_ + static_cast<uint32_t>(ms));
  }
  bool quit_asked_ = false;
  bool started_ = false;
  std::chrono::steady_clock::time_point start_;
  uint32_t start_ms_ = 0;
};

class SdlBase : public platform::SdlWindowSystem {
 public:
  // The headless run's clock: it starts where the headless one starts and
  // moves only when the game sleeps, so that the window run steps and draws
  // frame for frame as the headless run of the same script.
  SdlBase() : clock_ms_(platform::HeadlessWindowSystem().time_ms()) {}
  uint32_t time_ms() override { return clock_ms_.load(); }
  void sleep_ms(uint32_t ms) override { clock_ms_ += ms; }

 protected:
  size_t pending_input() { return 0; }
  void move_cursor(platform::Point) {}
  void frame(std::vector<uint32_t>& pixels, int&, int&) { pixels.clear(); }

 private:
  std::atomic<uint32_t> clock_ms_;
};

// Every key looked up, and whether it ever fell back.
class LookupLog : public corva::LookupRecorder {
 public:
  void on_lookup(corva::LookupKind kind, const std::string& key, bool found) override {
    bool& fell_back = seen_[std::make_pair(std::string(corva::lookup_kind_name(kind)), key)];
    fell_back = fell_back || !found;
  }
  bool write(const std::string& file) const {
    std::ofstream out(file);
    for (const auto& entry : seen_)
      out << entry.first.first << (entry.second ? " fallback " : " found ") << entry.first.second << '\n';
    return static_cast<bool>(out);
  }

 private:
  std::map<std::pair<std::string, std::string>, bool> seen_;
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

// Runs the game on the window system, prints what the run left and gives
// the exit code.
template <class Windows>
int play(Windows& windows, const std::string& last_frame = std::string()) {
  platform::set_window_system(&windows);
  const int code = run_game();
  if constexpr (std::is_base_of_v<platform::HeadlessWindowSystem, Windows>) {
    platform::HeadlessWindowSystem& h = windows;
    if (!last_frame.empty()) {
      const platform::HeadlessWindowSystem::Frame frame = h.last_frame();
      if (frame.pixels.empty() || !corva_test::write_png(last_frame, frame.pixels, frame.width, frame.height))
        std::printf("cannot save %s\n", last_frame.c_str());
    }
    std::printf("frames %d\n", windows.presents());
    std::printf("updates %d\n", windows.update_steps());
    for (platform::WindowId id = 1; id <= h.last_window(); ++id) {
      const auto w = h.window(id);
      if (!w.title.empty()) std::printf("title %s\n", w.title.c_str());
      if (w.icon_width > 0) std::printf("icon %dx%d\n", w.icon_width, w.icon_height);
    }
    for (const std::string& url : h.opened_urls()) std::printf("url %s\n", url.c_str());
    for (const auto& box : h.boxes()) std::printf("box %s\n", platform::utf16_to_utf8(box.text).c_str());
  }
  std::printf("app data subfolder %s\n", Pax::GetAppDataSubfolder().c_str());
  if (windows.next < windows.steps.size()) std::printf("script stopped before step %zu\n", windows.next + 1);
  std::printf("exit %d\n", code);
  std::fflush(stdout);
  platform::set_window_system(nullptr);
  if (windows.timed_out) return 3;
  // A run that ended before its script did is no pass either.
  return windows.next < windows.steps.size() ? 4 : code;
}

int main(int argc, char** argv) {
  std::vector<Step> steps;
  int limit = 3000;
  int seconds = 300;
  bool window = false;
  std::string lookups, record, playback, last_frame;
  int max_frames = 0;
  int slow = 1;
  bool real_clock = false;
  std::map<int, std::string> shots;
  std::string shot_folder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--script" && i + 1 < argc) {
      steps = read_script(argv[++i]);
    } else if (arg == "--limit" && i + 1 < argc) {
      limit = std::atoi(argv[++i]);
    } else if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else if (arg == "--window") {
      window = true;
    } else if (arg == "--lookups" && i + 1 < argc) {
      lookups = argv[++i];
    } else if (arg == "--record" && i + 1 < argc) {
      record = argv[++i];
    } else if (arg == "--play" && i + 1 < argc) {
      playback = argv[++i];
    } else if (arg == "--last-frame" && i + 1 < argc) {
      last_frame = argv[++i];
    } else if (arg == "--max-frames" && i + 1 < argc) {
      max_frames = std::atoi(argv[++i]);
    } else if (arg == "--slow-clock" && i + 1 < argc) {
      slow = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--real-clock") {
      real_clock = true;
    } else if (arg == "--shots" && i + 1 < argc) {
      std::ifstream in(argv[++i]);
      int update = 0;
      std::string name;
      while (in >> update >> name) shots[update] = name;
    } else if (arg == "--shot-folder" && i + 1 < argc) {
      shot_folder = argv[++i];
    } else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  // The demo options as the program takes them on its command line.
  std::vector<std::string> options{argv[0]};
  if (!record.empty()) options.insert(options.end(), {"-record", "-demofile=" + record});
  if (!playback.empty()) options.insert(options.end(), {"-play", "-demofile=" + playback});
  std::vector<const char*> app_args;
  for (const std::string& option : options) app_args.push_back(option.c_str());
  Pax::PaxAppBase::SetCommandLineArgs(static_cast<int>(app_args.size()), app_args.data());
  LookupLog log;
  if (!lookups.empty()) corva::set_lookup_recorder(&log);
  // Written however the run ends.
  struct WriteLog {
    LookupLog& log;
    const std::string& file;
    ~WriteLog() {
      corva::set_lookup_recorder(nullptr);
      if (!file.empty() && !log.write(file)) std::fprintf(stderr, "cannot write %s\n", file.c_str());
    }
  } write_log{log, lookups};
  if (window) {
    Scripted<SdlBase> windows;
    if (!windows.ok()) {
      std::fprintf(stderr, "no video\n");
      return 1;
    }
    windows.steps = steps;
    windows.limit = limit;
    windows.seconds = seconds;
    windows.announce = true;
    windows.max_frames = max_frames;
    windows.playback = !playback.empty();
    windows.last_frame = last_frame;
    return play(windows);
  }
  Scripted<HeadlessBase> windows;
  windows.steps = steps;
  windows.limit = limit;
  windows.seconds = seconds;
  windows.max_frames = max_frames;
  windows.playback = !playback.empty();
  windows.slow = slow;
  windows.real_clock = real_clock;
  windows.shots = shots;
  windows.shot_folder = shot_folder;
  return play(windows, last_frame);
}
