/*
 * Building a Scopes object makes a temporary folder, installs the property managers and the
 * loaders, writes the skin file and then creates the skin; destroying it undoes this in roughly
 * the reverse order. The pictures come from make_picture, which asks a pixel function for the
 * colour at each position, and sit in the map of Loaders under their skin ids. The skin, its
 * loaders and the property manager instance are process-wide, so two Scopes must not be alive at
 * once.
 */
#pragma once
// A generated skin for the effects benches, as the board and effects tests
// make theirs: every picture is made in memory and handed out by loaders of
// our own, the skin file holds only the cell size and spacing, and the two
// property scopes live in a private temporary folder.
//
// Cell pictures are 40 x 30: a flat colour per type and state, the top and
// bottom rows half transparent and the four 4 x 4 corners transparent. Covers
// are lines, a lower third or a flat half-transparent fill.

#include <stdlib.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/SkinLoaders.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/graphics/MemoryImage.h"

namespace bench_skin {

const int cell_w = 40, cell_h = 30;
const char* const flowers_set = "meadow";
const char* const size_set = "small";

// Returns the pixel at (x, y) as ARGB with alpha in the top byte; 0 is fully transparent.
typedef uint32_t (*PixelFunction)(int x, int y, uint32_t colour);

inline boost::shared_ptr<Pax::MemoryImage> make_picture(int w, int h, uint32_t colour,
                                                        PixelFunction pixel) {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(w, h);
  uint32_t* bits = image->GetBits();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bits[y * w + x] = pixel(x, y, colour);
  // The pixels were written straight through the pointer, so the image has to be told that they
  // changed.
  image->OnBitsChanged();
  return image;
}

// The corner test comes first, so only x = 4 to 35 of the top and bottom rows turn half
// transparent: 0xFFE04040 becomes 0x80E04040 there. The edges are taken from cell_w and cell_h, so
// the picture must be 40 x 30.
inline uint32_t flower_pixel(int x, int y, uint32_t colour) {
  const bool corner = (x < 4 || x >= cell_w - 4) && (y < 4 || y >= cell_h - 4);
  if (corner) return 0;
  if (y == 0 || y == cell_h - 1) return 0x80000000u | (colour & 0xFFFFFFu);
  return colour;
}
// Lines one pixel wide, eight apart: columns 3, 11, 19, 27 and 35, rows 3, 11, 19 and 27 of a cell
// picture.
inline uint32_t web_pixel(int x, int y, uint32_t colour) {
  return x % 8 == 3 || y % 8 == 3 ? colour : 0;
}
inline uint32_t weed_pixel(int, int y, uint32_t colour) { return y >= 20 ? colour : 0; }
inline uint32_t flat_pixel(int, int, uint32_t colour) { return colour; }
inline uint32_t frame_pixel(int x, int y, uint32_t colour) {
  return x == 0 || y == 0 || x == cell_w - 1 || y == cell_h - 1 ? colour : 0;
}

// The type wraps at eight. For type 0 (0xE04040), state 0 gives 0xFFE04040, state 1 halves the
// channels and raises green to 0xFF70A020, and any other state quarters them to 0xFF381010. The
// masks keep bits of one channel from sliding into the next.
inline uint32_t cell_colour(int type, int state) {
  static const uint32_t base[8] = {0xE04040u, 0x40C040u, 0x4060E0u, 0xE0C040u,
                                   0xC040C0u, 0x40C0C0u, 0xF08020u, 0x806040u};
  const uint32_t rgb = base[type & 7];
  if (state == 0) return 0xFF000000u | rgb;
  if (state == 1) return 0xFF000000u | ((rgb >> 1) & 0x7F7F7Fu) | 0x008000u;
  return 0xFF000000u | ((rgb >> 2) & 0x3F3F3Fu);
}

class Loaders : public corva::fw::SkinLoaders {
 public:
  std::map<std::string, ImagePtr> images;

