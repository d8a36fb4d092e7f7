/*
 * Drives XMLParser over small files written to a temporary folder and checks the items it hands
 * back along with its error text, line number, encoding and depth. Many inputs go through parse,
 * which writes the text, opens it with a new parser and lets trace flatten the run into one string
 * that a table can compare. Other tests call NextElement themselves, because they need the
 * section, depth or item count at a given step. The usual order is to open a file, loop until
 * NextElement returns false, and then ask HasFailed whether that was the end or an error.
 */
#include "framework/pak/PakInterface.h"
#include "framework/pak/PakWriter.h"
#include "framework/xml/XMLParser.h"
#include "framework/util/StringUtil.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

using Pax::XMLElement;
using Pax::XMLParser;

namespace {

// One line per element: S name [attributes in file order], E name, T text,
// I target|rest; a failure ends the trace with "! message @line".
std::string trace(XMLParser& parser) {
  std::wstring out;
  XMLElement e;
  // The same element object is passed in on every turn, so the trace also depends on the parser
  // clearing what the previous item left in it.
  while (parser.NextElement(&e)) {
    if (!out.empty()) out += L" ";
    switch (e.mType) {
      case XMLElement::TYPE_START:
        out += L"S:" + e.mValue;
        if (!e.mAttributeOrder.empty()) {
          out += L"[";
          // The names come from mAttributeOrder, which keeps file order, and the values are looked
          // up by name. A tag with c, b and a therefore prints as [c=1,b=2,a=3].
          for (size_t i = 0; i < e.mAttributeOrder.size(); ++i) {
            if (i) out += L",";
            out += e.mAttributeOrder[i] + L"=" + e.mAttributes[e.mAttributeOrder[i]];
          }
          out += L"]";
        }
        break;
      case XMLElement::TYPE_END: out += L"E:" + e.mValue; break;
      case XMLElement::TYPE_TEXT: out += L"T:" + e.mValue; break;
      case XMLElement::TYPE_INSTRUCTION: out += L"I:" + e.mValue + L"|" + e.mInstruction; break;
      default: out += L"?"; break;
    }
  }
  // NextElement returns false both at the end of the input and on an error, so only this check
  // after the loop tells them apart. Items delivered before the error stay in the trace.
  if (parser.HasFailed()) {
    if (!out.empty()) out += L" ";
    out += L"! " + parser.GetErrorText() + L" @" + std::to_wstring(parser.GetLineNumber());
  }
  // The result is UTF-8, so tables with characters beyond ASCII spell their expected text in
  // bytes: U+00E9 appears as C3 A9.
  return Pax::WStringToString(out);
}

// Writes the content over the previous in.xml and reads it with a new parser, so no parser state
// passes from one table row to the next. The open is checked with EXPECT because ASSERT cannot be
// used in a function that returns a value.
std::string parse(const TempFolder& dir, const std::string& content) {
  dir.write("in.xml", content);
  XMLParser parser;
  EXPECT_TRUE(parser.OpenFile(dir.file("in.xml")));
  return trace(parser);
}

}  // namespace

