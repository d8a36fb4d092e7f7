// Image fonts: measuring, layer selection, bucketed drawing and the test
// font against its golden picture.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FontsTestSupport.h"
#include "framework/fonts/FontData.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"

namespace image_font_test_cases {

using fontstest::TestHost;

namespace {

// A memory image that records every blit drawn into it.
class RecordingImage : public Pax::MemoryImage {
 public:
  // Create gives the image its pixel buffer up front, so the base class has somewhere to draw when
  // Blt passes a call on.
  RecordingImage(int w, int h) { Create(w, h); }
  struct Blit {
    int x, y;
    Pax::Rect src;
    Pax::Color color;
    int mode;
  };
  // Stores the arguments of the call and then lets MemoryImage do the real drawing. The list
  // therefore holds the blits in the order they were drawn, which the order and colour tests rely
  // on.
  void Blt(Pax::Image* source, int x, int y, const Pax::Rect& src, const Pax::Color& color, int mode) override {
    blits.push_back({x, y, src, color, mode});
    MemoryImage::Blt(source, x, y, src, color, mode);
  }
  // In draw order, one entry for each call of Blt.
  std::vector<Blit> blits;
};

// Returns the descriptor statements that create a layer and give it the test font's picture.
// Callers append their own image map, whose rectangles are cells of that picture, 8 wide and 12
// high. 'A' sits at x 264, which is (65 - 32) * 8, and 'V' at 432, which is (86 - 32) * 8.
std::string layer_over_atlas(const std::string& name) {
  return "CreateLayer " + name + ";\nLayerSetImage " + name + " '" + fontstest::test_font_image() + "';\n";
}

}  // namespace

TEST(ImageFonts, TestFontMatchesGolden) {
  TestHost host;
  Pax::ImageFont font(&host, fontstest::test_font_path());
  // A failed descriptor may have asked the host for a popup; its text is the most useful message
  // here. The empty check keeps the index valid when there is none.
  ASSERT_TRUE(font.IsInitialized()) << (host.mPopups.empty() ? "" : host.mPopups[0]);
  EXPECT_EQ(font.GetAscent(), 9);
  EXPECT_EQ(font.GetHeight(), 12);
  EXPECT_EQ(font.GetLineSpacing(), 14);
  // Five characters of 8 pixels each.
  EXPECT_EQ(font.StringWidth(L"Hello"), 40);

  Pax::MemoryImage canvas;
  canvas.Create(112, 16);
  // The canvas starts as opaque black, so pixels the font does not touch have a known value to
  // compare with the golden picture.
  auto black = fontstest::solid(112, 16, 0xFF000000);
  canvas.SetBits(black.data(), 112, 16, true);
  Pax::Graphics g(&canvas);
  int width = -1;
  font.DrawLayeredString(&g, 2, 11, L"Hello, World!", Pax::Color::White, Pax::Rect(), nullptr, &width);
  // The 104 pixels drawn from x 2 end at 106, inside the canvas width of 112, so nothing is cut
  // off on the right.
  EXPECT_EQ(width, 13 * 8);
  // Written before the golden picture is read, so the drawn result is on disk even when a check
  // below fails.
  fontstest::write_png("hello.png", canvas.GetBits(), 112, 16);

  std::unique_ptr<ImageLib::Image> golden(ImageLib::ReadPNGFile(fontstest::data_dir() + "/golden-hello.png"));
  ASSERT_TRUE(golden);
  // The sizes are asserted first because the loop below indexes both pixel arrays with the same
  // 112 * 16 range.
  ASSERT_EQ(golden->mWidth, 112);
  ASSERT_EQ(golden->mHeight, 16);
  int differing = 0;
  // Adds 1 for each pixel that differs in any of its 32 bits, alpha included, so the match must be
  // exact.
  for (int i = 0; i < 112 * 16; ++i) differing += canvas.GetBits()[i] != golden->mBits[i];
  EXPECT_EQ(differing, 0) << "see hello.png in the test's run folder";
}

TEST(ImageFonts, SpacingAndKerning) {
  TestHost host;
  TempFolder dir;
  // 'x' is mapped to an empty rectangle with width 0, a glyph that takes no room itself but still
  // counts as a character for spacing.
  dir.write("f.txt", layer_over_atlas("L") +
                         "LayerSetImageMap L ('A', 'V', 'x') ((264, 0, 8, 12), (432, 0, 8, 12), (0, 0, 0, 0));\n"
                         "LayerSetCharWidths L ('A', 'V', 'x') (8, 8, 0);\n"
                         "LayerSetSpacing L 1;\nLayerSetKerningPairs L ('AV') (-3);\n");
  Pax::ImageFont font(&host, dir.file("f.txt"));
  ASSERT_TRUE(font.IsInitialized());
  // The first character adds its bare width; each later one adds its width, the spacing of 1 and
  // the kerning with the one before. "AV" is 8 + 6 = 14, while "VA" has no kerning pair and is 17.
  // In "AxA" the 'x' adds 0 + 1, so the sum is 8 + 1 + 9 = 18.
  struct Case {
    std::wstring text;
    int width;
  } cases[] = {
      {L"", 0}, {L"A", 8}, {L"AV", 8 + (8 - 3 + 1)}, {L"VA", 8 + 8 + 1}, {L"AxA", 8 + 1 + 8 + 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(font.StringWidth(c.text), c.width) << std::string(c.text.begin(), c.text.end());
    RecordingImage dest(64, 16);
    Pax::Graphics g(&dest);
    // Starts at -1, a width no case expects, so a draw call that left it unwritten would fail the
    // check.
    int drawn = -1;
    font.DrawLayeredString(&g, 0, 12, c.text, Pax::Color::White, Pax::Rect(), nullptr, &drawn);
    EXPECT_EQ(drawn, c.width);
  }
  // The second argument is the previous character: this is the advance of 'V' after 'A', with
  // kerning and spacing, whereas CharWidth below leaves both out.
  EXPECT_EQ(font.CharAdvance(L'V', L'A'), 8 - 3 + 1);
  EXPECT_EQ(font.CharWidth(L'V'), 8);
  // A character of a block the font lacks has no width of its own.
  EXPECT_EQ(font.CharWidth(wchar_t(0x141)), 0);
}

// A character the font lacks draws nothing and measures nothing: never the
// character of block 0 that shares its low byte (U+65E5 is not U+00E5, U+672C
// is not ',').
TEST(ImageFonts, CharactersTheFontLacksDrawNothing) {
  TestHost host;
  Pax::ImageFont font(&host, fontstest::test_font_path());
  ASSERT_TRUE(font.IsInitialized());
  const int w = 96, h = 16;
  // Draws the text on a fresh black canvas and returns a copy of the pixels, because the canvas
  // itself ends with the call. Two results can then be compared as whole pictures.
  auto draw = [&](const std::wstring& text, int* width) {
    Pax::MemoryImage canvas;
    canvas.Create(w, h);
    auto black = fontstest::solid(w, h, 0xFF000000);
    canvas.SetBits(black.data(), w, h, true);
    Pax::Graphics g(&canvas);
    font.DrawLayeredString(&g, 2, 11, text, Pax::Color::White, Pax::Rect(), nullptr, width);
    return std::vector<uint32_t>(canvas.GetBits(), canvas.GetBits() + w * h);
  };
  // The missing characters are picked for their low bytes: U+0141, U+2C41 and U+1F641 end in 0x41,
  // which is 'A', and U+0121 in 0x21, which is '!'. The literal before "B" is split because B is a
  // hex digit and would otherwise be read as part of the escape.
  struct Case {
    std::wstring text;
    std::wstring shown;  // what the font draws of it
  } cases[] = {
      {L"\x672C", L""},
      {L"Zo \x65E5\x672C", L"Zo "},
      {L"A\x0141\x2C41" L"B", L"AB"},
      {L"\x0141\x0121", L""},
      {L"x\U0001F641y", L"xy"},
  };
  for (const Case& c : cases) {
    // Prints the character codes, which stay readable in a log where the characters themselves may
    // not.
    SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.text.begin(), c.text.end())));
    int drawn = -1, want = -1;
    const std::vector<uint32_t> got = draw(c.text, &drawn);
    // The reference picture comes from the same font drawing only the characters it has, so a
    // missing one must neither leave pixels nor shift what follows.
    const std::vector<uint32_t> expected = draw(c.shown, &want);
    EXPECT_EQ(drawn, want);
    EXPECT_EQ(font.StringWidth(c.text), font.StringWidth(c.shown));
    EXPECT_TRUE(got == expected) << "drawn as another character";
  }
  // The characters of block 0 the font has still draw.
  int width = -1;
  EXPECT_NE(draw(L",", &width), draw(L"", &width));
  EXPECT_EQ(width, 8);
}

