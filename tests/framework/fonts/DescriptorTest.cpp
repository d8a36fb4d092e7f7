// The font descriptor commands, seen through the error popups of the
// application host and the layers they build.

#include <gtest/gtest.h>

#include "FontsTestSupport.h"
#include "framework/fonts/FontData.h"
#include "framework/fonts/ImageFont.h"

namespace descriptor_test_cases {

using fontstest::TestHost;

namespace {

// The start of every test descriptor: one layer over the test font's atlas.
std::string prelude() {
  // The image path is absolute because a relative one would be looked up beside the descriptor in
  // the temporary folder. Bodies appended to this text refer to the layer as L.
  return "CreateLayer L;\nLayerSetImage L '" + fontstest::test_font_image() + "';\n";
}

// The message part of a popup: between the header line and " on Line".
std::string message_of(const std::string& popup) {
  const size_t start = popup.find("\r\n");
  const size_t end = popup.find(" on Line ");
  // This check has to come before the substr: with start at npos, start + 2 would wrap round to 1.
  if (start == std::string::npos) return popup;
  return popup.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
}

// What one load left behind. The font is kept alive because the tests look at layers it owns, and
// the popups are copied because the host's list is emptied by the next load. messages[i] is the
// shortened form of popups[i].
struct Loaded {
  std::unique_ptr<Pax::ImageFont> font;
  std::vector<std::string> messages;
  std::vector<std::string> popups;
};

Loaded load(TestHost& host, TempFolder& dir, const std::string& body) {
  dir.write("font.txt", body);
  host.mPopups.clear();
  Loaded out;
  // The constructor reads and runs the descriptor, so the popups are complete once it returns.
  out.font = std::make_unique<Pax::ImageFont>(&host, dir.file("font.txt"));
  out.popups = host.mPopups;
  for (const std::string& p : host.mPopups) out.messages.push_back(message_of(p));
  return out;
}

}  // namespace

TEST(FontDescriptor, ErrorMessages) {
  struct Case {
    const char* name;
    std::string body;
    // The whole list is compared, in order. A missing layer gives two entries: the failed lookup
    // reports first, then the command that needed the layer.
    std::vector<std::string> messages;
  } cases[] = {
      {"parameter count", prelude() + "LayerSetAscent L;", {"Invalid Number of Parameters"}},
      {"define of a number", "Define 1x 2;", {"Invalid Paramater Type"}},
      {"draw mode 2", prelude() + "LayerSetDrawMode L 2;", {"Invalid Paramater Type"}},
      {"two-character entry", prelude() + "LayerSetCharWidths L ('ab', 'c') (4, 5);", {"Invalid Paramater Type"}},
      {"lists of two lengths", prelude() + "LayerSetCharWidths L ('a', 'b') (4);", {"List Size Mismatch"}},
      {"rectangle past the image", prelude() + "LayerSetImageMap L ('a') ((0, 0, 761, 12));",
       {"Image rectangle out of bounds"}},
      {"rectangle above the image", prelude() + "LayerSetImageMap L ('a') ((0, -1, 8, 12));",
       {"Image rectangle out of bounds"}},
      {"unknown command", "Frobnicate 1;", {"Unknown Command"}},
      {"missing layer", "LayerSetAscent Nope 3;", {"Undefined Layer", "Invalid Paramater Type"}},
      {"map before image", "CreateLayer L;\nLayerSetImageMap L ('a') ((0, 0, 8, 12));", {"Layer image not set"}},
      {"image that does not load", "CreateLayer L;\nLayerSetImage L 'missing.png';", {"Failed to Load Image"}},
      {"integer that is a word", prelude() + "LayerSetAscent L nine;", {"Invalid Paramater Type"}},
      {"colour list of three", prelude() + "LayerSetColorMult L (1, 1, 1);", {"Invalid Paramater Type"}},
  };
  TestHost host;
  TempFolder dir;
  for (const Case& c : cases) {
    Loaded loaded = load(host, dir, c.body);
    EXPECT_EQ(loaded.messages, c.messages) << c.name;
    // Each of these errors has to leave the font uninitialized, unlike the reused layer name
    // tested further down.
    EXPECT_FALSE(loaded.font->IsInitialized()) << c.name;
  }
}

TEST(FontDescriptor, PopupNamesFileLineAndCommand) {
  TestHost host;
  TempFolder dir;
  Loaded loaded = load(host, dir, "# a comment\nCreateLayer L;\n\nLayerSetAscent L;\n");
  ASSERT_EQ(loaded.popups.size(), 1u);
  EXPECT_EQ(loaded.popups[0], "Font Descriptor Error in " + dir.file("font.txt") +
                                  "\r\nInvalid Number of Parameters on Line 4:\r\n\r\nLayerSetAscent L");
}

TEST(FontDescriptor, ReusedLayerNameGoesOn) {
  TestHost host;
  TempFolder dir;
  // Layer names ignore case, so "l" clashes with "L". The clash is reported but does not stop the
  // load: a second layer is still added to the list, and the last command sets the ascent of the
  // first.
  Loaded loaded = load(host, dir, "CreateLayer L;\nLayerSetAscent L 3;\nCreateLayer l;\nLayerSetAscent L 5;\n");
  EXPECT_EQ(loaded.messages, std::vector<std::string>{"Layer Already Exists"});
  ASSERT_TRUE(loaded.font->IsInitialized());
  Pax::FontData* data = loaded.font->GetFontData();
  ASSERT_EQ(data->mFontLayerList.size(), 2u);
  // The name keeps its first layer.
  EXPECT_EQ(data->mFontLayerList.front()->mAscent, 5);
  EXPECT_EQ(data->mFontLayerList.back()->mAscent, 0);
}

TEST(FontDescriptor, HorizontalSpanRectangles) {
  TestHost host;
  TempFolder dir;
  // The first list gives x 10, y 20 and height 16, the second the widths. Each rectangle starts
  // where the one before ends, so the second x is 10 + 5 = 15.
  Loaded loaded = load(host, dir, "CreateHorzSpanRectList R (10, 20, 0, 16) (5, 7);");
  ASSERT_TRUE(loaded.font->IsInitialized());
  // The define was created as R and is asked for as "r".
  EXPECT_EQ(loaded.font->GetDefine("r"), L"((10, 20, 5, 16), (15, 20, 7, 16))");
}

TEST(FontDescriptor, StoredValues) {
  TestHost host;
  TempFolder dir;
  Loaded loaded = load(host, dir,
                       prelude() +
                           "layersetcolormult L (1, 0.5, 0, 1);\n"
                           "LayerSetColorAdd L (0.1, 0, 0, 0);\n"
                           "LayerSetCharOffsets L ('a') ((1, 2));\n"
                           "LayerSetKerningPairs L ('ab', 'ac') (200, -3);\n"
                           "LayerSetImageMap L ('a', 'b') ((0, 0, 8, 10), (8, 0, 8, 12));\n"
                           "LayerSetCharOrders L ('b') (7);\n");
  ASSERT_TRUE(loaded.font->IsInitialized()) << (loaded.popups.empty() ? "" : loaded.popups[0]);
  Pax::FontLayer* layer = loaded.font->GetFontData()->mFontLayerList.front().get();
  // Colour parts are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and is stored as 127, and
  // 0.1 below gives 25.5 and is stored as 25.
  EXPECT_EQ(std::vector<int>(layer->mColorMult, layer->mColorMult + 4), (std::vector<int>{255, 127, 0, 255}));
  EXPECT_EQ(layer->mColorAdd[0], 25);
  const Pax::CharData* a = layer->GetCharData('a');
  // Kerning is kept in a signed byte, so 200 wraps to 200 - 256 = -56, while -3 fits and stays.
  EXPECT_EQ(a->mKerningOffsets.at('b'), -56);
  EXPECT_EQ(a->mKerningOffsets.at('c'), -3);
  EXPECT_EQ(a->mOffsetY, 2);
  EXPECT_EQ(layer->GetCharData('b')->mOrder, 7);
  // The default height counts the offsets set before the map: 10 + 2 against 12 + 0.
  EXPECT_EQ(layer->mDefaultHeight, 12);
}

TEST(FontDescriptor, KerningOfCharacterWithoutBlockStopsQuietly) {
  TestHost host;
  TempFolder dir;
  // No width, offset or map was set for 'a', so it has no character data to hold the kerning. The
  // command neither creates any nor reports an error, and the next command still runs.
  Loaded loaded = load(host, dir, prelude() + "LayerSetKerningPairs L ('ab') (3);\nLayerSetAscent L 4;\n");
  EXPECT_TRUE(loaded.messages.empty());
  ASSERT_TRUE(loaded.font->IsInitialized());
  Pax::FontLayer* layer = loaded.font->GetFontData()->mFontLayerList.front().get();
  EXPECT_EQ(layer->GetCharData('a'), nullptr);
  EXPECT_EQ(layer->mAscent, 4);
}

TEST(FontDescriptor, OtherWidthsOfFailedCommandAreStored) {
  TestHost host;
  TempFolder dir;
  // The command fails on 'ab', which is not a single character, but the pair 'c' and 5 is still
  // stored. A failed command is not rolled back.
  Loaded loaded = load(host, dir, prelude() + "LayerSetCharWidths L ('ab', 'c') (4, 5);");
  Pax::FontLayer* layer = loaded.font->GetFontData()->mFontLayerList.front().get();
  EXPECT_EQ(layer->GetCharData('c')->mWidth, 5);
}

TEST(FontDescriptor, LayersNamingOneFileShareItsImage) {
  TestHost host;
  TempFolder dir;
  Loaded loaded = load(host, dir, prelude() + "CreateLayer M;\nLayerSetImage M '" + fontstest::test_font_image() + "';");
  ASSERT_TRUE(loaded.font->IsInitialized());
  auto& layers = loaded.font->GetFontData()->mFontLayerList;
  // Comparing the images shows that they are shared; the load count shows that the host was asked
  // for the file only once.
  EXPECT_EQ(layers.front()->mImage, layers.back()->mImage);
  EXPECT_EQ(host.mImageLoads, 1);
}

TEST(FontDescriptor, ImagePathIsRelativeToTheDescriptor) {
  TestHost host;
  TempFolder dir;
  // The image is copied next to the descriptor in a subfolder, so the bare name 'a.png' can be
  // found only from the descriptor's own folder.
  dir.write("art/a.png", read_file(fontstest::test_font_image()));
  dir.write("art/font.txt", "CreateLayer L;\nLayerSetImage L 'a.png';\n");
  Pax::ImageFont font(&host, dir.file("art/font.txt"));
  EXPECT_TRUE(font.IsInitialized());
  EXPECT_TRUE(host.mPopups.empty());
}

TEST(FontDescriptor, ErrorTextsAreWholeUtf8) {
  // No descriptor is loaded here: the header, command and line number are set by hand. While
  // mCurrentLine is empty, the text ends after the message, without the " on Line " part.
  Pax::FontData data;
  data.mFontErrorHeader = "H\r\n";
  // A lone surrogate cannot be encoded; it is replaced, never dropped with the rest.
  EXPECT_EQ(data.ErrorText(std::wstring(L"\u00e9 ") + wchar_t(0xD800)), "H\r\n\xC3\xA9 \xEF\xBF\xBD");
  // A long command is cut at a character boundary.
  data.mCurrentLine = std::wstring(5000, L'\u0436');
  data.mCurrentLineNum = 3;
  const std::string text = data.ErrorText(L"m");
  EXPECT_LE(text.size(), Pax::FontData::kMaxErrorBytes);
  // The command starts after the colon and two line breaks, 5 characters in all. An even number of
  // bytes from there on means that no two-byte character was split by the cut.
  const size_t body = text.find(":\r\n\r\n") + 5;
  EXPECT_EQ((text.size() - body) % 2, 0u);
  EXPECT_EQ(text.substr(body, 2), "\xD0\xB6");
}

}  // namespace descriptor_test_cases
