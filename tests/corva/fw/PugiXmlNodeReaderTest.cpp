/*
 * Exercises an XML document reader by round trips: exact bytes go into a temporary file, the
 * reader loads them, the test edits or queries nodes by slash-separated paths, saves, and compares
 * the saved bytes or what a second reader finds. Building nodes by path is checked in memory,
 * without a file. Encoding runs through the whole suite: the way a file was read decides how it is
 * written back. Load errors arrive as std::runtime_error, and their text, including the byte
 * offset, is part of what is checked.
 */
#include "corva/fw/xml/PugiXmlNodeReader.h"

#include "corva/fw/Encoding.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace pugi_xml_node_reader_test_cases {

using corva::fw::xml::PugiXmlNodeReader;

namespace {

// The UTF-8 signature, in front of the bytes expected from a save that ends up as UTF-8.
const std::string bom = "\xEF\xBB\xBF";

// A path with no file behind it must not throw: the reader starts with no nodes and encoding_auto,
// so the same constructor serves a first run. The attribute call then has to make both root and
// menu, since nothing exists yet. The comparison is byte for byte, so it also fixes the two-space
// indent, the space before "/>" and the final newline.
TEST(PugiXmlNodeReader, MissingFileIsAnEmptyDocumentSavedAsUtf8WithSignature) {
  TempFolder folder;
  PugiXmlNodeReader reader(folder.file("absent.xml"));
  EXPECT_FALSE(reader.root().first_child());
  EXPECT_EQ(reader.encoding(), pugi::encoding_auto);
  reader.set_attribute("root/menu", "play", L"Play");
  ASSERT_TRUE(reader.save(folder.file("absent.xml")));
  EXPECT_EQ(read_file(folder.file("absent.xml")),
            bom + "<?xml version=\"1.0\"?>\n<root>\n  <menu play=\"Play\" />\n</root>\n");
}

// The input names utf-8 in its declaration and has no signature; the save swaps the two, dropping
// the encoding attribute and putting the signature first.
TEST(PugiXmlNodeReader, Utf8WithoutSignatureIsSavedWithIt) {
  TempFolder folder;
  const std::string path = folder.file("a.xml");
  write_file(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><a x=\"1\"/></root>\n");
  PugiXmlNodeReader reader(path);
  EXPECT_EQ(reader.encoding(), pugi::encoding_utf8);
  ASSERT_TRUE(reader.save(path));
  EXPECT_EQ(read_file(path), bom + "<?xml version=\"1.0\"?>\n<root>\n  <a x=\"1\" />\n</root>\n");
}

TEST(PugiXmlNodeReader, MalformedFilesThrowTheFormattedError) {
  TempFolder folder;
  const struct {
    const char* content;
    // What follows the path in the message. Offsets are zero-based: in the first case
    // "<root><a></" takes bytes 0 to 10, so 11 is the start of the wrong closing name. In the
    // second, 8 is the last byte of the file. In the third, 9 is the first character after the
    // quote that is never closed.
    const char* tail;
  } cases[] = {
      {"<root><a></root>", " error offset: 11 error description: Start-end tags mismatch"},
      {"<root><a>", " error offset: 8 error description: Start-end tags mismatch"},
      {"<root a=\"1></root>", " error offset: 9 error description: Error parsing element attribute"},
  };
  for (const auto& c : cases) {
    const std::string path = folder.file("bad.xml");
    write_file(path, c.content);
    // Built empty and loaded inside the try, so that the exception can come only from load.
    PugiXmlNodeReader reader;
    try {
      reader.load(path);
      ADD_FAILURE() << "no error for " << c.content;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Error loading " + path + c.tail);
    }
  }
}

// The first a holds only x, so "root/a/b" is found only if the search goes back from the first a
// and tries the second. The table also fixes that a backslash separates steps like a slash, that a
// leading slash changes nothing, that ".." climbs to the parent, and that an empty path gives a
// valid node rather than null.
TEST(PugiXmlNodeReader, SelectTriesEverySiblingOfTheSameName) {
  TempFolder folder;
  const std::string path = folder.file("s.xml");
  write_file(path, "<root><a><x/></a><a><b v=\"2\"/></a></root>");
  PugiXmlNodeReader reader(path);
  const struct {
    const char* path;
    bool found;
  } cases[] = {{"root/a/b", true}, {"root\\a\\b", true}, {"/root/a/b", true}, {"root/a/x/../x", true},
               {"root/b", false},  {"root/a/c", false}, {"", true}};
  for (const auto& c : cases) EXPECT_EQ(static_cast<bool>(reader.select(c.path)), c.found) << c.path;
  EXPECT_STREQ(reader.select("root/a/b").attribute("v").value(), "2");
  std::wstring v;
  EXPECT_TRUE(reader.attribute("root/a/b", "v", v));
  EXPECT_EQ(v, L"2");
  // A missing attribute on an element that exists and a missing element both give plain false, so
  // a caller cannot tell the two apart from the result.
  EXPECT_FALSE(reader.attribute("root/a/b", "w", v));
  EXPECT_FALSE(reader.attribute("root/zz", "v", v));
  reader.remove_attribute("root/a/b", "v");
  EXPECT_FALSE(reader.attribute("root/a/b", "v", v));
  reader.remove_attribute("root/none", "v");  // nothing happens
}

// Only the last step is made anew: the second call reuses root and adds another item beside the
// first. Both items being counted under the one root that select finds shows this.
TEST(PugiXmlNodeReader, CreatePathAlwaysAppendsTheLastStep) {
  PugiXmlNodeReader reader;
  const pugi::xml_node first = reader.create_path("root/item");
  const pugi::xml_node second = reader.create_path("root\\item");
  // Checked before the comparison, because a null node also differs from a valid one and would let
  // the inequality pass.
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(std::distance(reader.select("root").children("item").begin(),
                          reader.select("root").children("item").end()),
            2);
  // A doubled slash before the last step: the steps before it are made, the
  // last one is not.
  EXPECT_FALSE(reader.create_path("top/mid//leaf"));
  EXPECT_TRUE(reader.select("top/mid"));
  EXPECT_FALSE(reader.select("top/mid/leaf"));
  // Unlike select, which gives a valid node for an empty path, creating with one gives null.
  EXPECT_FALSE(reader.create_path(""));
  // append_child gives back the node it was given.
  const pugi::xml_node root = reader.select("root");
  // A caller who needs the new child has to look it up afterwards, as the next check does; using
  // the result as the child would change the parent instead.
  EXPECT_EQ(PugiXmlNodeReader::append_child(root, "extra"), root);
  EXPECT_TRUE(reader.select("root/extra"));
}

// Where create_path adds a node on each call, this one finds or creates. With no mid present,
// "item[2]" has to make mid and then two items, because the second position cannot exist without
// the first. Later calls for positions 1 and 2 return those same nodes and leave the count at 2.
TEST(PugiXmlNodeReader, IndexedPathCreatesTheMissingPositions) {
  PugiXmlNodeReader reader;
  reader.create_path("root");
  const pugi::xml_node second = reader.create_indexed_path("root/mid/item[2]");
  ASSERT_TRUE(second);
  const pugi::xml_node mid = reader.select("root/mid");
  ASSERT_TRUE(mid);
  EXPECT_EQ(std::distance(mid.children("item").begin(), mid.children("item").end()), 2);
  EXPECT_EQ(second, mid.first_child().next_sibling());
  // Finding again creates nothing.
  EXPECT_EQ(reader.create_indexed_path("root/mid/item[2]"), second);
  EXPECT_EQ(reader.create_indexed_path("root/mid/item[1]"), mid.first_child());
  EXPECT_EQ(std::distance(mid.children("item").begin(), mid.children("item").end()), 2);
  // A position that can never match stops instead of adding without end.
  EXPECT_FALSE(reader.create_indexed_path("root/mid/item[0]"));
  // Two items exist by now, so the limit of 3 allows at most one to be added before the impossible
  // position is given up.
  EXPECT_LE(std::distance(mid.children("item").begin(), mid.children("item").end()), 3);
  EXPECT_FALSE(reader.create_indexed_path("root//item"));
}

// The overlay is registered for the base file's path through static calls, before the reader is
// built, and the reader is then given only the base path. The marker stands for the value the
// attribute had before the overlay: a has "1", so "#prev_value#2" gives "12", while b has no v, so
// the marker adds nothing and the result is "2". An overlay file that does not exist must not make
// the load fail.
TEST(PugiXmlNodeReader, OverlayAttributesExtendWithThePreviousValue) {
  TempFolder folder;
  const std::string base = folder.file("base.xml");
  const std::string overlay = folder.file("overlay.xml");
  write_file(base, "<root><a v=\"1\"/><b/></root>");
  write_file(overlay, "<root><a v=\"#prev_value#2\"/><b v=\"#prev_value#2\"/><c.><d/></c.></root>");
  PugiXmlNodeReader::add_overlay(base, overlay);
  PugiXmlNodeReader::add_overlay(base, folder.file("missing-overlay.xml"));
  PugiXmlNodeReader reader(base);
  EXPECT_STREQ(reader.select("root/a").attribute("v").value(), "12");
  EXPECT_STREQ(reader.select("root/b").attribute("v").value(), "2");
  // The element's name ends in a dot and must be matched as a plain name, not read as a "." step.
  EXPECT_TRUE(reader.select("root/c./d"));
}

// Values with control characters, markup characters and non-ASCII text are
// written so that they read back equal.
TEST(PugiXmlNodeReader, SpecialTextRoundTrips) {
  TempFolder folder;
  const std::string path = folder.file("t.xml");
  const std::wstring values[] = {
      L"line one\nline two", L"tab\there", L"quote \" amp & lt < gt > apos '",
      L"\x041F\x0440\x0438\x0432\x0435\x0442 caf\x00E9 na\x00EFve \x00C5ngstr\x00F6m",
      L"&cr; stays literal", L"&#10; too", L"cr\r only",
  };
  PugiXmlNodeReader writer;
  int i = 0;
  for (const auto& v : values) writer.set_attribute("root/v" + std::to_string(i++), "value", v);
  writer.create_path("root/text").append_child(pugi::node_pcdata).set_value("two\nlines & <more>");
  ASSERT_TRUE(writer.save(path));
  const std::string bytes = read_file(path);
  // A newline in an attribute is saved as "&cr;". The value that holds those four characters as
  // plain text must therefore be written differently, or it would come back as a newline.
  EXPECT_NE(bytes.find("value=\"line one&cr;line two\""), std::string::npos) << bytes;
  // The tab goes out as a raw byte. XML attribute normalization would turn it into a space on
  // reading, so the loop below also proves that the reader leaves it alone.
  EXPECT_NE(bytes.find("value=\"tab\there\""), std::string::npos) << bytes;
  // Holds even for the value containing "&#10;", since its ampersand has to be escaped and no
  // longer stands next to the "#".
  EXPECT_EQ(bytes.find("&#"), std::string::npos) << bytes;

  PugiXmlNodeReader reader(path);
  // Restarted so that the names v0, v1 and so on meet the values in the order they were written.
  i = 0;
  for (const auto& v : values) {
    std::wstring read;
    ASSERT_TRUE(reader.attribute("root/v" + std::to_string(i++), "value", read));
    EXPECT_EQ(read, v);
  }
  EXPECT_STREQ(reader.select("root/text").text().get(), "two\nlines & <more>");
}

TEST(PugiXmlNodeReader, DeclaredWindows1251StaysWindows1251) {
  TempFolder folder;
  const std::string path = folder.file("ru.xml");
  // "Привет" in windows-1251.
  write_file(path,
                    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root t=\"\xCF\xF0\xE8\xE2\xE5\xF2\"/>\r\n");
  PugiXmlNodeReader reader(path);
  EXPECT_EQ(reader.charset(), "windows-1251");
  std::wstring t;
  ASSERT_TRUE(reader.attribute("root", "t", t));
  EXPECT_EQ(t, L"\x041F\x0440\x0438\x0432\x0435\x0442");
  reader.set_attribute("root/more", "u", L"\x0416 caf\x00E9");  // é has no windows-1251 form
  ASSERT_TRUE(reader.save(path));
  // No signature comes first, the declaration keeps its charset, and the line ends change from
  // CRLF to LF. The letter U+0416 fits in one byte, C6, while U+00E9 becomes a reference in
  // decimal: 0xE9 is 233.
  EXPECT_EQ(read_file(path),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
            "<root t=\"\xCF\xF0\xE8\xE2\xE5\xF2\">\n  <more u=\"\xC6 caf&#233;\" />\n</root>\n");
  PugiXmlNodeReader again(path);
  ASSERT_TRUE(again.attribute("root/more", "u", t));
  EXPECT_EQ(t, L"\x0416 caf\x00E9");
  EXPECT_EQ(again.charset(), "windows-1251");
}

// The document as pugixml writes it, for comparing two documents.
std::string dump(const pugi::xml_document& document) {
  std::ostringstream out;
  // The declaration is left out because a save that falls back to UTF-8 changes it while the
  // content stays equal. Raw format and a fixed encoding leave only names, values and text to
  // differ.
  document.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return out.str();
}

// A file in a declared character set, one attribute written, saved, loaded
// again: the second load gives the document that was saved. Characters the
// set lacks in values and text become references and the set stays; a name
// it cannot hold, or a set that is unknown or does not keep ASCII, makes the
// file UTF-8.
TEST(PugiXmlNodeReader, SavesInADeclaredCharsetLoadBackTheSame) {
  const std::string windows1252 = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n";
  const struct {
    const char* what;
    std::string file;
    const char* saved_charset;  // "" when the save falls back to UTF-8
  } cases[] = {
      {"undefined byte in a name", windows1252 + "<a\x8D b=\"1\"/>", ""},
      {"unknown charset", "<?xmlencoding=\"\xFF\"?><\xFF/>", ""},
      {"utf-7", "<?xml encoding=\"utf-7\"?><a\xFF/>", ""},
      {"utf-7, ascii only", "<?xml encoding=\"utf-7\"?><a b=\"x+y\"/>", ""},
      {"stray markup and bytes windows-1252 lacks",
       windows1252 + "<root>\r\n \xAF\xAFme=\"-1\"/>\xF5\r\n<\x8C\x8Cons music_volu\xFE\xD7me=\"50\" fu\x94\xA0\x8D\xA1n=\"true\"/>"
                     "\r\n</root>\r\n",
       ""},
      {"windows-1252 names and text", windows1252 + "<r\xE9gle n\xE9=\"\x80\">\xC5 <![CDATA[\xE9]]></r\xE9gle>",
       "windows-1252"},
      {"windows-1251 with cyrillic names",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?><\xE8\xEC\xFF \xE8=\"\xC6\">\xC6</\xE8\xEC\xFF>", "windows-1251"},
      {"windows-1251 with text between elements",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r> \xC6 <b/>\xE8\n<c/> </r>", "windows-1251"},
      {"latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE9\"/>", "ISO-8859-1"},
  };
  // Characters that none of the character sets above holds all of.
  const std::wstring value = L"\x4E2D caf\x00E9 \x0416 \xFFFD \x0001F600 &<\"";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const std::string path = folder.file("doc.xml");
    write_file(path, c.file);
    PugiXmlNodeReader reader(path);
    pugi::xml_node top = reader.document().document_element();
    ASSERT_TRUE(top);
    // Set on the pugixml node directly, since the top element has a different name in each case,
    // and as UTF-8, the form in which the document holds its text. The node is only a handle into
    // the reader's document, so the reader must outlive it.
    top.append_attribute("v").set_value(corva::fw::to_utf8(value).c_str());
    ASSERT_TRUE(reader.save(path));

    const std::string saved = read_file(path);
    if (*c.saved_charset) {
      // The prefix is 30 characters long and must start at byte 0, which also rules out a
      // signature before it.
      EXPECT_EQ(saved.compare(0, 30, "<?xml version=\"1.0\" encoding=\""), 0) << saved;
      // The first character of the value, U+4E2D, is 20013 in decimal.
      EXPECT_NE(saved.find("&#20013;"), std::string::npos) << saved;
    } else {
      EXPECT_EQ(saved.compare(0, 3, bom), 0) << saved;
    }
    // Nothing became a question mark: the two are the declaration's.
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '?'), 2) << saved;

