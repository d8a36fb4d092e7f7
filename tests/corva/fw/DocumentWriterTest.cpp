/*
 * Checks the XML Document from three sides: the exact bytes it writes, look-up and change of its
 * node tree, and reading files back. The table from writer_cases() serves twice, first compared
 * with to_bytes() and later saved, loaded and compared as a tree through describe(). The other
 * reader tests write raw bytes to a temporary folder or save a built document, load the result,
 * and check encoding, tree and text. Encoding 0 stands for windows-1251 and 1 for UTF-8 with a
 * signature, and much of the code is about characters surviving in both.
 */
#include "corva/fw/xml/Document.h"

#include "tests/support/TempFolder.h"
#include "corva/fw/Encoding.h"

#include <gtest/gtest.h>

#include <functional>

using corva::fw::xml::Attribute;
using corva::fw::xml::Document;
using corva::fw::xml::Node;

namespace {

// Both declarations end with an empty line in CR LF form. Only the UTF-8 one has the three
// signature bytes in front, and these are what the reader goes by when it sets the encoding.
const std::string decl0 = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n\r\n";
const std::string decl1 = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n\r\n";

// One document and the whole file expected for it. The build function gets an empty document whose
// encoding is already set. A new case is also saved and loaded again by the reader test, so its
// tree has to survive that too.
struct WriterCase {
  const char* what;
  int encoding;
  std::function<void(Document&)> build;
  std::string bytes;
};

// In the escape case a line feed in a value is written as &cr; so that it stays on one line. In
// windows-1251 the two Cyrillic letters are the single bytes C6 and B8, while U+00E9 has no byte
// there and becomes &#233;. In UTF-8 all three are written directly.
std::vector<WriterCase> writer_cases() {
  return {
      {"empty, windows-1251", 0, [](Document&) {}, decl0},
      {"empty, utf-8", 1, [](Document&) {}, decl1},
      {"two attributes, childless", 0,
       [](Document& d) {
         d.set_attribute("a", "x", L"1");
         d.set_attribute("a", "y", L"2");
       },
       decl0 + "<a\r\n  x=\"1\"\r\n  y=\"2\"\r\n/>"},
      {"attributes keep their insertion order", 0,
       [](Document& d) {
         // The first call creates the element, the second finds it again. Attributes set through
         // the document keep the order of the calls, so z stays before b.
         d.set_attribute("a", "z", L"1");
         d.set_attribute("a", "b", L"2");
       },
       decl0 + "<a\r\n  z=\"1\"\r\n  b=\"2\"\r\n/>"},
      {"one empty child", 0, [](Document& d) { d.add_node("a/b"); }, decl0 + "<a>\r\n  <b/>\r\n</a>"},
      {"text at depth 1", 0, [](Document& d) { d.add_node("a/b")->set_text(L"hi"); },
       decl0 + "<a>\r\n  <b>\r\n    hi\r\n  </b>\r\n</a>"},
      {"children then text", 1,
       [](Document& d) {
         Node::Ptr a = d.add_node("a");
         a->add_child("b");
         a->set_text(L"t");
       },
       decl1 + "<a>\r\n  <b/>\r\n  t\r\n</a>"},
      {"escapes", 0, [](Document& d) { d.set_attribute("a", "v", L"l1\nl2 \"q\" & <t> 'x'"); },
       decl0 + "<a\r\n  v=\"l1&cr;l2 &quot;q&quot; &amp; &lt;t&gt; &apos;x&apos;\"\r\n/>"},
      {"empty names are skipped with their subtree", 0,
       [](Document& d) {
         Node::Ptr a = d.add_node("a");
         // A node without a name leaves only an empty line in the output, and its child c is not
         // written at all.
         Node::Ptr hidden = a->add_child("");
         hidden->add_child("c");
         a->add_child("b");
       },
       decl0 + "<a>\r\n\r\n  <b/>\r\n</a>"},
      {"two roots, nothing between", 0,
       [](Document& d) {
         d.roots().push_back(Node::Ptr(new Node("a")));
         d.roots().push_back(Node::Ptr(new Node("b")));
       },
       decl0 + "<a/><b/>"},
      {"node set_attribute goes after loaded ones, in name order", 0,
       [](Document& d) {
         Node::Ptr a = d.add_node("a");
         // The last argument is the attribute's position, as loading a file would number it.
         // Attributes set through the node come after these, sorted by name: d is set first, yet c
         // is written before it.
         a->attributes().insert(Attribute("m", L"0", 0));
         a->attributes().insert(Attribute("z", L"1", 1));
         a->set_attribute("d", std::string("2"));
         a->set_attribute("c", L"3");
       },
       decl0 + "<a\r\n  m=\"0\"\r\n  z=\"1\"\r\n  c=\"3\"\r\n  d=\"2\"\r\n/>"},
      {"cyrillic in windows-1251", 0, [](Document& d) { d.set_attribute("a", "n", L"\x0416\x0451 caf\x00E9"); },
       decl0 + "<a\r\n  n=\"\xC6\xB8 caf&#233;\"\r\n/>"},
      {"cyrillic and accents in utf-8", 1, [](Document& d) { d.set_attribute("a", "n", L"\x0416\x0451 caf\x00E9"); },
       decl1 + "<a\r\n  n=\"\xD0\x96\xD1\x91 caf\xC3\xA9\"\r\n/>"},
  };
}

TEST(DocumentWriter, ExactBytes) {
  for (const WriterCase& c : writer_cases()) {
    Document d;
    d.set_encoding(c.encoding);
    c.build(d);
    EXPECT_EQ(d.to_bytes(), c.bytes) << c.what;
  }
}

TEST(DocumentWriter, SaveCreatesFolders) {
  TempFolder folder;
  Document d;
  d.add_node("root/x");
  const std::string path = folder.file("sub/dir/out.xml");
  // Neither sub nor dir exists yet, so save() has to create both.
  ASSERT_TRUE(d.save(path));
  EXPECT_EQ(read_file(path), d.to_bytes());
  EXPECT_FALSE(d.save(""));
}

TEST(DocumentTree, PathLookUpAndCreation) {
  Document d;
  d.roots().push_back(Node::Ptr(new Node("a")));
  Node::Ptr second(new Node("a"));
  second->add_child("b");
  d.roots().push_back(second);
  // No backtracking: the first "a" has no "b".
  EXPECT_FALSE(d.node("a/b"));
  EXPECT_EQ(d.node("a"), d.roots()[0]);
  EXPECT_FALSE(d.node(""));
  // A look-up takes an empty part of the path as a name that matches nothing, whereas add_node()
  // below drops empty parts: "a//x/" means a/x.
  EXPECT_FALSE(d.node("a/"));
  EXPECT_FALSE(d.node("/a"));

  Node::Ptr x1 = d.add_node("a/x");
  // add_node() reuses the parents it finds but makes a new last node each time, so there are now
  // two x elements under the first a. A look-up returns the earlier one, and a backslash separates
  // names as well.
  Node::Ptr x2 = d.add_node("a//x/");
  ASSERT_TRUE(x1 && x2);
  EXPECT_NE(x1, x2);
  EXPECT_EQ(d.roots()[0]->children().size(), 2u);
  EXPECT_EQ(d.node("a\\x"), x1);
  EXPECT_FALSE(d.add_node("//"));

  // Document::set_attribute keeps an existing value.
  d.set_attribute("a/x", "v", L"1");
  // Unlike this call, set_attribute() on a node replaces the value, as the test of a loaded
  // element further down shows.
  d.set_attribute("a/x", "v", L"2");
  std::wstring v;
  EXPECT_TRUE(d.attribute("a/x", "v", v));
  EXPECT_EQ(v, L"1");
  EXPECT_FALSE(d.attribute("a/x", "w", v));
  EXPECT_FALSE(d.attribute("q", "v", v));
  d.remove_attribute("a/x", "v");
  EXPECT_FALSE(d.attribute("a/x", "v", v));
  // It creates a missing node.
  Node::Ptr made = d.set_attribute("n/m", "k", L"z");
  EXPECT_EQ(d.node("n/m"), made);
}

// Numbers are read from the start of the text, after spaces, as far as they go: "  -7xyz" gives -7
// and "2e" gives 2. As an int "+3.5e1" stops at the point and gives 3, as a float it is 35. Ints
// beyond the range stop at its limits, and a text without a number gives 0. Only the exact word
// "true" is true, not "TRUE" or "1".
TEST(DocumentTree, AttributeConversions) {
  const struct {
    const wchar_t* text;
    int i;
    float f;
    bool b;
  } cases[] = {
      {L"42", 42, 42.0f, false},        {L"  -7xyz", -7, -7.0f, false},   {L"+3.5e1", 3, 35.0f, false},
      {L"abc", 0, 0.0f, false},         {L"", 0, 0.0f, false},           {L"99999999999", 2147483647, 99999999999.0f, false},
      {L"-99999999999", -2147483647 - 1, -99999999999.0f, false},        {L"true", 0, 0.0f, true},
      {L"TRUE", 0, 0.0f, false},        {L"1", 1, 1.0f, false},          {L".5", 0, 0.5f, false},
      {L"2e", 2, 2.0f, false},
  };
  for (const auto& c : cases) {
    const Attribute a("n", c.text, 0);
    EXPECT_EQ(a.as_int(), c.i) << a.c_str();
    EXPECT_FLOAT_EQ(a.as_float(), c.f);
    EXPECT_EQ(a.as_bool(), c.b);
  }
  Node n;
  n.set_attribute("s", L"\x0416");
  std::string narrow;
  // A narrow string receives the value as UTF-8, here D0 96 for U+0416.
  EXPECT_TRUE(n.get_attribute("s", narrow));
  EXPECT_EQ(narrow, "\xD0\x96");
  EXPECT_FALSE(n.get_attribute("t", narrow));
  EXPECT_TRUE(n.find_attribute("s"));
  n.remove_attribute("s");
  EXPECT_FALSE(n.find_attribute("s"));
}

}  // namespace

