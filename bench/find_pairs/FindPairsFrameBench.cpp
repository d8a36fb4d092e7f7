// The find-pairs frame at 800 x 600: 6 x 4 cards with their decor, two of
// them turning, stepped by 0.01 s and drawn by the cards' control into a
// memory image, against the 10 ms frame budget; beside it pixman compositing
// the same pictures OVER the same buffer in the same order. The table at the
// end gives the ratio.

#include <benchmark/benchmark.h>
#include <pixman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchHost.h"
#include "bench/support/RatioSummary.h"
#include "corva/Rand.h"
#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/SkinLoaders.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/FindPairs.h"
#include "game/board/FindPairsSkin.h"
#include "game/controls/FindPairsControl.h"
#include "game/levels/LevelRecord.h"

using namespace corva::lumbrel;

namespace {

const int W = 800, H = 600;
const int card_w = 60, card_h = 80, cols = 6, rows = 4;
// The decor is 10 pixels larger than a card in both directions and starts 5 pixels up and left of
// it, so it reaches 5 pixels over the neighbouring cards. The order in which the cards are drawn
// therefore shows in the picture.
const int decor_w = 70, decor_h = 90, decor_dx = -5, decor_dy = -5;
const float frame_dt = 0.01f;
// The last part has to match the skin name that Frame passes to FindPairsSkin. Setup files the
// card pictures under keys that begin with this, and the pixman benchmark builds the same keys
// again to find them.
const std::string prefix = "root/find_pairs_skin/simple";

// A card picture: the colour with a soft, half-transparent rim.
boost::shared_ptr<Pax::MemoryImage> card_picture(int w, int h, uint32_t colour) {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(w, h);
  uint32_t* bits = image->GetBits();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int edge = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
      // From the border inwards alpha runs 60, 105, 150, 195 and then stays at 255, so just the
      // outer four pixels are translucent.
      const uint32_t a = edge >= 4 ? 255u : uint32_t(60 + edge * 45);
      // Premultiplied, as pixman takes them.
      const uint32_t r = ((colour >> 16) & 0xFF) * a / 255, g = ((colour >> 8) & 0xFF) * a / 255,
                     b = (colour & 0xFF) * a / 255;
      // For 0x2040A0 at the outermost pixel, alpha 60 gives the channels 7, 15 and 37. None may
      // exceed alpha, or OVER would add too much light.
      bits[y * w + x] = a << 24 | r << 16 | g << 8 | b;
    }
  image->OnBitsChanged();
  return image;
}

// The decor: a ring 8 pixels wide, half transparent, round a clear middle.
boost::shared_ptr<Pax::MemoryImage> decor_picture() {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(decor_w, decor_h);
  uint32_t* bits = image->GetBits();
  for (int y = 0; y < decor_h; ++y)
    for (int x = 0; x < decor_w; ++x) {
      const bool ring = x < 8 || x >= decor_w - 8 || y < 8 || y >= decor_h - 8;
      // This value is premultiplied as it stands: alpha is 160 and the channels are 160, 144 and
      // 32. Placed at -5, the ring covers 5 pixels outside the card and 3 pixels of its rim.
      bits[y * decor_w + x] = ring ? 0xA0A09020u : 0;
    }
  image->OnBitsChanged();
  return image;
}

// Serves skin pictures from a map filled in memory, so no image file is read. Loading by path and
// by id share one lookup, the resource manager and the flag are ignored, and a font request gives
// a null pointer.
class Loaders : public corva::fw::SkinLoaders {
 public:
  std::map<std::string, ImagePtr> images;
  ImagePtr image_by_id(Pax::ResourceManager*, const std::string& id, bool) override {
    // Looks up with find, not operator[], so that asking for an unknown id gives a null picture
    // without adding an empty entry to the map.
    auto it = images.find(id);
    return it == images.end() ? ImagePtr() : it->second;
  }
  ImagePtr load_image(const std::string& path) override { return image_by_id(nullptr, path, true); }
  FontPtr font_by_id(Pax::ResourceManager*, const std::string&, bool) override { return FontPtr(); }
};

// Creates the property set on its first use, so callers can add to a set without preparing it.
void add(corva::properties::PropertyManager* m, const std::string& set, const std::string& name,
         const std::string& value) {
  corva::properties::Properties* s = m->properties(set);
  if (!s) s = m->create_properties(set);
  s->add_property(boost::shared_ptr<corva::properties::Property>(new corva::properties::Property(name, value)));
}

