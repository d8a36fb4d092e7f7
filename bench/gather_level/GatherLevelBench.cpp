// A gather-flowers level:
//   - start: over a generated levels file of about 200 KB (1300 levels in
//     130 locations), a new game reads its levels registry, the comb
//     weights and prices are read, the level is made from its record, its
//     board filled, its controls built (goal panel, buyers, dead limit,
//     statistics) and its effects attached; against one pugixml load_file of
//     the same file;
//   - save and load: the level block of a 12 x 12 level with born ice,
//     butterflies, two combs and two buyers written into memory and read back
//     into a new level, against a memcpy of the block's bytes.
// Each case counts its allocations per iteration; the summary prints each
// pair's times and their ratio.

#include <benchmark/benchmark.h>

#include "bench/support/LevelSkin.h"
#include "bench/support/RatioSummary.h"
#include <unistd.h>

#include <pugixml.hpp>

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "bench/effects/BenchSkin.h"
#include "bench/support/BenchHost.h"
#include "corva/Rand.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "corva/io/Stream.h"
#include "framework/d3d/D3dImages.h"
#include "framework/fonts/ImageFont.h"
#include "game/board/GameSound.h"
#include "game/controls/BouquetsControl.h"
#include "game/effects/FlyFlowersEffectLayer.h"
#include "game/levels/Comb.h"
#include "game/levels/GatherFlowersLevel.h"
#include "game/levels/LevelFactory.h"
#include "game/levels/Levels.h"
#include "game/session/Game.h"

namespace {
// Times a level's start, save and load beside plain library work on the same data, counting calls
// to operator new in this global counter. Each case first calls setup(), which on its first use
// writes the generated levels file into a private folder and makes that folder current. Started
// then carries one level from its game to its attached effects, and SavedLevel builds on it to
// obtain a block of bytes. The counting cases read the counter before and after the work of an
// iteration, so the reported figure is the last iteration's difference, not an average.
std::atomic<long> allocations{0};
}  // namespace

// Replaces the program-wide allocator, so allocations made inside the game code and the standard
// library are counted too. Relaxed order is enough because the counter guards no other data. A
// request for zero bytes becomes one byte, since malloc(0) may return null and that would be taken
// here for failure.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the single-object form, so an array is counted once.
void* operator new[](std::size_t size) { return operator new(size); }
// Memory from the operators above comes from malloc, so each delete form has to hand it to free.
// The sized forms ignore the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace corva::lumbrel;
using corva::math::Dimensions2;

namespace {

// Joins side * side values with semicolons, with none before the first. For side 12 that is 144
// values, and "33" falls at indices 5, 42, 79 and 116.
std::string cells(int side) {
  std::string text;
  for (int i = 0; i < side * side; ++i) text += (i ? ";" : "") + std::string(i % 37 == 5 ? "33" : "1");
  return text;
}

// About 200 KB: the boards, comb sets, weights and prices, and 130
// locations of ten levels each with the attributes a level record takes.
std::string levels_file() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n<boards>\n";
  // The level records choose boards by i % 8, so the names board_0 to board_7 must all exist here.
  for (int b = 0; b < 8; ++b)
    xml += "<board_" + std::to_string(b) + " width=\"12\" height=\"12\" cells=\"" + cells(12) +
           "\" position=\"60,40\" dimensions=\"500,400\"/>\n";
  xml += "</boards>\n<comb_sets>\n";
  // The level records choose sets by (l + i) % 20, which needs set_0 to set_19.
  for (int s = 0; s < 20; ++s)
    xml += "<set_" + std::to_string(s) + " small=\"2\" quadro=\"1\" penta=\"1\" large=\"" + std::to_string(s % 3) + "\"/>\n";
  xml += "</comb_sets>\n<comb_prob small=\"3\" quadro=\"2\" penta=\"1\" large=\"1\"/>\n"
         "<comb_price small=\"10\" quadro=\"20\" penta=\"30\" large=\"40\"/>\n"
         "<adventure mode=\"gather_flowers\" flowers_set=\"meadow\" skin_size_set=\"small\" flowers_count=\"6\" "
         "count=\"20\" board=\"board_0\" turns_to_ill=\"8\" dead_limit=\"5\">\n";
  for (int l = 0; l < 130; ++l) {
    xml += "<location_" + std::to_string(l) + " background=\"back_" + std::to_string(l) +
           "\" money_prize=\"250\" enable_bonuses=\"cut;whirl\" bonus_prize=\"cut\" enable_local_bonus=\"bomb;x2\">\n";
    // The attributes vary with the indices so that the records differ. For l = 57 and i = 3 the
    // record gets combs 6, set_0 (60 % 20), butterfly 0, board_3, dec_turns 3 and count 18.
    for (int i = 0; i < 10; ++i)
      xml += "<level combs=\"" + std::to_string(3 + i % 4) + "\" comb_set=\"set_" + std::to_string((l + i) % 20) +
             "\" butterfly=\"" + std::to_string(i % 3) + "\" board=\"board_" + std::to_string(i % 8) +
             "\" ill=\"0.05\" grass=\"0.02\" dec_turns=\"" + std::to_string(i % 4) +
             "\" count=\"" + std::to_string(15 + i) + "\" deny_local_bonus=\"x2\"/>\n";
    xml += "</location_" + std::to_string(l) + ">\n";
  }
  return xml + "</adventure>\n</root>\n";
}

