#pragma once
// Glyph fonts: the characters of a system font drawn once into one texture
// as white glyphs whose alpha is the coverage, with the rectangle of every
// glyph in texture coordinates.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace corva {
namespace g {
namespace d3d {

class Device;
class Texture;

struct GlyphRect {
  float left_u = 0, top_v = 0, right_u = 0, bottom_v = 0;
};

class Font {
 public:
  Font();
  virtual ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Throws "Can't create font" when no face can be opened.
  void create(Device* device, const char* face, int32_t height, bool bold, bool italic, uint8_t first,
              uint8_t last);
  GlyphRect glyph(uint32_t code) const;

  // The texture side for a height in points.
  static uint32_t texture_side(int32_t height);
  // One 32-bit bitmap pixel as a 16-bit white glyph pixel with coverage alpha.
  static uint16_t glyph_pixel(uint32_t bitmap_pixel) {
    const uint32_t c = (bitmap_pixel >> 4) & 0x0F;
    return c ? static_cast<uint16_t>(0x0FFF + c * 0x1000) : 0;
  }

  Device* device = nullptr;
  Texture* texture = nullptr;
  bool owns_texture = true;
  float space_width = 1.0f;
  uint16_t first_char = 0;
  uint16_t last_char = 0;
  std::map<uint16_t, GlyphRect> glyphs;
  GlyphRect table[256];
};

}  // namespace d3d
}  // namespace g
}  // namespace corva
