// Files written by one reader's writer are read by the other: the pugixml
// reader and the framework's pull parser agree on the escaping of control
// characters and markup in attribute values, and both keep non-ASCII text.

#include "corva/fw/ConfigStore.h"
#include "corva/fw/ConfigTree.h"
#include "corva/fw/Encoding.h"
#include "corva/fw/FileIO.h"
#include "corva/fw/xml/Document.h"
#include "corva/fw/xml/PugiXmlNodeReader.h"
#include "corva/fw/xml/XmlItems.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corva::fw;

namespace {

// The position in this table names the element, e0 for the first, and a check below reads e1 by
// name, so new values belong at the end. The split literal in "brûlée" is needed because a hex
// escape would otherwise take the following "e" as one more digit.
const std::wstring interop_values[] = {
    L"plain",
    L"line one\nline two\n",
    L"tab\tinside",
    L"\"quoted\" & <angled> 'apostrophes'",
    L"&cr; and &amp; as text",
    L"\x041F\x0440\x0438\x0432\x0435\x0442, caf\x00E9 cr\x00E8me br\x00FBl\x00E9" L"e",
    L"  blanks kept  ",
    L"control \x01 and carriage\rreturn",
};

TEST(XmlInterop, PugixmlWrittenFilesReadByThePullParser) {
  TempFolder folder;
  const std::string path = folder.file("p.xml");
  xml::PugiXmlNodeReader writer;
  int i = 0;
  for (const auto& v : interop_values) writer.set_attribute("root/e" + std::to_string(i++), "v", v);
  ASSERT_TRUE(writer.save(path));

  xml::Document document(path);
  // 1 stands for UTF-8 and 0 for windows-1251, so the file must be recognised as UTF-8.
  EXPECT_EQ(document.encoding(), 1);
  i = 0;
  for (const auto& v : interop_values) {
    std::wstring read;
    ASSERT_TRUE(document.attribute("root/e" + std::to_string(i++), "v", read));
    EXPECT_EQ(read, v);
  }
  // The tree's keys leave out the top element, so root/e1 is found as "e1", and its values are
  // narrow strings.
  ConfigTree tree(path);
  EXPECT_TRUE(tree.loaded());
  EXPECT_EQ(tree.get("e1/@v"), "line one\nline two\n");
}

TEST(XmlInterop, NodeTreeWrittenFilesReadByPugixml) {
  TempFolder folder;
  for (int encoding : {0, 1}) {
    const std::string path = folder.file("d" + std::to_string(encoding) + ".xml");
    xml::Document document;
    document.set_encoding(encoding);
    int i = 0;
    for (const auto& v : interop_values) document.set_attribute("root/e" + std::to_string(i++), "v", v);
    document.node("root")->set_text(L"text\nover lines");
    ASSERT_TRUE(document.save(path));

    xml::PugiXmlNodeReader reader(path);
    EXPECT_EQ(reader.charset(), encoding == 0 ? "windows-1251" : "");
    i = 0;
    for (const auto& v : interop_values) {
      std::wstring read;
      ASSERT_TRUE(reader.attribute("root/e" + std::to_string(i++), "v", read));
      // Accented Latin letters, which windows-1251 lacks, travel as character references;
      // a control character XML cannot hold is written as U+FFFD.
      std::wstring expected = v;
      // Only U+0001 changes. The carriage return in the same value must come back as it was, and
      // in the other direction, from pugixml to the pull parser, U+0001 itself is expected
      // unchanged.
      std::replace(expected.begin(), expected.end(), L'\x01', L'\xFFFD');
      EXPECT_EQ(read, expected) << encoding << " #" << i;
    }
    // The writer puts the text on a line of its own, indented by two blanks, and pugixml hands
    // that white space back as part of the text.
    EXPECT_EQ(from_utf8(reader.select("root").text().get()), L"\n  text\nover lines\n");  // line ends as XML reads them
  }
}

TEST(XmlInterop, SettingsFilesRoundTrip) {
  TempFolder folder;
  ASSERT_TRUE(create_parent_folders(folder.file(app_config_file)));
  for (const char* name : {app_config_file, user_config_file}) {
    const std::string path = folder.file(name);
    ConfigStore store;
    store.set_text("options/@user", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD");  // Иван
    store.set_text("options/@note", "a\nb \"c\" & d\te");
    store.set_bool("debug/@flag", true);
    store.set_float("app/@dt", 0.032f);
    ASSERT_TRUE(store.save(path)) << name;
    ConfigStore back;
    ASSERT_TRUE(back.load(path)) << name;
    // Entries are read in name order; a second load gives the same.
    ConfigStore again;
    ASSERT_TRUE(again.load(path));
    ASSERT_TRUE(again.save(path));
    // The file now holds what "again" wrote, while the bytes come from "back". Both were loaded
    // separately from the same file, so equal bytes mean that a load followed by a save changes
    // nothing.
    EXPECT_EQ(read_file(path), back.to_bytes()) << name;
    bool found = false;
    EXPECT_EQ(back.find("options/@user", found)->second.text(), "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD");
    EXPECT_EQ(back.find("options/@note", found)->second.text(), "a\nb \"c\" & d\te");
    back.set_bool("debug/@flag", false);
    back.set_bool("debug/@other", true);
    ASSERT_TRUE(back.save(path));
    // Pins the exact bytes. Sections and entries come in name order, not in the order they were
    // set. The UTF-8 name is stored as one windows-1251 byte per letter, a line feed becomes &cr;
    // while a tab stays as it is, and 0.032f gets nine significant digits, enough to restore the
    // same float. The flag loaded from the file and then set to false is written as 0, the newly
    // added one as true.
    EXPECT_EQ(read_file(path),
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root>\r\n"
              "  <app\r\n    dt=\"0.0320000015\"/>\r\n"
              "  <debug\r\n    flag=\"0\"\r\n    other=\"true\"/>\r\n"
              "  <options\r\n    note=\"a&cr;b &quot;c&quot; &amp; d\te\"\r\n    user=\"\xC8\xE2\xE0\xED\"/>\r\n"
              "</root>\r\n");
  }
  // A malformed settings file: what was read stays, and the load fails.
  const std::string bad = folder.file("bad.cfg.xml");
  // The debug element is still open when </root> arrives. The app element before it was complete,
  // so its entry has to survive the failed load.
  write_file(bad, "<root><app a=\"1\"/><debug b=\"2\"></root>");
  ConfigStore store;
  EXPECT_FALSE(store.load(bad));
  EXPECT_TRUE(store.has("app/@a"));
  EXPECT_FALSE(store.load(folder.file("absent.xml")));
}

TEST(XmlInterop, ConfigTreeFromFile) {
  TempFolder folder;
  const std::string path = folder.file("language_id.xml");
  write_file(path, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<language lang=\"\xF0\xF3\"/>\r\n");
  ConfigTree tree(path);
  EXPECT_TRUE(tree.loaded());
  // An attribute of the top element is keyed by that element's own name, unlike deeper ones, where
  // the top name is dropped. The two windows-1251 bytes come out as two UTF-8 letters of two bytes
  // each.
  EXPECT_EQ(tree.values(), (std::map<std::string, std::string>{{"language/@lang", "\xD1\x80\xD1\x83"}}));
  // The tree that loaded well before is used again, so loaded() has to go back to false when </c>
  // does not match the open root.
  write_file(path, "<root><a v=\"1\"/><b v=\"2\"></c></root>");
  EXPECT_FALSE(tree.load(path));
  EXPECT_FALSE(tree.loaded());
  EXPECT_EQ(tree.get("a/@v"), "1");
}

TEST(XmlInterop, DeclaredEncodingDecidesHowBytesAreRead) {
  TempFolder folder;
  // U+0416 is the single byte C6 in windows-1251 and the pair D0 96 in UTF-8. Undeclared, D0 96
  // must still come out as one letter, although the same bytes could be read as two windows-1251
  // characters.
  const struct {
    const char* what;
    std::string bytes;
    std::wstring value;
  } cases[] = {
      {"windows-1251 declared", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><a v=\"\xC6\"/>", L"\x0416"},
      {"utf-8 declared, no signature", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a v=\"\xD0\x96\"/>", L"\x0416"},
      {"undeclared utf-8", "<a v=\"\xD0\x96\"/>", L"\x0416"},
      {"undeclared single bytes", "<a v=\"\xC6\"/>", L"\x0416"},
      {"latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"\xE9\"/>", L"\x00E9"},
      {"utf-8 with signature", "\xEF\xBB\xBF<a v=\"\xC3\xA9\"/>", L"\x00E9"},
  };
  for (const auto& c : cases) {
    const std::string path = folder.file("e.xml");
    write_file(path, c.bytes);
    xml::Document d(path);
    std::wstring v;
    EXPECT_TRUE(d.attribute("a", "v", v)) << c.what;
    EXPECT_EQ(v, c.value) << c.what;
    xml::PugiXmlNodeReader reader(path);
    EXPECT_TRUE(reader.attribute("a", "v", v)) << c.what;
    // A lone C6 before the closing quote is not valid UTF-8, and nothing declares the encoding.
    // The pull parser must take it as windows-1251, while for pugixml the test only asks that the
    // attribute is found.
    if (std::string(c.what) != "undeclared single bytes") {
      EXPECT_EQ(v, c.value) << c.what;
    }
  }
}

}  // namespace