// Runs of white space in text shrink to one space, and references are decoded once: &amp;lt; gives
// &lt; and not <. An unknown reference such as &foo; leaves a bare ampersand. A comment is
// recognised only with white space after its opening, so <!--x--> is read as a start tag named
// !--x--. Line numbers are one plus the newlines passed: three newlines before </c> give @4.
TEST(XMLParser, ElementSequencesAndErrors) {
  struct Case {
    const char* input;
    const char* expect;
  } cases[] = {
      {"", ""},
      {"  \n\t ", ""},
      {"<a></a>", "S:a E:a"},
      {"<a b=\"1\" c=2 d></a>", "S:a[b=1,c=2,d=] E:a"},
      {"<a b = \"1\"  c= 2></a>", "S:a[b=1,c=2] E:a"},
      {"<a c=\"1\" b=\"2\" a=\"3\"/>", "S:a[c=1,b=2,a=3] E:a"},
      {"<a b=\"1\" b=\"2\"/>", "S:a[b=2] E:a"},
      {"<a/>", "S:a E:a"},
      {"<a />", "S:a E:a"},
      {"<a b=\"x\"/>", "S:a[b=x] E:a"},
      {"<a b=\"x/\">", "S:a[b=x] E:a"},
      // The slash is looked for in the attribute stored last, also when its
      // name came earlier in the tag.
      {"<a b=\"1\" c=\"2\" b=\"x/\">", "S:a[b=x,c=2] E:a"},
      {"<a b=\"1\" c=\"x/\" b=\"2\"></a>", "S:a[b=2,c=x/] E:a"},
      {"<r><a/><b/></r>", "S:r S:a E:a S:b E:b E:r"},
      {"<a>  hello   big \n world </a>", "S:a T:hello big world E:a"},
      {"<a>say \"x < y\" now</a>", "S:a T:say \"x < y\" now E:a"},
      {"<a>&lt;b&gt; &amp;&quot;&apos;&nbsp;&cr;&foo;</a>", "S:a T:<b> &\"' \n& E:a"},
      {"<a v=\"&lt;&amp;lt;&gt;\"/>", "S:a[v=<&lt;>] E:a"},
      {"<?xml version=\"1.0\"?><a/>", "I:xml| version=\"1.0\" S:a E:a"},
      {"<a><!-- note --><b/></a>", "S:a S:b E:b E:a"},
      {"<a><!-- multi\nline --></a>", "S:a E:a"},
      {"<a><!--x--></a>", "S:a S:!--x-- ! End 'a' Doesn't Match Start '!--x--' @1"},
      {"<a></b>", "S:a ! End 'b' Doesn't Match Start 'a' @1"},
      {"</a>", "! Unexpected End @1"},
      {"<a>\n</a>\ntext", "S:a E:a ! Unexpected End of File @3"},
      {"<a>text", "S:a ! Unexpected End of File @1"},
      {"<a", "! Unexpected End of File @1"},
      {"<a <b>", "! Unexpected '<' @1"},
      {"x>", "! Unexpected '>' @1"},
      {">", "! Unexpected '>' @1"},
      {"<a>\x01</a>", "S:a ! Illegal Character @1"},
      {"<a\x02>", "! Illegal Character @1"},
      {"<a>\n\n<b>\n</c>", "S:a S:b ! End 'c' Doesn't Match Start 'b' @4"},
  };
  TempFolder dir;
  for (const Case& c : cases) EXPECT_EQ(parse(dir, c.input), c.expect) << c.input;
}

TEST(XMLParser, SectionsFollowTheOpenElements) {
  TempFolder dir;
  dir.write("s.xml", "<root><a x=\"1\">t</a></root>");
  XMLParser parser;
  ASSERT_TRUE(parser.OpenFile(dir.file("s.xml")));
  // A section is the path of open elements around an item. A start tag is reported before it joins
  // the path, while an end tag is reported with its own element still in it, so <a> has "root" and
  // </a> has "root/a".
  struct Step {
    int type;
    const wchar_t* section;
  } steps[] = {
      {XMLElement::TYPE_START, L""},       {XMLElement::TYPE_START, L"root"},
      {XMLElement::TYPE_TEXT, L"root/a"},  {XMLElement::TYPE_END, L"root/a"},
      {XMLElement::TYPE_END, L"root"},
  };
  XMLElement e;
  for (const Step& s : steps) {
    ASSERT_TRUE(parser.NextElement(&e));
    EXPECT_EQ(e.mType, s.type);
    EXPECT_EQ(e.mSection, s.section);
  }
  // Once root is closed the next call returns false without an error, which is how a complete
  // document ends.
  EXPECT_FALSE(parser.NextElement(&e));
  EXPECT_FALSE(parser.HasFailed());
}

