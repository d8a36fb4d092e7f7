// The parts the real-window test hosts share: an 800x600 application that
// ends on request or after a time limit, its options, its skin files, the
// choice of window system, the pictures of the level controls, and the
// screen that plays a board to rest and back.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "corva/Rand.h"
#include "corva/fw/app/App.h"
#include "corva/fw/app/AppImpl.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/SkinLoaders.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "platform/window/Headless.h"
#include "platform/window/Sdl.h"
#include "tests/game/board/CellSkinFixture.h"
#include "tests/support/PngFiles.h"

namespace window_host {

using corva::math::Point2;

const int kWidth = 800, kHeight = 600;

inline void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc | std::ios::binary);
  out << text;
}

// --dir D, --seconds S, --headless and the save prefix under its own option
// name.
struct Options {
  std::string dir, save;
  double seconds = 60;
  bool headless = false;
};

// Reads the options; the folder ends with '/'. Returns 0, or 2 on a bad
// command line (said on stderr).
inline int parse_options(int argc, char** argv, const std::string& save_option, Options& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) out.dir = argv[++i];
    else if (arg == "--seconds" && i + 1 < argc) out.seconds = std::atof(argv[++i]);
    else if (arg == "--headless") out.headless = true;
    else if (arg == save_option && i + 1 < argc) out.save = argv[++i];
    else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  if (out.dir.empty()) {
    std::fprintf(stderr, "no --dir\n");
    return 2;
  }
  if (out.dir.back() != '/') out.dir += '/';
  return 0;
}

// The skin, property and text files of the run folder, and the program's
// name as its command line.
inline void set_skin_files(const std::string& dir, const char* program) {
  using corva::fw::Skin;
  Skin::set_language("en");
  Skin::set_skin_file((dir + "skin.xml").c_str());
  Skin::set_common_skin_file((dir + "common_skin.xml").c_str());
  Skin::set_language_text_file((dir + "en.xml").c_str());
  Skin::set_resources_file(dir + "resource.xml");
  Skin::set_data_root("data/");
  Skin::set_lazy_resources(false);
  static const char* app_args[1];
  app_args[0] = program;
  Pax::PaxAppBase::SetCommandLineArgs(1, app_args);
}

// The headless window system or a real one. choose() installs it; false when
// there is no video.
struct WindowSystems {
  platform::HeadlessWindowSystem headless;
  std::unique_ptr<platform::SdlWindowSystem> sdl;

  bool choose(bool use_headless) {
    if (use_headless) {
      platform::set_window_system(&headless);
      return true;
    }
    sdl.reset(new platform::SdlWindowSystem);
    if (!sdl->ok()) {
      std::fprintf(stderr, "no video\n");
      return false;
    }
    platform::set_window_system(sdl.get());
    return true;
  }
};

class App : public corva::fw::App {
 public:
  bool quit_requested() override { return done || std::chrono::steady_clock::now() - started > limit; }
  corva::screens::ScreenSystem* create_screen_system() override {
    return new corva::fw::ScreenSystem(mWidgetManager, fw_resource_manager());
  }
  // A key message carries the key, any other the point.
  void post(platform::Msg m, const Point2<int>& p, uint32_t key = 0) {
    platform::window_system().post_message(
        {mMainWindow.load(), m, key, key ? 0 : platform::pack_point(p.x, p.y)});
  }
  // Name, size, time limit, folders and property files from the options;
  // Init() comes next.
  void configure(const char* product, const Options& options, WindowSystems& systems) {
    mProductName = product;
    mWidth = kWidth;
    mHeight = kHeight;
    mOnlyOneInstance = false;
    headless = options.headless ? &systems.headless : nullptr;
    save_prefix = options.save;
    limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(options.seconds));
    impl()->config.program_folder = options.dir;
    impl()->config.work_folder = options.dir;
    set_common_properties_file(options.dir + "common.xml");
    set_lang_properties_file(options.dir + "lang.xml");
  }
  // Writes the frame the headless system presented last to <save prefix><index>.png;
  // nothing without a prefix. A failure marks the run failed.
  void save_frame(int index) {
    if (save_prefix.empty()) return;
    const platform::HeadlessWindowSystem::Frame frame = headless->last_frame();
    const std::string path = save_prefix + std::to_string(index) + ".png";
    if (frame.pixels.empty() || !corva_test::write_png(path, frame.pixels, frame.width, frame.height)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      failed = true;
    }
  }

  platform::HeadlessWindowSystem* headless = nullptr;
  std::string save_prefix;
  bool done = false;
  bool failed = false;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration limit = std::chrono::seconds(60);
};

// The salute of the level's controls: the test image font and plain sparks.
inline void add_salute(board_test::TestSkinLoaders& loaders, Pax::PaxAppBase* app, const char* font_file) {
  loaders.fonts["root/level_complete_text/font"].reset(new Pax::ImageFont(app, font_file));
  for (const char* spark : {"particles/level_complete_salute/shoot", "particles/level_complete_salute"})
    loaders.images[spark] = board_test::make_picture(4, 4, 0xFFFFFFFFu, board_test::flat_pixel);
}

// The dead-limit panel: its spider and its number's font (the salute's).
inline void add_dead_limit(board_test::TestSkinLoaders& loaders) {
  loaders.images["root/dead_limit_control/spider"] =
      board_test::make_picture(50, 40, 0xFF604080u, board_test::flat_pixel);
  loaders.fonts["root/dead_limit_control/font"] = loaders.fonts["root/level_complete_text/font"];
}

class Backdrop : public corva::fw::Control {
 public:
  explicit Backdrop(corva::fw::Control* parent) : Control(parent, "", corva::fw::lang_property_manager_id) {
    set_dimensions(corva::math::Dimensions2<int>(kWidth, kHeight));
  }
  void on_draw(Pax::Graphics* g) override {
    g->SetColor(Pax::Color(0xFF203040u));
    g->FillRect(0, 0, dimensions().width, dimensions().height);
  }
};

}  // namespace window_host
