// Starts the application on the SDL2 window system, draws a test pattern of
// four quadrants (red, green, blue, white) and presents it each frame.
//   --frames N     ends after N drawn frames (0: no limit)
//   --seconds S    ends after S seconds
//   --hold         runs until a second copy of the same product sends its notice
//   --product P    the product name (names the single-instance lock)
//   --scene        an 800x600 window showing the render test scene instead

#include <memory>
#include <vector>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Scene.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/window/Sdl.h"

namespace {

// The render test scene, the same as the headless golden picture.
struct SceneWidget : Pax::Widget {
  explicit SceneWidget(Pax::AppHost* host) : images(host) {}
  void Update() override { MarkDirty(); }
  void Draw(Pax::Graphics* g) override { scene::Draw(*g, images); }
  scene::Images images;
};

struct PatternWidget : Pax::Widget {
  void Update() override { MarkDirty(); }
  void Draw(Pax::Graphics* g) override {
    g->SetColor(Pax::Color(0xFFFF0000u));
    g->FillRect(0, 0, 320, 240);
    g->SetColor(Pax::Color(0xFF00FF00u));
    g->FillRect(320, 0, 320, 240);
    g->SetColor(Pax::Color(0xFF0000FFu));
    g->FillRect(0, 240, 320, 240);
    g->SetColor(Pax::Color(0xFFFFFFFFu));
    g->FillRect(320, 240, 320, 240);
  }
};

class SmokeApp : public Pax::PaxAppBase {
 public:
  void UpdateFrames() override {
    PaxAppBase::UpdateFrames();
    const auto elapsed = std::chrono::steady_clock::now() - mStarted;
    if ((mFrameLimit > 0 && mDrawCount.load() >= mFrameLimit) || elapsed > mTimeLimit || mNotified) Shutdown();
  }
  void HandleNotifyMessage(uint32_t type, uint32_t parameter) override {
    std::printf("notify type %u\n", type);
    PaxAppBase::HandleNotifyMessage(type, parameter);
    std::printf("window raised\n");
    std::fflush(stdout);
    if (mHold) mNotified = true;
  }

  int mFrameLimit = 200;
  bool mHold = false;
  bool mNotified = false;
  std::chrono::steady_clock::time_point mStarted = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration mTimeLimit = std::chrono::seconds(60);
};

}  // namespace

int main(int argc, char** argv) {
  int frames = 200;
  double seconds = 60;
  bool hold = false;
  bool show_scene = false;
  std::string product = "PaxSmoke";
  // Options of the application itself ("-play", "-demofile=..." ...) go to
  // its command line; the smoke program's own start with "--".
  std::vector<const char*> app_args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) frames = std::atoi(argv[++i]);
    else if (arg == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (arg == "--hold") hold = true;
    else if (arg == "--scene") show_scene = true;
    else if (arg == "--product" && i + 1 < argc) product = argv[++i];
    else if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') app_args.push_back(argv[i]);
    else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  Pax::PaxAppBase::SetCommandLineArgs(static_cast<int>(app_args.size()), app_args.data());
  platform::SdlWindowSystem sdl;
  if (!sdl.ok()) {
    std::fprintf(stderr, "no video\n");
    return 1;
  }
  platform::set_window_system(&sdl);
  int code = 0;
  {
    SmokeApp app;
    app.mProductName = product;
    app.mFrameLimit = hold ? 0 : frames;
    app.mHold = hold;
    app.mTimeLimit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    if (show_scene) {
      app.mWidth = scene::kWidth;
      app.mHeight = scene::kHeight;
    }
    app.Init();
    if (!app.mInitialized) {
      code = 1;
    } else {
      PatternWidget pattern;
      std::unique_ptr<SceneWidget> drawn_scene;
      if (show_scene) drawn_scene.reset(new SceneWidget(&app));
      Pax::Widget* shown = show_scene ? static_cast<Pax::Widget*>(drawn_scene.get()) : &pattern;
      app.mWidgetManager->AddWidget(shown);
      std::printf("ready\n");
      std::fflush(stdout);
      app.Start();
      app.mWidgetManager->RemoveWidget(shown);
      std::printf("frames %d\n", app.mDrawCount.load());
      if (!hold && frames > 0 && app.mDrawCount.load() < frames) code = 1;
    }
  }
  platform::set_window_system(nullptr);
  return code;
}
