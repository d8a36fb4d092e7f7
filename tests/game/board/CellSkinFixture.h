#pragma once
// A generated cell skin for the board and effects tests: every picture is
// made in memory, the skin file holds only the sizes and offsets, and the
// two property scopes live in a private folder.
//
// Cell pictures are 40 x 30: a flat colour per type and state, the top and
// bottom rows at alpha 0x80, the second row at alpha 0x7F and the four 4 x 4
// corners transparent. Covers and icons have their own simple patterns.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corva/fw/gui/SkinLoaders.h"
#include "framework/graphics/MemoryImage.h"
#include "tests/corva/fw/gui/SkinSupport.h"

namespace board_test {

const int cell_w = 40, cell_h = 30;
const char* const flowers_set = "meadow";
const char* const size_set = "small";
const char* const state_names[3] = {"normal", "ill", "dead"};

// The opaque colour of a flower picture.
inline uint32_t cell_colour(int type, int state) {
  static const uint32_t base[8] = {0xE04040u, 0x40C040u, 0x4060E0u, 0xE0C040u,
                                   0xC040C0u, 0x40C0C0u, 0xF08020u, 0x806040u};
  const uint32_t rgb = base[type & 7];
  if (state == 0) return 0xFF000000u | rgb;
  if (state == 1) return 0xFF000000u | ((rgb >> 1) & 0x7F7F7Fu) | 0x008000u;  // greener, darker
  return 0xFF000000u | ((rgb >> 2) & 0x3F3F3Fu);                                // much darker
}
const uint32_t grass_colour = 0xFF30A030u;

// The pixel of a cell picture of the colour at (x, y).
inline uint32_t cell_pixel(uint32_t colour, int x, int y) {
  const bool corner = (x < 4 || x >= cell_w - 4) && (y < 4 || y >= cell_h - 4);
  if (corner) return 0;
  if (y == 0 || y == cell_h - 1) return 0x80000000u | (colour & 0xFFFFFFu);
  if (y == 1) return 0x7F000000u | (colour & 0xFFFFFFu);
  return colour;
}

typedef uint32_t (*PixelFunction)(int x, int y, uint32_t colour);

inline boost::shared_ptr<Pax::MemoryImage> make_picture(int w, int h, uint32_t colour,
                                                        PixelFunction pixel) {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(w, h);
  uint32_t* bits = image->GetBits();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bits[y * w + x] = pixel(x, y, colour);
  image->OnBitsChanged();
  return image;
}

// Opaque pixels at the given x positions of one row: a path of those points.
inline boost::shared_ptr<Pax::MemoryImage> row_path(std::vector<int> xs, int width) {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(width, 1);
  image->Clear();
  for (int x : xs) image->GetBits()[x] = 0xFFFFFFFFu;
  image->OnBitsChanged();
  return image;
}

inline uint32_t flower_pixel(int x, int y, uint32_t colour) { return cell_pixel(colour, x, y); }
// A cross of lines every 8 pixels.
inline uint32_t web_pixel(int x, int y, uint32_t colour) {
  return x % 8 == 3 || y % 8 == 3 ? colour : 0;
}
// The lower third filled.
inline uint32_t weed_pixel(int, int y, uint32_t colour) { return y >= 20 ? colour : 0; }
// Everything, half transparent.
inline uint32_t flat_pixel(int, int, uint32_t colour) { return colour; }
// A frame one pixel wide.
inline uint32_t frame_pixel(int x, int y, uint32_t colour) {
  return x == 0 || y == 0 || x == cell_w - 1 || y == cell_h - 1 ? colour : 0;
}
// Icon frames: a 12 x 12 square centred in each 16 x 16 frame, its shade by frame.
inline uint32_t icon_pixel(int x, int y, uint32_t colour) {
  const int fx = x % 16, frame = x / 16;
  if (fx < 2 || fx >= 14 || y < 2 || y >= 14) return 0;
  return colour - uint32_t(frame) * 0x202020u;
}

const uint32_t weed_colour = 0xFF208020u;
const uint32_t web_colour = 0xC0F0F0F0u;
const uint32_t ice_colour = 0x60A0D0FFu;
const uint32_t born_ice_colour = 0x80C0E0FFu;
const uint32_t butterfly_colour = 0xFFF0A0F0u;
const uint32_t bomb_colour = 0xFFF0F0F0u;
const uint32_t x2_colour = 0xFFF0D060u;
const int icon_frames = 4;

class TestSkinLoaders : public corva::fw::SkinLoaders {
 public:
  std::map<std::string, ImagePtr> images;
  std::map<std::string, FontPtr> fonts;

