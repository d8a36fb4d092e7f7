// The road to the main menu on the game's real data folder, headless:
//  - start-up to the first presented frame that shows the main menu, each
//    run a whole game in a child process (budget 1 s), in both start-up
//    paths of the setting "debug/@show_load_progress":
//     - off: the run loads the resource group "Common" at once and opens
//       the menu;
//     - on: the logo screens come first and are skipped at once by a key
//       press, as an impatient player does (their length is otherwise a
//       fixed number of seconds by design); then the loading screen loads
//       "Common" a few milliseconds a frame while it shows the progress,
//       and gives way to the menu. The row also counts the times to the
//       first frame (a logo) and to the loading screen's first frame;
//  - the decode of the pictures of "Common" with the game's image reader,
//    against libpng's simplified API decoding the same PNG files to 32-bit
//    pixels;
//  - in a running game, once the menu stands (the new-user popup answered,
//    the fade over): the menu's picture made with create_screen_image, and
//    one whole menu frame (update, full redraw, presentation), each against
//    a budget of 10 ms.
// The program copies the data folder into a temporary folder, puts itself
// beside it (the game reads its data beside the program) and runs from
// there; each run sets the load-progress setting in that copy first.

#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bench/support/GameTree.h"
#include "bench/support/RatioSummary.h"
#include "corva/fw/app/App.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/EditBox.h"
#include "corva/fw/gui/LoadingScreen.h"
#include "corva/fw/gui/LogoScreen.h"
#include "corva/fw/gui/ScreenImage.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/RunGame.h"
#include "game/screens/MainMenuScreen.h"
#include "game/screens/SelectUserScreen.h"
#include "platform/window/Headless.h"


namespace {

using Clock = std::chrono::steady_clock;
const char* const tree_variable = "STARTUP_BENCH_TREE";

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------------------
// Runs of the game in a child process

corva::fw::App* the_app() { return dynamic_cast<corva::fw::App*>(Pax::GetApp()); }

corva::screens::ScreenSystem* the_screens() {
  corva::fw::App* app = the_app();
  return app ? app->screen_system() : nullptr;
}

bool menu_shown() {
  corva::screens::ScreenSystem* system = the_screens();
  if (!system) return false;
  for (const auto& screen : system->stack())
    if (dynamic_cast<corva::lumbrel::MainMenuScreen*>(screen.get())) return true;
  return false;
}

// Ends the run at the first presented frame that shows the main menu and
// gives the time from the start. On the way, the logo screens are skipped by
// a key press as soon as one is on top, and the times of the first frame and
// of the loading screen's first frame are kept.
class FirstMenuFrame : public platform::HeadlessWindowSystem {
 public:
  Clock::time_point start = Clock::now();
  double seconds = -1, first_frame = -1, first_loading_frame = -1;
  bool present_frame(platform::WindowId window, const uint32_t* argb, int width, int height, int pitch) override {
    const bool shown = HeadlessWindowSystem::present_frame(window, argb, width, height, pitch);
    const double now = std::chrono::duration<double>(Clock::now() - start).count();
    if (first_frame < 0) first_frame = now;
    corva::screens::ScreenSystem* system = the_screens();
    corva::screens::Screen* top = system ? system->top_screen().get() : nullptr;
    if (first_loading_frame < 0 && dynamic_cast<corva::fw::LoadingScreen*>(top)) first_loading_frame = now;
    if (dynamic_cast<corva::fw::LogoFaderScreen*>(top) && !skip_posted_) {
      // The key goes in once; the logo screen takes it while it is on top.
      skip_posted_ = true;
      post_message({window, platform::Msg::key_down, platform::key::space, 0});
      post_message({window, platform::Msg::key_up, platform::key::space, 0});
    }
    if (seconds < 0 && menu_shown()) {
      seconds = now;
      if (Pax::PaxAppBase* app = Pax::GetApp()) app->Shutdown();
    }
    return shown;
  }

 private:
  bool skip_posted_ = false;
};

// In a running game: answers the new-user popup, waits until the menu
// stands alone with its fade over, then times the menu's picture and whole
// frames, and ends the run.
class MenuFrames : public platform::HeadlessWindowSystem {
 public:
  int samples = 200;
  std::vector<double> picture_seconds, frame_seconds;
  bool present_frame(platform::WindowId window, const uint32_t* argb, int width, int height, int pitch) override {
    const bool shown = HeadlessWindowSystem::present_frame(window, argb, width, height, pitch);
    if (measuring_ || done_) return shown;
    corva::screens::ScreenSystem* system = the_screens();
    if (!system || !system->no_pending_commands()) return shown;
    corva::screens::Screen* top = system->top_screen().get();
    if (auto* popup = dynamic_cast<corva::lumbrel::NewUserScreen*>(top)) {
      popup->edit().set_text(L"Bench");
      popup->on_ok();
      return shown;
    }
    auto* menu = dynamic_cast<corva::lumbrel::MainMenuScreen*>(top);
    // The fade from black and the cursor's trail are over after 2 s.
    if (!menu || ++menu_frames_ < 200) return shown;
    measure(*menu);
    return shown;
  }

