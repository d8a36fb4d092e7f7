// Whole frames of the screens a player meets, on the game's real data
// folder, headless at 800 x 600 on one core, against the 10 ms frame budget.
// One run of the game in a child process goes the way a new player goes,
// as the player's input would (keys, clicks on the controls, the new
// player's name), and times 200 whole frames (update, full redraw,
// presentation) on each screen once it has settled:
//  - the new-player popup over the player list (two veils over the menu);
//  - the main menu alone;
//  - the main menu with the exit popup; then, on the game's screen, the
//    veil's own work through the device as the veil does it (its layer drawn
//    over the frame, then a black rectangle at its alpha), timed alone;
//  - the high scores over the main menu;
//  - the opening talk page over the map;
//  - the map;
//  - the first level with its tutorial balloon and shade;
//  - the level alone (the tutorial done);
//  - the level with its game menu open;
//  - the level won, its salute running under the press-any-key text.
// Beside it, in the same run, pixman does the veil's work on the buffers of
// the exit popup's frame: the layer (the frame itself) and a black rectangle
// at the veil's alpha over an 800 x 600 frame.
// The tour runs three times; each screen keeps the tour that gave it its
// lowest median. The table gives each screen's median and worst frame, the
// screen beneath it and the ratio of their medians (at most 1.5 wanted),
// whether the median stays under 5 ms, and the veil's cost beside pixman's
// as a ratio.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/support/GameTree.h"
#include "bench/support/OneCore.h"
#include "corva/fw/app/App.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/EditBox.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "framework/d3d/D3DInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetsFaderEffect.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/RunGame.h"
#include "game/levels/Level.h"
#include "game/screens/GameMenuScreen.h"
#include "game/screens/GameScreen.h"
#include "game/screens/GameScreenImpl.h"
#include "game/screens/GlobalMapScreen.h"
#include "game/screens/HighScoresScreen.h"
#include "game/screens/MainMenuScreen.h"
#include "game/screens/MenuExitScreen.h"
#include "game/screens/SelectUserScreen.h"
#include "game/screens/StartLocationScreen.h"
#include "game/tutorials/TutorialBouquetsScreen.h"
#include "game/tutorials/TutorialFirstScreen.h"
#include "game/tutorials/TutorialSimpleScreen.h"
#include "platform/softdev/SoftDevice.h"
#include "platform/window/Headless.h"
#include "tests/support/FindControl.h"

namespace {

using namespace corva::lumbrel;
using Clock = std::chrono::steady_clock;

const char* const tree_variable = "SCREEN_FRAMES_BENCH_TREE";
const int samples = 200;
const double budget_ms = 10.0, ceiling_ms = 5.0, ratio_limit = 1.5;

// The timed cases in the order the child writes them; `beneath` names the
// same screen without the popup, veil, talk or shade.
struct Case {
  const char* name;
  const char* beneath;
};
const Case cases[] = {{"main_menu", nullptr},          {"menu_exit", "main_menu"},
                      {"new_user_over_list", "main_menu"}, {"high_scores", "main_menu"},
                      {"global_map", nullptr},          {"talk_over_map", "global_map"},
                      {"level", nullptr},               {"level_tutorial", "level"},
                      {"level_game_menu", "level"},     {"level_won", "level"},
                      {"device_veil", nullptr},        {"pixman_veil", nullptr}};

corva::fw::App* the_app() { return dynamic_cast<corva::fw::App*>(Pax::GetApp()); }
corva::screens::ScreenSystem* the_screens() {
  corva::fw::App* app = the_app();
  return app ? app->screen_system() : nullptr;
}
corva::screens::Screen* top_screen() {
  corva::screens::ScreenSystem* system = the_screens();
  return system ? system->top_screen().get() : nullptr;
}
bool settled() {
  corva::screens::ScreenSystem* system = the_screens();
  return system && system->no_pending_commands();
}

// The control on the top screen, or (the tutorials' balloons) among the
// widgets laid over every screen, topmost first.
bool find_control(const std::string& name, int& x, int& y) {
  auto* screen = dynamic_cast<corva::fw::BasicScreen*>(top_screen());
  if (screen && screen->control() && corva_test::find_control_in(screen->control()->widget(), name, x, y)) return true;
  corva::fw::App* app = the_app();
  if (!app || !app->mWidgetManager) return false;
  const std::list<Pax::Widget*>& over = app->mWidgetManager->GetChildren();
  for (auto it = over.rbegin(); it != over.rend(); ++it)
    if (corva::fw::Control::from_widget(*it) && corva_test::find_control_in(*it, name, x, y)) return true;
  return false;
}

// Drives the game through the screens, one step a presented frame, and
// times the frames of each.
class ScreenTour : public platform::HeadlessWindowSystem {
 public:
  using Step = std::function<bool()>;  // true when done
  std::map<std::string, std::vector<double>> times;
  std::string failure;

