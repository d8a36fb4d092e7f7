// Damaged descriptors and manifests: cut at every offset, odd UTF-16, huge
// numbers and lists. Each load ends with one of the known messages (or
// loads), and the sanitizers see nothing.

#include <gtest/gtest.h>

#include <set>

#include "FontsTestSupport.h"
#include "framework/fonts/FontData.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/resource/ResourceManager.h"

namespace damage_test_cases {

using fontstest::TestHost;

namespace {

// Messages accepted by exact match. "Unable to Dereference" is absent because its text has a
// varying tail: message_of shortens it and load_and_draw accepts it separately. A new descriptor
// message has to be added here, or the damage tests fail on it.
const std::set<std::string> kDescriptorMessages = {
    "Unknown Command", "Invalid Number of Parameters", "Invalid Paramater Type", "List Size Mismatch",
    "Undefined Layer", "Layer Already Exists", "Failed to Load Image", "Layer image not set",
    "Image rectangle out of bounds", "Unexpected List End", "Unexpected List Start", "Unterminated Single Quotes",
    "Unterminated Double Quotes", "Unterminated List", "Missing Command", "List Nested Too Deeply",
    "Defines Expand Too Large"};

// The message of a popup, "Unable to Dereference" texts shortened to their start.
std::string message_of(const std::string& popup) {
  // The header line ends at the first line break, and the + 2 steps over it, so a popup passed in
  // must contain one.
  const size_t start = popup.find("\r\n") + 2;
  const size_t end = popup.find(" on Line ");
  std::string m = popup.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // 21 is the length of "Unable to Dereference", so the comparison covers the whole phrase and
  // ignores what follows it.
  if (m.compare(0, 21, "Unable to Dereference") == 0) return "Unable to Dereference";
  return m;
}

// Loads the bytes as a descriptor, draws with it, and checks the messages.
void load_and_draw(TestHost& host, TempFolder& dir, const std::string& bytes, const std::string& what) {
  // Each call overwrites the same file and empties the popup list, so the check below sees this
  // load's messages only.
  dir.write("d.txt", bytes);
  host.mPopups.clear();
  Pax::ImageFont font(&host, dir.file("d.txt"));
  for (const std::string& p : host.mPopups) {
    const std::string m = message_of(p);
    EXPECT_TRUE(kDescriptorMessages.count(m) || m == "Unable to Dereference") << what << ": " << p;
  }
  // Drawing and measuring run even when the load failed, so a half-built font has to survive them
  // too. Nothing is expected of the pixels or the width; a crash or a sanitizer report is the
  // failure.
  Pax::MemoryImage canvas;
  canvas.Create(64, 16);
  Pax::Graphics g(&canvas);
  font.DrawString(&g, 0, 12, L"Hello \u0416", Pax::Color::White, Pax::Rect());
  font.StringWidth(L"AV");
}

}  // namespace

TEST(Damage, DescriptorsCutAtEveryOffset) {
  TestHost host;
  TempFolder dir;
  const std::string image = fontstest::test_font_image();
  const std::string full = read_file(fontstest::test_font_path());
  ASSERT_FALSE(full.empty());
  // The test font with its image path made absolute, and a layered one.
  std::string text = full;
  // 15 counts the file name with both quotes (13 + 2). The name has to be found: replace throws
  // std::out_of_range on npos. An absolute path is needed because the descriptor is written to a
  // temporary folder that has no image.
  text.replace(text.find("'test-font.png'"), 15, "'" + image + "'");
  text += "CreateLayerFrom Shadow Main;\nLayerSetOffset Shadow (1, 1);\nLayerSetBaseOrder Shadow -1;\n"
          "LayerSetColorMult Shadow (0, 0, 0, 0.5);\nLayerSetKerningPairs Main ('AV', 'To') (-1, -2);\n";
  // The bound is inclusive: cut 0 gives an empty descriptor and cut == text.size() the whole one.
  // The offset is passed on as the label, so a failure names the cut to reproduce.
  for (size_t cut = 0; cut <= text.size(); ++cut) load_and_draw(host, dir, text.substr(0, cut), std::to_string(cut));
}

TEST(Damage, DescriptorEncodings) {
  TestHost host;
  TempFolder dir;
  struct Case {
    const char* name;
    // Literals with nul bytes are built with an explicit length, since a std::string made from a
    // bare pointer stops at the first nul. The odd UTF-16 case has 2 + 26 + 1 = 29 bytes, which
    // leaves its last code unit with one byte of two.
    std::string bytes;
  } cases[] = {
      {"odd UTF-16", std::string("\xFF\xFE", 2) + std::string("C\0r\0e\0a\0t\0e\0L\0a\0y\0e\0r\0 \0L\0", 26) + "x"},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0C\0r\0e\0a\0t\0e\0L\0a\0y\0e\0r\0 \0L\0;\0", 30)},
      {"lone surrogate in a message", std::string("\xFF\xFE", 2) + std::string("\x00\xD8 \0X\0", 6)},
      {"bytes above 0x7F", "CreateLayer \xD0\xB6;\nLayerSetAscent \xD0\xB6 3;\nLayerSetAscent \xFF\xFE\xFD 1;\n"},
      {"nul bytes", std::string("CreateLayer L\0;\0LayerSetAscent L 1;", 34)},
  };
  // The cases name no expected outcome: loading, or failing with a known message, both pass.
  for (const Case& c : cases) load_and_draw(host, dir, c.bytes, c.name);
}

TEST(Damage, DescriptorHugeNumbersAndLists) {
  TestHost host;
  TempFolder dir;
  const std::string layer = "CreateLayer L;\nLayerSetImage L '" + fontstest::test_font_image() + "';\n";
  std::string many_chars, many_widths, deep = "Define D ";
  // The letters repeat after 26 entries, so 'A' comes again at 0, 26, 52 and so on with a
  // different width each time. The long lists therefore test duplicates as well as size.
  for (int i = 0; i < 20000; ++i) {
    many_chars += (i ? ", '" : "'") + std::string(1, char('A' + i % 26)) + "'";
    many_widths += (i ? ", " : "") + std::to_string(i);
  }
  // None of the 400 parentheses is closed, yet the case expects the nesting message, so the depth
  // limit has to act before the end of the text is reached.
  for (int i = 0; i < 400; ++i) deep += "(";
  // Each define holds the one before twice, so it doubles with every line;
  // then a define of 20000 values read again on every line.
  std::string doubling = "Define D0 (1);\n";
  // D1 stands for 2 values, D10 for 1024 and D399 for 2^399, so only a limit on the expansion lets
  // this load end.
  for (int i = 1; i < 400; ++i)
    doubling += "Define D" + std::to_string(i) + " (D" + std::to_string(i - 1) + ", D" + std::to_string(i - 1) + ");\n";
  std::string reread = layer + "Define C (" + many_chars + ");\nDefine W (" + many_widths + ");\n";
  // Each line reads 20000 characters and 20000 widths, 16 million values over 400 lines. The same
  // defines load when read a few times (last case), so the limit has to count the reads together,
  // not the size of one define.
  for (int i = 0; i < 400; ++i) reread += "LayerSetCharWidths L C W;\n";
  // Values at the ends of the 32-bit range have to load, though sums made from them leave it: in
  // the span case the second x would be 2147483647 + 2147483647. An integer past the range is
  // refused for the point size, while colour values past it are accepted.
  struct Case {
    const char* name;
    std::string body;
    std::string message;  // "" when the descriptor loads
  } cases[] = {
      {"point size past 32 bits", "SetDefaultPointSize 99999999999;", "Invalid Paramater Type"},
      {"scale to a huge image",
       layer + "SetDefaultPointSize 2147483647;\nLayerSetPointSize L 1;\nLayerSetImageMap L ('A') ((0, 0, 8, 12));\n"
               "LayerSetCharWidths L ('A') (2147483647);\nLayerSetAscent L -2147483648;",
       ""},
      {"spans that wrap", "CreateHorzSpanRectList R (2147483647, 0, 0, 1) (2147483647, 5, -2147483648);", ""},
      {"offsets and orders at the limits",
       layer + "LayerSetImageMap L ('A') ((0, 0, 8, 12));\nLayerSetCharOffsets L ('A') ((2147483647, -2147483648));\n"
               "LayerSetOffset L (2147483647, 2147483647);\nLayerSetCharOrders L ('A') (-2147483648);\n"
               "LayerSetBaseOrder L -2147483648;\nLayerSetSpacing L 2147483647;\nLayerSetCharWidths L ('A') "
               "(2147483647);",
       ""},
      {"real that is not a number", layer + "LayerSetColorAdd L (1, 1e, 0, 0);", "Invalid Paramater Type"},
      {"colours past 32 bits", layer + "LayerSetColorMult L (99999999999, 0, -99999999999, 1);", ""},
      {"long paired lists", layer + "LayerSetCharWidths L (" + many_chars + ") (" + many_widths + ");", ""},
      {"long lists of two lengths", layer + "LayerSetCharOrders L (" + many_chars + ") (1, 2);", "List Size Mismatch"},
      {"lists nested too deep", deep + ";", "List Nested Too Deeply"},
      {"defines that double with every line", doubling, "Defines Expand Too Large"},
      {"a long define read on every line", reread, "Defines Expand Too Large"},
      {"long defines read a few times", layer + "Define C (" + many_chars + ");\nDefine W (" + many_widths +
                                            ");\nLayerSetCharWidths L C W;\nLayerSetCharOrders L C W;\n"
                                            "Define C2 C;\nLayerSetCharWidths L C2 W;",
       ""},
  };
  for (const Case& c : cases) {
    dir.write("d.txt", c.body);
    host.mPopups.clear();
    Pax::ImageFont font(&host, dir.file("d.txt"));
    if (c.message.empty()) {
      // The popup list may be empty even here, so the first popup is printed only if there is one.
      EXPECT_TRUE(font.IsInitialized()) << c.name << ": " << (host.mPopups.empty() ? "" : host.mPopups[0]);
    } else {
      // This has to be an assertion, because front() on an empty vector is undefined. It also ends
      // the test, so later cases do not run.
      ASSERT_FALSE(host.mPopups.empty()) << c.name;
      // The first message is the cause; a command may add its own after it.
      EXPECT_EQ(message_of(host.mPopups.front()), c.message) << c.name;
    }
    Pax::MemoryImage canvas;
    canvas.Create(64, 16);
    Pax::Graphics g(&canvas);
    // Several bodies give 'A' extreme widths, offsets or orders, and three of them in a row make
    // the sums pass 32 bits: 3 x 2147483647 in the width alone. The results are not compared.
    font.DrawString(&g, 0, 12, L"AAA", Pax::Color::White, Pax::Rect());
    font.StringWidth(L"AAA");
  }
}

TEST(Damage, ManifestsCutAtEveryOffset) {
  // These are beginnings of messages, not whole ones: "End '" stops where the varying text starts.
  const std::set<std::string> known = {
      "Expecting ResourceManifest tag", "No id specified.", "Invalid Section", "Element Not Expected",
      "Unexpected element found.", "No path specified.", "Resource already defined.", "Invalid animation type.",
      "SysFont needs point size",
      // The XML reader's own.
      "Elements Nested Too Deep", "End '", "Illegal Character", "Unexpected '<'", "Unexpected '>'",
      "Unexpected End"};
  const std::string text =
      "<?xml version=\"1.0\"?>\n<ResourceManifest>\n<Resources id=\"G\">\n"
      "<SetDefaults path=\"images/\" idprefix=\"IMAGE_\"/>\n"
      "<Image path=\"ball.png\" anim=\"pingpong\" rows=\"3\" perframedelay=\"1,2,3\" alphacolor=\"ff00ff\"/>\n"
      "<Sound id=\"s\" path=\"pop\" volume=\"0.5\" pan=\"3\"/>\n"
      "<Font id=\"f\" path=\"!sys:DejaVu Sans\" size=\"12\" bold=\"\"/>\n"
      "</Resources>\n</ResourceManifest>\n";
  TestHost host;
  TempFolder dir;
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    // A new manager for each cut keeps resources of an earlier cut from colliding with the same
    // ids in this one.
    Pax::ResourceManager m(&host);
    dir.write("r.xml", text.substr(0, cut));
    // A cut that parses has no error text to check.
    if (m.ParseResourcesFile(dir.file("r.xml"))) continue;
    const std::string error = m.GetErrorText();
    // The Part's own messages, or the XML reader's (which end with the same suffix).
    bool ours = false;
    // compare looks at the first k.size() characters, so this is a prefix test; an error shorter
    // than k does not match.
    for (const std::string& k : known) ours = ours || error.compare(0, k.size(), k) == 0;
    EXPECT_NE(error.find(" in File '"), std::string::npos) << cut << ": " << error;
    EXPECT_TRUE(ours) << cut << ": " << error;
  }
}