std::string bench_folder() {
  static std::string folder = [] {
    // The temporary folder of the run (TMPDIR), not always /tmp.
    std::string pattern = (std::filesystem::temp_directory_path() / "corva-pairs-bench-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs the string's own
    // writable buffer. If it fails, the temporary folder itself is used.
    const char* made = mkdtemp(&pattern[0]);
    return made ? std::string(made) : std::filesystem::temp_directory_path().string();
  }();
  return folder;
}

// State shared by both benchmarks for the whole process: working folder, property managers,
// pictures and skin. The constructor registers the managers and fills the pictures and properties
// before it creates the skin.
struct Setup {
  Setup() {
    Pax::RegisterSoftwareTriangles();
    const std::string folder = bench_folder();
    // On failure ok stays false and loaders stays null, so a benchmark has to test ok before it
    // uses anything else here.
    if (chdir(folder.c_str()) != 0) return;
    selecter.reset(new corva::fw::PropertyManagerSelecter);
    selecter->register_property_manager(corva::fw::common_property_manager_id, folder + "/common.xml");
    selecter->register_property_manager(corva::fw::lang_property_manager_id, folder + "/lang.xml");
    corva::fw::PropertyManagerSelecter::set_instance(selecter);
    corva::properties::PropertyManager* common = selecter->manager(corva::fw::common_property_manager_id);
    corva::properties::PropertyManager* lang = selecter->manager(corva::fw::lang_property_manager_id);
    loaders = std::make_shared<Loaders>();
    loaders->images[prefix + "/closed"] = card_picture(card_w, card_h, 0x2040A0u);
    for (int kind = 0; kind < 8; ++kind) {
      // Each kind adds 0x18 to red and to blue. Kind 7 reaches 0xC8C0A8, so no channel carries
      // into the next and the eight colours stay distinct.
      loaders->images[prefix + "/opened/n" + std::to_string(kind)] =
          card_picture(card_w, card_h, 0x20C000u + uint32_t(kind) * 0x180018u);
      // Eight frames of turning side by side; the turns here last long
      // enough to be running in every frame measured.
      boost::shared_ptr<Pax::MemoryImage> frames = card_picture(card_w * 8, card_h, 0x70A0C0u);
      // The strip is 480 x 80, so eight columns give frames of 60 x 80, the size of a card. The
      // soft rim runs round the whole strip: the inner frames have it at the top and bottom only.
      frames->mNumCols = 8;
      const std::string rotate = prefix + "/rotate/n" + std::to_string(kind);
      loaders->images[rotate] = frames;
      add(common, rotate, "play_time", "100000");
    }
    loaders->images["root/find_pairs/pair_decor"] = decor_picture();
    add(lang, "root/find_pairs", "decor_offset", std::to_string(decor_dx) + "," + std::to_string(decor_dy));
    corva::fw::set_skin_loaders(loaders);
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the skin is created.
    std::ofstream(folder + "/skin.xml") << "<root/>";
    corva::fw::Skin::set_skin_file((folder + "/skin.xml").c_str());
    corva::fw::Skin::set_language("en");
    corva::fw::Skin::set_resources_file("");
    corva::fw::Skin::create(nullptr);
    ok = true;
  }
  bool ok = false;
  // Declared before the selecter and the loaders, so it is built before the constructor body runs
  // and destroyed after both of them.
  bench_support::BenchHost host;
  boost::shared_ptr<corva::fw::PropertyManagerSelecter> selecter;
  std::shared_ptr<Loaders> loaders;
};

Setup& setup() {
  // Built by whichever benchmark asks first and kept until the process ends. A setup that failed
  // is not tried again.
  static Setup s;
  return s;
}

std::vector<uint32_t> backdrop() {
  std::vector<uint32_t> bits(size_t(W) * H);
  // Red grows to the right and green downwards, with alpha full: the pixel at (400, 300) is
  // 0xFF7F7F60.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      bits[size_t(y) * W + x] = 0xFF000000u | uint32_t((x * 255 / W) << 16 | (y * 255 / H) << 8 | 0x60);
  return bits;
}

struct Screen : corva::fw::Control {
  Screen() { set_dimensions(corva::math::Dimensions2<int>(W, H)); }
};

LevelRecord bench_record() {
  LevelRecord record;
  record.location = "bench";
  record.index = 0;
  return record;
}

// The cards in their plain grid, a mismatch of cards (1, 1) and (4, 2)
// turning, every other card closed but for two found ones.
struct Frame {
  // Member order matters: the skin is built from record and the logic from the address of board,
  // so both are declared earlier. The control comes after everything it is given pointers to and
  // is thus destroyed before them.
  Frame() : record(bench_record()), skin("simple", record, 0), logic(&board) {
    board.resize(cols, rows);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) {
        // Neighbours in reading order form pairs: cells 0 and 1 have kind 0, cells 14 and 15 kind
        // 7, and cells 16 and 17 kind 0 again. The clicked cards are cells 7 and 16, kinds 3 and
        // 0, hence a mismatch; the found ones, cells 18 and 19, are both kind 1.
        board.at(x, y)->kind = (x + y * cols) / 2 % 8;
        skin.set_default_position(x, y, corva::math::Point2<int>(200 + x * card_w, 120 + y * card_h));
      }
    board.at(0, 3)->state = 1;
    board.at(1, 3)->state = 1;
    control.reset(new FindPairsControl(nullptr, &board, &logic, &skin, nullptr, &screen));
    // The rules turn two cards of different kinds; each turn is reported
    // ended to the rules at once while its animation goes on.
    logic.click(board.at(1, 1));
    logic.opened(board.at(1, 1));
    logic.click(board.at(4, 2));
    logic.opened(board.at(4, 2));
    target.SetBits(background.data(), W, H, true);
  }
  void step() { control->update(frame_dt); }
  void draw() {
    // The backdrop is restored before the cards are drawn, as translucent rims and decor would
    // otherwise build up from frame to frame. The pixman benchmark makes the same copy, so its
    // cost is in both times.
    std::memcpy(target.GetBits(), background.data(), background.size() * 4);
    target.OnBitsChanged();
    Pax::Graphics g(&target);
    control->on_draw(&g);
  }
  std::vector<uint32_t> background = backdrop();
  LevelRecord record;
  FindPairsSkin skin;
  FindPairsBoard board;
  FindPairsLogic logic;
  Screen screen;
  std::unique_ptr<FindPairsControl> control;
  Pax::MemoryImage target{nullptr};
};