  ImagePtr image_by_id(Pax::ResourceManager*, const std::string& id, bool) override {
    auto it = images.find(id);
    return it == images.end() ? ImagePtr() : it->second;
  }
  ImagePtr load_image(const std::string& path) override { return image_by_id(nullptr, path, true); }
  FontPtr font_by_id(Pax::ResourceManager*, const std::string& id, bool) override {
    auto it = fonts.find(id);
    return it == fonts.end() ? FontPtr() : it->second;
  }
};

inline std::string flower_id(int type, int state) {
  return std::string("root/cell_skin/") + flowers_set + "/cell_type_" + std::to_string(type + 1) +
         "/" + state_names[state];
}
inline std::string size_id(const std::string& name) {
  return std::string("root/cell_skin/") + size_set + "/" + name;
}

// Every picture the cell skin and the views load.
inline void add_cell_pictures(TestSkinLoaders& loaders) {
  for (int type = 0; type < 8; ++type)
    for (int state = 0; state < 3; ++state)
      loaders.images[flower_id(type, state)] =
          make_picture(cell_w, cell_h, cell_colour(type, state), flower_pixel);
  loaders.images["root/cell_skin/cell_type_grass"] =
      make_picture(cell_w, cell_h, grass_colour, flower_pixel);
  const char* selections[3] = {"selection_up", "selection_down", "selection_7"};
  const uint32_t selection_colours[3] = {0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
  for (int dir = 0; dir < 3; ++dir) {
    loaders.images[size_id(selections[dir])] =
        make_picture(cell_w, cell_h, selection_colours[dir], frame_pixel);
    loaders.images[size_id(std::string("cut/") + selections[dir])] =
        make_picture(cell_w, cell_h, 0xFFFF0000u, frame_pixel);
    loaders.images[size_id(std::string("whirl/") + selections[dir])] =
        make_picture(cell_w, cell_h, 0xFF0000FFu, frame_pixel);
  }
  loaders.images[size_id("weed")] = make_picture(cell_w, cell_h, weed_colour, weed_pixel);
  loaders.images[size_id("web")] = make_picture(cell_w, cell_h, web_colour, web_pixel);
  loaders.images[size_id("ice")] = make_picture(cell_w, cell_h, ice_colour, flat_pixel);
  loaders.images[size_id("born_ice")] = make_picture(cell_w, cell_h, born_ice_colour, flat_pixel);
  loaders.images[size_id("butterfly")] = make_picture(cell_w, cell_h, butterfly_colour, weed_pixel);
  // Every level's butterflies ask for it.
  loaders.images["root/butterfly/gold"] = make_picture(8, 8, 0xFFFFD700u, flat_pixel);
  boost::shared_ptr<Pax::MemoryImage> bomb =
      make_picture(16 * icon_frames, 16, bomb_colour, icon_pixel);
  bomb->mNumCols = icon_frames;
  boost::shared_ptr<Pax::MemoryImage> x2 = make_picture(16 * icon_frames, 16, x2_colour, icon_pixel);
  x2->mNumCols = icon_frames;
  loaders.images["root/bonuses/bomb"] = bomb;
  loaders.images["root/bonuses/x2"] = x2;
}

// The skin file: 40 x 30 cells spaced (2, -4), the selection offsets.
inline std::string cell_skin_xml() {
  return std::string("<root><cell_skin><") + size_set +
         "><cell dimensions=\"40,30\" offset=\"2,-4\"/>"
         "<selection_up offset=\"-3,-5\"/><selection_down offset=\"-4,6\"/>"
         "<selection_7 offset=\"-42,-26\"/></" +
         size_set + "></cell_skin></root>";
}

// The skin, the property scopes and the generated pictures; icons loop over
// 0.4 s.
struct CellSkinScopes : skin_test::SkinScopes {
  void SetUp() override {
    skin_test::SkinScopes::SetUp();
    loaders = std::make_shared<TestSkinLoaders>();
    add_cell_pictures(*loaders);
    corva::fw::set_skin_loaders(loaders);
    corva::properties::PropertyManager* common =
        selecter->manager(corva::fw::common_property_manager_id);
    for (const char* bonus : {"root/bonuses/bomb", "root/bonuses/x2"}) {
      add(common, bonus, "play_time", "0.4");
      add(common, bonus, "loop", "true");
    }
    make_skin(cell_skin_xml());
  }
  void TearDown() override {
    corva::fw::set_skin_loaders(nullptr);
    loaders.reset();  // the pictures go while an application a test made is still there
    skin_test::SkinScopes::TearDown();
  }
  corva::properties::PropertyManager* lang() {
    return selecter->manager(corva::fw::lang_property_manager_id);
  }
  std::shared_ptr<TestSkinLoaders> loaders;
};

}  // namespace board_test