  ScreenTour() {
    bench_support::keep_one_core();
    steps_ = {
        settle<NewUserScreen>(150), measure("new_user_over_list"), [this] {
          auto* popup = dynamic_cast<NewUserScreen*>(top_screen());
          popup->edit().set_text(L"Bench");
          popup->on_ok();
          return true;
        },
        settle<MainMenuScreen>(200), measure("main_menu"), key(platform::key::escape), settle<MenuExitScreen>(100),
        measure("menu_exit"), [this] { return device_veil(); }, pixman_veil(), key(platform::key::escape),
        settle<MainMenuScreen>(50), press("/highscores"), settle<HighScoresScreen>(100), measure("high_scores"),
        key(platform::key::escape), settle<MainMenuScreen>(50), press("/play"), settle<StartLocationScreen>(100),
        measure("talk_over_map"), click_until<GlobalMapScreen>(100), measure("global_map"), press("/fairy_wood"),
        settle_tutorial(100), measure("level_tutorial"), click_until<GameScreen>(100), measure("level"),
        key(platform::key::escape), settle<GameMenuScreen>(100), measure("level_game_menu"),
        key(platform::key::escape), settle<GameScreen>(50), [] {
          auto* game = dynamic_cast<GameScreen*>(top_screen());
          if (!game) return false;
          game->impl()->forced_win = true;
          return true;
        },
        [this] {
          auto* game = dynamic_cast<GameScreen*>(top_screen());
          if (!game || !game->impl()->press_any_key || !settled()) return (on_top_ = 0, false);
          return ++on_top_ >= 100;
        },
        measure("level_won"), [] {
          the_app()->Shutdown();
          return true;
        }};
  }

  bool present_frame(platform::WindowId window, const uint32_t* argb, int width, int height, int pitch) override {
    const bool shown = HeadlessWindowSystem::present_frame(window, argb, width, height, pitch);
    window_ = window;
    if (busy_ || next_ >= steps_.size() || !failure.empty()) return shown;
    busy_ = true;
    if (steps_[next_]()) {
      ++next_;
      waited_ = 0;
      on_top_ = 0;
    } else if (++waited_ > 3000) {
      failure = "the tour stopped at its step " + std::to_string(next_ + 1);
      the_app()->Shutdown();
    }
    busy_ = false;
    return shown;
  }
  bool done() const { return next_ >= steps_.size(); }

