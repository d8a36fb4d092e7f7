// The adventure map's frame while its camera glides: each iteration moves
// the camera one step along a loop over a 1600 x 1200 map and draws the
// map's screen (the map picture's window, three locations' talk icons, the
// navigator bar with the three locations' pictures and the menu button's
// back) into an 800 x 600 picture. Against it: pixman compositing the same
// images OVER the same places of an 800 x 600 picture, once with the map
// picture as a8r8g8b8 and once as x8r8g8b8 (pixman then knows it is opaque).

#include <benchmark/benchmark.h>
#include <pixman.h>
#include <stdlib.h>
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/effects/BenchSkin.h"
#include "bench/support/RatioSummary.h"
#include "corva/fw/app/AppImpl.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/SkinLoaders.h"
#include "corva/fw/UserPath.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/App.h"
#include "corva/fw/gui/ImageSpot.h"
#include "game/controls/LocationControl.h"
#include "game/screens/GlobalMapScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/GameSessionImpl.h"
#include "game/state/GameLoader.h"
#include "game/state/Users.h"
#include "platform/window/Headless.h"

namespace {

const int W = 800, H = 600;
const int map_w = 1600, map_h = 1200;

struct Placed {
  const char* name;
  int x, y, w, h;
  uint32_t colour;
};
// In name order, as the navigator lays them out.
const Placed locations[] = {
    {"cave", 300, 250, 100, 80, 0xFFE08020u},
    {"hill", 1200, 900, 90, 70, 0xFF20C060u},
    {"lake", 900, 500, 120, 90, 0xFF2080E0u},
};
const int icon_w = 16, icon_h = 12;
const int bar_x = 200, bar_y = 500, bar_w = 400, bar_h = 100;
const int menu_x = 700, menu_y = 10, menu_w = 60, menu_h = 20;

uint32_t terrain(int x, int y, uint32_t) {
  return 0xFF000000u | uint32_t(x * 255 / map_w) << 16 | uint32_t(y * 255 / map_h) << 8 | uint32_t((x ^ y) & 0xFF);
}

// The shared bench pictures, with no fonts and groups that always load.
class Loaders : public bench_skin::Loaders {
 public:
  FontPtr font_by_id(Pax::ResourceManager*, const std::string&, bool) override { return FontPtr(); }
  bool load_group(Pax::ResourceManager*, const std::string&, std::string&) override { return true; }
  void unload_group(Pax::ResourceManager*, const std::string&) override {}
};

void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A headless application in a private folder with a skin of the map, a
// levels file of three talk locations, a user and a new adventure whose
// three locations are open, and the map with its parts built.
struct MapHost {
  platform::HeadlessWindowSystem ws;
  std::string folder, here;
  std::shared_ptr<Loaders> loaders = std::make_shared<Loaders>();
  boost::shared_ptr<corva::fw::PropertyManagerSelecter> selecter;
  std::unique_ptr<corva::lumbrel::App> app;
  std::unique_ptr<corva::lumbrel::GameSession> session;
  boost::shared_ptr<corva::lumbrel::GlobalMapScreen> map;

