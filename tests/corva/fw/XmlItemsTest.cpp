// Items of files read one byte per character: texts are decoded with the
// declared character set and their references, also far into the file after
// many plain bytes.

#include "corva/fw/xml/XmlItems.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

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