 private:
  // The screen on top and settled for n presented frames.
  template <class S>
  Step settle(int n) {
    return [this, n] {
      if (!dynamic_cast<S*>(top_screen()) || !settled()) return (on_top_ = 0, false);
      return ++on_top_ >= n;
    };
  }
  Step settle_tutorial(int n) {
    return [this, n] {
      corva::screens::Screen* top = top_screen();
      const bool tutorial = dynamic_cast<TutorialFirstScreen*>(top) || dynamic_cast<TutorialSimpleScreen*>(top) ||
                            dynamic_cast<TutorialBouquetsScreen*>(top);
      if (!tutorial || !settled()) return (on_top_ = 0, false);
      return ++on_top_ >= n;
    };
  }
  // Clicks through what stands before the screen (a talk page's next
  // phrase and OK, a tutorial balloon's dagger), a click at most every 30
  // frames, until the screen is on top, settled, for n frames.
  template <class S>
  Step click_until(int n) {
    return [this, n] {
      if (dynamic_cast<S*>(top_screen()) && settled()) {
        int x = 0, y = 0;
        if (!find_control("/dagger", x, y)) return ++on_top_ >= n;
      }
      on_top_ = 0;
      if (++since_click_ < 30 || !settled()) return false;
      int x = 0, y = 0;
      if (find_control("/dagger", x, y) || find_control("/ok", x, y) || find_control("/dialog_next", x, y)) {
        click(x, y);
        since_click_ = 0;
      }
      return false;
    };
  }
  Step press(const std::string& name) {
    return [this, name] {
      int x = 0, y = 0;
      if (!settled() || !find_control(name, x, y)) return false;
      click(x, y);
      return true;
    };
  }
  Step key(uint32_t code) {
    return [this, code] {
      post_message({window_, platform::Msg::key_down, code, 0});
      post_message({window_, platform::Msg::key_up, code, 0});
      return true;
    };
  }
  void click(int x, int y) {
    const platform::Point origin = client_origin(window_);
    set_cursor_pos({origin.x + x, origin.y + y});
    post_message({window_, platform::Msg::mouse_move, 0, platform::pack_point(x, y)});
    post_message({window_, platform::Msg::left_down, 1, platform::pack_point(x, y)});
    post_message({window_, platform::Msg::left_up, 0, platform::pack_point(x, y)});
  }
  // Whole frames as the application makes them.
  Step measure(const std::string& name) {
    return [this, name] {
      run_frames(times[name]);
      return true;
    };
  }
  void run_frames(std::vector<double>& into) {
    corva::fw::App* app = the_app();
    for (int i = 0; i < samples; ++i) {
      const Clock::time_point t0 = Clock::now();
      app->mWidgetManager->UpdateFrame();
      app->mWidgetManager->MarkDirty();
      app->DrawDirtyStuff();
      into.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
  }
  // The exit popup's veil doing its own work on the game's screen through
  // the device, as it does at the end of each frame's drawing: its layer (as
  // the last frame left it) over the frame, then black at its alpha. The
  // screen is cleared after, as each presentation leaves it.
  bool device_veil() {
    corva::fw::App* app = the_app();
    auto* veil = dynamic_cast<Pax::BlackWidgetsFaderEffect*>(app->mWidgetManager->mFaderEffect.get());
    Pax::D3DInterface* d3d = app->mD3DInterface;
    Pax::MemoryImage* screen = d3d ? d3d->GetScreenImage() : nullptr;
    if (!veil || !veil->mLayer || !screen) {
      failure = "the exit popup has no veil on the device";
      return false;
    }
    std::vector<double>& into = times["device_veil"];
    {
      Pax::Graphics g(screen);
      for (int i = 0; i < samples; ++i) {
        const Clock::time_point t0 = Clock::now();
        g.DrawImage(veil->mLayer.get(), 0, 0);
        g.SetColor(Pax::Color(0, 0, 0, veil->mAlpha));
        g.FillRect(0, 0, screen->mWidth, screen->mHeight);
        into.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
    }
    d3d->GetDevice()->clear(0, nullptr, platform::softdev::clear_target, 0, 0, 1.0f);
    return true;
  }
  // pixman's veil on the last frame's buffers: the frame as the layer,
  // composited over a frame, then black at the veil's alpha over it.
  Step pixman_veil() {
    return [this] {
      const Frame frame = last_frame();
      const int w = frame.width, h = frame.height;
      if (w <= 0 || h <= 0) return false;
      std::vector<uint32_t> layer(frame.pixels.begin(), frame.pixels.end()), target = layer;
      for (uint32_t& p : layer) p |= 0xFF000000u;
      pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, layer.data(), w * 4);
      pixman_image_t* dest = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, target.data(), w * 4);
      const pixman_color_t black = {0, 0, 0, 0x8080};
      const pixman_rectangle16_t whole = {0, 0, uint16_t(w), uint16_t(h)};
      std::vector<double>& into = times["pixman_veil"];
      for (int i = 0; i < samples; ++i) {
        const Clock::time_point t0 = Clock::now();
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, dest, 0, 0, 0, 0, 0, 0, w, h);
        pixman_image_fill_rectangles(PIXMAN_OP_OVER, dest, &black, 1, &whole);
        benchmark::DoNotOptimize(target.data());
        into.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
      pixman_image_unref(source);
      pixman_image_unref(dest);
      return true;
    };
  }

