/*
 * Checks glyph drawing at three levels: the static rules for texture size and pixel encoding, the
 * platform face that rasterises characters into a 32-bit bitmap, and the finished font texture
 * with its table of glyph rectangles. The last level runs on the fixture's device, because
 * building a font needs a device to create the texture on. The rectangles are texture coordinates
 * from 0 to 1, so the tests can check row layout without knowing any pixel positions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Support.h"
#include "c/g/d3d/Device.h"
#include "c/g/d3d/Font.h"
#include "c/g/d3d/Resources.h"
#include "platform/fonts/Fonts.h"

namespace d3d = corva::g::d3d;
namespace sd = platform::softdev;

namespace {

class D3dFont : public d3d_test::WindowedDevice {};

}  // namespace

// The side steps up just past 20 and 40 points. A glyph pixel takes the upper four bits of the
// bitmap's lowest byte as alpha over white, so 0x7F7F7F gives 0x7FFF. When those bits are 0, as
// for 0x0F, the whole texel is 0, not 0x0FFF.
TEST(D3dGlyphs, TextureSideAndPixels) {
  struct Side {
    int32_t points;
    uint32_t side;
  } sides[] = {{11, 256}, {20, 256}, {21, 512}, {40, 512}, {41, 1024}, {100, 1024}};
  for (auto& s : sides) EXPECT_EQ(d3d::Font::texture_side(s.points), s.side) << s.points;
  struct Pixel {
    uint32_t bitmap;
    uint16_t glyph;
  } pixels[] = {{0x0F, 0}, {0xF0, 0xFFFF}, {0x10, 0x1FFF}, {0x80, 0x8FFF}, {0x00FFFF0F, 0}, {0x7F7F7F, 0x7FFF}};
  for (auto& p : pixels) EXPECT_EQ(d3d::Font::glyph_pixel(p.bitmap), p.glyph) << std::hex << p.bitmap;
}

TEST(D3dGlyphs, FaceFromTheSystem) {
  auto face = platform::fonts::Face::open("DejaVu Sans", 15, false, false);
  ASSERT_NE(face, nullptr);
  EXPECT_NE(face->file().find("DejaVu"), std::string::npos);
  int w = 0, h = 0, wide = 0;
  face->extent('i', w, h);
  face->extent('W', wide, h);
  EXPECT_GT(w, 0);
  EXPECT_GT(wide, w);
  EXPECT_GE(h, 15);
  // Drawn at the bitmap's edge: what falls outside is left out.
  std::vector<uint32_t> bits(16 * 16, 0x00123456u);
  // With the origin at (10, 8), just the 6 by 8 corner of the bitmap may change. The fill value
  // has three different colour bytes, so a touched pixel can be told from an untouched one.
  face->draw('W', 10, 8, bits.data(), 16, 16);
  int covered = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint32_t p = bits[y * 16 + x];
      if (x < 10 || y < 8) {
        EXPECT_EQ(p, 0x00123456u);
      } else {
        EXPECT_EQ(p >> 24, 0u);
        EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
        covered += (p & 0xFF) != 0;
      }
    }
  EXPECT_GT(covered, 0);
  EXPECT_EQ(platform::fonts::Face::open("", 15, false, false), nullptr);
}

TEST_F(D3dFont, TheDevicesFont) {
  ASSERT_NE(device->text_font(), nullptr);
  const d3d::Font& font = *device->font;
  ASSERT_NE(font.texture, nullptr);
  EXPECT_EQ(font.texture->width, 256u);
  EXPECT_EQ(font.texture->format, sd::fmt::a4r4g4b4);
  EXPECT_EQ(font.first_char, 32);
  EXPECT_EQ(font.last_char, 128);
  const d3d::GlyphRect a = font.glyph(65);
  EXPECT_GT(a.right_u, a.left_u);
  EXPECT_GT(a.bottom_v, a.top_v);
  const d3d::GlyphRect none = font.glyph(300);
  EXPECT_EQ(none.left_u + none.top_v + none.right_u + none.bottom_v, 0.0f);
  EXPECT_GT(font.space_width, 1.0f);
  // Glyphs stay inside the texture, rows start at 0, later rows lie lower.
  int row_starts = 0;
  // A left edge of 0 marks a new row. The first glyph is left out because it has no predecessor to
  // lie below.
  for (int c = 32; c <= 128; ++c) {
    const d3d::GlyphRect g = font.glyph(c);
    EXPECT_LE(g.right_u, 1.0f) << c;
    EXPECT_LE(g.bottom_v, 1.0f) << c;
    if (c > 32 && g.left_u == 0.0f) {
      ++row_starts;
      EXPECT_GT(g.top_v, font.glyph(c - 1).top_v) << c;
    }
  }
  EXPECT_GE(row_starts, 1);
  // White glyphs with coverage alpha in the texture.
  sd::Surface* level = font.texture->device_texture()->level(0);
  int white = 0, other = 0;
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) {
      uint16_t p;
      std::memcpy(&p, level->bits() + y * level->pitch() + x * 2, 2);
      // Uncovered texels are entirely 0, so they are skipped before the colour bits are compared
      // with white.
      if (p == 0) continue;
      ((p & 0x0FFF) == 0x0FFF ? white : other) += 1;
    }
  EXPECT_GT(white, 100);
  EXPECT_EQ(other, 0);
  EXPECT_TRUE(level->guards_intact());
}

TEST_F(D3dFont, LargerFontsTakeLargerTextures) {
  struct Case {
    int32_t points;
    uint32_t side;
  } cases[] = {{21, 512}, {41, 1024}};
  for (auto& c : cases) {
    d3d::Font font;
    // The range is 'A' to 'Z' inclusive, so 'a' gets the zero rectangle.
    font.create(device.get(), "DejaVu Sans", c.points, false, true, 'A', 'Z');
    EXPECT_EQ(font.texture->width, c.side);
    EXPECT_GT(font.glyph('M').right_u, font.glyph('M').left_u);
    EXPECT_EQ(font.glyph('a').right_u, 0.0f);  // outside the range
  }
  // A last character below the first lays out nothing.
  d3d::Font empty;
  empty.create(device.get(), "DejaVu Sans", 11, false, false, 'Z', 'A');
  EXPECT_TRUE(empty.glyphs.empty());
}
