// System fonts: metrics and advances against FreeType itself, and the layout
// of the glyph image they draw from (not DejaVu's pixels).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "FontsTestSupport.h"
#include "framework/fonts/FontData.h"
#include "framework/fonts/ImageFont.h"
#include "framework/fonts/SysFont.h"
#include "framework/graphics/Graphics.h"
#include "platform/fonts/Fonts.h"

namespace sys_font_test_cases {

namespace {

// Metrics of the face file read straight through FreeType at a pixel size.
struct Reference {
  // Whole pixels, rounded to nearest; advances has one entry per character of the text, in order.
  int ascent = 0, height = 0;
  std::vector<int> advances;
};

Reference reference(const std::string& file, int pixels, const std::wstring& text) {
  Reference r;
  FT_Library lib;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
  // function that returns one.
  EXPECT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
  // A width of 0 tells FreeType to use the height for both.
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
  // FreeType gives these metrics in 64ths of a pixel, so adding 32 before the shift rounds to
  // nearest: 950 (14.84 pixels) becomes 982 >> 6 = 15.
  r.ascent = int((face->size->metrics.ascender + 32) >> 6);
  // The descender is negative below the baseline, so subtracting it adds its depth. The sum is
  // rounded once: 14.4 + 3.4 gives 18, where rounding each part would give 17.
  r.height = int((face->size->metrics.ascender - face->size->metrics.descender + 32) >> 6);
  for (wchar_t c : text) {
    FT_Load_Char(face, FT_ULong(c), FT_LOAD_DEFAULT);
    r.advances.push_back(int((face->glyph->advance.x + 32) >> 6));
  }
  // The face goes before its library, because closing the library destroys the faces that still
  // belong to it.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return r;
}

}  // namespace

TEST(SystemFonts, MetricsAndWidthsFollowTheFace) {
  fontstest::TestHost host;
  struct Case {
    int points;
    int pixels;
  } cases[] = {{9, 12}, {12, 16}, {14, 19}, {20, 27}};
  for (const Case& c : cases) {
    EXPECT_EQ(platform::fonts::points_to_pixels(c.points), c.pixels);
    Pax::SysFont font("DejaVu Sans", c.points);
    ASSERT_NE(font.mFace, nullptr);
    const std::wstring text = L"Wide text, \u0416!";
    // Reads the file the font itself chose, so the comparison holds wherever the system keeps its
    // fonts.
    Reference r = reference(font.mFace->file(), c.pixels, text);
    EXPECT_EQ(font.GetAscent(), r.ascent) << c.points;
    EXPECT_EQ(font.GetHeight(), r.height) << c.points;
    // The string's width must equal the sum of advances rounded one by one, with no kerning
    // between pairs. The text includes a Cyrillic letter, so it goes beyond Latin-1.
    int sum = 0;
    for (int a : r.advances) sum += a;
    EXPECT_EQ(font.StringWidth(text), sum) << c.points;
    EXPECT_EQ(font.CharWidth(L'W'), r.advances[0]);
  }
}

TEST(SystemFonts, MissingFacesBecomeDejaVuSans) {
  fontstest::TestHost host;
  // The last name differs from the real family by case alone, and must end at the same face as the
  // two unknown names.
  for (const char* name : {"Arial Unicode MS", "No Such Face 12345", "dejavu sans"}) {
    Pax::SysFont font(name, 12);
    ASSERT_NE(font.mFace, nullptr) << name;
    EXPECT_EQ(font.mFace->family(), "DejaVu Sans") << name;
  }
  Pax::SysFont bold("DejaVu Sans", 12, true, true);
  ASSERT_NE(bold.mFace, nullptr);
  // Both style flags together must pick the bold oblique file, not the plain one or a face with a
  // single style.
  EXPECT_NE(bold.mFace->file().find("BoldOblique"), std::string::npos) << bold.mFace->file();
}

// A face opened from its file is that file, whatever a look-up would choose:
// its metrics are the file's own, and a file that is missing or not a font
// gives no face rather than another one.
TEST(SystemFonts, FaceFromItsFileIsThatFile) {
  fontstest::TestHost host;
  // A bold face is looked up so that its file is not the regular one, while family() gives the
  // same name for both. Opening by family alone would therefore show up as a different file or
  // other metrics.
  std::unique_ptr<platform::fonts::Face> looked_up = platform::fonts::Face::open("DejaVu Sans", 19, true, false);
  ASSERT_NE(looked_up, nullptr);
  const std::string file = looked_up->file();
  std::unique_ptr<platform::fonts::Face> face = platform::fonts::Face::open_file(file, 19);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->file(), file);
  EXPECT_EQ(face->family(), "DejaVu Sans");
  const std::wstring text = L"Wide text, \u0416!";
  const Reference r = reference(file, 19, text);
  EXPECT_EQ(face->ascent(), r.ascent);
  EXPECT_EQ(face->height(), r.height);
  // Compared one by one, so errors that would cancel out in a sum are seen.
  for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(face->advance(uint32_t(text[i])), r.advances[i]) << i;

  // This file exists and can be read, so it tests the refusal of content that is no font; the
  // first path below tests a missing file that bears a font's name.
  const std::string not_a_font = std::string(CORVA_TEST_BINARY_DIR) + "/CMakeCache.txt";
  for (const std::string& path : {std::string("/nowhere/DejaVuSans-Bold.ttf"), not_a_font, std::string()})
    EXPECT_EQ(platform::fonts::Face::open_file(path, 19), nullptr) << path;
  // A good file with a size of 0 gives no face either.
  EXPECT_EQ(platform::fonts::Face::open_file(file, 0), nullptr);
}

