// The level screen at 800 x 600, against the 10 ms frame budget: the picture
// the zoom from the map takes of it when the level starts
// (create_screen_image), and one frame of the running screen (the screen
// system's and the controls' step, then the widget tree drawn) with its
// background, the half-faded decor, a 12 x 12 board of six flower types, the
// level's controls and a warning balloon (the menu button has slid out). The summary gives
// each as a fraction of one 10 ms frame.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/effects/BenchSkin.h"
#include "bench/support/FrameLevel.h"
#include "bench/support/RatioSummary.h"
#include "corva/Rand.h"
#include "corva/fw/app/AppImpl.h"
#include "corva/fw/gui/ScreenImage.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/d3d/D3dImages.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/ImageResources.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/App.h"
#include "game/board/CellSkin.h"
#include "game/screens/GameScreen.h"
#include "game/screens/GameScreenImpl.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/GameSessionImpl.h"
#include "game/state/GameLoader.h"
#include "platform/window/Headless.h"
#include "resources/ResourceManager.h"

namespace {

const int W = 800, H = 600;
const double budget_ns = 10.0e6;

// Every font of the skin is the test image font.
class FontLoaders : public bench_skin::Loaders {
 public:
  FontPtr image_font;
  bool load_group(Pax::ResourceManager*, const std::string&, std::string&) override { return true; }
  void unload_group(Pax::ResourceManager*, const std::string&) override {}
  FontPtr font_by_id(Pax::ResourceManager*, const std::string&, bool) override { return image_font; }
};

void add(const std::string& set, const std::string& name, const std::string& value) {
  corva::properties::PropertyManager* lang =
      corva::fw::PropertyManagerSelecter::instance()->manager(corva::fw::lang_property_manager_id);
  corva::properties::Properties* s = lang->properties(set);
  if (!s) s = lang->create_properties(set);
  s->add_property(boost::shared_ptr<corva::properties::Property>(new corva::properties::Property(name, value)));
}

uint32_t gradient(int x, int y, uint32_t blue) {
  return 0xFF000000u | uint32_t(x * 255 / W) << 16 | uint32_t(y * 255 / H) << 8 | blue;
}

boost::shared_ptr<Pax::MemoryImage> picture(uint32_t (*pixel)(int, int)) {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) image->GetBits()[size_t(y) * W + x] = pixel(x, y);
  image->OnBitsChanged();
  return image;
}

