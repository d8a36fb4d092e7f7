// The shipped image fonts hold the letters of the European languages: every
// code point of ASCII, Latin-1, Latin Extended-A, the Romanian letters with a
// comma below and the Russian letters is in the font file fonts.txt names for
// each image font (as FreeType reads that file) and has a glyph in the built
// font; the font pictures stay within the renderer's texture size; and the
// new player's name box takes such letters as they are typed.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "corva/Strings.h"
#include "corva/fw/gui/EditBox.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "tests/content/ShippedContent.h"

using namespace content_test;

namespace font_coverage_test {

// The code points every image font must draw.
std::vector<uint32_t> european_letters() {
  std::vector<uint32_t> codes;
  const std::pair<uint32_t, uint32_t> ranges[] = {
      {0x20, 0x7E},    // ASCII
      {0xA0, 0xFF},    // Latin-1
      {0x100, 0x17F},  // Latin Extended-A
      {0x218, 0x21B},  // Romanian S and T with a comma below
      {0x401, 0x401}, {0x410, 0x44F}, {0x451, 0x451},  // Russian
  };
  for (const auto& range : ranges)
    for (uint32_t c = range.first; c <= range.second; ++c) codes.push_back(c);
  return codes;
}

// The image fonts of content/fonts.txt: name and font file.
std::vector<std::pair<std::string, std::string>> image_fonts() {
  std::vector<std::pair<std::string, std::string>> fonts;
  std::istringstream lines(read_bytes(std::string(CORVA_SOURCE_DIR) + "/content/fonts.txt"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind, name, file;
    if (words >> kind >> name >> file && kind == "image") fonts.emplace_back(name, file);
  }
  return fonts;
}

bool blank(uint32_t c) { return c == 0x20 || c == 0xA0 || c == 0xAD; }

TEST_F(ShippedSkin, EveryImageFontDrawsTheLettersOfTheEuropeanLanguages) {
  Skin* s = corva::fw::skin();
  s->load_resources("Loading");
  s->load_resources("Common");
  const std::vector<uint32_t> codes = european_letters();
  const auto fonts = image_fonts();
  ASSERT_EQ(fonts.size(), 4u);
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  for (const auto& [name, file] : fonts) {
    SCOPED_TRACE(name);
    // The font file has each letter.
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0) << file;
    for (uint32_t c : codes) EXPECT_NE(FT_Get_Char_Index(face, c), 0u) << std::hex << "U+" << c << " in " << file;
    FT_Done_Face(face);

    // The built font has a glyph for it: a width, and ink when drawn.
    const Skin::FontPtr font = s->font("root/fonts/" + name);
    ASSERT_TRUE(font);
    for (uint32_t c : codes) {
      const std::wstring letter(1, wchar_t(c));
      EXPECT_GT(font->CharWidth(wchar_t(c)), 0) << std::hex << "U+" << c;
      if (blank(c)) continue;
      Pax::MemoryImage picture;
      picture.Create(64, 64);
      picture.Clear();
      {
        Pax::Graphics g(&picture);
        font->DrawString(&g, 16, 40, letter, Pax::Color(255, 255, 255, 255), Pax::Rect(0, 0, 64, 64));
      }
      int ink = 0;
      for (int i = 0; i < 64 * 64; ++i) ink += (picture.GetBits()[i] >> 24) > 128;
      EXPECT_GT(ink, 0) << std::hex << "U+" << c << " draws nothing";
    }

    // The pictures stay within the largest texture side the renderer takes.
    for (const std::string& picture : {name, name + "_shadow"}) {
      std::unique_ptr<ImageLib::Image> image(ImageLib::GetImage("data/fonts/" + picture + ".png", false));
      ASSERT_TRUE(image) << picture;
      EXPECT_LE(image->mWidth, 2048) << picture;
      EXPECT_LE(image->mHeight, 2048) << picture;
    }
  }
  FT_Done_FreeType(library);
}

// The new player's name box, as the shipped skin makes it, takes letters of
// Polish, Czech, Hungarian, Turkish, Latvian and Romanian names as typed,
// and still those of Latin-1 and Russian.
TEST_F(ShippedSkin, TheNameBoxTakesTheLettersOfEuropeanNames) {
  corva::fw::skin()->load_resources("Common");
  const std::vector<std::wstring> names = {L"\u0141ucja", L"\u0160\u0165\u011bp\u00e1n", L"\u0150d\u00f6n",
                                           L"\u011e\u00fcl\u015fen", L"\u0100\u0137is", L"\u0218tefan",
                                           L"\u00c9lo\u00efse", L"\u041f\u0451\u0442\u0440"};
  for (const std::wstring& name : names) {
    SCOPED_TRACE(corva::narrow(name));
    corva::fw::EditBox box(nullptr, "root/new_user/edit");
    for (wchar_t c : name) box.KeyChar(c);
    EXPECT_EQ(box.text(), name);
  }
}

}  // namespace font_coverage_test