TEST(XMLParser, EncodingsFromByteOrderMarks) {
  TempFolder dir;
  // "é" is C3 A9 in UTF-8; Cyrillic "Д" is D0 94.
  const std::string utf8_body = "<a n=\"\xC3\xA9\xD0\x94\"/>";
  // The same four bytes are read in two ways. After the mark, D0 94 joins into 0x10 * 64 + 0x14 =
  // U+0414. Without it, each byte becomes one character, so the name has four characters instead
  // of two.
  struct Case {
    std::string bytes;
    XMLParser::Encoding encoding;
    std::wstring name;
  } cases[] = {
      {"\xEF\xBB\xBF" + utf8_body, XMLParser::ENCODING_UTF8, L"\u00E9\u0414"},
      {utf8_body, XMLParser::ENCODING_SINGLE_BYTE, L"\u00C3\u00A9\u00D0\u0094"},
  };
  for (const Case& c : cases) {
    dir.write("e.xml", c.bytes);
    XMLParser parser;
    ASSERT_TRUE(parser.OpenFile(dir.file("e.xml")));
    EXPECT_EQ(parser.GetEncoding(), c.encoding);
    XMLElement e;
    ASSERT_TRUE(parser.NextElement(&e));
    EXPECT_EQ(e.mAttributes[L"n"], c.name);
  }

  // Puts U+FEFF in front and splits each unit into two bytes. U+0414 becomes 14 04 in
  // little-endian order and 04 14 in big-endian order, and the mark becomes FF FE or FE FF, from
  // which the parser has to tell the order.
  auto utf16 = [](const std::u16string& text, bool big_endian) {
    std::string out;
    for (char16_t u : std::u16string(u"\uFEFF") + text) {
      char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
      if (big_endian) out += {hi, lo};
      else out += {lo, hi};
    }
    return out;
  };
  for (bool big : {false, true}) {
    dir.write("u.xml", utf16(u"<a n=\"\u00E9\u0414\U0001F600\">x\r\ny</a>", big));
    XMLParser parser;
    ASSERT_TRUE(parser.OpenFile(dir.file("u.xml")));
    EXPECT_EQ(parser.GetEncoding(), XMLParser::ENCODING_UTF16);
    XMLElement e;
    ASSERT_TRUE(parser.NextElement(&e));
    EXPECT_EQ(e.mValue, L"a");
    // U+1F600 is stored as the pair D83D DE00. Where wchar_t has 32 bits the parser must join the
    // two units into one character for this comparison to hold.
    EXPECT_EQ(e.mAttributes[L"n"], L"\u00E9\u0414\U0001F600");
    ASSERT_TRUE(parser.NextElement(&e));
    // The carriage return and the newline count as one run of white space, so a single space is
    // left between x and y.
    EXPECT_EQ(e.mValue, L"x y");
    ASSERT_TRUE(parser.NextElement(&e));
    EXPECT_FALSE(parser.NextElement(&e));
    EXPECT_FALSE(parser.HasFailed());
  }
}

// The inputs start with the UTF-8 mark because only then are the bytes decoded as sequences;
// without it C0 or ED would be a plain character. The start tag is complete before the faulty
// bytes, so S:a comes first. An input cut inside a sequence reports the illegal character, not the
// end of the file.
TEST(XMLParser, MalformedUtf8IsAnIllegalCharacter) {
  TempFolder dir;
  const char* bad[] = {
      "\xEF\xBB\xBF<a>\x80</a>",          // continuation byte as lead
      "\xEF\xBB\xBF<a>\xC0\xAF</a>",      // overlong 2 bytes
      "\xEF\xBB\xBF<a>\xE0\x80\xAF</a>",  // overlong 3 bytes
      "\xEF\xBB\xBF<a>\xED\xA0\x80</a>",  // surrogate
      "\xEF\xBB\xBF<a>\xEF\xBF\xBF</a>",  // U+FFFF
      "\xEF\xBB\xBF<a>\xC3",              // cut inside a sequence
      "\xEF\xBB\xBF<a>\xFE</a>",
  };
  for (const char* input : bad) EXPECT_EQ(parse(dir, input), "S:a ! Illegal Character @1") << input;
  // Only the first U+FEFF is dropped.
  EXPECT_EQ(parse(dir, "\xEF\xBB\xBF<a>\xEF\xBB\xBF</a>"), "S:a T:\xEF\xBB\xBF E:a");
}