void BM_FindPairsFrame(benchmark::State& state) {
  if (!setup().ok) {
    state.SkipWithError("no bench folder");
    return;
  }
  Frame f;
  // Counted once, outside the timed loop, and reported so that the table shows whether the turns
  // were running.
  int turning = 0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) turning += f.control->is_turning(x, y);
  for (auto _ : state) {
    f.step();
    f.draw();
    benchmark::ClobberMemory();
  }
  state.counters["cards"] = cols * rows;
  state.counters["turning"] = turning;
  // This is printed for the reader and nothing is tested against it. The times are in
  // microseconds, so the budget corresponds to 10000.
  state.counters["budget_ms"] = 10;
}
BENCHMARK(BM_FindPairsFrame)->Unit(benchmark::kMicrosecond);

// The same pictures at the same places, composited OVER by pixman.
void BM_PixmanFindPairsFrame(benchmark::State& state) {
  if (!setup().ok) {
    state.SkipWithError("no bench folder");
    return;
  }
  Loaders& l = *setup().loaders;
  // Pixman uses the given pixels in place, so the pictures must outlive these wrappers. The cast
  // is unchecked and holds because Setup puts nothing but memory images into the map. The stride
  // is in bytes.
  auto wrap = [](const boost::shared_ptr<Pax::Image>& image) {
    Pax::MemoryImage* m = static_cast<Pax::MemoryImage*>(image.get());
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, m->GetWidth(), m->GetHeight(), m->GetBits(),
                                    m->GetWidth() * 4);
  };
  pixman_image_t* closed = wrap(l.images[prefix + "/closed"]);
  pixman_image_t* decor = wrap(l.images["root/find_pairs/pair_decor"]);
  std::vector<pixman_image_t*> opened, turns;
  for (int kind = 0; kind < 8; ++kind) {
    opened.push_back(wrap(l.images[prefix + "/opened/n" + std::to_string(kind)]));
    turns.push_back(wrap(l.images[prefix + "/rotate/n" + std::to_string(kind)]));
  }
  const std::vector<uint32_t> background = backdrop();
  std::vector<uint32_t> bits = background;
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, bits.data(), W * 4);
  // Callers pass 0 for sx and a card's width for w, so a turning strip contributes its first frame
  // alone.
  auto over = [&](pixman_image_t* src, int sx, int w, int h, int x, int y) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, sx, 0, 0, 0, x, y, w, h);
  };
  for (auto _ : state) {
    std::memcpy(bits.data(), background.data(), bits.size() * 4);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) {
        // Position, kind, turning cells and open cells repeat what Frame sets up. A change there
        // has to be made here too, or the two benchmarks draw different pictures.
        const int px = 200 + x * card_w, py = 120 + y * card_h;
        const int kind = (x + y * cols) / 2 % 8;
        const bool turning = (x == 1 && y == 1) || (x == 4 && y == 2);
        const bool open = y == 3 && x < 2;
        // An open card has its decor on top, while a closed or turning one covers the inner 3
        // pixels of the ring, which then show just through the soft rim.
        if (open) {
          over(opened[size_t(kind)], 0, card_w, card_h, px, py);
          over(decor, 0, decor_w, decor_h, px + decor_dx, py + decor_dy);
        } else {
          over(decor, 0, decor_w, decor_h, px + decor_dx, py + decor_dy);
          over(turning ? turns[size_t(kind)] : closed, 0, card_w, card_h, px, py);
        }
      }
    benchmark::ClobberMemory();
  }
  // Releases the wrappers alone; the pixels belong to the vector and to the memory images.
  pixman_image_unref(dst);
  pixman_image_unref(closed);
  pixman_image_unref(decor);
  for (pixman_image_t* i : opened) pixman_image_unref(i);
  for (pixman_image_t* i : turns) pixman_image_unref(i);
}
BENCHMARK(BM_PixmanFindPairsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::RatioSummary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The two names have to match the registered benchmark functions, because the reporter knows the
  // results by name.
  reporter.print_ratios({{"find-pairs frame", "BM_FindPairsFrame", "BM_PixmanFindPairsFrame"}});
  benchmark::Shutdown();
  return 0;
}
