// The application class's test host: the product "Lumbrel2" with a frame
// step of 0.01 s, ending after a number of per-update steps.
//   --frames N     quits after N per-update steps (default 5)
//   --headless     runs on the headless window system (message boxes are
//                  recorded and reported)
//   --throw-from N every per-update step from the N-th on throws, as a
//                  loading screen that cannot load its resources does
//   --hold-close   refuses close requests; quits N steps after the first
//                  refused one (or fails after 300 seconds without one)
//   --heatmap      pushes a screen that asks for heatmaps and clicks it at
//                  (30, 40); prints the heatmap events the statistics queued
//   --record FILE  records the run's demo into FILE
//   --play FILE    plays the demo FILE back
// Prints the frame step (and whether it is fixed), the run count kept in the user settings, the steps
// run and, headless, the message boxes shown (also when the run ends early).
// Exits 0, 1 on a failure, 3 when an exception ended the run.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "corva/fw/ConfigStore.h"
#include "corva/fw/ConfigValues.h"
#include "corva/fw/app/App.h"
#include "corva/fw/app/WebStatistics.h"
#include <boost/make_shared.hpp>

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "platform/window/Headless.h"
#include "platform/window/Sdl.h"

namespace {

// With --messages: prints the window messages the application hands to the
// screen system that it knows from the script below.
class MessageScreenSystem : public corva::fw::ScreenSystem {
 public:
  using ScreenSystem::ScreenSystem;

 protected:
  void on_window_message_hook(uint32_t message, uint64_t wparam, uint64_t lparam) override {
    using platform::Msg;
    const char* name = nullptr;
    switch (static_cast<Msg>(message)) {
      case Msg::mouse_hover: name = "mouse_hover"; break;
      case Msg::mouse_leave: name = "mouse_leave"; break;
      case Msg::nc_mouse_move: name = "nc_mouse_move"; break;
      case Msg::key_up: name = "key_up"; break;
      default: return;
    }
    std::printf("screen system message %s %llu %d,%d\n", name, static_cast<unsigned long long>(wparam),
                platform::point_x(static_cast<int64_t>(lparam)), platform::point_y(static_cast<int64_t>(lparam)));
    std::fflush(stdout);
  }
};

class ShellApp : public corva::fw::App {
 public:
  bool quit_requested() override {
    ++frames;
    if (messages && frames == 1) post_messages();
    if (heatmap && frames == 1) {
      boost::shared_ptr<corva::fw::BasicScreen> screen = boost::make_shared<corva::fw::BasicScreen>();
      screen->control()->set_dimensions(corva::math::Dimensions2<int>(800, 600));
      screen->control()->set_heatmap("menu", "main");
      screen_system()->push_screen(screen);
    }
    if (heatmap && frames == 3) {
      using platform::Msg;
      const platform::WindowId w = mMainWindow.load();
      platform::window_system().post_message({w, Msg::mouse_move, 0, platform::pack_point(30, 40)});
      platform::window_system().post_message({w, Msg::left_down, 1, platform::pack_point(30, 40)});
      platform::window_system().post_message({w, Msg::left_up, 0, platform::pack_point(30, 40)});
    }
    if (throw_from > 0 && frames >= throw_from) throw std::runtime_error("Can't load resources: group \"shell\"");
    if (hold_close) {
      if (std::chrono::steady_clock::now() - started > std::chrono::seconds(300)) {
        timed_out = true;
        return true;
      }
      return refused > 0 && frames >= refused_at + frame_limit;
    }
    return frames >= frame_limit;
  }
  // The game's screen system, with no screen pushed.
  corva::screens::ScreenSystem* create_screen_system() override {
    if (messages) return new MessageScreenSystem(mWidgetManager, fw_resource_manager());
    return new corva::fw::ScreenSystem(mWidgetManager, fw_resource_manager());
  }
  // With --messages: a few messages to the main window and one to no window.
  void post_messages() {
    using platform::Msg;
    const platform::WindowId w = mMainWindow.load();
    platform::window_system().post_message({w, Msg::mouse_hover, 0, platform::pack_point(12, 34)});
    platform::window_system().post_message({w, Msg::nc_mouse_move, 0, platform::pack_point(-5, 7)});
    platform::window_system().post_message({w + 1000, Msg::key_up, 'A', 0});
    platform::window_system().post_message({w, Msg::key_up, 'B', 0});
    platform::window_system().post_message({w, Msg::mouse_leave, 0, 0});
  }
  bool can_close() override {
    if (!hold_close) return true;
    if (refused++ == 0) refused_at = frames;
    std::printf("close refused\n");
    std::fflush(stdout);
    return false;
  }