namespace {

// Compares two trees: names, texts, attribute names and values, children.
std::string describe(const Node& n) {
  std::string out = "<" + n.name();
  for (const Attribute& a : n.attributes()) out += " " + a.name() + "=" + corva::fw::to_utf8(a.value());
  out += ">" + corva::fw::to_utf8(n.text());
  for (const Node::Ptr& c : n.children())
    if (!c->name().empty()) out += describe(*c);
  return out + "</>";
}

std::string describe(const Document& d) {
  std::string out;
  for (const Node::Ptr& r : d.roots())
    if (!r->name().empty()) out += describe(*r);
  return out;
}

TEST(DocumentReader, WrittenDocumentsReadBackEqual) {
  TempFolder folder;
  int i = 0;
  for (const WriterCase& c : writer_cases()) {
    Document d;
    d.set_encoding(c.encoding);
    c.build(d);
    const std::string path = folder.file("case" + std::to_string(i++) + ".xml");
    ASSERT_TRUE(d.save(path)) << c.what;
    Document back;
    EXPECT_TRUE(back.load(path)) << c.what;
    EXPECT_EQ(back.encoding(), c.encoding) << c.what;
    EXPECT_EQ(describe(back), describe(d)) << c.what;
    // Loaded attributes are numbered in file order, so the bytes repeat.
    if (std::string(c.what).find("empty names") == std::string::npos) {
      // The case with a nameless node is excluded: its empty line has no counterpart in the loaded
      // tree and would not be written again.
      EXPECT_EQ(back.to_bytes(), c.bytes) << c.what;
    }
  }
}

TEST(DocumentReader, NonAsciiTextRoundTrips) {
  TempFolder folder;
  const std::wstring cyrillic = L"\x0418\x0433\x0440\x043E\x043A \x0401\x0436";
  const std::wstring mixed = cyrillic + L" caf\x00E9 \x00C5ngstr\x00F6m";
  for (int encoding : {0, 1}) {
    Document d;
    d.set_encoding(encoding);
    // Names and paths are narrow UTF-8 strings, values and texts are wide ones.
    Node::Ptr n = d.add_node("root/\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0");  // an element named in Cyrillic
    n->set_attribute("name", cyrillic);
    n->set_text(encoding == 1 ? mixed : cyrillic);
    const std::string path = folder.file("n" + std::to_string(encoding) + ".xml");
    ASSERT_TRUE(d.save(path));
    Document back(path);
    Node::Ptr read = back.node("root/\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0");
    ASSERT_TRUE(read) << encoding;
    EXPECT_EQ(read->find_attribute("name")->value(), cyrillic);
    EXPECT_EQ(read->text(), n->text());
  }
  // Characters windows-1251 lacks are written as character references, in
  // values and in text, and read back as they were.
  Document d;
  // The references are decimal code points: U+4E2D is 20013 and U+1F600 is 128512. The last one
  // fits a single wide character only where wchar_t has 32 bits.
  Node::Ptr root = d.set_attribute("root", "v", L"caf\x00E9 \x4E2D \xFFFD \x0001F600");
  // The text itself contains the letters &#233;. Its ampersand has to be written as &amp; or the
  // reader would turn the sequence into one character.
  root->set_text(L"\x00C5 &#233;");
  ASSERT_TRUE(d.save(folder.file("q.xml")));
  EXPECT_NE(read_file(folder.file("q.xml")).find("v=\"caf&#233; &#20013; &#65533; &#128512;\""), std::string::npos);
  EXPECT_NE(read_file(folder.file("q.xml")).find("&#197; &amp;#233;"), std::string::npos);
  Document back(folder.file("q.xml"));
  std::wstring v;
  EXPECT_TRUE(back.attribute("root", "v", v));
  EXPECT_EQ(v, L"caf\x00E9 \x4E2D \xFFFD \x0001F600");
  ASSERT_TRUE(back.node("root"));
  EXPECT_EQ(back.node("root")->text(), L"\x00C5 &#233;");
}

TEST(DocumentReader, LoadingFiles) {
  TempFolder folder;
  // An encoding named in the declaration does not change encoding(): without a signature it stays
  // 0, although the bytes C3 A9 are read as U+00E9. Of several texts in one element the last
  // remains, so t1 is lost to t2. After a syntax error load() returns false, but the elements read
  // so far stay in the tree.
  const struct {
    const char* what;
    std::string bytes;
    bool result;
    int encoding;
    const char* tree;
  } cases[] = {
      {"signature gives encoding 1", "\xEF\xBB\xBF<a x=\"1\"/>", true, 1, "<a x=1></>"},
      {"no signature gives encoding 0", "<a x=\"1\"/>", true, 0, "<a x=1></>"},
      {"texts, comments and instructions", "<?xml version=\"1.0\"?><!-- c --><a>t1<b/>t2</a>", true, 0,
       "<a>t2<b></></>"},
      {"utf-8 declared without signature", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a v=\"\xC3\xA9\"/>", true, 0,
       "<a v=\xC3\xA9></>"},
      {"malformed keeps completed elements", "<r><a/><b></c></r>", false, 0, "<r><a></><b></></>"},
      {"two roots", "<a/><b/>", true, 0, "<a></><b></>"},
      {"entities", "<a v=\"1&cr;2 &amp;&lt;&gt;&quot;&apos;\"/>", true, 0, "<a v=1\n2 &<>\"'></>"},
  };
  for (const auto& c : cases) {
    const std::string path = folder.file("f.xml");
    write_file(path, c.bytes);
    Document d;
    EXPECT_EQ(d.load(path), c.result) << c.what;
    EXPECT_EQ(d.encoding(), c.encoding) << c.what;
    EXPECT_EQ(describe(d), c.tree) << c.what;
  }
  Document d;
  EXPECT_FALSE(d.load(""));
  EXPECT_FALSE(d.load(folder.file("absent.xml")));
  EXPECT_TRUE(d.roots().empty());
}

TEST(DocumentReader, OverlaysMergeIntoTheLoadedTree) {
  TempFolder folder;
  const std::string base = folder.file("base.xml");
  const std::string overlay = folder.file("over.xml");
  write_file(base, "<root><a x=\"1\" y=\"2\"/></root>");
  write_file(overlay, "<root><a y=\"3\" z=\"4\"/><b v=\"5\"/></root>");
  // Registered before the base file is loaded, since the merge happens during loading. Elements
  // are matched by name: the overlay's y replaces 2 with 3, z is added to the same a, and b
  // becomes a new child.
  Document::add_overlay(base, overlay);
  Document d(base);
  EXPECT_EQ(describe(d), "<root><a x=1 y=3 z=4></><b v=5></></>");
}

TEST(DocumentReader, SetAttributeOnLoadedElementMovesItLast) {
  TempFolder folder;
  const std::string path = folder.file("f.xml");
  write_file(path, "<a z=\"1\" m=\"2\" b=\"3\"/>");
  Document d(path);
  // Replacing m takes it out of its loaded position. z and b keep the file order, then the
  // attributes set here follow by name, c before m, although m was set first.
  d.node("a")->set_attribute("m", L"x");
  d.node("a")->set_attribute("c", L"y");
  EXPECT_EQ(d.to_bytes(),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n\r\n"
            "<a\r\n  z=\"1\"\r\n  b=\"3\"\r\n  c=\"y\"\r\n  m=\"x\"\r\n/>");
}


// A text holding a control character, read from inside quotes, is held by an
// element that then gets a child: the text now follows the child, outside any
// quotes. The saved file loads again, with the character XML cannot hold
// written as U+FFFD, and saving what was read gives the same bytes.
TEST(DocumentReader, ControlCharacterInATextLoadsAgainAfterAChildIsAdded) {
  TempFolder folder;
  for (const std::string signature : {std::string(), std::string("\xEF\xBB\xBF")}) {
    SCOPED_TRACE(signature.empty() ? "windows-1251" : "utf-8");
    const std::string path = folder.file("app.xml");
    // The length is given because the literal holds a zero character, at which it would otherwise
    // end: 6 for the opening tag, 3 for the text and 7 for the closing tag make 16.
    write_file(path, signature + std::string("<root>\"\0\"</root>", 16));
    Document d;
    ASSERT_TRUE(d.load(path));
    ASSERT_TRUE(d.node("root"));
    EXPECT_EQ(d.node("root")->text(), std::wstring(L"\"\0\"", 3));
    // Creates the app element inside root, and with it the child that the text is then written
    // after.
    d.set_attribute("root/app", "language", L"en");
    ASSERT_TRUE(d.save(path));
    Document again;
    ASSERT_TRUE(again.load(path)) << read_file(path);
    std::wstring value;
    EXPECT_TRUE(again.attribute("root/app", "language", value));
    EXPECT_EQ(value, L"en");
    ASSERT_TRUE(again.node("root"));
    EXPECT_EQ(again.node("root")->text(), L"\"\xFFFD\"");
    EXPECT_EQ(again.to_bytes(), read_file(path));
  }
}

// One character at the edges of what XML 1.0 holds, between two letters, in
// an attribute value and in the text of an element that has a child, saved in
// both encodings and loaded again. Values keep every character XML holds;
// texts keep it too, except that the reader takes a tab and a carriage return
// as the white space between words. The others come back as U+FFFD, and the
// file holds no byte that XML 1.0 refuses.
TEST(DocumentReader, EveryCharacterTheWriterIsGivenReadsBack) {
  const wchar_t fffd = 0xFFFD;
  // The rows sit on both sides of each limit. D800 and DFFF are the ends of the surrogate range,
  // FFFE and FFFF are no characters in XML, and 110000 is one past the last code point. A line
  // feed stays itself in a text, unlike a tab or a carriage return.
  const struct {
    wchar_t c;
    wchar_t in_value;  // the character read back in a value
    wchar_t in_text;   // and in a text
  } cases[] = {
      {0x00, fffd, fffd},     {0x01, fffd, fffd},     {0x08, fffd, fffd},     {0x09, 0x09, L' '},
      {0x0A, 0x0A, 0x0A},     {0x0B, fffd, fffd},     {0x0C, fffd, fffd},     {0x0D, 0x0D, L' '},
      {0x1F, fffd, fffd},     {0x20, 0x20, 0x20},     {0x7F, 0x7F, 0x7F},     {0xD800, fffd, fffd},
      {0xDFFF, fffd, fffd},   {0xE000, 0xE000, 0xE000}, {0xFFFD, fffd, fffd}, {0xFFFE, fffd, fffd},
      {0xFFFF, fffd, fffd},   {0x110000, fffd, fffd},
  };
  TempFolder folder;
  const std::string path = folder.file("doc.xml");
  for (const auto& c : cases) {
    for (int encoding : {0, 1}) {
      SCOPED_TRACE("U+" + std::to_string(static_cast<uint32_t>(c.c)) + " encoding " + std::to_string(encoding));
      // Joined from parts so that the zero character is added as one character. Within a plain
      // literal it would end the string.
      const std::wstring written = std::wstring(L"a") + c.c + L"b";
      Document d;
      d.set_encoding(encoding);
      Node::Ptr root = d.add_node("root");
      // The child makes the element write its text on a line of its own, outside any quotes, while
      // the same characters also go through an attribute value.
      root->add_child("child")->set_attribute("v", written);
      root->set_text(written);
      ASSERT_TRUE(d.save(path));

      const std::string bytes = read_file(path);
      for (const char b : bytes) {
        const unsigned char u = static_cast<unsigned char>(b);
        // Tab, line feed and carriage return are the only bytes below 0x20 that XML 1.0 allows,
        // and the writer's own line ends need two of them.
        EXPECT_TRUE(u >= 0x20 || u == 0x09 || u == 0x0A || u == 0x0D) << "byte " << int(u);
      }
      // These are the UTF-8 forms of U+FFFE and U+FFFF. The byte check above cannot notice them,
      // as all their bytes are above 0x20.
      EXPECT_EQ(bytes.find("\xEF\xBF\xBE"), std::string::npos);
      EXPECT_EQ(bytes.find("\xEF\xBF\xBF"), std::string::npos);

      Document back;
      ASSERT_TRUE(back.load(path)) << bytes;
      std::wstring value;
      EXPECT_TRUE(back.attribute("root/child", "v", value));
      EXPECT_EQ(value, std::wstring(L"a") + c.in_value + L"b");
      ASSERT_TRUE(back.node("root"));
      // Where a space comes back in the text, the bytes are not compared below: a tab or carriage
      // return read as a space is no longer there to be written again. The row for the space
      // itself is passed over with them.
      EXPECT_EQ(back.node("root")->text(), std::wstring(L"a") + c.in_text + L"b");
      // What was read is written the same way again.
      if (c.in_text != L' ') EXPECT_EQ(back.to_bytes(), bytes);
    }
  }
}

}  // namespace
