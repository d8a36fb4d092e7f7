// The saved game and the floating points:
//   - save and load: an adventure in the middle of a 12 x 12 gather-flowers
//     level (born ice, butterflies, two combs, two buyers) saved to its
//     ".game" file by the loader and loaded by a fresh loader, against the
//     plain safe write (temporary file, flush, rename) and read of the same
//     bytes;
//   - float points: one "+25" image in the test image font, against a plain
//     loop that copies the glyph cells of the same text into a new buffer.
// The summary prints each pair's times and their ratio, and the save and
// load time against its budget of 5 ms.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/effects/BenchSkin.h"
#include "bench/support/BenchHost.h"
#include "bench/support/LevelSkin.h"
#include "bench/support/RatioSummary.h"
#include "corva/Rand.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/Skin.h"
#include "framework/d3d/D3dImages.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/GameSound.h"
#include "game/controls/BouquetsControl.h"
#include "game/effects/FloatPointsImage.h"
#include "game/levels/Comb.h"
#include "game/levels/Level.h"
#include "game/session/Game.h"
#include "game/state/GameLoader.h"
#include "platform/Files.h"

using namespace corva::lumbrel;
using corva::math::Dimensions2;

namespace {

// A square board becomes one string of semicolon-separated numbers, with no separator before the
// first. The value is "33" where i % 37 is 5 and "1" elsewhere: with side 12 there are 144
// entries, and entries 5, 42, 79 and 116 are "33".
std::string cells(int side) {
  std::string text;
  for (int i = 0; i < side * side; ++i) text += (i ? ";" : "") + std::string(i % 37 == 5 ? "33" : "1");
  return text;
}

// Twenty locations of five levels on a 12 x 12 board with buyers.
std::string levels_file() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n<boards>\n";
  // The argument of cells() has to agree with the width and height written beside it, since the
  // list carries no size of its own.
  xml += "<board_0 width=\"12\" height=\"12\" cells=\"" + cells(12) +
         "\" position=\"60,40\" dimensions=\"500,400\"/>\n</boards>\n"
         "<comb_sets><set_0 small=\"2\" quadro=\"1\" penta=\"1\" large=\"1\"/></comb_sets>\n"
         "<comb_prob small=\"3\" quadro=\"2\" penta=\"1\" large=\"1\"/>\n"
         "<comb_price small=\"10\" quadro=\"20\" penta=\"30\" large=\"40\"/>\n"
         "<adventure mode=\"gather_flowers\" flowers_set=\"meadow\" skin_size_set=\"small\" flowers_count=\"6\" "
         "count=\"20\" board=\"board_0\" turns_to_ill=\"8\" dead_limit=\"5\">\n";
  // Each location's enable attribute names the next one, so location_5 enables location_6.
  for (int l = 0; l < 20; ++l) {
    xml += "<location_" + std::to_string(l) + " enable=\"location_" + std::to_string(l + 1) +
           "\" money_prize=\"250\" enable_bonuses=\"cut;whirl\" enable_local_bonus=\"bomb;x2\">\n";
    for (int i = 0; i < 5; ++i)
      xml += "<level combs=\"4\" comb_set=\"set_0\" butterfly=\"2\" ill=\"0.05\" dec_turns=\"2\"/>\n";
    xml += "</location_" + std::to_string(l) + ">\n";
  }
  return xml + "</adventure>\n</root>\n";
}