  std::vector<Step> steps_;
  size_t next_ = 0;
  int waited_ = 0, on_top_ = 0, since_click_ = 0;
  bool busy_ = false;
  platform::WindowId window_ = 0;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// The tour in a child process; its times by case, empty when it failed.
std::map<std::string, std::vector<double>> tour() {
  const size_t count = sizeof cases / sizeof cases[0];
  const std::vector<double> all = bench_support::game_in_child<ScreenTour>([](ScreenTour& windows) {
    std::vector<double> values;
    if (!windows.done()) {
      std::fprintf(stderr, "screen_frames_bench: %s\n",
                   windows.failure.empty() ? "the game ended before the tour" : windows.failure.c_str());
      return values;
    }
    for (const Case& c : cases) values.insert(values.end(), windows.times[c.name].begin(), windows.times[c.name].end());
    return values;
  });
  if (all.size() != count * samples) return {};
  std::map<std::string, std::vector<double>> times;
  for (size_t i = 0; i < count; ++i)
    times[cases[i].name].assign(all.begin() + long(i * samples), all.begin() + long((i + 1) * samples));
  return times;
}

// A machine shared with other work slows a stretch of frames now and then:
// the tour runs three times, and each screen keeps the frames of the tour
// that gave it its lowest median.
constexpr int tours = 3;
std::map<std::string, std::vector<double>> best_of_tours() {
  std::map<std::string, std::vector<double>> best;
  const char* tree = std::getenv(tree_variable);
  for (int k = 0; k < tours; ++k) {
    // Each tour begins as a new player's first start: a home of its own.
    if (k > 0 && tree) {
      const std::string home = std::string(tree) + "/home-" + std::to_string(k);
      std::error_code error;
      std::filesystem::remove_all(home, error);
      std::filesystem::create_directories(home, error);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    }
    std::map<std::string, std::vector<double>> times = tour();
    if (times.empty()) return {};
    for (auto& entry : times) {
      auto it = best.find(entry.first);
      if (it == best.end() || median(entry.second) < median(it->second)) best[entry.first] = std::move(entry.second);
    }
  }
  return best;
}

const std::map<std::string, std::vector<double>>& tour_times() {
  static const std::map<std::string, std::vector<double>> times = best_of_tours();
  return times;
}

void screen_frame(benchmark::State& state, const std::string& name) {
  const auto& times = tour_times();
  auto it = times.find(name);
  if (it == times.end()) {
    state.SkipWithError("the tour of the screens did not finish");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    state.SetIterationTime(it->second[i] / 1e3);
    i = (i + 1) % it->second.size();
  }
  state.counters["median_ms"] = median(it->second);
}

}  // namespace

int main(int argc, char** argv) {
#ifndef SCREEN_FRAMES_GAME_DATA
  std::fprintf(stderr, "The content target is not part of this build: there is no data folder to run on.\n");
  return 0;
#else
  const int outside =
      bench_support::run_in_game_tree(tree_variable, SCREEN_FRAMES_GAME_DATA, "screen_frames_bench", argv);
  if (outside >= 0) return outside;
  const char* app_args[] = {argv[0]};
  Pax::PaxAppBase::SetCommandLineArgs(1, app_args);
  benchmark::Initialize(&argc, argv);
  for (const Case& c : cases) {
    const std::string name = c.name;
    benchmark::RegisterBenchmark(("BM_ScreenFrame/" + name).c_str(),
                                 [name](benchmark::State& st) { screen_frame(st, name); })
        ->UseManualTime()
        ->Iterations(samples)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  const auto& times = tour_times();
  if (!times.empty()) {
    std::printf("\nscreens at 800 x 600, one core, each screen's lowest median of %d tours; budget %.0f ms a frame, "
                "every median under %.0f ms, a screen at most %.1f x the one beneath\n",
                tours, budget_ms, ceiling_ms, ratio_limit);
    std::printf("%-24s %10s %10s %-12s %8s %s\n", "screen", "median ms", "worst ms", "beneath", "ratio", "within");
    bool all = true;
    for (const Case& c : cases) {
      if (std::string(c.name) == "device_veil" || std::string(c.name) == "pixman_veil") continue;
      const std::vector<double>& v = times.at(c.name);
      const double m = median(v), worst = *std::max_element(v.begin(), v.end());
      bool ok = m < ceiling_ms;
      std::string ratio = "-";
      if (c.beneath) {
        const double r = m / median(times.at(c.beneath));
        ok = ok && r <= ratio_limit;
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", r);
        ratio = text;
      }
      all = all && ok;
      std::printf("%-24s %10.3f %10.3f %-12s %8s %s\n", c.name, m, worst, c.beneath ? c.beneath : "-",
                  ratio.c_str(), ok ? "yes" : "NO");
    }
    const double veil = median(times.at("device_veil")), pixman = median(times.at("pixman_veil"));
    std::printf("\nthe exit popup's veil, its layer and black over the frame: %.3f ms through the device; pixman's "
                "same work %.3f ms; ratio %.2f\n",
                veil, pixman, pixman > 0 ? veil / pixman : 0.0);
    std::printf("%s\n", all ? "every screen within its limits" : "SOME SCREEN OVER ITS LIMITS");
  }
  benchmark::Shutdown();
  return 0;
#endif
}
