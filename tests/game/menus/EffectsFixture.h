#pragma once
// The fixture of the push-effect and loading-screen tests: the game's
// application object (800 x 600, its step set as "app/@dt" would set it) with
// a screen system over its widget manager, a generated skin whose pictures
// are made in memory, the test image font, a private data home and working
// folder, recorded game sounds, plain screens of one colour, and a manifest
// manager whose "Common" items load only as far as a test lets them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corva/fw/app/AppConfig.h"
#include "corva/fw/app/AppImpl.h"
#include "corva/fw/app/ResourceManager.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenEffects.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageResources.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/App.h"
#include "game/board/GameSound.h"
#include "game/screens/LoadingScreens.h"
#include "platform/window/Headless.h"
#include "resources/ResourceManager.h"
#include "tests/corva/fw/gui/SkinSupport.h"
#include "tests/framework/fonts/FontsTestSupport.h"
#include "tests/game/board/CellSkinFixture.h"
#include "tests/game/menus/ScreensTestBed.h"

namespace effects_test {

const int W = 800, H = 600;

typedef screens_test::GroupLoaders Loaders;

// The loading screen's manifest: `total` items, of which at most `allowed`
// load; the others wait.
class GatedManifest : public corva::fw::ResourceManager {
 public:
  GatedManifest() : corva::fw::ResourceManager(nullptr) {}
  void start_loading(const std::string& group) override {
    started.push_back(group);
    loaded = 0;
  }
  bool load_next() override {
    if (loaded >= allowed || loaded >= total) return false;
    ++loaded;
    return true;
  }
  std::int32_t loaded_count() const override { return loaded; }
  std::int32_t total_count() const override { return total; }
  std::string error_text() const override { return std::string(); }

  std::int32_t total = 4, allowed = 0, loaded = 0;
  std::vector<std::string> started;
};

// The game's application as a test drives it: no window, no Init.
class TestApp : public corva::lumbrel::App {
 public:
  TestApp() {
    mWidth = W;
    mHeight = H;
  }
  // The step "app/@dt" gives, in both places a frame reads it.
  void set_step(float dt) {
    const int64_t ms = corva::fw::frame_step_ms(dt);
    impl()->step_ms = ms;
    mUpdateDelta = mFrameTime = static_cast<int>(ms);
  }
};

// A screen that fills its control (w x h) with one colour; its push effect
// is made by a function given at construction.
class ColourScreen : public corva::fw::BasicScreen {
 public:
  typedef std::function<corva::fw::ScreenEffect*(corva::fw::BasicScreen*)> EffectMaker;
  ColourScreen(uint32_t colour_, int w, int h, EffectMaker maker_ = EffectMaker())
      : BasicScreen(nullptr, ""), colour(colour_), maker(maker_) {
    control()->set_dimensions(corva::math::Dimensions2<int>(w, h));
  }
  corva::fw::ScreenEffect* create_push_effect() override {
    if (!maker) return nullptr;
    effect.reset(maker(this));
    return effect.get();
  }
  void on_draw(Pax::Graphics* g) override {
    const Pax::Color saved = g->GetColor();
    g->SetColor(Pax::Color(colour));
    g->FillRect(0, 0, control()->dimensions().width, control()->dimensions().height);
    g->SetColor(saved);
  }
  uint32_t colour;
  EffectMaker maker;
  std::unique_ptr<corva::fw::ScreenEffect> effect;
};

inline int channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

// Each colour channel within `tolerance` of the wanted one.
inline bool near_rgb(uint32_t want, uint32_t got, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(channel(want, shift) - channel(got, shift)) > tolerance) return false;
  return true;
}

// `over` laid on `under` with the weight alpha / 255, per channel.
inline uint32_t mix(uint32_t under, uint32_t over, int alpha) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const double v = channel(under, shift) + (channel(over, shift) - channel(under, shift)) * alpha / 255.0;
    out |= uint32_t(int(v + 0.5)) << shift;
  }
  return out;
}

struct Fixture : skin_test::SkinScopes {
  void SetUp() override {
    skin_test::SkinScopes::SetUp();
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd = cwd;
    old_data_home = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    had_data_home = std::getenv("XDG_DATA_HOME") != nullptr;
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    platform::set_window_system(&ws);
    loaders = std::make_shared<Loaders>();
    corva::fw::set_skin_loaders(loaders);
    corva::fw::Skin::set_design_size(W, H);
    app.reset(new TestApp);
    // The application makes the program's folder current; the tests' files go
    // to their own folder instead.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    app->impl()->screen_system = new corva::fw::ScreenSystem(app->mWidgetManager, &manifest);
    app->set_step(0.01f);
    // The test image font, read through a manager of its own.
    corva::resources::ResourceManager typed;
    typed.register_loader(Pax::ResourceImage::TypeName, std::make_shared<Pax::ResourceImageLoader>());
    app->mTypedResourceManager = &typed;
    font.reset(new Pax::ImageFont(app.get(), fontstest::test_font_path()));
    app->mTypedResourceManager = nullptr;
    corva::lumbrel::set_game_sound_player([this](const std::string& path) { sounds.push_back(path); });
    canvas.Create(W, H);
  }
  void TearDown() override {
    corva::lumbrel::set_game_sound_player(nullptr);
    corva::lumbrel::release_loading_screen_holder();
    corva::lumbrel::release_logo_screen_holder();
    // The font's pictures belong to the application: they go first.
    font.reset();
    if (loaders) loaders->fonts.clear();
    app.reset();
    corva::fw::set_skin_loaders(nullptr);
    loaders.reset();
    platform::set_window_system(nullptr);
    if (had_data_home)
      setenv("XDG_DATA_HOME", old_data_home.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    if (!old_cwd.empty() && chdir(old_cwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_cwd;
    skin_test::SkinScopes::TearDown();
  }

  corva::fw::ScreenSystem& system() { return *static_cast<corva::fw::ScreenSystem*>(app->screen_system()); }

  // One frame as the application runs it: the screen system's step (through
  // the application's hidden widget), every control's step, and, when asked,
  // the widget tree drawn over an opaque black canvas.
  void frame(bool draw = true) {
    app->mWidgetManager->UpdateFrame();
    if (!draw) return;
    canvas.Clear();
    Pax::Graphics g(&canvas);
    g.SetColor(Pax::Color(0xFF000000u));
    g.FillRect(0, 0, W, H);
    app->mWidgetManager->DrawWidgetsTo(&g);
  }
  uint32_t pixel(int x, int y) { return canvas.GetBits()[y * W + x]; }

  platform::HeadlessWindowSystem ws;
  std::shared_ptr<Loaders> loaders;
  GatedManifest manifest;
  boost::shared_ptr<Pax::Font> font;
  std::unique_ptr<TestApp> app;
  std::vector<std::string> sounds;
  Pax::MemoryImage canvas;
  std::string old_cwd, old_data_home;
  bool had_data_home = false;
};

}  // namespace effects_test