TEST(ImageFonts, OrdersClampIntoBuckets) {
  TestHost host;
  TempFolder dir;
  // The four cells start at x 0, 8, 16 and 24, so the source x of a recorded blit tells which
  // character it drew.
  dir.write("f.txt", layer_over_atlas("L") +
                         "LayerSetImageMap L ('w', 'x', 'y', 'z') ((0, 0, 8, 12), (8, 0, 8, 12), (16, 0, 8, 12), "
                         "(24, 0, 8, 12));\n"
                         "LayerSetCharWidths L ('w', 'x', 'y', 'z') (8, 8, 8, 8);\n"
                         "LayerSetCharOrders L ('w', 'x', 'y', 'z') (200, -128, -200, 127);\n");
  Pax::ImageFont font(&host, dir.file("f.txt"));
  RecordingImage dest(64, 16);
  Pax::Graphics g(&dest);
  font.DrawString(&g, 0, 12, L"wxyz", Pax::Color::White, Pax::Rect());
  // Buckets 255, 0, 0 (clamped), 255: equal buckets keep the string's order.
  std::vector<int> xs;
  // The bucket is the order plus 128, held within 0 to 255: 200 gives 328 and becomes 255, -200
  // gives -72 and becomes 0. 'x' and 'y' in bucket 0 are thus drawn first, then 'w' and 'z' in
  // bucket 255.
  for (auto& b : dest.blits) xs.push_back(b.src.mX);
  EXPECT_EQ(xs, (std::vector<int>{8, 16, 0, 24}));
}

