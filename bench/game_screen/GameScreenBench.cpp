// The level screen at 800 x 600, against the 10 ms frame budget: the picture
// the zoom from the map takes of it when the level starts
// (create_screen_image), and one frame of the running screen (the screen
// system's and the controls' step, then the widget tree drawn) with its
// background, the half-faded decor, a 12 x 12 board of six flower types, the
// level's controls and a warning balloon (the menu button has slid out). The summary gives
// each as a fraction of one 10 ms frame.
//
// Then the level-shaped frame: the same screen with the level's salute
// running (the darkening, rockets, trails and bursts) and a comb in flight
// across it, relaunched when it lands; its whole frame against the budget,
// and its drawing against the same layers (recorded from one drawn frame)
// composited by pixman and copied by memcpy, the floor of the bytes moved.
// The process keeps to one core.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/effects/BenchSkin.h"
#include "bench/support/OneCore.h"
#include "bench/support/FrameLevel.h"
#include "bench/support/LayerFrame.h"
#include "bench/support/LevelSkin.h"
#include "bench/support/RatioSummary.h"
#include "bench/support/SaluteFiles.h"
#include "corva/Rand.h"
#include "corva/fw/app/AppImpl.h"
#include "corva/fw/gui/ParticleSystem.h"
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
#include "game/controls/LevelCompleteEffectControl.h"
#include "game/effects/FlyControllers.h"
#include "game/effects/FlyFlowersEffectLayer.h"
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
    loaders->images["particles/level_complete_salute/shoot"] = bench_support::spot_picture(16);
    loaders->images["particles/level_complete_salute"] = bench_support::spot_picture(24);
    loaders->images["root/buyers/comb_path"] = bench_support::row_path(100);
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
    comb.reset();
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
    if (comb) {
      comb->update(0.01f);
      if (comb->flights().empty()) launch_comb();
    }
    app->mWidgetManager->UpdateFrame();
    if (salute) {
      // A memory image's triangle fill draws the normal mode only: the
      // particles are drawn plain so that their cost is in the frame.
      for (const boost::shared_ptr<corva::lumbrel::LevelCompleteEffectControl::Salute>& s : salute->salutes())
        for (int i = 0; i < s->particles().system_count(); ++i) s->particles().system(i)->set_additive(false);
    }
    if (draw) draw_to(canvas);
  }
  void draw_to(Pax::MemoryImage& target) {
    Pax::Graphics g(&target);
    app->mWidgetManager->DrawWidgetsTo(&g);
  }

  // The salute started and a comb in flight, 1.5 s on: the first pair of
  // rockets has burst and the middle one flies. The salute reads its
  // particle records from "data/particles" under the current folder.
  void make_level_shaped() {
    if (salute) return;
    const std::string folder = save_folder + "-salute";
    std::filesystem::create_directories(folder);
    bench_support::write_salute_files(folder);
    if (chdir(folder.c_str()) != 0) throw std::runtime_error("cannot enter the salute folder");
    corva::lumbrel::GameScreen::Impl& d = *screen->impl();
    if (!d.fly_layer) throw std::runtime_error("the level screen has no flight layer");
    comb.reset(new corva::lumbrel::FlyCombController(d.fly_layer.get()));
    d.fly_layer->add_visualizer(comb.get());
    comb_picture = bench_skin::make_picture(60, 40, 0xFFC08040u, bench_skin::flat_pixel);
    salute = level->complete_effect().get();
    salute->start();
    for (int i = 0; i < 150; ++i) frame(false);
  }
  void launch_comb() {
    comb->fly(comb_picture, corva::math::Point2<int>(300, 450), corva::math::Point2<int>(700, 40),
              corva::math::Dimensions2<int>(45, 15), boost::function<void()>());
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
  corva::lumbrel::LevelCompleteEffectControl* salute = nullptr;  // the level's
  std::unique_ptr<corva::lumbrel::FlyCombController> comb;
  boost::shared_ptr<Pax::MemoryImage> comb_picture;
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

// The level-shaped scene and the layers of one of its frames, made once.
struct LevelShaped {
  explicit LevelShaped(Scene& s) {
    s.make_level_shaped();
    bench_support::LayerRecorder recorder;
    recorder.Create(W, H);
    s.draw_to(recorder);
    unreplayed = recorder.unreplayed;
    layers.reset(new bench_support::LayerFrame(recorder.layers, W, H));
  }
  std::unique_ptr<bench_support::LayerFrame> layers;
  int unreplayed = 0;
};

// The benches before may have run the warning out; the level-shaped frame
// shows it again once, and needs only the running screen.
LevelShaped* level_shaped(benchmark::State& state) {
  Scene& s = scene();
  if (!s.screen->is_top() || s.screen->effect_attached()) {
    state.SkipWithError("the level screen is not running");
    return nullptr;
  }
  static LevelShaped* made = [&s] {
    if (!s.screen->has_warning()) s.screen->show_warning("Three more cells may die before the level is lost.");
    return new LevelShaped(s);
  }();
  return made;
}

// One whole frame: the step of the screen, the level, the salute and the flight, then the drawing.
void BM_LevelShapedFrame(benchmark::State& state) {
  if (!level_shaped(state)) return;
  Scene& s = scene();
  int64_t rockets = 0;
  for (auto _ : state) {
    s.frame();
    benchmark::DoNotOptimize(s.canvas.GetBits());
    rockets += int64_t(s.salute->salutes().size());
  }
  state.counters["rockets"] = double(rockets) / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_LevelShapedFrame)->Unit(benchmark::kMicrosecond);

// The drawing alone, of the recorded frame's state.
void BM_LevelShapedDraw(benchmark::State& state) {
  if (!level_shaped(state)) return;
  Scene& s = scene();
  for (auto _ : state) {
    s.draw_to(s.canvas);
    benchmark::DoNotOptimize(s.canvas.GetBits());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_LevelShapedDraw)->Unit(benchmark::kMicrosecond);

void BM_LevelShapedPixman(benchmark::State& state) {
  LevelShaped* shaped = level_shaped(state);
  if (!shaped) return;
  for (auto _ : state) {
    shaped->layers->composite();
    benchmark::DoNotOptimize(shaped->layers->pixels());
  }
  state.counters["layers"] = double(shaped->layers->layer_count());
  state.counters["frames_covered"] = shaped->layers->covered_frames();
  state.counters["lines_left_out"] = double(shaped->unreplayed);
  state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_LevelShapedPixman)->Unit(benchmark::kMicrosecond);

void BM_LevelShapedMemcpy(benchmark::State& state) {
  LevelShaped* shaped = level_shaped(state);
  if (!shaped) return;
  for (auto _ : state) {
    shaped->layers->copy();
    benchmark::DoNotOptimize(shaped->layers->pixels());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(shaped->layers->bytes()));
}
BENCHMARK(BM_LevelShapedMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool one_core = bench_support::keep_one_core();
  bench_support::RatioSummary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-28s %12s %12s %10s\n", "case", "ours us", "budget us", "ratio");
  const struct {
    const char* name;
    const char* run;
  } rows[] = {{"create_screen_image", "BM_GameScreenImage"},
              {"frame 800x600", "BM_GameScreenFrame"},
              {"level-shaped frame", "BM_LevelShapedFrame"},
              {"level-shaped drawing", "BM_LevelShapedDraw"}};
  for (const auto& r : rows) {
    auto it = reporter.times.find(r.run);
    if (it == reporter.times.end()) continue;
    std::printf("%-28s %12.1f %12.1f %10.3f\n", r.name, it->second / 1e3, budget_ns / 1e3, it->second / budget_ns);
  }
  auto frame = reporter.times.find("BM_LevelShapedFrame");
  if (frame != reporter.times.end())
    std::printf("level-shaped frame %s the 10 ms budget%s\n", frame->second <= budget_ns ? "within" : "OVER",
                one_core ? " on one core" : " (not kept to one core)");
  // The same layers composited by pixman, and their bytes copied: the floor.
  reporter.print_ratios({{"frame / pixman", "BM_LevelShapedFrame", "BM_LevelShapedPixman"},
                         {"frame / memcpy", "BM_LevelShapedFrame", "BM_LevelShapedMemcpy"},
                         {"drawing / pixman", "BM_LevelShapedDraw", "BM_LevelShapedPixman"},
                         {"drawing / memcpy", "BM_LevelShapedDraw", "BM_LevelShapedMemcpy"},
                         {"pixman / memcpy", "BM_LevelShapedPixman", "BM_LevelShapedMemcpy"}});
  benchmark::Shutdown();
}