TEST(Damage, ManifestHugeNumbersAndOddUtf16) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"huge cels and delays",
       "<ResourceManifest><Resources id=\"G\"><Image path=\"a\" anim=\"pingpong\" rows=\"99999999999\" "
       "cols=\"2147483647\" framedelay=\"2147483647\" begindelay=\"2147483647\" enddelay=\"2147483647\" "
       "framemap=\"2147483647,-2147483648\"/></Resources></ResourceManifest>"},
      {"huge colour and pan",
       "<ResourceManifest><Resources id=\"G\"><Image path=\"a\" alphacolor=\"ffffffffffffffffff\"/><Sound path=\"s\" "
       "pan=\"-99999999999\" volume=\"1e999\"/></Resources></ResourceManifest>"},
      {"odd UTF-16", std::string("\xFF\xFE<\0R\0e\0s\0", 10) + "x"},
  };
  TestHost host;
  TempFolder dir;
  for (const Case& c : cases) {
    Pax::ResourceManager m(&host);
    dir.write("r.xml", c.bytes);
    // The result is ignored on purpose, since these manifests may parse or fail. The one demand is
    // that a failure comes with a text.
    m.ParseResourcesFile(dir.file("r.xml"));
    if (m.HadError()) {
      EXPECT_FALSE(m.GetErrorText().empty()) << c.name;
    }
  }
}

