// The end-of-level frame at 800 x 600: the salute (darkening, rockets with
// their trails and bursts), a burst of 100 stars and the bonus panel sliding
// off to the right (made again once it has gone), stepped by 0.01 s and
// drawn into a memory image, against the 10 ms frame budget. Beside it the
// salute's darkening alone against pixman compositing a solid black at
// alpha 150 OVER the same buffer.

#include <benchmark/benchmark.h>
#include <pixman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchHost.h"
#include "bench/support/SaluteFiles.h"
#include "corva/Rand.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/ParticleSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/SkinLoaders.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/d3d/D3dImages.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/AppHost.h"
#include "framework/graphics/ImageResources.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/controls/BoardControl.h"
#include "game/controls/LevelCompleteEffectControl.h"
#include "game/controls/SelectBonusControl.h"
#include "game/levels/Bonus.h"
#include "game/levels/BonusCounts.h"
#include "game/levels/Level.h"
#include "game/controls/StarExplosionControl.h"
#include "resources/ResourceManager.h"

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

const int W = 800, H = 600;
const float frame_dt = 0.01f;
const char* const star_prefix = "root/main_menu/cursor_menu_star/t";
const char* const bonus_names[3] = {"cut", "heal_all", "whirl"};

// A bonus that does nothing when used; the panel only shows it.
class PlainBonus : public Bonus {
 public:
  explicit PlainBonus(const std::string& name) : Bonus(name) {}

 protected:
  void apply(BoardManager&, const std::vector<CellIndex>&) override {}
};

// A flat picture of the size and colour.
boost::shared_ptr<Pax::MemoryImage> flat_picture(int w, int h, uint32_t colour) {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(w, h);
  std::fill(image->GetBits(), image->GetBits() + size_t(w) * h, colour);
  image->OnBitsChanged();
  return image;
}

std::string bench_folder() {
  static std::string folder = [] {
    // The temporary folder of the run (TMPDIR), not always /tmp.
    std::string pattern = (std::filesystem::temp_directory_path() / "corva-salute-bench-XXXXXX").string();
    const char* made = mkdtemp(&pattern[0]);
    return made ? std::string(made) : std::filesystem::temp_directory_path().string();
  }();
  return folder;
}

class Loaders : public corva::fw::SkinLoaders {
 public:
  std::map<std::string, ImagePtr> images;
  FontPtr font;
  ImagePtr image_by_id(Pax::ResourceManager*, const std::string& id, bool) override {
    auto it = images.find(id);
    return it == images.end() ? ImagePtr() : it->second;
  }
  ImagePtr load_image(const std::string& path) override { return image_by_id(nullptr, path, true); }
  FontPtr font_by_id(Pax::ResourceManager*, const std::string&, bool) override { return font; }
};

void add(corva::properties::PropertyManager* m, const std::string& set, const std::string& name,
         const std::string& value) {
  corva::properties::Properties* s = m->properties(set);
  if (!s) s = m->create_properties(set);
  s->add_property(boost::shared_ptr<corva::properties::Property>(new corva::properties::Property(name, value)));
}

// The skin, property scopes, texts, the test image font and the ".psi"
// files of the frame, made once.
struct Setup {
  Setup() {
    Pax::RegisterSoftwareTriangles();
    const std::string folder = bench_folder();
    if (chdir(folder.c_str()) != 0) return;
    bench_support::write_salute_files(folder);
    selecter.reset(new corva::fw::PropertyManagerSelecter);
    selecter->register_property_manager(corva::fw::common_property_manager_id, folder + "/common.xml");
    selecter->register_property_manager(corva::fw::lang_property_manager_id, folder + "/lang.xml");
    corva::fw::PropertyManagerSelecter::set_instance(selecter);
    loaders = std::make_shared<Loaders>();
    loaders->images["particles/level_complete_salute/shoot"] = bench_support::spot_picture(16);
    loaders->images["particles/level_complete_salute"] = bench_support::spot_picture(24);
    corva::properties::PropertyManager* common = selecter->manager(corva::fw::common_property_manager_id);
    for (int i = 0; i < 4; ++i) {
      const std::string id = star_prefix + std::to_string(i);
      loaders->images[id] = bench_support::spot_picture(24);
      add(common, id, "play_time", "2.5");
    }
    loaders->font.reset(new Pax::ImageFont(&host, CORVA_BENCH_FONT));
    // The bonus panel: a 100 x 300 back with three 40 x 40 buttons.
    corva::properties::PropertyManager* lang = selecter->manager(corva::fw::lang_property_manager_id);
    loaders->images["root/select_bonus_control/back"] = flat_picture(100, 300, 0xC0304060u);
    add(lang, "root/select_bonus_control", "position", "680,100");
    add(lang, "root/select_bonus_control", "dimensions", "100,300");
    for (int i = 0; i < 3; ++i) {
      const std::string path = std::string("root/bonuses/select/") + bonus_names[i];
      loaders->images[path] = flat_picture(40, 40, 0xFF40A040u + 0x300000u * uint32_t(i));
      loaders->images[path + "/disabled"] = flat_picture(40, 40, 0xFF606060u);
      const std::string b = "root/select_bonus_control/b" + std::to_string(i);
      add(lang, b, "position", "10," + std::to_string(10 + 80 * i));
      add(lang, b + "/target", "position", "30," + std::to_string(110 + 80 * i));
      add(lang, b + "/target", "dimensions", "40,40");
    }
    corva::fw::set_skin_loaders(loaders);
    std::ofstream(folder + "/skin.xml") << "<root><level_complete_text position=\"390,260\"/></root>";
    std::ofstream(folder + "/en.xml") << "<root><level_complete text_1=\"Level\" text_2=\"complete!\"/></root>";
    corva::fw::Skin::set_skin_file((folder + "/skin.xml").c_str());
    corva::fw::Skin::set_language_text_file((folder + "/en.xml").c_str());
    corva::fw::Skin::set_language("en");
    corva::fw::Skin::set_resources_file("");
    corva::fw::Skin::create(nullptr);
    ok = true;
  }
  bool ok = false;
  bench_support::BenchHost host;
  boost::shared_ptr<corva::fw::PropertyManagerSelecter> selecter;
  std::shared_ptr<Loaders> loaders;
};