  ImagePtr image_by_id(Pax::ResourceManager*, const std::string& id, bool) override {
    // Uses find rather than operator[], so an unknown id gives a null picture and leaves the map
    // unchanged.
    auto it = images.find(id);
    return it == images.end() ? ImagePtr() : it->second;
  }
  ImagePtr load_image(const std::string& path) override { return image_by_id(nullptr, path, true); }
};

// The property scopes, the skin and the pictures of the cell skin; further
// pictures (paths, flights) go into `loaders->images` before the skin is
// asked for them.
class Scopes {
 public:
  Scopes() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "corva-bench-XXXXXX").string();
    // mkdtemp writes the final name into the string itself, and every path below is built from it.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    folder_ = pattern;
    using namespace corva::fw;
    selecter_.reset(new PropertyManagerSelecter);
    selecter_->register_property_manager(common_property_manager_id, folder_ + "/common.xml");
    selecter_->register_property_manager(lang_property_manager_id, folder_ + "/lang.xml");
    PropertyManagerSelecter::set_instance(selecter_);

    loaders.reset(new Loaders);
    add_cell_pictures();
    set_skin_loaders(loaders);

    Skin::set_language("en");
    Skin::set_skin_file((folder_ + "/skin.xml").c_str());
    Skin::set_common_skin_file((folder_ + "/common_skin.xml").c_str());
    Skin::set_language_text_file((folder_ + "/en.xml").c_str());
    Skin::set_resources_file(folder_ + "/resource.xml");
    Skin::set_data_root("data/");
    Skin::set_lazy_resources(false);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before Skin::create runs. The size element carries the same name as the picture ids under
    // root/cell_skin/small/, and "40,30" must stay equal to cell_w and cell_h.
    std::ofstream(folder_ + "/skin.xml")
        << "<root><cell_skin><" << size_set
        << "><cell dimensions=\"40,30\" offset=\"2,-4\"/>"
           "<selection_up offset=\"-3,-5\"/><selection_down offset=\"-4,6\"/>"
           "<selection_7 offset=\"-42,-26\"/></"
        << size_set << "></cell_skin></root>";
    Skin::create(nullptr);
  }
  ~Scopes() {
    using namespace corva::fw;
    // The skin goes first, while its loaders and property managers are still installed.
    Skin::destroy();
    Skin::destroy_common();
    set_skin_loaders(nullptr);
    loaders.reset();
    PropertyManagerSelecter::set_instance(boost::shared_ptr<PropertyManagerSelecter>());
    selecter_.reset();
    // With an error code, a folder that cannot be removed is ignored instead of throwing out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // A copy would tear down the skin and remove the folder a second time.
  Scopes(const Scopes&) = delete;
  Scopes& operator=(const Scopes&) = delete;

  std::shared_ptr<Loaders> loaders;

 private:
  void add_cell_pictures() {
    // The order matches the state numbers of cell_colour. Type numbers in ids start at 1, so type
    // 0, state 1 is root/cell_skin/meadow/cell_type_1/ill.
    const char* const states[3] = {"normal", "ill", "dead"};
    const std::string flowers = std::string("root/cell_skin/") + flowers_set;
    const std::string sizes = std::string("root/cell_skin/") + size_set + "/";
    for (int type = 0; type < 8; ++type)
      for (int state = 0; state < 3; ++state)
        loaders->images[flowers + "/cell_type_" + std::to_string(type + 1) + "/" + states[state]] =
            make_picture(cell_w, cell_h, cell_colour(type, state), flower_pixel);
    loaders->images["root/cell_skin/cell_type_grass"] =
        make_picture(cell_w, cell_h, 0xFF30A030u, flower_pixel);
    for (const char* kind : {"", "cut/", "whirl/"})
      for (const char* dir : {"selection_up", "selection_down", "selection_7"})
        loaders->images[sizes + kind + dir] = make_picture(cell_w, cell_h, 0xFFFFFF00u, frame_pixel);
    loaders->images[sizes + "weed"] = make_picture(cell_w, cell_h, 0xFF208020u, weed_pixel);
    loaders->images[sizes + "web"] = make_picture(cell_w, cell_h, 0xC0F0F0F0u, web_pixel);
    loaders->images[sizes + "ice"] = make_picture(cell_w, cell_h, 0x60A0D0FFu, flat_pixel);
    loaders->images[sizes + "born_ice"] = make_picture(cell_w, cell_h, 0x80C0E0FFu, flat_pixel);
    loaders->images[sizes + "butterfly"] = make_picture(cell_w, cell_h, 0xFFF0A0F0u, weed_pixel);
  }

  std::string folder_;
  boost::shared_ptr<corva::fw::PropertyManagerSelecter> selecter_;
};

}  // namespace bench_skin
