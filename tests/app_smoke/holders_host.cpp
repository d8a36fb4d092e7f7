// The application with the developer setting and "app/@use_visual_property_holders" on, over a
// screen of two filled controls bound to rectangle property holders, in an 800x600 window.
// Prints what a layout check watches, one line per change:
//   overlay on|off
//   cursor kind K custom C shown S
//   hovered <path>|none
//   box property <"position" text> widget <x>,<y>
//   mouse <x>,<y>  (the last pointer position the widgets saw)
//   --dir D        the program folder of the run (its settings and property files go there)
//   --seconds S    ends after S seconds
//   --headless     runs on the headless window system

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <boost/make_shared.hpp>

#include "corva/fw/app/App.h"
#include "corva/fw/app/AppImpl.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/VisualHoldersManager.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/graphics/Graphics.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/window/CursorState.h"
#include "platform/window/Headless.h"
#include "platform/window/Sdl.h"

namespace {

class Box : public corva::fw::Control {
 public:
  Box(corva::fw::Control* parent, const char* path, uint32_t colour, int x, int y, int w, int h)
      : Control(parent, path, corva::fw::lang_property_manager_id), colour_(colour) {
    // Through the holder, so that the "position" and "dimensions" properties hold the geometry.
    property_holder()->set_position(corva::math::Point2<int>(x, y));
    property_holder()->set_dimensions(corva::math::Dimensions2<int>(w, h));
  }
  bool is_property_editable() const override { return true; }
  void on_draw(Pax::Graphics* g) override {
    g->SetColor(Pax::Color(colour_));
    g->FillRect(0, 0, dimensions().width, dimensions().height);
  }

 private:
  uint32_t colour_;
};

class HoldersScreen : public corva::fw::BasicScreen {
 public:
  HoldersScreen()
      : back(control(), "holders/back", 0xFF203040u, 0, 0, 800, 600),
        box(control(), "holders/box", 0xFF20A040u, 300, 200, 160, 100) {
    control()->set_dimensions(corva::math::Dimensions2<int>(800, 600));
  }
  Box back, box;
};

class HoldersApp : public corva::fw::App {
 public:
  bool quit_requested() override {
    report();
    return std::chrono::steady_clock::now() - started > limit;
  }
  corva::screens::ScreenSystem* create_screen_system() override {
    return new corva::fw::ScreenSystem(mWidgetManager, fw_resource_manager());
  }

  void report() {
    using corva::fw::FwVisualHoldersManager;
    FwVisualHoldersManager* overlay = FwVisualHoldersManager::instance();
    say(overlay_line, FwVisualHoldersManager::is_enabled() ? "overlay on" : "overlay off");
    say(cursor_line, "cursor kind " + std::to_string(GetCursorKind()) + " custom " +
                         std::to_string(mCustomCursorsEnabled ? 1 : 0) + " shown " +
                         std::to_string(platform::cursor_shown() ? 1 : 0));
    corva::fw::RectanglePropertyHolderBase* hovered = overlay ? overlay->hovered() : nullptr;
    say(hovered_line, "hovered " + (hovered ? hovered->name() : std::string("none")));
    if (mWidgetManager)
      say(mouse_line, "mouse " + std::to_string(mWidgetManager->mLastMouseX) + "," +
                          std::to_string(mWidgetManager->mLastMouseY));
    if (box) {
      corva::properties::Property* p =
          box->property_holder() ? box->property_holder()->properties()->property("position") : nullptr;
      const corva::math::Point2<int> at = box->position();
      say(box_line, "box property " + (p ? p->value() : std::string("none")) + " widget " +
                        std::to_string(at.x) + "," + std::to_string(at.y));
    }
  }
  void say(std::string& last, const std::string& line) {
    if (line == last) return;
    last = line;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

  Box* box = nullptr;
  std::string overlay_line, cursor_line, hovered_line, box_line, mouse_line;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration limit = std::chrono::seconds(60);
};

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  double seconds = 60;
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (arg == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (arg == "--headless") headless = true;
    else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  if (dir.empty()) {
    std::fprintf(stderr, "no --dir\n");
    return 2;
  }
  if (dir.back() != '/') dir += '/';
  // The settings file of the run: the developer tools and the overlay on.
  std::system(("mkdir -p '" + dir + "config'").c_str());
  {
    std::ofstream config(dir + "config/config.cfg.xml", std::ios::trunc);
    config << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
              "<options><app use_visual_property_holders=\"true\"/><debug developer_tools=\"true\"/></options>\n";
  }
  const char* app_args[] = {argv[0]};
  Pax::PaxAppBase::SetCommandLineArgs(1, app_args);

  platform::HeadlessWindowSystem headless_system;
  std::unique_ptr<platform::SdlWindowSystem> sdl;
  if (headless) {
    platform::set_window_system(&headless_system);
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
    HoldersApp app;
    app.mProductName = "HoldersSmoke";
    app.mWidth = 800;
    app.mHeight = 600;
    app.mOnlyOneInstance = false;
    app.limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    app.impl()->config.program_folder = dir;
    app.impl()->config.work_folder = dir;
    app.set_common_properties_file(dir + "common.xml");
    app.set_lang_properties_file(dir + "lang.xml");
    app.Init();
    if (!app.mInitialized) {
      code = 1;
    } else {
      auto screen = boost::make_shared<HoldersScreen>();
      app.box = &screen->box;
      // A cursor state of the game's own that the overlay must give back.
      app.SetCursorKind(3);
      app.EnableCustomCursors(true);
      static_cast<corva::fw::ScreenSystem*>(app.screen_system())->push_screen(screen);
      std::printf("ready\n");
      std::fflush(stdout);
      app.Start();
      app.box = nullptr;
      static_cast<corva::fw::ScreenSystem*>(app.screen_system())->clear();
    }
  }
  platform::set_window_system(nullptr);
  return code;
}
