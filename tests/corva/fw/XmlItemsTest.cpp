// Items of files read one byte per character: texts are decoded with the
// declared character set and their references, also far into the file after
// many plain bytes.

#include "corva/fw/xml/XmlItems.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace xml_items_test_cases {

using corva::fw::xml::XmlFileItems;
using corva::fw::xml::XmlItem;

TEST(XmlFileItems, BytesPastALongPlainStartAreDecoded) {
  TempFolder folder;
  std::string bytes = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n";
  // Plain elements filling several of the parser's blocks.
  for (int i = 0; i < 3000; ++i) bytes += "  <e n=\"" + std::to_string(i) + "\"/>\n";
  // 0xC6 is the letter ZHE (U+0416) in windows-1251.
  bytes += "  <last v=\"\xC6&amp;\">\xC6 &lt;</last>\n</root>\n";
  write_file(folder.file("long.xml"), bytes);

  XmlFileItems items;
  ASSERT_TRUE(items.open(folder.file("long.xml")));
  XmlItem item;
  int elements = 0;
  std::wstring first_n, last_v, last_text;
  while (items.next(item)) {
    if (item.kind == XmlItem::start && item.value == L"e") {
      if (elements++ == 0) first_n = item.attributes.at(0).second;
    } else if (item.kind == XmlItem::start && item.value == L"last") {
      ASSERT_EQ(item.attributes.size(), 1u);
      last_v = item.attributes[0].second;
    } else if (item.kind == XmlItem::text) {
      last_text = item.value;
    }
  }
  EXPECT_FALSE(items.failed());
  EXPECT_EQ(elements, 3000);
  EXPECT_EQ(first_n, L"0");
  EXPECT_EQ(last_v, L"\x0416&");
  EXPECT_EQ(last_text, L"\x0416 <");
}

// One item reused for every element: each carries exactly its own
// attributes in file order, whether it has more or fewer than the one
// before, also when the texts of a file read byte by byte are decoded.
TEST(XmlFileItems, AReusedItemHoldsExactlyEachElementsAttributes) {
  using Attributes = std::vector<std::pair<std::wstring, std::wstring>>;
  struct Case {
    const char* bytes;
    std::vector<std::pair<std::wstring, Attributes>> starts;
  };
  const Case cases[] = {
      {"<r a=\"1\" b=\"2\" c=\"3\"><s/><t x=\"y\"/><u p=\"1\" q=\"2\" r=\"3\" s=\"4\" t=\"5\"></u><v b=\"7\" a=\"8\"/></r>",
       {{L"r", {{L"a", L"1"}, {L"b", L"2"}, {L"c", L"3"}}},
        {L"s", {}},
        {L"t", {{L"x", L"y"}}},
        {L"u", {{L"p", L"1"}, {L"q", L"2"}, {L"r", L"3"}, {L"s", L"4"}, {L"t", L"5"}}},
        {L"v", {{L"b", L"7"}, {L"a", L"8"}}}}},
      // A byte of windows-1251 first, so that every text is decoded.
      {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><r \xC6=\"&lt;\xC6\" n=\"1\"><s a=\"&amp;\"/><t/></r>",
       {{L"r", {{L"\x0416", L"<\x0416"}, {L"n", L"1"}}}, {L"s", {{L"a", L"&"}}}, {L"t", {}}}},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    write_file(folder.file("a.xml"), c.bytes);
    XmlFileItems items;
    ASSERT_TRUE(items.open(folder.file("a.xml")));
    XmlItem item;
    size_t start = 0;
    while (items.next(item)) {
      if (item.kind != XmlItem::start) {
        EXPECT_TRUE(item.attributes.empty()) << c.bytes;
        continue;
      }
      ASSERT_LT(start, c.starts.size()) << c.bytes;
      EXPECT_EQ(item.value, c.starts[start].first) << c.bytes;
      EXPECT_EQ(item.attributes, c.starts[start].second) << c.bytes;
      ++start;
    }
    EXPECT_FALSE(items.failed()) << c.bytes;
    EXPECT_EQ(start, c.starts.size()) << c.bytes;
  }
}

}  // namespace xml_items_test_cases