TEST(XMLParser, MissingFileAndArchiveFiles) {
  XMLParser parser;
  EXPECT_FALSE(parser.OpenFile("/no/such/dir/file.xml"));
  EXPECT_TRUE(parser.HasFailed());
  EXPECT_EQ(parser.GetErrorText(), L"Unable to open file /no/such/dir/file.xml");
  // Nothing was read, so the line is 0, whereas errors inside a file count from 1.
  EXPECT_EQ(parser.GetLineNumber(), 0);
  XMLElement e;
  // Asking for an element after a failed open must simply return false.
  EXPECT_FALSE(parser.NextElement(&e));

  // A file inside a loaded archive is read through the pak layer.
  TempFolder dir;
  paklib::PakWriterEntry entry;
  // The entry is stored with a backslash and opened below with a forward slash, so the lookup has
  // to treat the two alike. The test writes no loose file at that path.
  entry.name = "xml_test_only\\cfg.xml";
  std::string content = "<cfg a=\"1\">\r\n<v/>\r\n</cfg>";
  entry.data.assign(content.begin(), content.end());
  std::string error;
  ASSERT_TRUE(paklib::write_pak_file(dir.file("x.pak"), {entry}, &error)) << error;
  ASSERT_TRUE(paklib::GetPakInterface()->AddPakFile(dir.file("x.pak")));
  // The parser that failed above is used again: a successful open has to clear the earlier error.
  ASSERT_TRUE(parser.OpenFile("xml_test_only/cfg.xml"));
  EXPECT_FALSE(parser.HasFailed());
  EXPECT_EQ(trace(parser), "S:cfg[a=1] S:v E:v E:cfg");
  EXPECT_EQ(parser.GetLineNumber(), 3);
}

TEST(XMLParser, EveryCutOfADocumentEndsCleanly) {
  const std::string document =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<root a=\"1\" b='2'>\n  <!-- c -->\n"
      "  <item name=\"\xD0\x94&amp;\" />text &lt;x&gt;\n</root>\n";
  TempFolder dir;
  // The bound is inclusive, so the run covers the empty file, cuts within the mark, within a tag,
  // between the bytes D0 and 94, and finally the whole document.
  for (size_t cut = 0; cut <= document.size(); ++cut) {
    dir.write("cut.xml", document.substr(0, cut));
    XMLParser parser;
    ASSERT_TRUE(parser.OpenFile(dir.file("cut.xml")));
    XMLElement e;
    // Counting the items puts a limit on the loop, so a parser that kept returning the same item
    // at the end of the input would fail here instead of hanging.
    int count = 0;
    while (parser.NextElement(&e)) ASSERT_LT(++count, 100) << cut;
    // Only the whole document is required to pass without an error. For a shorter cut it is enough
    // that the loop ends, since the empty file is valid but one that stops inside root is not.
    if (cut == document.size()) {
      EXPECT_FALSE(parser.HasFailed()) << Pax::WStringToString(parser.GetErrorText());
    }
  }
}

namespace {

// `depth` elements nested in one another, each on its own line.
std::string nested(int depth) {
  // Start tag number n lands on line n, and the end tags share the line after the last start tag.
  // The depth test relies on this to turn a line number into a depth.
  std::string out;
  for (int i = 0; i < depth; ++i) out += "<e>\n";
  for (int i = 0; i < depth; ++i) out += "</e>";
  return out;
}

}  // namespace

TEST(XMLParser, NestingDepthIsBounded) {
  TempFolder dir;
  const int limit = XMLParser::MAX_DEPTH;
  // The deepest allowed file reads whole; one level more, or a file far too
  // deep, stops at the first element below the limit with a clear error.
  const struct {
    int depth;
    bool fails;
  } cases[] = {{limit, false}, {limit + 1, true}, {15000, true}};
  for (const auto& c : cases) {
    dir.write("deep.xml", nested(c.depth));
    XMLParser parser;
    ASSERT_TRUE(parser.OpenFile(dir.file("deep.xml")));
    XMLElement e;
    int starts = 0, deepest = 0;
    while (parser.NextElement(&e)) {
      if (e.mType == XMLElement::TYPE_START) ++starts;
      // GetDepth is read after each item, when a start tag is already counted, so the highest
      // value equals the number of elements open at once.
      deepest = std::max(deepest, parser.GetDepth());
    }
    EXPECT_EQ(parser.HasFailed(), c.fails) << c.depth;
    if (c.fails) {
      EXPECT_EQ(parser.GetErrorText(), L"Elements Nested Too Deep") << c.depth;
      // With one start tag per line, the first one refused is number limit + 1 and sits on that
      // line. The limit tags before it have already been delivered, hence the count below.
      EXPECT_EQ(parser.GetLineNumber(), limit + 1) << c.depth;
      EXPECT_EQ(starts, limit) << c.depth;
    } else {
      EXPECT_EQ(starts, c.depth);
      EXPECT_EQ(deepest, limit);
      EXPECT_EQ(parser.GetDepth(), 0);
    }
  }
  // Self-closing elements open and close again: siblings never add up.
  std::string wide = "<r>";
  // Each turn adds two siblings, so 6 * limit start tags pass while at most two elements are open.
  // A depth that was not lowered by a self-closing tag would reach the limit.
  for (int i = 0; i < 3 * limit; ++i) wide += "<a/><b x=\"1\"></b>";
  dir.write("wide.xml", wide + "</r>");
  XMLParser parser;
  ASSERT_TRUE(parser.OpenFile(dir.file("wide.xml")));
  XMLElement e;
  while (parser.NextElement(&e)) {
  }
  EXPECT_FALSE(parser.HasFailed()) << Pax::WStringToString(parser.GetErrorText());
}

