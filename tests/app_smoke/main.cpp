// Starts the application on the SDL2 window system, draws a test pattern of
// four quadrants (red, green, blue, white) and presents it each frame.
//   --frames N     ends after N drawn frames (0: no limit)
//   --seconds S    ends after S seconds
//   --hold         runs until a second copy of the same product sends its notice
//   --product P    the product name (names the single-instance lock)
//   --scene        draws a scene that input and the random generator change,
//                  until update F of --freeze F (then it stays as it is)
//   --script       posts a fixed series of mouse and key messages to itself
//   --updates N    ends after N updates
//   --headless     runs on the headless window system
//   --save-last P  writes the last presented frame (headless) to the PNG P
//   --render-scene an 800x600 window showing the render test scene instead
//   --widgets      an 800x600 window showing the sample widget screen with its
//                  fade; with --script a click on the edit box and typing
//   --animation    the animation test fixture at half a second, drawn each
//                  frame through the device's untransformed (mesh) path
//   --gui          an 800x600 window showing a screen of the GUI screen system
//                  with overlapping controls; with --script a click on them
//   --controls     an 800x600 window showing a screen with a string button that
//                  has a tooltip and an edit box; with --script a click on the
//                  edit box and typing, then a click on the button, where the
//                  cursor rests (its tooltip shows)
//   --logo         an 800x600 window showing a 400x300 logo picture through the
//                  logo screen (stretched to the window, fading in and out),
//                  then the screen of --gui once the logos are finished
//   --logo-hold    the same logo held fully shown once it has faded in

#include <memory>
#include <vector>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <boost/make_shared.hpp>

#include "Fixture.h"
#include "Scene.h"
#include "WidgetScreen.h"
#include "animation/a3d/Animation.h"
#include "WidgetTestSupport.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/EditBox.h"
#include "corva/fw/gui/StaticText.h"
#include "corva/fw/gui/StringButton.h"
#include "corva/fw/gui/Tooltip.h"
#include "framework/graphics/MemoryImage.h"
#include "corva/fw/gui/LogoScreen.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/app/PaxAppBase.h"
#include "framework/util/Utils.h"
#include "platform/window/Headless.h"
#include "tests/support/PngFiles.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/window/Sdl.h"

