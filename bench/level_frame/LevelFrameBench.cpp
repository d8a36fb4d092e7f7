// One frame of a running level at 800 x 600, against the 10 ms frame budget:
// Level::update(0.01) on a 12 x 12 board of six flower types, then the
// backdrop copied into a memory image, the board control drawn (cells and
// the selection under the pointer) and the float strings (points and praise)
// drawn over it. Every `period` frames, once the board is at rest, the
// pointer moves over a triangle whose turn makes a line and a left click
// turns it, so that chains are submitted, praise rises, cells are removed,
// fall and arrive in the measured frames; finding the triangle and the click
// are left out of the timing. One iteration is one frame; the counters give
// the mean frame as a fraction of the budget, its update and draw parts, the
// slowest frame seen and what happened per second of play.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/shared_ptr.hpp>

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
#include "framework/fonts/SysFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardIniter.h"
#include "game/board/BoardManager.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSelection.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/board/ChainSearch.h"
#include "game/board/GameEventsListener.h"
#include "game/board/GameSound.h"
#include "game/controls/BoardControl.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "game/effects/StringForSubmitImageStarter.h"
#include "game/levels/Level.h"
#include "game/levels/LevelRecord.h"
#include "game/session/Game.h"

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Vector2;

namespace {

const int W = 800, H = 600;
const int side = bench_support::frame_side;
const float frame_dt = 0.01f;
const double budget_ms = 10.0;
// Frames from one turn to the next, at least; the next also waits for the
// board to come to rest (a turn's cascade takes 1 to 2 s of play).
const int period = 50;
// Every run plays the same 30 s from the same seed.
const int frames_per_run = 3000;
const Point2<int> board_origin = bench_support::frame_board_origin;
const Dimensions2<int> board_area = bench_support::frame_board_area;

const wchar_t* const praise_texts[] = {L"Nice", L"Good!", L"Well done!", L"Great!", L"Perfect!",
                                       L"Wonderful!", L"Excellent!", L"Superb!", L"Magnificent!"};
const uint32_t praise_colours[] = {0xFFFFFFu, 0xFFE040u, 0x40FF40u, 0x40C0FFu, 0xFF8040u,
                                   0xFF40FFu, 0xFFFF80u, 0x80FFFFu, 0xFFC0C0u};

// A record of a side x side board, every place a field (row 0 receives new
// cells), six flower types and no ageing within the run.
using bench_support::FrameLevel;
using bench_support::frame_record;

// The cell skin with a loader that also gives fonts: a system font for the
// praise, the test image font for every other (the floating points, the
// texts of the controls made around the board).
class FontLoaders : public bench_skin::Loaders {
 public:
  std::map<std::string, FontPtr> fonts;
  FontPtr image_font;
  FontPtr font_by_id(Pax::ResourceManager*, const std::string& id, bool) override {
    auto it = fonts.find(id);
    return it == fonts.end() ? image_font : it->second;
  }
};

void add(const std::string& set, const std::string& name, const std::string& value) {
  corva::properties::PropertyManager* lang =
      corva::fw::PropertyManagerSelecter::instance()->manager(corva::fw::lang_property_manager_id);
  corva::properties::Properties* s = lang->properties(set);
  if (!s) s = lang->create_properties(set);
  s->add_property(boost::shared_ptr<corva::properties::Property>(new corva::properties::Property(name, value)));
}

struct Setup {
  Setup() {
    Pax::RegisterSoftwareTriangles();
    loaders = std::make_shared<FontLoaders>();
    loaders->images = scopes.loaders->images;
    for (const char* id : {"root/butterfly/gold", "root/dead_limit_control/spider", "root/bouquets/roll",
                           "root/buyers/gold", "root/gathered_flowers_control/open_anim"})
      loaders->images[id] = bench_skin::make_picture(8, 8, 0xFFFFD700u, bench_skin::flat_pixel);
    loaders->image_font.reset(new Pax::ImageFont(&host, CORVA_BENCH_FONT));
    loaders->fonts["root/for_submit_strings/font"].reset(new Pax::SysFont(nullptr, "DejaVu Sans", 15, 0));
    corva::fw::set_skin_loaders(loaders);
    // The praise texts and colours of chains of 3 to 11 cells.
    for (int n = 3; n <= 11; ++n) {
      corva::fw::skin()->set_text("root/submit_string/@l" + std::to_string(n), praise_texts[n - 3]);
      const uint32_t c = praise_colours[n - 3];
      add("root/submit_string/l" + std::to_string(n), "color",
          std::to_string(c >> 16) + "," + std::to_string((c >> 8) & 0xFF) + "," + std::to_string(c & 0xFF));
    }
    corva::fw::Skin::set_design_size(W, H);
    // The system font renders its glyphs on its first drawing: done here, not
    // in the first measured praise.
    FloatStringForSubmitController strings;
    StringForSubmitImageStarter starter(&loaders->fonts["root/for_submit_strings/font"], &strings);
    for (int n = 3; n <= 11; ++n) starter.make_praise_image(n);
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

// What the game events of the run add up to.
struct Tally : GameEventsListener {
  int64_t chains = 0, removed = 0;
  void on_chain_submitted(BoardManager&, const std::set<CellIndex>&) override { ++chains; }
  void on_cell_removed(BoardManager&, const CellIndex&) override { ++removed; }
};

// Falls and arrivals are heard, not announced; the sounds go nowhere else.
int64_t falls = 0, arrivals = 0;

struct Frame {
  Frame()
      : record(frame_record()),
        skin(new CellSkin(bench_skin::flowers_set, bench_skin::size_set, board_origin, board_area)) {
    screen.set_dimensions(Dimensions2<int>(W, H));
    corva::srand(7);
    level.reset(new FrameLevel(&game, record, skin.get()));
    level->init();
    game.listeners().add(&tally);
    level->create_controls(screen);
    level->start_board_arrival();
    target.Create(W, H);
    // The board slides in and settles before the measured frames.
    for (int i = 0; i < 1000 && !at_rest(); ++i) level->update(frame_dt);
  }
  ~Frame() {
    game.listeners().remove(&tally);
    level->release_controls();
    level.reset();
  }

  bool at_rest() const {
    const BoardManager& manager = *level->board_manager();
    return !level->board_arriving() && manager.is_stable() && cells_idle(manager);
  }

  // The first triangle whose forward turn makes a line; the middle one when
  // none does.
  const SelectionEntry& next_turn() const {
    const Board& board = level->board();
    const std::vector<SelectionEntry>& entries = level->board_control()->selection()->entries();
    std::vector<CellIndex> cells;
    for (size_t k = 0; k < entries.size(); ++k) {
      const SelectionEntry& e = entries[(k + first_entry) % entries.size()];
      entry_cells(e, cells);
      Board turned = board;
      for (size_t i = 0; i < cells.size(); ++i)
        turned.set_cell(cells[(i + 1) % cells.size()].x, cells[(i + 1) % cells.size()].y, board.cell(cells[i]));
      ChainSearch search(turned);
      for (const CellIndex& at : cells) search.add_start(at);
      ChainLines lines;
      if (search.find(lines)) return e;
    }
    return entries[entries.size() / 2];
  }

  void point_at(const Point2<int>& p) {
    input.set_cursor(p.x, p.y);
    corva::fw::PositionEvent e(&input, Vector2<int>(0, 0));
    level->board_control()->process_event(e);
  }
  void click() {
    corva::fw::SelectPressEvent e(&input);
    level->board_control()->process_event(e);
  }

  // The player's part between frames: the pointer over a triangle that
  // makes a line, then a click. Found from the board, outside the timing.
  bool turn_due() const { return frames_since_turn >= period && at_rest(); }
  void turn() {
    const SelectionEntry& e = next_turn();
    point_at(e.position);
    click();
    ++turns;
    // Not always the same corner of the board.
    first_entry += 37;
    frames_since_turn = 0;
  }

  void step() {
    level->update(frame_dt);
    ++frames_since_turn;
  }
  void draw() {
    std::memcpy(target.GetBits(), background.data(), background.size() * 4);
    target.OnBitsChanged();
    BoardControl& control = *level->board_control();
    {
      Pax::Graphics g(&target);
      g.Translate(control.position().x, control.position().y);
      control.on_draw(&g);
    }
    Pax::Graphics g(&target);
    level->board_manager()->float_strings()->draw(&g);
  }

  LevelRecord record;
  std::unique_ptr<CellSkin> skin;
  Game game;
  corva::fw::Control screen;
  std::unique_ptr<FrameLevel> level;
  Tally tally;
  corva::fw::Input input;
  std::vector<uint32_t> background = backdrop();
  Pax::MemoryImage target{nullptr};
  size_t first_entry = 0;
  int frames_since_turn = period;
  int64_t turns = 0;
};

void BM_LevelFrame(benchmark::State& state) {
  static Setup setup;
  set_game_sound_player([](const std::string& path) {
    if (path.find("/board/fall_cell") != std::string::npos) ++falls;
    if (path.find("/board/arrive_cell") != std::string::npos) ++arrivals;
  });
  Frame f;
  falls = arrivals = 0;
  double slowest = 0, total = 0, update_total = 0;
  int64_t floating = 0;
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
    floating += int64_t(f.level->board_manager()->float_strings()->controllers().size());
  }
  set_game_sound_player(GameSoundPlayer());
  const double frames = double(state.iterations());
  const double seconds = frames * frame_dt;
  state.counters["budget_ms"] = budget_ms;
  // The mean frame (wall clock, the player's turns left out) over the budget.
  state.counters["of_budget"] = total / frames / budget_ms;
  state.counters["update_ms"] = update_total / frames;
  state.counters["draw_ms"] = (total - update_total) / frames;
  state.counters["slowest_ms"] = slowest;
  state.counters["turns_per_s"] = double(f.turns) / seconds;
  state.counters["chains_per_s"] = double(f.tally.chains) / seconds;
  state.counters["removed_per_s"] = double(f.tally.removed) / seconds;
  state.counters["fell_per_s"] = double(falls) / seconds;
  state.counters["arrived_per_s"] = double(arrivals) / seconds;
  state.counters["floating"] = double(floating) / frames;
}
BENCHMARK(BM_LevelFrame)->Iterations(frames_per_run)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