    PugiXmlNodeReader again;
    ASSERT_NO_THROW(again.load(path)) << saved;
    // After a fallback to UTF-8 the reloaded file reports an empty charset, which is what the
    // table holds for those cases.
    EXPECT_EQ(again.charset(), c.saved_charset);
    EXPECT_EQ(dump(again.document()), dump(reader.document()));
    std::wstring read;
    ASSERT_TRUE(again.attribute(top.name(), "v", read));
    EXPECT_EQ(read, value);
  }
}

TEST(PugiXmlNodeReader, Utf16FilesKeepTheirEncoding) {
  TempFolder folder;
  const std::string path = folder.file("w.xml");
  std::string bytes = "\xFF\xFE";
  // Little-endian UTF-16 puts the low byte first, so each ASCII character is followed by a zero
  // byte.
  for (char c : std::string("<root a=\"1\"/>")) bytes += std::string(1, c) + '\0';
  write_file(path, bytes);
  PugiXmlNodeReader reader(path);
  EXPECT_EQ(reader.encoding(), pugi::encoding_utf16_le);
  ASSERT_TRUE(reader.save(path));
  const std::string saved = read_file(path);
  ASSERT_GE(saved.size(), 4u);
  // The length is passed explicitly because the literal contains a zero byte, at which a plain C
  // string would end. The four bytes are the signature and a two-byte "<", so the text after the
  // signature is UTF-16 as well.
  EXPECT_EQ(saved.substr(0, 4), std::string("\xFF\xFE<\0", 4));
  PugiXmlNodeReader again(path);
  EXPECT_STREQ(again.select("root").attribute("a").value(), "1");
}