  MapHost() {
    // The temporary folder of the run (TMPDIR), not always /tmp.
    std::string pattern = (std::filesystem::temp_directory_path() / "corva-bench-XXXXXX").string();
    folder = mkdtemp(&pattern[0]);
    char cwd[4096];
    here = getcwd(cwd, sizeof cwd) ? cwd : ".";
    // The user's files go under the private folder.
    setenv("XDG_DATA_HOME", (folder + "/home").c_str(), 1);
    corva::fw::set_user_postfix("CorvaBench/global_map/");
    (void)!chdir(folder.c_str());
    std::filesystem::create_directories(folder + "/xml");
    std::string levels = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><boards/><adventure>";
    for (const Placed& p : locations) {
      levels += std::string("<") + p.name + "/>";
      loaders->images[std::string("root/global_map/locations/") + p.name] = bench_skin::make_picture(p.w, p.h, p.colour, bench_skin::flat_pixel);
    }
    levels += "</adventure></root>\n";
    write(folder + "/xml/levels.xml", levels);
    write(folder + "/skin.xml", "<root/>");
    write(folder + "/common_skin.xml", "<root/>");
    write(folder + "/en.xml", "<root/>");
    selecter.reset(new corva::fw::PropertyManagerSelecter);
    selecter->register_property_manager(corva::fw::common_property_manager_id, folder + "/common.xml");
    selecter->register_property_manager(corva::fw::lang_property_manager_id, folder + "/lang.xml");
    corva::fw::PropertyManagerSelecter::set_instance(selecter);
    // The places, kept in the language scope as the game keeps them.
    corva::properties::PropertyManager* lang = selecter->manager(corva::fw::lang_property_manager_id);
    const auto place = [lang](const std::string& path, int x, int y, int w, int h) {
      corva::properties::Properties* set = lang->create_properties(path);
      set->add_property(boost::make_shared<corva::properties::Property>(
          "position", std::to_string(x) + "," + std::to_string(y)));
      if (w > 0)
        set->add_property(boost::make_shared<corva::properties::Property>(
            "dimensions", std::to_string(w) + "," + std::to_string(h)));
    };
    place("root/global_map", 0, 0, W, H);
    for (const Placed& p : locations) place(std::string("root/global_map/locations/") + p.name, p.x, p.y, 0, 0);
    place("root/global_map/menu_button", menu_x, menu_y, menu_w, menu_h);
    place("root/global_map/map_navigator", bar_x, bar_y, bar_w, bar_h);
    place("root/global_map/map_navigator/locations", 0, 0, bar_w, bar_h);
    using corva::fw::Skin;
    Skin::set_language("en");
    Skin::set_skin_file((folder + "/skin.xml").c_str());
    Skin::set_common_skin_file((folder + "/common_skin.xml").c_str());
    Skin::set_language_text_file((folder + "/en.xml").c_str());
    Skin::set_resources_file(folder + "/resource.xml");
    Skin::set_data_root("data/");
    Skin::set_lazy_resources(true);
    Skin::set_design_size(W, H);
    loaders->images["root/global_map/bkg"] = bench_skin::make_picture(map_w, map_h, 0, terrain);
    for (int i = 0; i < 4; ++i)
      loaders->images["root/highlight_location/t" + std::to_string(i)] = bench_skin::make_picture(4, 4, 0xFFFFFFF0u, bench_skin::flat_pixel);
    loaders->images["root/talk_icon"] = bench_skin::make_picture(icon_w, icon_h, 0xFFFFFF00u, bench_skin::flat_pixel);
    loaders->images["root/level_icon"] = bench_skin::make_picture(icon_w, icon_h, 0xFF00FFFFu, bench_skin::flat_pixel);
    loaders->images["root/global_map/menu_button/menu_back"] = bench_skin::make_picture(menu_w, menu_h, 0xFF402010u, bench_skin::flat_pixel);
    loaders->images["root/global_map/map_navigator/bar"] = bench_skin::make_picture(bar_w, bar_h, 0xC0102040u, bench_skin::flat_pixel);
    corva::fw::set_skin_loaders(loaders);
    Skin::create(nullptr);

    platform::set_window_system(&ws);
    app.reset(new corva::lumbrel::App);
    app->mWidth = W;
    app->mHeight = H;
    app->impl()->screen_system = new corva::fw::ScreenSystem(app->mWidgetManager, nullptr);
    app->impl()->step_ms = 10;
    app->mUpdateDelta = app->mFrameTime = 10;
    // The application makes the program's folder current; the levels file
    // is read from the private one.
    (void)!chdir(folder.c_str());

    session.reset(new corva::lumbrel::GameSession(*app));
    boost::shared_ptr<corva::lumbrel::User> user = session->users().create_user("Bench");
    session->users().save_user(user);
    session->set_user(user);
    session->impl()->loader->new_game("adventure");
    for (const Placed& p : locations) session->game()->open_location(p.name);
    // The map's parts are built as its joining the screens builds them;
    // it is drawn as it is once its arrival is over.
    map = boost::make_shared<corva::lumbrel::GlobalMapScreen>(*session);
    map->set_control_visible(true);
    map->rebuild_locations();
  }
  ~MapHost() {
    system().clear();
    map.reset();
    session.reset();
    app.reset();
    platform::set_window_system(nullptr);
    corva::fw::Skin::destroy();
    corva::fw::Skin::destroy_common();
    corva::fw::set_skin_loaders(nullptr);
    corva::fw::PropertyManagerSelecter::set_instance(boost::shared_ptr<corva::fw::PropertyManagerSelecter>());
    (void)!chdir(here.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  corva::fw::ScreenSystem& system() { return *static_cast<corva::fw::ScreenSystem*>(app->screen_system()); }
};

// The camera's loop: 360 points on an ellipse round the map's centre.
corva::math::Point2<int> loop_point(int i) {
  const double a = (i % 360) * 3.14159265358979 / 180.0;
  return corva::math::Point2<int>(int(800 + 380 * std::cos(a)), int(600 + 280 * std::sin(a)));
}

void BM_MapFrameDuringCameraMove(benchmark::State& state) {
  MapHost host;
  if (host.map->open_locations().size() != 3) {
    state.SkipWithError("the map has not built its locations");
    return;
  }
  Pax::MemoryImage target;
  target.Create(W, H);
  Pax::Graphics g(&target);
  // One frame first: the map's window and an icon must be in the picture.
  host.map->set_camera(loop_point(0));
  host.map->control()->draw_at(&g, 0, 0);
  const corva::math::Point2<int> c = host.map->camera();
  const Placed& p = locations[2];  // the lake, in view from the loop's start
  const int icon_x = W / 2 - c.x + p.x + p.w / 2, icon_y = H / 2 - c.y + p.y + p.h - icon_h / 2;
  const uint32_t* bits = target.GetBits();
  // Pictures drawn through the image path may come out a step darker.
  const auto near = [](uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
    return true;
  };
  const bool icon_in_view = icon_x >= 0 && icon_x < W && icon_y >= 0 && icon_y < H;
  if (!near(bits[size_t(H / 4) * W + W / 4], terrain(W / 4 + c.x - W / 2, H / 4 + c.y - H / 2, 0)) ||
      !icon_in_view || !near(bits[size_t(icon_y) * W + icon_x], 0xFFFFFF00u)) {
    state.SkipWithError("the map's frame is not drawn");
    return;
  }
  int i = 1;
  for (auto _ : state) {
    host.map->set_camera(loop_point(i++));
    host.map->control()->draw_at(&g, 0, 0);
    benchmark::DoNotOptimize(target.GetBits());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_MapFrameDuringCameraMove)->Unit(benchmark::kMicrosecond);

struct PixmanPicture {
  boost::shared_ptr<Pax::MemoryImage> image;
  pixman_image_t* p;
  explicit PixmanPicture(const boost::shared_ptr<Pax::MemoryImage>& i)
      : image(i),
        p(pixman_image_create_bits(PIXMAN_a8r8g8b8, i->GetWidth(), i->GetHeight(), i->GetBits(),
                                   i->GetWidth() * 4)) {}
  ~PixmanPicture() { pixman_image_unref(p); }
};

// The map picture as a8r8g8b8, or as x8r8g8b8, which tells
// pixman it is opaque so OVER becomes a copy.
void BM_PixmanOverSameImages(benchmark::State& state, bool opaque_map) {
  PixmanPicture map(bench_skin::make_picture(map_w, map_h, 0, terrain));
  if (opaque_map) {
    pixman_image_unref(map.p);
    map.p = pixman_image_create_bits(PIXMAN_x8r8g8b8, map_w, map_h, map.image->GetBits(), map_w * 4);
  }
  PixmanPicture icon(bench_skin::make_picture(icon_w, icon_h, 0xFFFFFF00u, bench_skin::flat_pixel));
  PixmanPicture bar(bench_skin::make_picture(bar_w, bar_h, 0xC0102040u, bench_skin::flat_pixel));
  PixmanPicture menu(bench_skin::make_picture(menu_w, menu_h, 0xFF402010u, bench_skin::flat_pixel));
  std::vector<std::unique_ptr<PixmanPicture>> places;
  for (const Placed& p : locations) places.emplace_back(new PixmanPicture(bench_skin::make_picture(p.w, p.h, p.colour, bench_skin::flat_pixel)));
  std::vector<uint32_t> out(size_t(W) * H);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, out.data(), W * 4);
  int i = 0;
  for (auto _ : state) {
    const corva::math::Point2<int> c = loop_point(i++);
    const int ox = W / 2 - c.x, oy = H / 2 - c.y;
    pixman_image_composite32(PIXMAN_OP_OVER, map.p, nullptr, d, -ox, -oy, 0, 0, 0, 0, W, H);
    for (const Placed& p : locations)
      pixman_image_composite32(PIXMAN_OP_OVER, icon.p, nullptr, d, 0, 0, 0, 0, ox + p.x + p.w / 2 - icon_w / 2,
                               oy + p.y + p.h - icon_h, icon_w, icon_h);
    pixman_image_composite32(PIXMAN_OP_OVER, menu.p, nullptr, d, 0, 0, 0, 0, menu_x, menu_y, menu_w, menu_h);
    pixman_image_composite32(PIXMAN_OP_OVER, bar.p, nullptr, d, 0, 0, 0, 0, bar_x, bar_y, bar_w, bar_h);
    int x = bar_x;
    for (size_t k = 0; k < places.size(); ++k) {
      const Placed& p = locations[k];
      pixman_image_composite32(PIXMAN_OP_OVER, places[k]->p, nullptr, d, 0, 0, 0, 0, x,
                               bar_y + (bar_h - p.h) / 2, p.w, p.h);
      x += p.w;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
  pixman_image_unref(d);
}
BENCHMARK_CAPTURE(BM_PixmanOverSameImages, argb, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PixmanOverSameImages, xrgb, true)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::RatioSummary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios(
      {{"map frame, camera move (a8r8g8b8 map)", "BM_MapFrameDuringCameraMove", "BM_PixmanOverSameImages/argb"},
       {"map frame, camera move (x8r8g8b8 map)", "BM_MapFrameDuringCameraMove", "BM_PixmanOverSameImages/xrgb"}});
  benchmark::Shutdown();
}