TEST(SystemFonts, EmptyStringIsNotMeasured) {
  fontstest::TestHost host;
  Pax::SysFont font("DejaVu Sans", 12);
  // The count is compared with its value after construction, so measuring done while the font was
  // set up does not matter.
  const int before = font.mMeasureCount;
  EXPECT_EQ(font.StringWidth(L""), 0);
  EXPECT_EQ(font.mMeasureCount, before);
  EXPECT_GT(font.StringWidth(L"a"), 0);
  EXPECT_EQ(font.mMeasureCount, before + 1);
}

TEST(SystemFonts, GlyphImageLayout) {
  fontstest::TestHost host;
  Pax::SysFont font("DejaVu Sans", 12);
  // Each cell is twice as wide as 'W'. If 'W' advances 16, k is 32 and the x offset -8, so a glyph
  // of that width sits at 8 to 24 with a margin on both sides for parts that overhang.
  const int k = 2 * font.CharWidth(L'W');
  const int h = font.GetHeight();
  std::unique_ptr<Pax::ImageFont> drawing(font.RenderToImageFont());
  Pax::FontLayer* layer = drawing->GetFontData()->mFontLayerList.front().get();
  ASSERT_NE(layer->mImage, nullptr);
  EXPECT_EQ(layer->mImage->mWidth, 514 * k);
  EXPECT_EQ(layer->mImage->mHeight, 2 * h);
  EXPECT_EQ(layer->mAscent, font.GetAscent());
  EXPECT_EQ(layer->mHeight, h);
  struct Case {
    uint32_t c;
    int cell;
  } cases[] = {{31, 0}, {'A', 'A' - 31}, {255, 224}, {0x400, 225}, {0x416, 225 + 0x16}, {0x4FF, 480}};
  for (const Case& c : cases) {
    const Pax::CharData* d = layer->GetCharData(c.c);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->mImageRect, Pax::Rect(c.cell * k, 0, k, 2 * h)) << c.c;
    EXPECT_EQ(d->mOffsetX, -(k / 4));
    EXPECT_EQ(d->mOffsetY, -(h / 2));
    EXPECT_EQ(d->mWidth, font.CharWidth(wchar_t(c.c))) << c.c;
  }
  // A control character has an entry too, but with an empty rectangle and no width, so it costs
  // nothing when drawn.
  const Pax::CharData* control = layer->GetCharData(7);
  EXPECT_EQ(control->mWidth, 0);
  EXPECT_EQ(control->mImageRect, Pax::Rect());
  // Every glyph pixel is white; the coverage is its alpha.
  auto* image = dynamic_cast<Pax::MemoryImage*>(layer->mImage.get());
  ASSERT_NE(image, nullptr);
  const uint32_t* bits = image->GetBits();
  int covered = 0;
  for (int i = 0; i < image->mWidth * image->mHeight; ++i) {
    EXPECT_EQ(bits[i] & 0xFFFFFF, 0xFFFFFFu);
    covered += (bits[i] >> 24) != 0;
  }
  // A blank image would pass the white check above, so some coverage is required as well.
  EXPECT_GT(covered, 0);
}

TEST(SystemFonts, DrawsOnTheBaselineWithinTheAdvance) {
  fontstest::TestHost host;
  Pax::SysFont font("DejaVu Sans", 12);
  Pax::MemoryImage canvas;
  auto black = fontstest::solid(64, 40, 0xFF000000);
  canvas.SetBits(black.data(), 64, 40, true);
  Pax::Graphics g(&canvas);
  const int x = 10, y = 25;
  font.DrawString(&g, x, y, L"H", Pax::Color::White, Pax::Rect());
  const int w = font.CharWidth(L'H');
  // The start values lie outside the canvas, so the first lit pixel replaces both.
  int lit = 0, top = 99, bottom = -1;
  for (int py = 0; py < 40; ++py)
    for (int px = 0; px < 64; ++px)
      if (canvas.GetBits()[py * 64 + px] & 0xFF) {
        ++lit;
        EXPECT_GE(px, x);
        EXPECT_LT(px, x + w);
        top = std::min(top, py);
        bottom = std::max(bottom, py);
      }
  EXPECT_GT(lit, 0);
  // "H" stands on the baseline and reaches no higher than the ascent.
  EXPECT_GE(bottom, y - 2);
  EXPECT_LE(bottom, y);
  EXPECT_GE(top, y - font.GetAscent());
  // Characters below 31 neither draw nor advance.
  std::unique_ptr<Pax::ImageFont> drawing(font.RenderToImageFont());
  EXPECT_EQ(drawing->StringWidth(std::wstring(1, wchar_t(5))), 0);
}

TEST(SystemFonts, CloneOwnsItsOwnFace) {
  fontstest::TestHost host;
  Pax::SysFont font("DejaVu Sans", 12, false, false, true);
  std::unique_ptr<Pax::Font> clone(font.Clone());
  auto* sys = dynamic_cast<Pax::SysFont*>(clone.get());
  ASSERT_NE(sys, nullptr);
  // Each font owns its face, so either one can be destroyed without leaving the other with a
  // dangling pointer.
  EXPECT_NE(sys->mFace.get(), font.mFace.get());
  EXPECT_EQ(clone->GetAscent(), font.GetAscent());
  EXPECT_EQ(clone->StringWidth(L"Same"), font.StringWidth(L"Same"));
}

}  // namespace sys_font_test_cases