// Row and column counts an image could never be cut into (a cel has at least a pixel on each side,
// and no image is larger than the largest side a reader accepts) are kept to that side, animated
// or not, so whatever cuts the image into frames is never handed more.
TEST(Damage, ManifestCelCountsStayWithinTheLargestSide) {
  struct Case {
    const char* rows;
    const char* cols;
    // The limit works upwards only: 65536 becomes 16384, 16384 itself stays, and -5 and 0 come
    // through unchanged. Rows and columns are limited separately, as 16384 x 3 shows.
    int32_t want_rows, want_cols;
  } cases[] = {
      {"65536", "65536", 16384, 16384},
      {"2147483647", "2147483647", 16384, 16384},
      {"16384", "3", 16384, 3},
      {"-5", "0", -5, 0},
  };
  TestHost host;
  TempFolder dir;
  for (const Case& c : cases) {
    // The empty string leaves the anim attribute out; the other one starts with a space because it
    // is pasted straight after the cols attribute.
    for (const char* anim : {"", " anim=\"loop\""}) {
      SCOPED_TRACE(std::string(c.rows) + "x" + c.cols + anim);
      Pax::ResourceManager m(&host);
      dir.write("r.xml", std::string("<ResourceManifest><Resources id=\"G\"><Image path=\"pic\" rows=\"") + c.rows +
                             "\" cols=\"" + c.cols + "\"" + anim + "/></Resources></ResourceManifest>");
      // No file "pic" is written to the folder, and parsing has to succeed without it.
      ASSERT_TRUE(m.ParseResourcesFile(dir.file("r.xml"))) << m.GetErrorText();
      // Exactly one entry has to exist before begin() is dereferenced. The manifest holds a single
      // Image element, which is what the cast to ImageRes relies on.
      ASSERT_EQ(m.mImageMap.size(), 1u);
      const auto* res = static_cast<const Pax::ResourceManager::ImageRes*>(m.mImageMap.begin()->second);
      EXPECT_EQ(res->mRows, c.want_rows);
      EXPECT_EQ(res->mCols, c.want_cols);
    }
  }
}

}  // namespace damage_test_cases