TEST(XMLParser, SectionsCanBeLeftOutOfTheElements) {
  TempFolder dir;
  dir.write("s.xml", "<root><a x=\"1\">t</a><b/></root>");
  XMLParser parser;
  parser.SetCopySections(false);
  ASSERT_TRUE(parser.OpenFile(dir.file("s.xml")));
  XMLElement e;
  std::string seen;
  while (parser.NextElement(&e)) {
    EXPECT_EQ(e.mSection, L"");
    // The depth is the one after the item has taken effect: "a2" is the start of a inside root,
    // and "a1" is its end, when a is already off the count.
    seen += Pax::WStringToString(e.mValue) + std::to_string(parser.GetDepth()) + " ";
  }
  EXPECT_FALSE(parser.HasFailed());
  // End tags are still matched against the open elements.
  EXPECT_EQ(seen, "root1 a2 t2 a1 b2 b1 root0 ");
  dir.write("bad.xml", "<root><a></b></root>");
  ASSERT_TRUE(parser.OpenFile(dir.file("bad.xml")));
  while (parser.NextElement(&e)) {
  }
  EXPECT_EQ(parser.GetErrorText(), L"End 'b' Doesn't Match Start 'a'");
}

namespace {

// The parser reads its file in blocks of this many bytes.
constexpr size_t kBlock = 64 * 1024;

// Low byte first for each unit, with no mark added: the caller has to put U+FEFF in the text
// itself.
std::string utf16le(const std::u16string& text) {
  std::string out;
  for (char16_t u : text) out += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  return out;
}

}  // namespace

// A block boundary inside a name, an attribute value, a character of several
// bytes, a comment or a CDATA section changes nothing. Spaces before the first
// tag give no item and no line, so a run of them moves each construct across
// the boundary at every offset.
TEST(XMLParser, BlockBoundariesInsideTokens) {
  // In the CDATA row the trace shows a tag named ![CDATA[x with one attribute, y]], that has no
  // value. In the row without a mark, C3 and A9 are two characters, and each takes two bytes again
  // in the UTF-8 trace.
  struct Case {
    const char* what;
    std::string bom;
    std::string body;
    const char* expect;
  } cases[] = {
      {"names and values", "", "<root name=\"a long attribute value\">some text</root>",
       "S:root[name=a long attribute value] T:some text E:root"},
      {"characters of two, three and four bytes", "\xEF\xBB\xBF",
       "<r v=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\">\xD0\x94</r>",
       "S:r[v=\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80] T:\xD0\x94 E:r"},
      {"bytes of a file without a mark", "", "<r v=\"\xC3\xA9\"/>", "S:r[v=\xC3\x83\xC2\xA9] E:r"},
      {"a comment", "", "<r><!-- a <comment> -- with dashes --><s/></r>", "S:r S:s E:s E:r"},
      // CDATA has no meaning of its own: its opening is read as a name.
      {"CDATA", "", "<r><![CDATA[x y]]></r>",
       "S:r S:![CDATA[x[y]]=] ! End 'r' Doesn't Match Start '![CDATA[x' @1"},
      {"references", "", "<r v=\"&lt;&#233;&amp;\">&quot;x&gt;</r>", "S:r[v=<\xC3\xA9&] T:\"x> E:r"},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    for (size_t offset = 0; offset <= c.body.size(); ++offset) {
      // The padding makes byte number offset of the body the first byte of the second block. With
      // a 3-byte mark and offset 10 it is 65523 spaces, and 3 + 65523 + 10 = 65536. The last
      // offset ends the file exactly on the boundary.
      const std::string padding(kBlock - c.bom.size() - offset, ' ');
      ASSERT_EQ(parse(dir, c.bom + padding + c.body), c.expect) << c.what << ", boundary before byte " << offset;
    }
  }
  // UTF-16: the boundary falls between the two units of a surrogate pair too.
  const std::u16string body = u"<r v=\"\u00E9\U0001F600\U0001F601\">x</r>";
  // The mark takes one unit, which leaves 32767 units in the first block. The first pair occupies
  // units 7 and 8 of the body, so offset 8 puts the boundary between its halves.
  for (size_t offset = 0; offset <= body.size(); ++offset) {
    const std::u16string padding((kBlock - 2) / 2 - offset, u' ');
    EXPECT_EQ(parse(dir, utf16le(u"\uFEFF" + padding + body)), "S:r[v=\xC3\xA9\xF0\x9F\x98\x80\xF0\x9F\x98\x81] T:x E:r")
        << "boundary before unit " << offset;
  }
}