namespace {

// The render test scene, the same as the headless golden picture.
struct RenderSceneWidget : Pax::Widget {
  explicit RenderSceneWidget(Pax::AppHost* host) : images(host) {}
  void Update() override { MarkDirty(); }
  void Draw(Pax::Graphics* g) override { scene::Draw(*g, images); }
  scene::Images images;
};

// The animation fixture on a black ground, drawn through `render_ut`.
struct AnimationWidget : Pax::Widget {
  explicit AnimationWidget(const std::string& folder) {
    const std::string path = folder + "/fixture.a3d";
    a3d_fixture::write_fixture(path);
    a3d_fixture::PictureLoader loader;
    animation = corva::fw::a3d::create_animation(path, 2, loader);
  }
  void Update() override { MarkDirty(); }
  void Draw(Pax::Graphics* g) override {
    g->SetColor(Pax::Color(0xFF000000u));
    g->FillRect(0, 0, mWidth, mHeight);
    if (animation) animation->render_ut(*g, corva::fw::a3d::Matrix(), 0.5f, 255, 255, 255, 255, -1, -1);
  }
  corva::fw::a3d::AnimationPtr animation;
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

// A picture made of input and random draws: a square where the mouse last
// moved, in a colour drawn at every update; a bar for each button press; a
// background chosen by the last key.
struct SceneWidget : Pax::Widget {
  bool live() const { return Pax::GetApp()->mUpdateCount <= freeze; }
  void Update() override {
    if (live()) colour = 0xFF000000u | (uint32_t(Pax::Rand()) << 9) | uint32_t(Pax::Rand() & 0x1FF);
    MarkDirty();
  }
  void MouseMove(int x, int y) override {
    if (live()) mx = x, my = y;
  }
  void MouseDown(int x, int, int) override {
    if (live()) bars.push_back(x);
  }
  void KeyDown(int key) override {
    if (live()) background = 0xFF000000u | uint32_t(key) * 0x030507u;
  }
  void Draw(Pax::Graphics* g) override {
    g->SetColor(Pax::Color(background));
    g->FillRect(0, 0, 640, 480);
    for (size_t i = 0; i < bars.size(); ++i) {
      g->SetColor(Pax::Color(0xFF000000u | uint32_t(i * 40 + 60) << 8));
      g->FillRect(bars[i] % 600, 400, 30, 60);
    }
    g->SetColor(Pax::Color(colour));
    g->FillRect(mx - 20, my - 20, 40, 40);
  }
  int freeze = 1 << 30;
  int mx = 320, my = 240;
  uint32_t colour = 0xFF808080u, background = 0xFF102030u;
  std::vector<int> bars;
};

// A filled control of the GUI screen; a press on it, through the widget or the
// event dispatch, is printed and turns it white.
class GuiBox : public corva::fw::Control {
 public:
  GuiBox(corva::fw::Control* parent, const char* name, uint32_t colour, int x, int y, int w, int h)
      : Control(parent, "", corva::fw::lang_property_manager_id), name_(name), colour_(colour) {
    set_position(corva::math::Point2<int>(x, y));
    set_dimensions(corva::math::Dimensions2<int>(w, h));
  }
  corva::fw::EventWanted test_event(const corva::fw::events::Event& e) override {
    auto c = dynamic_cast<const corva::fw::SelectPressEvent*>(&e);
    return c && hit_test(c->position());
  }
  corva::fw::EventHandled process_event(const corva::fw::events::Event& e) override {
    if (!e.receiver()) std::printf("receiver %s\n", name_);
    return true;
  }
  void on_draw(Pax::Graphics* g) override {
    g->SetColor(Pax::Color(colour_));
    g->FillRect(0, 0, dimensions().width, dimensions().height);
  }

 protected:
  void on_select_press(int x, int y) override {
    std::printf("select press %s %d,%d\n", name_, x, y);
    std::fflush(stdout);
    colour_ = 0xFFFFFFFFu;
    mark_dirty();
  }

 private:
  const char* name_;
  uint32_t colour_;
};

class GuiScreen : public corva::fw::BasicScreen {
 public:
  GuiScreen()
      : back(control(), "back", 0xFF203040u, 0, 0, 800, 600),
        lower(control(), "lower", 0xFFC03020u, 200, 150, 300, 200),
        top(control(), "top", 0xFF20A040u, 260, 200, 300, 200) {
    control()->set_dimensions(corva::math::Dimensions2<int>(800, 600));
  }
  GuiBox back, lower, top;
};

// A filled control: the backdrop of the controls screen.
class Backdrop : public corva::fw::Control {
 public:
  explicit Backdrop(corva::fw::Control* parent) : Control(parent, "", corva::fw::lang_property_manager_id) {
    set_dimensions(corva::math::Dimensions2<int>(800, 600));
  }
  void on_draw(Pax::Graphics* g) override {
    g->SetColor(Pax::Color(0xFF203040u));
    g->FillRect(0, 0, dimensions().width, dimensions().height);
  }
};

// A string button with a text tooltip framed by a generated image, and an edit
// box, drawn with a fixed-advance box font.
class ControlsScreen : public corva::fw::BasicScreen {
 public:
  static constexpr int kButtonX = 300, kButtonY = 300, kEditX = 300, kEditY = 120;