// Process-wide state for every bench: skin loaders, design size, sound player and current folder.
// The constructor puts them in place and the destructor undoes the loaders, the player and the
// folder, so only one instance should live at a time.
struct Setup {
  Setup() {
    Pax::RegisterSoftwareTriangles();
    loaders = std::make_shared<bench_support::FontLoaders>();
    loaders->images = scopes.loaders->images;
    loaders->image_font.reset(new Pax::ImageFont(&host, CORVA_BENCH_FONT));
    bench_support::add_level_pictures(*loaders);
    corva::fw::set_skin_loaders(loaders);
    corva::fw::Skin::set_design_size(800, 600);
    // A player that does nothing keeps sound output out of the run.
    set_game_sound_player([](const std::string&) {});

    folder = (std::filesystem::temp_directory_path() / "corva-bench-game-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so folder holds the real name only after
    // this call; the paths below depend on it.
    if (!mkdtemp(folder.data())) std::abort();
    std::filesystem::create_directories(folder + "/xml");
    std::filesystem::create_directories(folder + "/profiles/0");
    std::ofstream(folder + "/xml/levels.xml", std::ios::binary) << levels_file();
    char here[4096];
    // The old folder is read before chdir, because the destructor needs it to go back.
    if (!getcwd(here, sizeof here) || chdir(folder.c_str()) != 0) std::abort();
    run_folder = here;
    screen.set_dimensions(Dimensions2<int>(800, 600));
  }
  ~Setup() {
    // The process leaves the temporary folder before it is deleted. The error_code overload of
    // remove_all reports failure without throwing, which matters inside a destructor.
    if (chdir(run_folder.c_str()) != 0) std::perror("chdir");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    set_game_sound_player(GameSoundPlayer());
    corva::fw::set_skin_loaders(nullptr);
  }
  std::string user() const { return folder + "/profiles/0"; }

  // Members are destroyed in reverse order, so the host, whose address the image font was given,
  // outlives this struct's hold on the loaders.
  bench_support::BenchHost host;
  bench_skin::Scopes scopes;
  std::shared_ptr<bench_support::FontLoaders> loaders;
  std::string folder, run_folder;
  corva::fw::Control screen;
};

// Built on the first call and kept until the process exits, so whichever bench runs first pays for
// it, outside its timed loop.
Setup& setup() {
  static Setup s;
  return s;
}

// An adventure in the middle of its level, shown, with combs and buyers.
struct MidLevel {
  // This initializer calls setup(), so the folder and the skin are in place before the constructor
  // body runs.
  GameLoader loader{setup().user(), nullptr};
  std::string bytes;
  MidLevel() {
    // Seeding before the game is made starts each MidLevel from the same random sequence,
    // whichever bench builds it.
    corva::srand(5);
    loader.new_game("adventure");
    Game& game = *loader.game();
    for (int l = 0; l < 6; ++l) game.open_location("location_" + std::to_string(l));
    // Locations 0 to 4 are set to 5, the number of levels levels_file() gives each; the running
    // level is then started in location_5.
    for (int l = 0; l < 5; ++l) game.location_levels()["location_" + std::to_string(l)] = 5;
    game.pending_locations() = {"location_7", "location_8"};
    game.start_level("location_5", 2);
    Level& level = *game.level();
    level.create_controls(setup().screen);
    // The same Comb objects go to the manager and to the buyers below, so a buyer points at a comb
    // of the level and not at a copy.
    const boost::shared_ptr<Comb> first(new QuadroComb(CellType(1), CellType(3), game.holder()));
    const boost::shared_ptr<Comb> second(new SmallComb(CellType(4), game.holder()));
    level.combs_manager().add(first);
    level.combs_manager().add(second);
    BouquetsControl::BuyerData buyer;
    buyer.picture = "buyer_1";
    buyer.comb = first;
    buyer.reward_kind = "points";
    buyer.reward_value = 40;
    // The copy keeps the "points" reward of 40; only the picture and the comb are changed.
    BouquetsControl::BuyerData other = buyer;
    other.picture = "buyer_2";
    other.comb = second;
    if (level.bouquets_control()) level.bouquets_control()->restore_buyers({buyer, other});
    level.board().cell(3, 3).set_local_bonus("bomb");
    // The save has to come before the read: bytes is the content of the file just written, and the
    // floor bench uses it as its payload.
    if (!loader.save()) std::abort();
    std::ifstream in(game_file_path(setup().user(), "adventure"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The body runs before the loader member is destroyed, so the controls made on the shared screen
  // are released while the game still exists.
  ~MidLevel() {
    if (Game* game = loader.game())
      if (game->level()) game->level()->release_controls();
  }
};

void BM_GameSaveLoad(benchmark::State& state) {
  MidLevel saved;
  for (auto _ : state) {
    if (!saved.loader.save()) state.SkipWithError("save failed");
    // A new reader each time keeps a load from reusing an earlier one's game; its construction and
    // destruction are timed too.
    GameLoader reader(setup().user(), nullptr);
    if (!reader.load("adventure")) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(reader.game());
  }
  state.counters["file_bytes"] = double(saved.bytes.size());
}
BENCHMARK(BM_GameSaveLoad)->Unit(benchmark::kMicrosecond);

// The floor: the same bytes written safely and read back whole.
void BM_SafeWriteReadFloor(benchmark::State& state) {
  MidLevel saved;
  const std::string path = setup().user() + "/floor.game";
  std::string back;
  for (auto _ : state) {
    if (!platform::write_file_replacing(path.c_str(), saved.bytes.data(), saved.bytes.size()))
      state.SkipWithError("write failed");
    const int fd = platform::open_file(path.c_str(), platform::Access::read, platform::Creation::open_existing);
    const long long size = platform::file_size(fd);
    // A negative size gives an empty buffer instead of wrapping to a huge std::size_t. As back
    // lives outside the loop, later passes reuse its storage.
    back.resize(size > 0 ? std::size_t(size) : 0);
    if (platform::read_file(fd, &back[0], back.size()) != size) state.SkipWithError("read failed");
    platform::close_file(fd);
    benchmark::DoNotOptimize(back.data());
  }
}
BENCHMARK(BM_SafeWriteReadFloor)->Unit(benchmark::kMicrosecond);

void BM_FloatPointsImage(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    boost::shared_ptr<Pax::MemoryImage> image = make_float_points_image(s.loaders->image_font, 25);
    benchmark::DoNotOptimize(image->GetBits());
  }
}
BENCHMARK(BM_FloatPointsImage)->Unit(benchmark::kMicrosecond);

// A new buffer of the text's size, each glyph's cell (its width by the font's
// height) copied row by row from a sheet of cells.
void BM_CopyGlyphCells(benchmark::State& state) {
  // Widths, height and sheet are prepared before the loop, leaving the zero-filled allocation and
  // the row copies to be timed.
  Setup& s = setup();
  Pax::Font& font = *s.loaders->image_font;
  const std::wstring text = L"+25";
  const int height = font.GetHeight();
  std::vector<int> widths;
  int total = 0;
  for (wchar_t c : text) {
    widths.push_back(font.CharWidth(c));
    total += widths.back();
  }
  const int sheet_width = 16 * 32;
  std::vector<uint32_t> sheet(std::size_t(sheet_width) * std::size_t(height), 0xFFFFFFFFu);
  for (auto _ : state) {
    std::vector<uint32_t> out(std::size_t(total) * std::size_t(height));
    int x = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      // The character code modulo 8 picks a 32-pixel column: '+' is 43, giving column 3 and offset
      // 96; '2' gives 64 and '5' gives 160. The last possible column starts at 224, so a glyph up
      // to 288 pixels wide stays within the 512-pixel row.
      const uint32_t* from = sheet.data() + (std::size_t(text[i]) % 8) * 32;
      for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + std::size_t(y) * std::size_t(total) + std::size_t(x),
                    from + std::size_t(y) * std::size_t(sheet_width), std::size_t(widths[i]) * 4);
      // The next glyph starts where this one ended; after the last, x equals total.
      x += widths[i];
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyGlyphCells)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::RatioSummary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Results are looked up by name, so these strings must match the registered benchmark functions.
  reporter.print_ratios({{"save and load", "BM_GameSaveLoad", "BM_SafeWriteReadFloor"},
                         {"float points", "BM_FloatPointsImage", "BM_CopyGlyphCells"}});
  const auto found = reporter.times.find("BM_GameSaveLoad");
  // A benchmark filter can leave this bench out, and then no budget line is printed. Times are in
  // nanoseconds: 1,250,000 prints as 1.250 ms and is under 5e6, so "within"; exactly 5e6 counts as
  // "over".
  if (found != reporter.times.end())
    std::printf("\nsave and load: %.3f ms against a budget of 5 ms (%s)\n", found->second / 1e6,
                found->second < 5e6 ? "within" : "over");
  benchmark::Shutdown();
}