 private:
  void measure(corva::lumbrel::MainMenuScreen& menu) {
    measuring_ = true;
    corva::fw::App* app = the_app();
    for (int i = 0; i < samples; ++i) {
      const Clock::time_point t0 = Clock::now();
      boost::shared_ptr<Pax::MemoryImage> picture = corva::fw::create_screen_image(&menu);
      benchmark::DoNotOptimize(picture.get());
      picture_seconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    for (int i = 0; i < samples; ++i) {
      const Clock::time_point t0 = Clock::now();
      app->mWidgetManager->UpdateFrame();
      app->mWidgetManager->MarkDirty();
      app->DrawDirtyStuff();
      frame_seconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    measuring_ = false;
    done_ = true;
    app->Shutdown();
  }
  bool measuring_ = false;
  bool done_ = false;
  int menu_frames_ = 0;
};

std::vector<double> first_menu_time(FirstMenuFrame& windows) {
  if (windows.seconds < 0) return {};
  return {windows.seconds, windows.first_frame, windows.first_loading_frame};
}

std::vector<double> menu_times(MenuFrames& windows) {
  if (windows.picture_seconds.size() != static_cast<size_t>(windows.samples) ||
      windows.frame_seconds.size() != static_cast<size_t>(windows.samples))
    return {};
  std::vector<double> both = windows.picture_seconds;
  both.insert(both.end(), windows.frame_seconds.begin(), windows.frame_seconds.end());
  return both;
}

// Sets "debug/@show_load_progress" in the copy of the data folder the runs
// start from (the current folder).
bool set_load_progress(bool on) {
  const std::string config = "config/config.cfg.xml";
  std::string text = read_text(config);
  const std::string from = on ? "show_load_progress=\"false\"" : "show_load_progress=\"true\"";
  const std::string to = on ? "show_load_progress=\"true\"" : "show_load_progress=\"false\"";
  if (text.find(to) != std::string::npos) return true;
  const size_t at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  std::ofstream out(config, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

void startup_bench(benchmark::State& state, bool load_progress) {
  if (!set_load_progress(load_progress)) {
    state.SkipWithError("cannot set \"debug/@show_load_progress\" in config/config.cfg.xml");
    return;
  }
  double first_frame = 0, first_loading_frame = 0;
  for (auto _ : state) {
    const std::vector<double> seconds = bench_support::game_in_child(first_menu_time);
    if (seconds.size() != 3) {
      state.SkipWithError("the run did not reach the main menu");
      return;
    }
    // With the setting on, the menu comes only after the loading screen.
    if (load_progress && !(seconds[2] >= 0 && seconds[2] <= seconds[0])) {
      state.SkipWithError("the run reached the main menu without the loading screen");
      return;
    }
    state.SetIterationTime(seconds[0]);
    first_frame += seconds[1];
    first_loading_frame += seconds[2];
  }
  if (load_progress) {
    const double runs = static_cast<double>(state.iterations());
    state.counters["first_frame_ms"] = first_frame / runs * 1e3;
    state.counters["loading_frame_ms"] = first_loading_frame / runs * 1e3;
  }
}
void BM_StartupToFirstMenuFrame(benchmark::State& state) { startup_bench(state, false); }
void BM_StartupToFirstMenuFrameWithLoadProgress(benchmark::State& state) { startup_bench(state, true); }
BENCHMARK(BM_StartupToFirstMenuFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToFirstMenuFrameWithLoadProgress)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The menu's samples, taken once in one run.
const std::vector<double>& menu_samples() {
  static const std::vector<double> samples = set_load_progress(false) ? bench_support::game_in_child(menu_times) : std::vector<double>();
  return samples;
}

void menu_bench(benchmark::State& state, bool frame) {
  const std::vector<double>& samples = menu_samples();
  if (samples.empty()) {
    state.SkipWithError("the run did not reach the main menu");
    return;
  }
  const size_t half = samples.size() / 2;
  size_t i = frame ? half : 0;
  for (auto _ : state) {
    state.SetIterationTime(samples[i]);
    i = i + 1 < (frame ? samples.size() : half) ? i + 1 : (frame ? half : 0);
  }
}
void BM_MainMenuScreenImage(benchmark::State& state) { menu_bench(state, false); }
void BM_MainMenuFrame(benchmark::State& state) { menu_bench(state, true); }
BENCHMARK(BM_MainMenuScreenImage)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainMenuFrame)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// The decode of "Common"

// The picture files of the resource group "Common", as the manifest lists
// them (each "SetDefaults" path in front of the following images' paths).
std::vector<std::string> common_pictures() {
  const std::string manifest = read_text("xml/resource.xml");
  const size_t begin = manifest.find("<Resources id=\"Common\"");
  const size_t end = manifest.find("</Resources>", begin);
  if (begin == std::string::npos || end == std::string::npos) return {};
  const std::string group = manifest.substr(begin, end - begin);
  const std::regex item("<(SetDefaults|Image)\\b[^>]*\\bpath=\"([^\"]*)\"");
  std::vector<std::string> files;
  std::string folder;
  for (auto it = std::sregex_iterator(group.begin(), group.end(), item); it != std::sregex_iterator(); ++it) {
    if ((*it)[1] == "SetDefaults") {
      folder = (*it)[2];
      continue;
    }
    const std::string path = folder + "/" + (*it)[2].str();
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0 &&
        std::find(files.begin(), files.end(), path) == files.end())
      files.push_back(path);
  }
  return files;
}

void BM_DecodeCommon(benchmark::State& state) {
  const std::vector<std::string> files = common_pictures();
  if (files.empty()) {
    state.SkipWithError("no pictures in the group \"Common\"");
    return;
  }
  int64_t pixels = 0;
  for (auto _ : state) {
    for (const std::string& file : files) {
      std::unique_ptr<ImageLib::Image> image(ImageLib::GetImage(file, true));
      if (!image) {
        state.SkipWithError(("cannot read " + file).c_str());
        return;
      }
      pixels += int64_t(image->mWidth) * image->mHeight;
      benchmark::DoNotOptimize(image->mBits);
    }
  }
  state.SetItemsProcessed(pixels);
  state.SetLabel(std::to_string(files.size()) + " files");
}
BENCHMARK(BM_DecodeCommon)->Unit(benchmark::kMillisecond);

void BM_LibpngDecodeCommon(benchmark::State& state) {
  const std::vector<std::string> files = common_pictures();
  if (files.empty()) {
    state.SkipWithError("no pictures in the group \"Common\"");
    return;
  }
  int64_t pixels = 0;
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    for (const std::string& file : files) {
      png_image image;
      std::memset(&image, 0, sizeof image);
      image.version = PNG_IMAGE_VERSION;
      if (!png_image_begin_read_from_file(&image, file.c_str())) {
        state.SkipWithError(("libpng cannot read " + file).c_str());
        return;
      }
      image.format = PNG_FORMAT_BGRA;
      buffer.resize(PNG_IMAGE_SIZE(image));
      if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
        png_image_free(&image);
        state.SkipWithError(("libpng cannot decode " + file).c_str());
        return;
      }
      pixels += int64_t(image.width) * image.height;
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetItemsProcessed(pixels);
  state.SetLabel(std::to_string(files.size()) + " files");
}
BENCHMARK(BM_LibpngDecodeCommon)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
#ifndef STARTUP_GAME_DATA
  std::fprintf(stderr, "The content target is not part of this build: there is no data folder to start on.\n");
  return 0;
#else
  const int outside = bench_support::run_in_game_tree(tree_variable, STARTUP_GAME_DATA, "startup_bench", argv);
  if (outside >= 0) return outside;
  const char* app_args[] = {argv[0]};
  Pax::PaxAppBase::SetCommandLineArgs(1, app_args);
  benchmark::Initialize(&argc, argv);
  bench_support::RatioSummary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios({{"decode Common", "BM_DecodeCommon", "BM_LibpngDecodeCommon"}});
  // Against the budgets: 1 s to the first menu frame, 10 ms for the menu's
  // picture and for one menu frame.
  const struct {
    const char* name;
    const char* run;
    double budget_ns;
  } budgets[] = {{"start-up to menu", "BM_StartupToFirstMenuFrame", 1e9},
                 {"start-up progress", "BM_StartupToFirstMenuFrameWithLoadProgress", 1e9},
                 {"menu picture", "BM_MainMenuScreenImage", 1e7},
                 {"menu frame", "BM_MainMenuFrame", 1e7}};
  std::printf("\n%-18s %14s %14s %10s\n", "case", "ours ms", "budget ms", "ratio");
  for (const auto& b : budgets) {
    auto it = reporter.times.find(b.run);
    if (it == reporter.times.end()) continue;
    std::printf("%-18s %14.3f %14.1f %10.3f\n", b.name, it->second / 1e6, b.budget_ns / 1e6, it->second / b.budget_ns);
  }
  benchmark::Shutdown();
  return 0;
#endif
}