  ControlsScreen() : font(new widget_test::BoxFont), back(control()) {
    control()->set_dimensions(corva::math::Dimensions2<int>(800, 600));
    button.reset(new corva::fw::StringButton(control(), "controls/button", "controls/button_style",
                                             boost::shared_ptr<corva::fw::StringButtonFontLoader>()));
    button->set_normal_font(font);
    button->set_active_font(font);
    button->set_disabled_font(font);
    button->set_normal_color(Pax::Color(255, 255, 255));
    button->set_active_color(Pax::Color(255, 220, 0));
    button->set_disabled_color(Pax::Color(128, 128, 128));
    button->set_align("center");
    button->set_text(L"Hover me");
    button->set_position(corva::math::Point2<int>(kButtonX - 80, kButtonY - 20));
    button->set_dimensions(corva::math::Dimensions2<int>(160, 40));
    button->set_pressed_handler([] {
      std::printf("button pressed\n");
      std::fflush(stdout);
    });
    // A frame image of nine coloured regions, shown stretched.
    frame_pixels.resize(30 * 30);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x)
        frame_pixels[size_t(y * 30 + x)] = 0xFF000000u | uint32_t(x / 10 * 0x60 + 0x30) << 16 |
                                           uint32_t(y / 10 * 0x50 + 0x40) << 8 | 0x90u;
    // Made with the application: a texture of the device must leave it when it goes.
    frame_image.reset(new Pax::MemoryImage(Pax::GetApp()));
    frame_image->SetBits(frame_pixels.data(), 30, 30, true);
    tooltip = corva::fw::make_text_tooltip_with_font("controls/tooltip", font, L"A tooltip over the button");
    tooltip->set_border_image(frame_image);
    tooltip->static_text()->set_color(Pax::Color(0xFFFFFFFFu));
    button->set_tooltip(tooltip);
    edit.reset(new corva::fw::EditBox(control()->widget()));
    edit->Resize(kEditX - 100, kEditY - 15, 200, 30);
    edit->set_font(font);
    edit->set_background_color(Pax::Color(0xFF000000u));
    edit->set_text_color(Pax::Color(0xFFFFFFFFu));
    // The cursor stays as it is when the box gets the focus: the picture settles.
    edit->mBlinkDelay = 1 << 30;
  }
  ~ControlsScreen() override {
    button->set_tooltip(boost::shared_ptr<corva::fw::Tooltip>());
    edit.reset();
  }

  boost::shared_ptr<Pax::Font> font;
  Backdrop back;
  std::unique_ptr<corva::fw::StringButton> button;
  std::vector<uint32_t> frame_pixels;
  boost::shared_ptr<Pax::MemoryImage> frame_image;
  boost::shared_ptr<corva::fw::TextTooltip> tooltip;
  std::unique_ptr<corva::fw::EditBox> edit;
};
// The logo of --logo: a 400x300 picture of bands and a frame, with short fades; held for good
// once shown with --logo-hold.
class SmokeLogo : public corva::fw::ImageLogoFaderObject {
 public:
  SmokeLogo(const std::shared_ptr<Pax::Image>& image, bool hold) : ImageLogoFaderObject(image), hold_(hold) {}
  float duration() override { return hold_ ? 1.0e6f : -1.0f; }

 private:
  bool hold_;
};

std::shared_ptr<Pax::Image> logo_picture() {
  const int w = 400, h = 300;
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool frame = x < 8 || y < 8 || x >= w - 8 || y >= h - 8;
      px[size_t(y) * w + x] = frame ? 0xFFF0E060u : 0xFF000000u | uint32_t(x * 255 / w) << 16 | uint32_t((y / 30) * 25) << 8 | 0x80u;
    }
  auto image = std::make_shared<Pax::MemoryImage>();
  image->SetBits(px.data(), w, h, true);
  return image;
}