  int frames = 0;
  int frame_limit = 5;
  int throw_from = 0;
  bool hold_close = false;
  int refused = 0;
  int refused_at = 0;
  bool timed_out = false;
  bool messages = false;
  bool heatmap = false;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

std::string narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? char(c) : '?');
  return out;
}

// The headless window system whose message boxes are reported.
platform::HeadlessWindowSystem* reported_system = nullptr;

void report_boxes() {
  if (!reported_system) return;
  const auto boxes = reported_system->boxes();
  std::printf("message boxes %zu\n", boxes.size());
  for (const auto& box : boxes) std::printf("box %s\n", narrow(box.text).c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 5, throw_from = 0;
  bool headless = false, hold_close = false, messages = false, heatmap = false;
  std::string demo_options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) frames = std::atoi(argv[++i]);
    else if (arg == "--throw-from" && i + 1 < argc) throw_from = std::atoi(argv[++i]);
    else if (arg == "--headless") headless = true;
    else if (arg == "--hold-close") hold_close = true;
    else if (arg == "--messages") messages = true;
    else if (arg == "--heatmap") heatmap = true;
    else if (arg == "--record" && i + 1 < argc) demo_options = " -demofile=" + std::string(argv[++i]);
    else if (arg == "--play" && i + 1 < argc) demo_options = " -play -demofile=" + std::string(argv[++i]);
    else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  // The host's own options are not the application's.
  if (demo_options.empty()) {
    const char* app_args[] = {argv[0]};
    Pax::PaxAppBase::SetCommandLineArgs(1, app_args);
  } else {
    Pax::PaxAppBase::SetCommandLineText(std::string("shell_smoke") + demo_options);
  }

  platform::HeadlessWindowSystem headless_system;
  std::unique_ptr<platform::SdlWindowSystem> sdl;
  if (headless) {
    platform::set_window_system(&headless_system);
    // An early end (a demo refused) reports the boxes shown before it.
    reported_system = &headless_system;
    Pax::PaxAppBase::sEndProcess = [](int code) {
      report_boxes();
      std::_Exit(code);
    };
  } else {
    sdl.reset(new platform::SdlWindowSystem);
    if (!sdl->ok()) {
      std::fprintf(stderr, "no video\n");
      return 1;
    }
    platform::set_window_system(sdl.get());
  }
  int code = 0;
  {
    ShellApp app;
    app.mProductName = "Lumbrel2";
    app.mWidth = 800;
    app.mHeight = 600;
    // Copies of the test host run side by side.
    app.mOnlyOneInstance = false;
    app.frame_limit = frames;
    app.throw_from = throw_from;
    app.hold_close = hold_close;
    app.messages = messages;
    app.heatmap = heatmap;
    corva::fw::set_default_dt(0.01f);
    app.Init();
    if (!app.mInitialized) {
      code = 1;
    } else {
      std::printf("step_ms %lld\n", static_cast<long long>(app.step_ms()));
      std::printf("fixed %d\n", app.mUnfixedStep ? 0 : 1);
      std::printf("publisher %s\n", app.publisher().c_str());
      corva::fw::ConfigStore& user = corva::fw::ConfigStore::user();
      const int runs = user.get_int("shell_smoke/@runs", 0) + 1;
      user.set_int("shell_smoke/@runs", runs);
      std::printf("runs %d\n", runs);
      if (headless && messages) std::printf("hover asked %d\n", headless_system.hover_armed() ? 1 : 0);
      std::fflush(stdout);
      app.Start();
      std::printf("frames %d\n", app.frames);
      if (heatmap)
        for (const std::string& event : corva::fw::WebStatistics::instance().queued())
          if (event.find("#heatmap") != std::string::npos) std::printf("statistics %s\n", event.c_str());
      if (app.timed_out) code = 1;
      if (app.ended_by_error()) code = 3;
    }
    report_boxes();
    std::fflush(stdout);
  }
  platform::set_window_system(nullptr);
  return code;
}
