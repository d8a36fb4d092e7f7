/*
 * Draws a range of characters into one square texture and records where each glyph lies in it.
 * create() renders the glyphs into a bitmap in memory, copies that into level 0 of the texture and
 * then builds the smaller levels. glyph() afterwards returns the recorded rectangles as fractions
 * of the texture side.
 */
#include "c/g/d3d/Font.h"

#include <cstring>
#include <vector>

#include "c/g/d3d/Resources.h"
#include "corva/Throw.h"
#include "platform/fonts/Fonts.h"

namespace corva {
namespace g {
namespace d3d {

Font::Font() = default;

Font::~Font() {
  if (owns_texture) delete texture;
  texture = nullptr;
}

// Both limits are inclusive: height 20 gives 256, 21 gives 512 and 41 gives 1024.
uint32_t Font::texture_side(int32_t height) { return height <= 20 ? 256 : height <= 40 ? 512 : 1024; }

GlyphRect Font::glyph(uint32_t code) const {
  if (code < 256) return table[code];
  auto it = glyphs.find(static_cast<uint16_t>(code));
  return it != glyphs.end() ? it->second : GlyphRect();
}

void Font::create(Device* device_, const char* face_name, int32_t height, bool bold, bool italic, uint8_t first,
                  uint8_t last) {
  first_char = first;
  last_char = last;
  device = device_;
  const uint32_t d = texture_side(height);
  if (texture && owns_texture) delete texture;
  texture = new Texture(device);
  owns_texture = true;
  texture->create(d, d, sd::fmt::a4r4g4b4, 1, sd::pool_managed, 0, 1, nullptr);
  const float r = static_cast<float>(texture->width) / static_cast<float>(d);

  // The height in pixels: points at the screen's dots per inch, rounded as
  // a multiply-divide rounds.
  const int64_t dpi = static_cast<int64_t>(platform::fonts::screen_dpi * r);
  // Adding 36, half of 72, rounds to nearest: height 11 at 96 dpi gives 1092 / 72 = 15, where
  // plain division would give 14.
  const int pixels = static_cast<int>((int64_t(height) * dpi + 36) / 72);
  std::unique_ptr<platform::fonts::Face> face =
      platform::fonts::Face::open(face_name ? face_name : "", pixels, bold, italic);
  if (!face) raise(SourceLocation{"src\\d3d\\font", 424, "corva::g::d3d::Font::create"}, Exception("Can't create font"));

  std::vector<uint32_t> bitmap(size_t(d) * d, 0);
  int x = 0, y = 0;
  // The counter is an int because a uint8_t could never exceed a last of 255, and the loop would
  // not end.
  for (int code = first; code <= last; ++code) {
    int w = 0, h = 0;
    face->extent(static_cast<uint32_t>(code), w, h);
    // One spare pixel follows each glyph. With a side of 256, x = 250 and w = 8 need 259, so the
    // glyph starts a new row.
    if (x + w + 1 > static_cast<int>(d)) {
      y += h + 1;
      x = 0;
    }
    face->draw(static_cast<uint32_t>(code), x, y, bitmap.data(), static_cast<int>(d), static_cast<int>(d));
    const float fd = static_cast<float>(d);
    const GlyphRect g{x / fd, y / fd, (x + w) / fd, (y + h) / fd};
    glyphs.emplace(static_cast<uint16_t>(code), g);
    if (code < 256) table[code] = g;
    x += w + 1;
  }
  const GlyphRect space = glyph(32);
  // Multiplying by the side undoes the division above, so the width is in pixels.
  space_width = (space.right_u - space.left_u) * static_cast<float>(d);

  // Into level 0 of the texture, within its locked rectangle.
  std::unique_ptr<Surface> level(texture->surface(0));
  Image::Lock lock(level.get(), 2);
  level->lock(lock, nullptr, 2);
  const uint32_t rows = std::min<uint32_t>(d, static_cast<uint32_t>(level->height));
  const uint32_t columns = std::min<uint32_t>(d, static_cast<uint32_t>(level->width));
  const int bytes = pel_size_of(level->format.type);
  for (uint32_t j = 0; j < rows; ++j) {
    // Rows are stepped by the lock's pitch, which can be larger than the pixels of one row.
    uint8_t* row = lock.pixels + size_t(j) * lock.pitch;
    for (uint32_t i = 0; i < columns; ++i) {
      const uint16_t p = glyph_pixel(bitmap[size_t(j) * d + i]);
      if (bytes == 2) {
        std::memcpy(row + size_t(i) * 2, &p, 2);
      } else if (bytes == 4) {
        // A wider format: the same white and coverage at eight bits.
        const uint32_t a = (p >> 12) * 0x11u;
        // Multiplying by 0x11 spreads four bits over eight: coverage 0x8 becomes 0x88 and the
        // pixel 0x88FFFFFF. A zero pixel stays entirely zero.
        const uint32_t v = p ? (a << 24 | 0xFFFFFFu) : 0;
        std::memcpy(row + size_t(i) * 4, &v, 4);
      }
    }
  }
  // The level must be unlocked and its surface let go before generate_mipmaps() opens level 0
  // again to read it.
  level->unlock(lock);
  lock.pixels = nullptr;
  level.reset();
  texture->generate_mipmaps();
}

}  // namespace d3d
}  // namespace g
}  // namespace corva