class SmokeApp : public Pax::PaxAppBase {
 public:
  void UpdateFrames() override {
    if (mScript && !IsPlaying()) PostScript(mUpdateCount);
    if (mScreens) mScreens->calculate();
    if (mScreens && mControlsScript && !mTooltipSeen && mScreens->shown_tooltip()) {
      mTooltipSeen = true;
      std::printf("tooltip shown\n");
      std::fflush(stdout);
    }
    PaxAppBase::UpdateFrames();
    const auto elapsed = std::chrono::steady_clock::now() - mStarted;
    if ((mFrameLimit > 0 && mDrawCount.load() >= mFrameLimit) || elapsed > mTimeLimit || mNotified ||
        (mUpdateLimit > 0 && mUpdateCount >= mUpdateLimit))
      Shutdown();
  }
  // The scripted input: messages to the main window at fixed updates.
  void PostScript(int update) {
    const platform::WindowId w = mMainWindow.load();
    auto post = [&](platform::Msg m, uint64_t wp, int64_t lp) { platform::window_system().post_message({w, m, wp, lp}); };
    if (mControlsScript) {
      // Typing into the edit box, then a click on the button; the cursor
      // rests there and the button's tooltip shows after the hover time.
      const int ex = ControlsScreen::kEditX, ey = ControlsScreen::kEditY;
      const int bx = ControlsScreen::kButtonX, by = ControlsScreen::kButtonY;
      switch (update) {
        case 5: post(platform::Msg::mouse_move, 0, platform::pack_point(ex, ey)); break;
        case 8: post(platform::Msg::left_down, 0, platform::pack_point(ex, ey)); break;
        case 10: post(platform::Msg::left_up, 0, platform::pack_point(ex, ey)); break;
        case 14: post(platform::Msg::character, 'T', 0); break;
        case 16: post(platform::Msg::character, 'i', 0); break;
        case 18: post(platform::Msg::character, 'p', 0); break;
        case 24: post(platform::Msg::mouse_move, 0, platform::pack_point(bx, by)); break;
        case 27: post(platform::Msg::left_down, 0, platform::pack_point(bx, by)); break;
        case 29: post(platform::Msg::left_up, 0, platform::pack_point(bx, by)); break;
        default: break;
      }
      return;
    }
    if (mGuiScript) {
      // Inside both boxes: the topmost one takes the click.
      switch (update) {
        case 5: post(platform::Msg::mouse_move, 0, platform::pack_point(300, 250)); break;
        case 8: post(platform::Msg::left_down, 0, platform::pack_point(300, 250)); break;
        case 10: post(platform::Msg::left_up, 0, platform::pack_point(300, 250)); break;
        default: break;
      }
      return;
    }
    if (mWidgetsScript) {
      using widget_screen::Screen;
      switch (update) {
        case 5: post(platform::Msg::mouse_move, 0, platform::pack_point(Screen::kEditX, Screen::kEditY)); break;
        case 8: post(platform::Msg::left_down, 0, platform::pack_point(Screen::kEditX, Screen::kEditY)); break;
        case 10: post(platform::Msg::left_up, 0, platform::pack_point(Screen::kEditX, Screen::kEditY)); break;
        case 14: post(platform::Msg::character, 'O', 0); break;
        case 16: post(platform::Msg::character, 'n', 0); break;
        case 18: post(platform::Msg::character, 'e', 0); break;
        case 24: post(platform::Msg::mouse_move, 0, platform::pack_point(Screen::kListX, Screen::kListY)); break;
        default: break;
      }
      return;
    }
    switch (update) {
      case 5: post(platform::Msg::mouse_move, 0, platform::pack_point(100, 90)); break;
      case 12: post(platform::Msg::left_down, 0, platform::pack_point(130, 95)); break;
      case 14: post(platform::Msg::left_up, 0, platform::pack_point(130, 95)); break;
      case 20: post(platform::Msg::key_down, 'K', 0); break;
      case 22: post(platform::Msg::key_up, 'K', 0); break;
      case 30: post(platform::Msg::mouse_move, 0, platform::pack_point(410, 260)); break;
      case 37: post(platform::Msg::right_down, 0, platform::pack_point(420, 270)); break;
      case 39: post(platform::Msg::right_up, 0, platform::pack_point(420, 270)); break;
      case 45: post(platform::Msg::mouse_move, 0, platform::pack_point(517, 333)); break;
      default: break;
    }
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
  bool mScript = false;
  bool mWidgetsScript = false;
  bool mGuiScript = false;
  bool mControlsScript = false;
  bool mTooltipSeen = false;
  corva::fw::ScreenSystem* mScreens = nullptr;
  int mUpdateLimit = 0;
  std::chrono::steady_clock::time_point mStarted = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration mTimeLimit = std::chrono::seconds(60);
};

bool write_png(const std::string& path, const platform::HeadlessWindowSystem::Frame& frame) {
  return !frame.pixels.empty() && corva_test::write_png(path, frame.pixels, frame.width, frame.height);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 200;
  double seconds = 60;
  bool hold = false;
  bool show_scene = false;
  bool widgets = false;
  bool show_animation = false;
  bool gui = false;
  bool controls = false;
  bool logo = false, logo_hold = false;
  std::string product = "PaxSmoke";
  bool scene = false, script = false, headless = false;
  int freeze = 1 << 30, updates = 0;
  std::string save_last;
  // Options of the application itself ("-play", "-demofile=..." ...) go to
  // its command line; the smoke program's own start with "--".
  std::vector<const char*> app_args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) frames = std::atoi(argv[++i]);
    else if (arg == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (arg == "--hold") hold = true;
    else if (arg == "--render-scene") show_scene = true;
    else if (arg == "--widgets") widgets = true;
    else if (arg == "--animation") show_animation = true;
    else if (arg == "--gui") gui = true;
    else if (arg == "--controls") controls = true;
    else if (arg == "--logo") logo = true;
    else if (arg == "--logo-hold") logo = logo_hold = true;
    else if (arg == "--product" && i + 1 < argc) product = argv[++i];
    else if (arg == "--scene") scene = true;
    else if (arg == "--script") script = true;
    else if (arg == "--headless") headless = true;
    else if (arg == "--freeze" && i + 1 < argc) freeze = std::atoi(argv[++i]);
    else if (arg == "--updates" && i + 1 < argc) updates = std::atoi(argv[++i]);
    else if (arg == "--save-last" && i + 1 < argc) save_last = argv[++i];
    else if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') app_args.push_back(argv[i]);
    else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  Pax::PaxAppBase::SetCommandLineArgs(static_cast<int>(app_args.size()), app_args.data());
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
    SmokeApp app;
    app.mProductName = product;
    app.mFrameLimit = hold ? 0 : frames;
    app.mHold = hold;
    app.mScript = script;
    app.mWidgetsScript = widgets;
    app.mGuiScript = gui;
    app.mControlsScript = controls;
    app.mUpdateLimit = updates;
    app.mTimeLimit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    if (widgets || gui || controls || logo) {
      app.mWidth = widget_screen::kWidth;
      app.mHeight = widget_screen::kHeight;
    } else if (show_scene) {
      app.mWidth = scene::kWidth;
      app.mHeight = scene::kHeight;
    }
    app.Init();
    if (!app.mInitialized) {
      code = 1;
    } else if (controls) {
      corva::fw::ScreenSystem screens(app.mWidgetManager, nullptr);
      boost::shared_ptr<ControlsScreen> screen = boost::make_shared<ControlsScreen>();
      screens.push_screen(screen);
      app.mScreens = &screens;
      std::printf("ready\n");
      std::fflush(stdout);
      app.Start();
      app.mScreens = nullptr;
      std::printf("updates %d\n", app.mUpdateCount);
      std::printf("edit text %ls\n", screen->edit->text().c_str());
      screens.close_tooltip();
      screens.clear();
      if (!save_last.empty() && !write_png(save_last, headless_system.last_frame())) code = 1;
    } else if (gui) {
      corva::fw::ScreenSystem screens(app.mWidgetManager, nullptr);
      screens.push_screen(boost::make_shared<GuiScreen>());
      app.mScreens = &screens;
      std::printf("ready\n");
      std::fflush(stdout);
      app.Start();
      app.mScreens = nullptr;
      screens.clear();
      std::printf("updates %d\n", app.mUpdateCount);
      if (!save_last.empty() && !write_png(save_last, headless_system.last_frame())) code = 1;
    } else if (logo) {
      corva::fw::ScreenSystem screens(app.mWidgetManager, nullptr);
      auto logos = boost::make_shared<corva::fw::LogoFaderScreen>();
      // Five 10 ms frames for each fade and for the time shown.
      logos->set_fade_time(0.05f);
      logos->set_display_time(0.05f);
      logos->add_logo(boost::make_shared<SmokeLogo>(logo_picture(), logo_hold));
      bool finished = false;
      // Called every frame while the logo screen stays on the stack: the first call replaces it.
      logos->set_finished_callback([&] {
        if (finished) return;
        finished = true;
        std::printf("logos finished at update %d\n", app.mUpdateCount);
        std::fflush(stdout);
        screens.pop_current_screen();
        screens.push_screen(boost::make_shared<GuiScreen>());
      });
      screens.push_screen(logos);
      logos.reset();
      app.mScreens = &screens;
      std::printf("ready\n");
      std::fflush(stdout);
      app.Start();
      app.mScreens = nullptr;
      screens.clear();
      std::printf("updates %d\n", app.mUpdateCount);
      if (!save_last.empty() && !write_png(save_last, headless_system.last_frame())) code = 1;
    } else if (widgets) {
      widget_screen::Screen screen(&app, CORVA_TEST_DATA_DIR);
      // The edit box's cursor stays as it is when it gets the focus, so the
      // picture settles whatever the number of updates.
      screen.edit.mBlinkDelay = 1 << 30;
      screen.AddTo(app.mWidgetManager, true);
      std::printf(screen.FontLoaded() ? "ready\n" : "no font\n");
      std::fflush(stdout);
      app.Start();
      screen.RemoveFrom(app.mWidgetManager);
      std::printf("updates %d\n", app.mUpdateCount);
      std::printf("edit text %ls\n", screen.edit.mString.c_str());
      if (!screen.FontLoaded()) code = 1;
      if (!save_last.empty() && !write_png(save_last, headless_system.last_frame())) code = 1;
    } else {
      PatternWidget pattern;
      SceneWidget scene_widget;
      scene_widget.freeze = freeze;
      std::unique_ptr<RenderSceneWidget> render_scene;
      if (show_scene) render_scene.reset(new RenderSceneWidget(&app));
      // Made after the device, gone before it (its textures live on the device).
      std::unique_ptr<AnimationWidget> animation;
      if (show_animation) animation.reset(new AnimationWidget("a3d-smoke-" + product));
      Pax::Widget* shown = show_scene ? static_cast<Pax::Widget*>(render_scene.get())
                           : animation ? static_cast<Pax::Widget*>(animation.get())
                           : scene    ? static_cast<Pax::Widget*>(&scene_widget)
                                      : &pattern;
      shown->Resize(0, 0, app.mWidth, app.mHeight);
      app.mWidgetManager->AddWidget(shown);
      std::printf("ready\n");
      std::fflush(stdout);
      app.Start();
      app.mWidgetManager->RemoveWidget(shown);
      std::printf("updates %d\n", app.mUpdateCount);
      if (!save_last.empty() && !write_png(save_last, headless_system.last_frame())) code = 1;
      std::printf("frames %d\n", app.mDrawCount.load());
      if (!hold && frames > 0 && app.mDrawCount.load() < frames) code = 1;
      if (animation && !save_last.empty()) {
        // Pixels the animation drew over the black ground.
        size_t drawn = 0;
        for (uint32_t p : headless_system.last_frame().pixels) drawn += (p & 0xFFFFFFu) != 0;
        std::printf("drawn pixels %zu\n", drawn);
      }
      if (animation && !animation->animation) {
        std::fprintf(stderr, "the fixture animation did not load\n");
        code = 1;
      }
    }
  }
  platform::set_window_system(nullptr);
  return code;
}