// The level screen over a map stand-in, its cross-fade over, as half a
// second into a level's end (decor at alpha 0.5, the menu button gone) with
// a warning shown.
struct Scene {
  Scene() {
    Pax::RegisterSoftwareTriangles();
    canvas.Create(W, H);
    platform::set_window_system(&ws);
    loaders = std::make_shared<FontLoaders>();
    loaders->images = scopes.loaders->images;
    for (const char* id : {"root/butterfly/gold", "root/dead_limit_control/spider", "root/bouquets/roll",
                           "root/buyers/gold", "root/gathered_flowers_control/open_anim"})
      loaders->images[id] = bench_skin::make_picture(8, 8, 0xFFFFD700u, bench_skin::flat_pixel);
    loaders->images["root/game/background/forest"] = picture([](int x, int y) { return gradient(x, y, 0x40); });
    // The decor: a frame of leaves around the board, transparent inside.
    loaders->images["root/game/decor"] = picture([](int x, int y) {
      const bool edge = x < 60 || x >= W - 60 || y < 50 || y >= H - 50;
      return edge ? 0xC0306020u | uint32_t((x ^ y) & 0x1F) : 0u;
    });
    loaders->images["root/game/menu_button/menu_back"] =
        bench_skin::make_picture(60, 40, 0xFF806040u, bench_skin::flat_pixel);
    corva::fw::set_skin_loaders(loaders);
    corva::fw::Skin::set_lazy_resources(true);
    corva::fw::Skin::set_design_size(W, H);
    add("root/game", "position", "0,0");
    add("root/game", "dimensions", "800,600");
    add("root/game/menu_button", "position", "700,10");
    add("root/game/menu_button", "dimensions", "60,40");

    char here[4096];
    if (!getcwd(here, sizeof here)) throw std::runtime_error("no current folder");
    app.reset(new corva::lumbrel::App);
    if (chdir(here) != 0) throw std::runtime_error("cannot go back to the current folder");
    app->mWidth = W;
    app->mHeight = H;
    app->impl()->screen_system = new corva::fw::ScreenSystem(app->mWidgetManager, nullptr);
    app->impl()->step_ms = 10;
    app->mUpdateDelta = app->mFrameTime = 10;
    corva::resources::ResourceManager typed;
    typed.register_loader(Pax::ResourceImage::TypeName, std::make_shared<Pax::ResourceImageLoader>());
    app->mTypedResourceManager = &typed;
    loaders->image_font.reset(new Pax::ImageFont(app.get(), CORVA_BENCH_FONT));
    app->mTypedResourceManager = nullptr;

    session.reset(new corva::lumbrel::GameSession(*app));
    save_folder = (std::filesystem::temp_directory_path() / "corva-bench-game").string();
    session->impl()->loader.reset(new corva::lumbrel::GameLoader(save_folder, session.get()));
    session->impl()->loader->new_game("adventure");
    record = bench_support::frame_record();
    record.background = "forest";
    // No cell dies within the run: the level is never lost.
    record.dead_limit = 1000;
    cell_skin.reset(new corva::lumbrel::CellSkin(bench_skin::flowers_set, bench_skin::size_set,
                                                 bench_support::frame_board_origin,
                                                 bench_support::frame_board_area));
    corva::srand(7);
    level = boost::make_shared<bench_support::FrameLevel>(session->game(), record, cell_skin.get());
    level->init();
    session->game()->set_level(level);

    map = boost::make_shared<corva::fw::BasicScreen>(nullptr, "");
    system().push_screen(map);
    frame();
    screen = boost::make_shared<corva::lumbrel::GameScreen>(*session);
    system().push_screen(screen);
    for (int i = 0; i < 1000 && (i == 0 || screen->effect_attached()); ++i) frame();
    // The board slides in and settles.
    for (int i = 0; i < 300; ++i) frame(false);
    corva::lumbrel::GameScreen::Impl& d = *screen->impl();
    d.decor_fading = true;
    d.menu_button_sliding = true;
    for (int i = 0; i < 50; ++i) frame(false);
    d.decor_fading = false;
    d.menu_button_sliding = false;
    screen->show_warning("Three more cells may die before the level is lost.");
    for (int i = 0; i < 100; ++i) frame(false);
  }
  ~Scene() {
    system().clear();
    screen.reset();
    map.reset();
    session->game()->drop_level();
    level.reset();
    session.reset();
    app.reset();
    corva::fw::set_skin_loaders(nullptr);
    platform::set_window_system(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(save_folder, ignored);
  }

  corva::fw::ScreenSystem& system() { return *static_cast<corva::fw::ScreenSystem*>(app->screen_system()); }

  void frame(bool draw = true) {
    app->mWidgetManager->UpdateFrame();
    if (!draw) return;
    Pax::Graphics g(&canvas);
    app->mWidgetManager->DrawWidgetsTo(&g);
  }

  platform::HeadlessWindowSystem ws;
  bench_skin::Scopes scopes;
  std::shared_ptr<FontLoaders> loaders;
  std::unique_ptr<corva::lumbrel::App> app;
  std::unique_ptr<corva::lumbrel::GameSession> session;
  std::string save_folder;
  corva::lumbrel::LevelRecord record;
  std::unique_ptr<corva::lumbrel::CellSkin> cell_skin;
  boost::shared_ptr<bench_support::FrameLevel> level;
  boost::shared_ptr<corva::fw::BasicScreen> map;
  boost::shared_ptr<corva::lumbrel::GameScreen> screen;
  Pax::MemoryImage canvas{nullptr};
};

Scene& scene() {
  static Scene* s = new Scene;
  return *s;
}

bool scene_ready(benchmark::State& state, Scene& s) {
  if (!s.screen->is_top() || s.screen->effect_attached() || !s.screen->has_warning()) {
    state.SkipWithError("the level screen is not running");
    return false;
  }
  return true;
}

void BM_GameScreenImage(benchmark::State& state) {
  Scene& s = scene();
  if (!scene_ready(state, s)) return;
  for (auto _ : state) {
    boost::shared_ptr<Pax::MemoryImage> image = corva::fw::create_screen_image(s.screen.get());
    benchmark::DoNotOptimize(image->GetBits());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_GameScreenImage)->Unit(benchmark::kMicrosecond);

void BM_GameScreenFrame(benchmark::State& state) {
  Scene& s = scene();
  if (!scene_ready(state, s)) return;
  for (auto _ : state) {
    s.frame();
    benchmark::DoNotOptimize(s.canvas.GetBits());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_GameScreenFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::RatioSummary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-28s %12s %12s %10s\n", "case", "ours us", "budget us", "ratio");
  const struct {
    const char* name;
    const char* run;
  } rows[] = {{"create_screen_image", "BM_GameScreenImage"}, {"frame 800x600", "BM_GameScreenFrame"}};
  for (const auto& r : rows) {
    auto it = reporter.times.find(r.run);
    if (it == reporter.times.end()) continue;
    std::printf("%-28s %12.1f %12.1f %10.3f\n", r.name, it->second / 1e3, budget_ns / 1e3, it->second / budget_ns);
  }
  benchmark::Shutdown();
}