// Errors and their line numbers past the first blocks of a file.
TEST(XMLParser, ErrorsPastTheFirstBlocksKeepTheirLines) {
  const int lines = 4000;
  std::string head = "<root>\n";
  for (int i = 0; i < lines; ++i)
    head += "  <item n=\"" + std::to_string(i) + "\" text=\"words that fill the line\"/>\n";
  // The head comes to 202897 bytes against 196608 for three blocks. Fewer or shorter lines would
  // soon fall below that, and the errors would no longer lie past the third block.
  ASSERT_GT(head.size(), 3 * kBlock);
  const int last_line = lines + 2;
  struct Case {
    const char* tail;
    const wchar_t* error;
    int items_after;
  } cases[] = {
      {"</wrong>", L"End 'wrong' Doesn't Match Start 'root'", 0},
      {"<a>\x01</a>", L"Illegal Character", 1},
      {"<a", L"Unexpected End of File", 0},
      {"x>", L"Unexpected '>'", 0},
      {"<a b=\"1\" <c>", L"Unexpected '<'", 0},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    dir.write("long.xml", head + c.tail);
    XMLParser parser;
    ASSERT_TRUE(parser.OpenFile(dir.file("long.xml")));
    XMLElement e;
    int items = 0;
    while (parser.NextElement(&e)) ++items;
    EXPECT_TRUE(parser.HasFailed()) << c.tail;
    EXPECT_EQ(parser.GetErrorText(), c.error) << c.tail;
    EXPECT_EQ(parser.GetLineNumber(), last_line) << c.tail;
    // Root gives one item and each self-closing tag gives two, a start and an end: 1 + 2 * 4000 =
    // 8001. The <a> before the illegal character adds one more.
    EXPECT_EQ(items, 1 + 2 * lines + c.items_after) << c.tail;
  }
  // A whole long file reads to its end, counting every line.
  dir.write("long.xml", head + "</root>\n");
  XMLParser parser;
  ASSERT_TRUE(parser.OpenFile(dir.file("long.xml")));
  XMLElement e;
  std::wstring last_n;
  while (parser.NextElement(&e))
    if (e.mType == XMLElement::TYPE_START && e.mValue == L"item") last_n = e.mAttributes[L"n"];
  EXPECT_FALSE(parser.HasFailed());
  EXPECT_EQ(last_n, std::to_wstring(lines - 1));
  // The newline after </root> is counted too, so the parser stops one line past the last tag.
  EXPECT_EQ(parser.GetLineNumber(), last_line + 1);
}

// One element object reused for every item holds only the current item's
// attributes, in file order.
TEST(XMLParser, AReusedElementHoldsOnlyItsOwnAttributes) {
  TempFolder dir;
  dir.write("r.xml", "<r a=\"1\" b=\"2\" c=\"3\"><s c=\"4\" a=\"5\"/><t/><u b=\"6\" b=\"7\"/></r>");
  XMLParser parser;
  ASSERT_TRUE(parser.OpenFile(dir.file("r.xml")));
  // The trace reads one element object throughout. Names left over from r would show up as
  // S:t[...], and a repeated name must be listed once with its last value, so u has b=7 only.
  EXPECT_EQ(trace(parser), "S:r[a=1,b=2,c=3] S:s[c=4,a=5] E:s S:t E:t S:u[b=7] E:u E:r");
}