struct Setup {
  Setup() {
    Pax::RegisterSoftwareTriangles();
    loaders = std::make_shared<bench_support::FontLoaders>();
    // Members are constructed before this body runs, so scopes already has its loaders and their
    // pictures can be passed on.
    loaders->images = scopes.loaders->images;
    loaders->image_font.reset(new Pax::ImageFont(&host, CORVA_BENCH_FONT));
    bench_support::add_level_pictures(*loaders);
    corva::fw::set_skin_loaders(loaders);
    corva::fw::Skin::set_design_size(800, 600);
    // The player discards the sound name, so playing a sound costs the timed code no more than
    // this empty call.
    set_game_sound_player([](const std::string&) {});

    folder = (std::filesystem::temp_directory_path() / "corva-bench-levels-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so folder holds the real name from here on.
    if (!mkdtemp(folder.data())) std::abort();
    std::filesystem::create_directories(folder + "/xml");
    const std::string xml = levels_file();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anything reads it. Binary mode keeps its length equal to file_size.
    std::ofstream(folder + "/xml/levels.xml", std::ios::binary) << xml;
    file_size = xml.size();
    char here[4096];
    // The old folder is remembered before the change, so that the destructor can return to it.
    if (!getcwd(here, sizeof here) || chdir(folder.c_str()) != 0) std::abort();
    run_folder = here;
    screen.set_dimensions(Dimensions2<int>(800, 600));
  }
  // Leaves the private folder before deleting it. The error_code overload keeps a failed removal
  // from throwing out of a destructor.
  ~Setup() {
    if (chdir(run_folder.c_str()) != 0) std::perror("chdir");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    set_game_sound_player(GameSoundPlayer());
    corva::fw::set_skin_loaders(nullptr);
  }

  // Declared before loaders, and so destroyed after it, because the image font held there was
  // given this host's address.
  bench_support::BenchHost host;
  bench_skin::Scopes scopes;
  std::shared_ptr<bench_support::FontLoaders> loaders;
  std::string folder, run_folder;
  std::size_t file_size = 0;
  corva::fw::Control screen;
};

// The static is built on the first call and destroyed at program exit, so all cases share one
// folder and one screen.
Setup& setup() {
  static Setup s;
  return s;
}

// A level made, filled and shown, its effects attached.
struct Started {
  // Members are destroyed in reverse order: level, then layer, then game. This matches stop(), and
  // the game outlives the level created from it.
  std::unique_ptr<Game> game;
  std::unique_ptr<FlyFlowersEffectLayer> layer;
  std::unique_ptr<Level> level;