TEST(PugiXmlNodeReader, ErrorOffsetsCountTheFilesOwnBytes) {
  TempFolder folder;
  // Each file has characters of more than one UTF-8 byte before its error.
  // The offset must be the one pugixml gives for the same file with every
  // such character replaced by as many ASCII letters as it has bytes.
  const struct {
    const char* charset;
    std::string text;   // the characters before the error, in the charset
    std::string model;  // as many ASCII bytes
  } cases[] = {
      {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "xxxxxx"},  // "Привет": one byte each
      {"GBK", "\xD6\xD0\xCE\xC4", "xxxx"},                       // two characters of two bytes each
  };
  for (const auto& c : cases) {
    // Builds both the real file and its ASCII model, so the two differ only in the text, which
    // stands twice before the wrong closing tag. For windows-1251 the name in that tag starts at
    // byte 74. The six letters take twelve bytes in UTF-8, so an offset counted in converted text
    // would be 12 too large, at 86.
    const auto file = [&](const std::string& text) {
      return "<?xml version=\"1.0\" encoding=\"" + std::string(c.charset) + "\"?>\n<root t=\"" + text +
             "\"><a>" + text + "</b></root>\n";
    };
    pugi::xml_document model;
    const std::string model_bytes = file(c.model);
    const pugi::xml_parse_result expected =
        model.load_buffer(model_bytes.data(), model_bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    // The model has to fail as well, or its offset would say nothing about where the error lies.
    ASSERT_FALSE(expected);
    const std::string path = folder.file("bad.xml");
    write_file(path, file(c.text));
    PugiXmlNodeReader reader;
    try {
      reader.load(path);
      ADD_FAILURE() << "no error for " << c.charset;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Error loading " + path + " error offset: " + std::to_string(expected.offset) +
                                           " error description: Start-end tags mismatch")
          << c.charset;
    }
  }
}

}  // namespace

}  // namespace pugi_xml_node_reader_test_cases