Setup& setup() {
  static Setup s;
  return s;
}

std::vector<uint32_t> backdrop() {
  std::vector<uint32_t> bits(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) bits[size_t(y) * W + x] = 0xFF000000u | uint32_t((x * 255 / W) << 16 | (y * 255 / H) << 8 | 0x60);
  return bits;
}

// The window's control, full size before the salute takes its size from it.
struct Screen : corva::fw::Control {
  Screen() { set_dimensions(Dimensions2<int>(W, H)); }
};

struct Frame {
  Frame() : salute(&screen), stars(&screen, star_prefix, 4), manager(nullptr, board, nullptr), board_control(&manager) {
    board.resize(1, 1);
    const int owned[3] = {0, 1, 3};
    const float progress[3] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i) {
      BonusCount& e = counts.counts()[bonus_names[i]];
      e.count = owned[i];
      e.progress = progress[i];
      e.prototype.reset(new PlainBonus(bonus_names[i]));
    }
    new_panel();
    target.SetBits(background.data(), W, H, true);
    corva::srand(1);
    salute.start();
    // 1.5 s in: the first pair has burst, the middle rocket is in flight.
    for (int i = 0; i < 150; ++i) step();
  }
  // A closing panel; made again once it has slid off the screen.
  void new_panel() {
    panel.reset();
    panel.reset(new SelectBonusControl(&screen, "root/select_bonus_control", &counts, &board_control));
    panel->close();
  }
  void step() {
    panel->update(frame_dt);
    if (panel->is_closed()) new_panel();
    salute.update(frame_dt);
    if (!stars.update(frame_dt)) stars.explode(Point2<int>(400, 300), 100, 300, 0, 800);
    // A memory image's triangle fill draws the normal mode only: the
    // particles are drawn plain so that their cost is in the frame.
    for (const boost::shared_ptr<LevelCompleteEffectControl::Salute>& s : salute.salutes())
      for (int i = 0; i < s->particles().system_count(); ++i) s->particles().system(i)->set_additive(false);
  }
  void draw() {
    std::memcpy(target.GetBits(), background.data(), background.size() * 4);
    target.OnBitsChanged();
    Pax::Graphics g(&target);
    salute.on_draw(&g);
    stars.on_draw(&g);
    panel->draw_at(&g, panel->absolute_position().x, panel->absolute_position().y);
  }
  int particles() {
    int n = 0;
    for (const boost::shared_ptr<LevelCompleteEffectControl::Salute>& s : salute.salutes())
      for (int i = 0; i < s->particles().system_count(); ++i) n += s->particles().system(i)->particle_count();
    return n;
  }
  std::vector<uint32_t> background = backdrop();
  Screen screen;
  LevelCompleteEffectControl salute;
  StarExplosionControl stars;
  Board board;
  BoardManager manager;
  BoardControl board_control;
  BonusCounts counts;
  std::unique_ptr<SelectBonusControl> panel;
  Pax::MemoryImage target{nullptr};
};

void BM_EndOfLevelFrame(benchmark::State& state) {
  if (!setup().ok) {
    state.SkipWithError("no bench folder");
    return;
  }
  Frame f;
  int64_t rockets = 0, particles = 0, stars = 0;
  for (auto _ : state) {
    f.step();
    f.draw();
    benchmark::ClobberMemory();
    rockets += int64_t(f.salute.salutes().size());
    particles += f.particles();
    stars += f.stars.star_count();
  }
  // Means over the frames run (the rockets come in a 2-second cycle).
  const double frames = double(state.iterations());
  state.counters["rockets"] = double(rockets) / frames;
  state.counters["particles"] = double(particles) / frames;
  state.counters["stars"] = double(stars) / frames;
  state.counters["budget_ms"] = 10;
}
BENCHMARK(BM_EndOfLevelFrame)->Unit(benchmark::kMillisecond);

// The darkening at its full alpha over the whole frame, through the drawing context.
void BM_SaluteDarkening(benchmark::State& state) {
  std::vector<uint32_t> bits = backdrop();
  Pax::MemoryImage target(nullptr);
  target.SetBits(bits.data(), W, H, true);
  for (auto _ : state) {
    Pax::Graphics g(&target);
    g.SetColor(Pax::Color(0, 0, 0, 150));
    g.FillRect(0, 0, W, H);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}
BENCHMARK(BM_SaluteDarkening)->Unit(benchmark::kMicrosecond);

void BM_PixmanOverSolid(benchmark::State& state) {
  std::vector<uint32_t> bits = backdrop();
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, bits.data(), W * 4);
  const pixman_color_t black = {0, 0, 0, uint16_t(150 * 257)};
  pixman_image_t* solid = pixman_image_create_solid_fill(&black);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
  pixman_image_unref(solid);
  pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanOverSolid)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