  // A new Game on each call makes the registry be read again instead of reused. The level is
  // initialised before its controls are built on the shared screen, and the layer is attached
  // last.
  void start(const std::string& location, int index) {
    Setup& s = setup();
    game.reset(new Game);
    game->levels();
    CombGenerator weights(game->holder());
    benchmark::DoNotOptimize(weights.entries().size());
    benchmark::DoNotOptimize(read_comb_prices(levels_file_path()).small);
    level.reset(create_level(game.get(), location, index));
    level->init();
    level->create_controls(s.screen);
    layer.reset(new FlyFlowersEffectLayer(&s.screen));
    level->attach_effect_layer(layer.get());
  }
  // The screen belongs to Setup and outlives the level, so the controls are released while the
  // level still exists. The destructor does not do this, so callers must call stop() themselves.
  void stop() {
    level->release_controls();
    level.reset();
    layer.reset();
    game.reset();
  }
};

void BM_GatherLevelStart(benchmark::State& state) {
  setup();
  long allocated = 0;
  for (auto _ : state) {
    Started started;
    const long before = allocations.load();
    started.start("location_57", 3);
    allocated = allocations.load() - before;
    // The count is already taken and the clock stopped, so tearing the level down affects neither
    // figure.
    state.PauseTiming();
    started.stop();
    state.ResumeTiming();
  }
  state.counters["allocations"] = double(allocated);
  state.counters["file_KB"] = double(setup().file_size) / 1024.0;
}
BENCHMARK(BM_GatherLevelStart)->Unit(benchmark::kMillisecond);

// The parts of the start: the registry alone, the comb weights and prices
// alone, and the level made from a registry already read.
void BM_RegistryOnly(benchmark::State& state) {
  setup();
  long allocated = 0;
  for (auto _ : state) {
    const long before = allocations.load();
    // The Game is local to the iteration, so its destruction is timed here, unlike in
    // BM_GatherLevelStart.
    Game game;
    benchmark::DoNotOptimize(game.levels().locations().size());
    allocated = allocations.load() - before;
  }
  state.counters["allocations"] = double(allocated);
}
BENCHMARK(BM_RegistryOnly)->Unit(benchmark::kMillisecond);

void BM_CombWeightsAndPrices(benchmark::State& state) {
  setup();
  // Made once before the loop, so only the weights and prices are timed.
  Game game;
  long allocated = 0;
  for (auto _ : state) {
    const long before = allocations.load();
    CombGenerator weights(game.holder());
    benchmark::DoNotOptimize(weights.entries().size());
    benchmark::DoNotOptimize(read_comb_prices(levels_file_path()).small);
    allocated = allocations.load() - before;
  }
  state.counters["allocations"] = double(allocated);
}
BENCHMARK(BM_CombWeightsAndPrices)->Unit(benchmark::kMillisecond);

void BM_LevelFromReadRegistry(benchmark::State& state) {
  Setup& s = setup();
  Game game;
  // Reads the registry before the loop, which keeps that cost out of the iterations.
  game.levels();
  long allocated = 0;
  for (auto _ : state) {
    const long before = allocations.load();
    std::unique_ptr<Level> level(create_level(&game, "location_57", 3));
    level->init();
    level->create_controls(s.screen);
    // Declared after the level, yet it outlives it: level.reset() below runs first, and the layer
    // goes at the end of the iteration.
    FlyFlowersEffectLayer layer(&s.screen);
    level->attach_effect_layer(&layer);
    allocated = allocations.load() - before;
    state.PauseTiming();
    level->release_controls();
    level.reset();
    state.ResumeTiming();
  }
  state.counters["allocations"] = double(allocated);
}
BENCHMARK(BM_LevelFromReadRegistry)->Unit(benchmark::kMillisecond);

// pugixml allocates through malloc, not operator new: its allocations are not
// counted here.
void BM_PugixmlLoadFile(benchmark::State& state) {
  setup();
  long allocated = 0;
  for (auto _ : state) {
    const long before = allocations.load();
    // A new document each time makes every parse start from empty; freeing it is part of the time.
    pugi::xml_document document;
    benchmark::DoNotOptimize(document.load_file(levels_file_path().c_str()));
    allocated = allocations.load() - before;
  }
  state.counters["allocations"] = double(allocated);
}
BENCHMARK(BM_PugixmlLoadFile)->Unit(benchmark::kMillisecond);

// The block of a 12 x 12 level in play, buyers and combs included.
struct SavedLevel {
  Started started;
  std::string block;
  SavedLevel() {
    // A fixed seed before the start makes draws from this generator repeat for each SavedLevel.
    corva::srand(5);
    started.start("location_12", 4);
    Level& level = *started.level;
    const boost::shared_ptr<Comb> first(new QuadroComb(CellType(1), CellType(3), started.game->holder()));
    const boost::shared_ptr<Comb> second(new SmallComb(CellType(4), started.game->holder()));
    level.combs_manager().add(first);
    level.combs_manager().add(second);
    BouquetsControl::BuyerData buyer;
    buyer.picture = "buyer_1";
    // The buyer shares the comb object already given to the combs manager, rather than holding an
    // equal one.
    buyer.comb = first;
    buyer.reward_kind = "points";
    buyer.reward_value = 40;
    // Copied from the first buyer, so the reward stays "points" and 40; only the picture and the
    // comb change.
    BouquetsControl::BuyerData other = buyer;
    other.picture = "buyer_2";
    other.comb = second;
    // A level without this control gets no buyers, and the block is then written without them.
    if (level.bouquets_control()) level.bouquets_control()->restore_buyers({buyer, other});
    level.board().cell(3, 3).set_local_bonus("bomb");
    std::stringbuf buffer(std::ios::out | std::ios::binary);
    corva::io::OStream stream(&buffer);
    write_level(stream, &level);
    block = buffer.str();
  }
};

void BM_LevelSaveLoad(benchmark::State& state) {
  setup();
  SavedLevel saved;
  long allocated = 0;
  for (auto _ : state) {
    const long before = allocations.load();
    std::stringbuf out(std::ios::out | std::ios::binary);
    corva::io::OStream writer(&out);
    write_level(writer, saved.started.level.get());
    // str() returns a copy of the written bytes, so the time and the allocations include that
    // copying as well as the level's own work.
    std::stringbuf in(out.str(), std::ios::in | std::ios::binary);
    corva::io::IStream reader(&in);
    // The loaded level belongs to the same game as the saved one, so no registry reading is added
    // to the iteration.
    std::unique_ptr<Level> loaded(read_level(reader, saved.started.game.get()));
    allocated = allocations.load() - before;
    state.PauseTiming();
    loaded.reset();
    state.ResumeTiming();
  }
  state.counters["allocations"] = double(allocated);
  state.counters["block_bytes"] = double(saved.block.size());
  // Needed because the controls sit on the shared screen, which later cases use again.
  saved.started.stop();
}
BENCHMARK(BM_LevelSaveLoad)->Unit(benchmark::kMicrosecond);

// The writing alone.
void BM_LevelSave(benchmark::State& state) {
  setup();
  SavedLevel saved;
  long allocated = 0;
  for (auto _ : state) {
    const long before = allocations.load();
    std::stringbuf out(std::ios::out | std::ios::binary);
    corva::io::OStream writer(&out);
    write_level(writer, saved.started.level.get());
    benchmark::DoNotOptimize(out.str().size());
    allocated = allocations.load() - before;
  }
  state.counters["allocations"] = double(allocated);
  saved.started.stop();
}
BENCHMARK(BM_LevelSave)->Unit(benchmark::kMicrosecond);

// The floor for saving and loading: one copy of the same block into a buffer allocated beforehand.
// DoNotOptimize and ClobberMemory keep the compiler from dropping the copy as unused.
void BM_MemcpyBlock(benchmark::State& state) {
  setup();
  SavedLevel saved;
  std::vector<char> copy(saved.block.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), saved.block.data(), saved.block.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  saved.started.stop();
}
BENCHMARK(BM_MemcpyBlock)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::RatioSummary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Each entry is a label, the measured case and its baseline. The names must equal the registered
  // ones, so renaming a case means changing it here too.
  reporter.print_ratios({{"level start", "BM_GatherLevelStart", "BM_PugixmlLoadFile"},
               {"save and load", "BM_LevelSaveLoad", "BM_MemcpyBlock"}});
  benchmark::Shutdown();
}
