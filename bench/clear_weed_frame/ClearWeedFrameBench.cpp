// One frame of a running clear-weed level at 800 x 600, against the 10 ms
// frame budget: Level::update(0.01) on a 12 x 12 board of six flower types
// with a third of its places under weed, then the backdrop copied into a
// memory image and the whole level view drawn over it: the board, the
// progress bar, the highlight, the bursts and the weeds flying to the bar.
// Every `period` frames, once the board is at rest, the pointer moves over a
// triangle whose turn makes a line (one through a weed when there is one) and
// a left click turns it; finding the triangle and the click are left out of
// the timing. One iteration is one frame; the counters give the mean frame
// as a fraction of the budget, its update and draw parts, the slowest frame
// and the weeds cleared per second of play.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/effects/BenchSkin.h"
#include "bench/support/BenchHost.h"
#include "bench/support/FrameLevel.h"
#include "corva/Rand.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/d3d/D3dImages.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/board/CellSelection.h"
#include "game/board/CellView.h"
#include "game/board/ChainSearch.h"
#include "game/board/GameSound.h"
#include "game/controls/BoardControl.h"
#include "game/effects/FlyFlowersEffectLayer.h"
#include "game/levels/ClearLevels.h"
#include "game/session/Game.h"

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Vector2;

namespace {

const int W = 800, H = 600;
const float frame_dt = 0.01f;
const double budget_ms = 10.0;
const int period = 50;
const int frames_per_run = 3000;

class FontLoaders : public bench_skin::Loaders {
 public:
  FontPtr image_font;
  FontPtr font_by_id(Pax::ResourceManager*, const std::string&, bool) override { return image_font; }
};

void add(const std::string& manager, const std::string& set, const std::string& name, const std::string& value) {
  corva::properties::PropertyManager* m = corva::fw::PropertyManagerSelecter::instance()->manager(manager);
  corva::properties::Properties* s = m->properties(set);
  if (!s) s = m->create_properties(set);
  s->add_property(boost::shared_ptr<corva::properties::Property>(new corva::properties::Property(name, value)));
}

struct Setup {
  Setup() {
    Pax::RegisterSoftwareTriangles();
    loaders = std::make_shared<FontLoaders>();
    loaders->images = scopes.loaders->images;
    for (const char* id : {"root/butterfly/gold", "root/dead_limit_control/spider", "root/bouquets/roll",
                           "root/buyers/gold", "particles/level_complete_salute/shoot",
                           "particles/level_complete_salute"})
      loaders->images[id] = bench_skin::make_picture(8, 8, 0xFFFFD700u, bench_skin::flat_pixel);
    // The progress bar takes the goal panel's look: its fill and placeholder
    // pictures, its place and its icon size.
    loaders->images["root/gathered_flowers_control/fill"] =
        bench_skin::make_picture(30, 40, 0xFFE060C0u, bench_skin::flat_pixel);
    loaders->images["root/gathered_flowers_control/gag"] =
        bench_skin::make_picture(30, 40, 0xFF506050u, bench_skin::flat_pixel);
    add(corva::fw::lang_property_manager_id, "root/gathered_flowers_control", "position", "680,120");
    add(corva::fw::lang_property_manager_id, "root/gathered_flowers_control", "dimensions", "60,340");
    add(corva::fw::lang_property_manager_id, "root/gathered_flowers_control", "flowers_dim", "30,30");
    add(corva::fw::lang_property_manager_id, "root/gathered_flowers_control/p0", "position", "10,10");
    // The star trail of the flights, a path 200 pixels long.
    boost::shared_ptr<Pax::MemoryImage> path(new Pax::MemoryImage);
    path->Create(201, 1);
    std::fill(path->GetBits(), path->GetBits() + 201, 0u);
    path->GetBits()[0] = path->GetBits()[200] = 0xFFFFFFFFu;
    path->OnBitsChanged();
    loaders->images["root/gathered_flowers_control/star_path"] = path;
    for (const char* prefix : {"root/main_menu/cursor_menu_star/t", "root/explosion/t", "root/gather_effect/t",
                               "root/weed_highlight/t"})
      for (int i = 0; i < 4; ++i) {
        const std::string id = prefix + std::to_string(i);
        loaders->images[id] = bench_skin::make_picture(12, 12, 0xFFFFFF60u, bench_skin::flat_pixel);
        add(corva::fw::common_property_manager_id, id, "play_time", "0.5");
      }
    loaders->image_font.reset(new Pax::ImageFont(&host, CORVA_BENCH_FONT));
    corva::fw::set_skin_loaders(loaders);
    corva::fw::Skin::set_design_size(W, H);
  }
  bench_support::BenchHost host;
  bench_skin::Scopes scopes;
  std::shared_ptr<FontLoaders> loaders;
};

std::vector<uint32_t> backdrop() {
  std::vector<uint32_t> bits(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      bits[size_t(y) * W + x] = 0xFF000000u | uint32_t((x * 255 / W) << 16 | (y * 255 / H) << 8 | 0x60);
  return bits;
}

LevelRecord weed_record() {
  LevelRecord record = bench_support::frame_record();
  record.mode = "clear_weed";
  record.flowers_set = bench_skin::flowers_set;
  record.skin_size_set = bench_skin::size_set;
  record.percent = 0.33f;
  record.dead_limit = 1000;
  return record;
}

int64_t weeds_cleared = 0;

struct Frame {
  Frame() : record(weed_record()) {
    screen.set_dimensions(Dimensions2<int>(W, H));
    corva::srand(7);
    level.reset(new ClearWeedLevel(&game, record));
    level->init();
    level->create_controls(screen);
    layer.reset(new FlyFlowersEffectLayer(&screen));
    layer->set_dimensions(Dimensions2<int>(W, H));
    level->attach_effect_layer(layer.get());
    level->start_board_arrival();
    target.Create(W, H);
    for (int i = 0; i < 1000 && !at_rest(); ++i) level->update(frame_dt);
  }
  ~Frame() {
    level->release_controls();
    level.reset();
    layer.reset();
  }

  bool at_rest() const {
    const BoardManager& manager = *level->board_manager();
    return !level->board_arriving() && manager.is_stable() && cells_idle(manager);
  }

  // A selectable triangle whose forward turn makes a line, one through a
  // weed first; the middle one when none does.
  const SelectionEntry& next_turn() const {
    const Board& board = level->board();
    const BoardManager& manager = *level->board_manager();
    const std::vector<SelectionEntry>& entries = level->board_control()->selection()->entries();
    const SelectionEntry* any_line = nullptr;
    std::vector<CellIndex> cells;
    for (size_t k = 0; k < entries.size(); ++k) {
      const SelectionEntry& e = entries[(k + first_entry) % entries.size()];
      entry_cells(e, cells);
      bool selectable = true;
      for (const CellIndex& at : cells)
        selectable = selectable && level->cell_operation_rules()->can_select(manager.views(), at);
      if (!selectable) continue;
      Board turned = board;
      for (size_t i = 0; i < cells.size(); ++i)
        turned.set_cell(cells[(i + 1) % cells.size()].x, cells[(i + 1) % cells.size()].y, board.cell(cells[i]));
      ChainSearch search(turned);
      for (const CellIndex& at : cells) search.add_start(at);
      ChainLines lines;
      if (!search.find(lines)) continue;
      for (const auto& line : lines)
        for (const CellIndex& at : line)
          if (board.cell(at).cover() == cover_weed) return e;
      if (!any_line) any_line = &e;
    }
    return any_line ? *any_line : entries[entries.size() / 2];
  }

  void turn() {
    const SelectionEntry& e = next_turn();
    input.set_cursor(e.position.x, e.position.y);
    corva::fw::PositionEvent move(&input, Vector2<int>(0, 0));
    level->board_control()->process_event(move);
    corva::fw::SelectPressEvent press(&input);
    level->board_control()->process_event(press);
    ++turns;
    first_entry += 37;
    frames_since_turn = 0;
  }
  bool turn_due() const { return frames_since_turn >= period && at_rest(); }

  void step() {
    level->update(frame_dt);
    ++frames_since_turn;
  }
  void draw() {
    std::memcpy(target.GetBits(), background.data(), background.size() * 4);
    target.OnBitsChanged();
    Pax::Graphics g(&target);
    screen.draw_at(&g, 0, 0);
  }

  LevelRecord record;
  Game game;
  corva::fw::Control screen;
  std::unique_ptr<FlyFlowersEffectLayer> layer;
  std::unique_ptr<ClearWeedLevel> level;
  corva::fw::Input input;
  std::vector<uint32_t> background = backdrop();
  Pax::MemoryImage target{nullptr};
  size_t first_entry = 0;
  int frames_since_turn = period;
  int64_t turns = 0;
};

void BM_ClearWeedFrame(benchmark::State& state) {
  static Setup setup;
  set_game_sound_player([](const std::string& path) {
    if (path.find("/board/weed_submit") != std::string::npos) ++weeds_cleared;
  });
  Frame f;
  weeds_cleared = 0;
  const int weeds_at_start = f.level->remaining();
  double slowest = 0, total = 0, update_total = 0;
  for (auto _ : state) {
    if (f.turn_due()) {
      state.PauseTiming();
      f.turn();
      state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    f.step();
    const auto stepped = std::chrono::steady_clock::now();
    f.draw();
    benchmark::ClobberMemory();
    const auto drawn = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(drawn - start).count();
    update_total += std::chrono::duration<double, std::milli>(stepped - start).count();
    total += ms;
    slowest = std::max(slowest, ms);
  }
  set_game_sound_player(GameSoundPlayer());
  const double frames = double(state.iterations());
  const double seconds = frames * frame_dt;
  state.counters["budget_ms"] = budget_ms;
  state.counters["of_budget"] = total / frames / budget_ms;
  state.counters["update_ms"] = update_total / frames;
  state.counters["draw_ms"] = (total - update_total) / frames;
  state.counters["slowest_ms"] = slowest;
  state.counters["turns_per_s"] = double(f.turns) / seconds;
  state.counters["weeds_at_start"] = weeds_at_start;
  state.counters["weeds_per_s"] = double(weeds_cleared) / seconds;
  state.counters["weeds_left"] = f.level->remaining();
}
BENCHMARK(BM_ClearWeedFrame)->Iterations(frames_per_run)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
