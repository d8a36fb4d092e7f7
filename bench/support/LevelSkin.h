#pragma once
// The pictures and font a real level's controls look up, made in memory for
// benches that start whole levels: flat panels, four-frame stars and the
// flights' two-point paths.

#include <boost/shared_ptr.hpp>

#include <string>

#include "bench/effects/BenchSkin.h"
#include "framework/graphics/MemoryImage.h"

namespace bench_support {

// Skin loaders that answer every font look-up with one image font.
class FontLoaders : public bench_skin::Loaders {
 public:
  FontPtr image_font;
  FontPtr font_by_id(Pax::ResourceManager*, const std::string&, bool) override { return image_font; }
};

// Opaque points at x 0 and `last` of a one-row picture: a path.
inline boost::shared_ptr<Pax::MemoryImage> row_path(int last) {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(last + 1, 1);
  image->Clear();
  image->GetBits()[0] = image->GetBits()[last] = 0xFFFFFFFFu;
  image->OnBitsChanged();
  return image;
}

// The level controls' panels, stars and paths.
inline void add_level_pictures(FontLoaders& loaders) {
  for (const char* id : {"root/gathered_flowers_control/back", "root/gathered_flowers_control/fore",
                         "root/gathered_flowers_control/fill", "root/gathered_flowers_control/gag",
                         "particles/level_complete_salute/shoot", "particles/level_complete_salute",
                         "root/butterfly/gold", "root/dead_limit_control/spider", "root/bouquets/roll",
                         "root/buyers/gold", "root/gathered_flowers_control/open_anim"})
    loaders.images[id] = bench_skin::make_picture(30, 40, 0xFFE060C0u, bench_skin::flat_pixel);
  for (const char* prefix : {"root/main_menu/cursor_menu_star/t", "root/explosion/t"})
    for (int i = 0; i < 4; ++i)
      loaders.images[prefix + std::to_string(i)] = bench_skin::make_picture(8, 8, 0xFFFFFF60u, bench_skin::flat_pixel);
  loaders.images["root/buyers/comb_path"] = row_path(100);
  loaders.images["root/buyers/gold_path"] = row_path(50);
  loaders.images["root/gathered_flowers_control/star_path"] = row_path(10);
}

}  // namespace bench_support