TEST(ImageFonts, GlyphsBeyondThePoolAreNeitherDrawnNorCounted) {
  // The pool holds 4096 glyphs, shared by the layers of one draw. Two layers use two glyphs for
  // each character, so 2049 characters would need 4098; the pool is full after 2048 characters and
  // the width stops there too.
  struct Case {
    int layers;
    int chars;
    int drawn;
    int width;
  } cases[] = {
      {1, 4096, 4096, 4096 * 8},
      {1, 4097, 4096, 4096 * 8},
      {2, 2049, 4096, 2048 * 8},
  };
  TestHost host;
  for (const Case& c : cases) {
    TempFolder dir;
    std::string body;
    // Each layer maps 'A' to the same cell, so one character costs as many glyphs as there are
    // layers.
    for (int i = 0; i < c.layers; ++i) {
      const std::string name = "L" + std::to_string(i);
      body += layer_over_atlas(name) + "LayerSetImageMap " + name + " ('A') ((264, 0, 8, 12));\nLayerSetCharWidths " +
              name + " ('A') (8);\n";
    }
    dir.write("f.txt", body);
    Pax::ImageFont font(&host, dir.file("f.txt"));
    // Only 8 pixels wide on purpose: the rectangles are expected for glyphs far outside the image
    // as well, so the count measures the pool and not what is visible.
    RecordingImage dest(8, 16);
    Pax::Graphics g(&dest);
    std::list<Pax::Rect> rects;
    int width = -1;
    font.DrawLayeredString(&g, 0, 12, std::wstring(size_t(c.chars), L'A'), Pax::Color::White, Pax::Rect(), &rects,
                           &width);
    EXPECT_EQ(int(rects.size()), c.drawn) << c.chars;
    EXPECT_EQ(width, c.width) << c.chars;
  }
}

TEST(ImageFonts, MetricsOfTwoLayers) {
  // Whichever layer comes first: the larger ascent and height, the smaller
  // padding, the larger line-spacing offset.
  const std::string a = "LayerSetAscent A 9;\nLayerSetAscentPadding A 2;\nLayerSetLineSpacingOffset A 1;\n"
                        "LayerSetDefaultHeight A 12;\n";
  const std::string b = "LayerSetAscent B 11;\nLayerSetAscentPadding B 1;\nLayerSetLineSpacingOffset B 3;\n"
                        "LayerSetDefaultHeight B 14;\n";
  TestHost host;
  // Running both creation orders shows that the combined values do not depend on which layer comes
  // first or last.
  for (bool aFirst : {true, false}) {
    TempFolder dir;
    dir.write("f.txt", aFirst ? "CreateLayer A;\nCreateLayer B;\n" + a + b : "CreateLayer B;\nCreateLayer A;\n" + a + b);
    Pax::ImageFont font(&host, dir.file("f.txt"));
    ASSERT_TRUE(font.IsInitialized());
    EXPECT_EQ(font.GetAscent(), 11);
    EXPECT_EQ(font.GetHeight(), 14);
    EXPECT_EQ(font.GetAscentPadding(), 1);
    EXPECT_EQ(font.GetLineSpacingOffset(), 3);
    // Height less ascent: 14 - 11 = 3.
    EXPECT_EQ(font.GetDescent(), 3);
  }
}

TEST(ImageFonts, TagsAndPointRangesSelectLayers) {
  TestHost host;
  TempFolder dir;
  dir.write("f.txt",
            "SetDefaultPointSize 12;\nCreateLayer Plain;\nLayerSetAscent Plain 5;\nLayerExcludeTags Plain ('bold');\n"
            "CreateLayer Bold;\nLayerSetAscent Bold 7;\nLayerRequireTags Bold ('Bold');\n"
            "CreateLayer Big;\nLayerSetAscent Big 20;\nLayerPointRange Big 20 -1;\n");
  Pax::ImageFont font(&host, dir.file("f.txt"));
  EXPECT_EQ(font.GetPointSize(), 12);
  // At size 12 without tags only Plain applies: Bold lacks its required tag and Big starts at 20.
  EXPECT_EQ(font.GetAscent(), 5);
  // AddTag returns whether the tag was new. Tags are compared without regard to case, so "BOLD" is
  // already there.
  EXPECT_TRUE(font.AddTag("bold"));
  EXPECT_FALSE(font.AddTag("BOLD"));
  EXPECT_TRUE(font.HasTag("Bold"));
  // Prepare selects the layers again after a change of tags or size; mActiveLayers is read
  // directly below and must be up to date.
  font.Prepare();
  EXPECT_EQ(font.GetAscent(), 7);
  // The tag brings in Bold and, through the exclusion, drops Plain, which leaves one layer.
  EXPECT_EQ(font.mActiveLayers.size(), 1u);
  EXPECT_TRUE(font.RemoveTag("BOLD"));
  EXPECT_FALSE(font.RemoveTag("bold"));
  font.SetPointSize(30);
  font.Prepare();
  EXPECT_EQ(font.GetAscent(), 20);
  // Without the tag Plain is back, and size 30 also admits Big, whose upper limit of -1 means no
  // limit. The ascent is the larger of 5 and 20.
  EXPECT_EQ(font.mActiveLayers.size(), 2u);
}

TEST(ImageFonts, ScaledFontsDrawFromTheirOwnImage) {
  TestHost host;
  TempFolder dir;
  dir.write("f.txt", layer_over_atlas("L") +
                         "LayerSetImageMap L ('A') ((264, 0, 8, 12));\nLayerSetCharWidths L ('A') (8);\n"
                         "LayerSetAscent L 9;\n");
  Pax::ImageFont font(&host, dir.file("f.txt"));
  Pax::FontLayer* layer = font.GetFontData()->mFontLayerList.front().get();
  // At scale 1 the active layer draws straight from the descriptor's image, with no copy made.
  ASSERT_EQ(font.mActiveLayers.front().mImage, layer->mImage);
  font.SetScale(2.0);
  // Two characters of 8 pixels at scale 2: 2 * 8 * 2 = 32.
  EXPECT_EQ(font.StringWidth(L"AA"), 32);
  EXPECT_EQ(font.GetAscent(), 18);
  const Pax::ActiveFontLayer& active = font.mActiveLayers.front();
  ASSERT_NE(active.mImage, nullptr);
  EXPECT_NE(active.mImage, layer->mImage);
  // The scaled image holds only the mapped glyph, so its rectangle moves from x 264 to 0 while its
  // size doubles from 8 x 12 to 16 x 24.
  EXPECT_EQ(*active.GetRect('A'), Pax::Rect(0, 0, 16, 24));
  EXPECT_EQ(active.mImage->mWidth, 16);
  EXPECT_EQ(active.mImage->mHeight, 24);
}

TEST(ImageFonts, DigitsOfTheNoColourListDrawWhite) {
  TestHost host;
  TempFolder dir;
  // The layer halves alpha, and the list names the digits but not 'a', so the two characters show
  // the two colour paths side by side.
  dir.write("f.txt", layer_over_atlas("L") +
                         "LayerSetImageMap L ('1', 'a') ((136, 0, 8, 12), (520, 0, 8, 12));\n"
                         "LayerSetCharWidths L ('1', 'a') (8, 8);\nLayerSetColorMult L (1, 1, 1, 0.5);\n"
                         "Define NoColorCharList ('0', '1', '2', '3', '4', '5', '6', '7', '8', '9');\n");
  Pax::ImageFont font(&host, dir.file("f.txt"));
  RecordingImage dest(32, 16);
  Pax::Graphics g(&dest);
  font.DrawString(&g, 0, 12, L"1a", Pax::Color(200, 10, 20, 255), Pax::Rect());
  ASSERT_EQ(dest.blits.size(), 2u);
  // The digit swaps the requested colour for white, yet the layer's multiplier still applies: 255
  // * 0.5 = 127.5, cut to 127.
  EXPECT_EQ(dest.blits[0].color, Pax::Color(255, 255, 255, 127));
  EXPECT_EQ(dest.blits[1].color, Pax::Color(200, 10, 20, 127));
  // The context's colour and tint flag come back.
  EXPECT_EQ(g.GetColor(), Pax::Color(0, 0, 0, 255));
  EXPECT_FALSE(g.GetTintImages());
}

TEST(ImageFonts, FailedDescriptorDrawsNothing) {
  TestHost host;
  TempFolder dir;
  // The last statement lacks its value and fails the descriptor. The ones before it are valid and
  // give 'A' a cell and a width, so the zero width below comes from the failure and not from an
  // unmapped character.
  dir.write("f.txt", layer_over_atlas("L") + "LayerSetImageMap L ('A') ((264, 0, 8, 12));\n"
                     "LayerSetCharWidths L ('A') (8);\nLayerSetAscent L;\n");
  Pax::ImageFont font(&host, dir.file("f.txt"));
  EXPECT_EQ(font.StringWidth(L"AAA"), 0);
  RecordingImage dest(32, 16);
  Pax::Graphics g(&dest);
  int width = -1;
  font.DrawLayeredString(&g, 0, 12, L"AAA", Pax::Color::White, Pax::Rect(), nullptr, &width);
  EXPECT_EQ(width, 0);
  EXPECT_TRUE(dest.blits.empty());
}

TEST(ImageFonts, ReloadWithBrokenDescriptorDrawsNothing) {
  TestHost host;
  TempFolder dir;
  const std::string good = layer_over_atlas("L") + "LayerSetImageMap L ('A') ((264, 0, 8, 12));\n"
                           "LayerSetCharWidths L ('A') (8);\n";
  dir.write("f.txt", good);
  Pax::ImageFont font(&host, dir.file("f.txt"));
  // The copy shares the font data with the original at this point, so the reload below must give
  // the original new data instead of changing the shared data.
  Pax::ImageFont copy(font);
  EXPECT_EQ(font.StringWidth(L"AA"), 16);
  // The list is opened but not closed, which fails the parse after the good statements have been
  // read.
  dir.write("f.txt", good + "LayerSetSpacing L (;\n");
  font.ReloadDescriptor();
  EXPECT_EQ(font.StringWidth(L"AA"), 0);
  RecordingImage dest(32, 16);
  Pax::Graphics g(&dest);
  font.DrawString(&g, 0, 12, L"AA", Pax::Color::White, Pax::Rect());
  EXPECT_TRUE(dest.blits.empty());
  // The copy keeps the data it shared.
  EXPECT_EQ(copy.StringWidth(L"AA"), 16);
  dir.write("f.txt", good);
  // A failed reload is not final: once the file is valid again, the same font object works as
  // before.
  font.ReloadDescriptor();
  EXPECT_EQ(font.StringWidth(L"AA"), 16);
}

TEST(ImageFonts, SharedDataCountedAcrossThreads) {
  TestHost host;
  auto font = std::make_unique<Pax::ImageFont>(&host, fontstest::test_font_path());
  // The raw pointer stays valid because the font above holds a reference until the end of the
  // test.
  Pax::FontData* data = font->GetFontData();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      // Each turn takes and drops two references, by copy and by clone, so the eight threads make
      // 32,000 increments and as many decrements. A count that was not atomic could lose some of
      // them.
      for (int i = 0; i < 2000; ++i) {
        Pax::ImageFont copy(*font);
        std::unique_ptr<Pax::Font> clone(copy.Clone());
      }
    });
  // The threads must be finished before the count is read, and before the font they refer to goes
  // away.
  for (auto& t : threads) t.join();
  EXPECT_EQ(data->RefCount(), 1);
}

}  // namespace image_font_test_cases
