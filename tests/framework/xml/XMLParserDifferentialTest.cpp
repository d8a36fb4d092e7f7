// The block reader against the plain character-at-a-time reader over random
// documents in every encoding, with malformed bytes, stray markup and cut
// files: every item, error text and line number must be the same.

#include "framework/xml/XMLParser.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

using Pax::XMLElement;
using Pax::XMLParser;

namespace {

// Characters as numbers, encoded into the file's bytes afterwards.
using Text = std::vector<uint32_t>;

void add(Text& out, const char* ascii) {
  for (const char* p = ascii; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
}

// Ends a start tag: self-closing for ways 0 and 1 (with a space before "/>"
// for 1), else left open, its name pushed on the open elements.
void close_start_tag(Text& out, int way, const std::string& name, std::vector<std::string>& open) {
  if (way == 0) add(out, "/>");
  else if (way == 1) add(out, " />");
  else {
    add(out, ">");
    open.push_back(name);
  }
}

template <class T>
const T& pick(std::mt19937& random, const std::vector<T>& from) {
  return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
}

bool chance(std::mt19937& random, int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; }

// A document of mostly well-formed markup: elements with quoted, unquoted,
// bare and repeated attributes, the forms of self-closing tags, texts with
// runs of white space, quotes and references, comments and instructions;
// then a few characters replaced by markup or control characters.
Text random_document(std::mt19937& random) {
  static const std::vector<const char*> names = {"a", "b", "item", "x1", "Ab-c", "n.s:t", "e&amp;", "v="};
  static const std::vector<const char*> values = {"1",     "",        "x/",     "two words", "a\nb",  "&lt;&amp;",
                                                  "&#233;", "&foo;",  "p=q",    "'s'",       "<in>",  "/"};
  static const std::vector<const char*> gaps = {" ", "  ", "\n", "\r\n", "\t", " \n  "};
  static const std::vector<const char*> words = {"hello", "big", "&quot;", "\"x < y\"", "&nbsp;&cr;", "a=b", "/", "?"};
  static const std::vector<uint32_t> wide = {0xE9, 0x414, 0x20AC, 0x1F600, 0xFF, 0x80, 0xFEFF};
  static const std::vector<const char*> noise = {"<", ">", "\"", "/", "=", "\x01", "\n", "?", "!--", " ", "&"};

  Text out;
  if (chance(random, 30)) add(out, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
  std::vector<std::string> open;
  const int items = std::uniform_int_distribution<int>(0, 40)(random);
  for (int i = 0; i < items; ++i) {
    const int what = std::uniform_int_distribution<int>(0, 9)(random);
    if (what <= 3 || open.empty()) {
      const std::string name = pick(random, names);
      add(out, "<");
      add(out, name.c_str());
      const int attributes = std::uniform_int_distribution<int>(0, 4)(random);
      for (int k = 0; k < attributes; ++k) {
        add(out, pick(random, gaps));
        add(out, pick(random, names));
        const int form = std::uniform_int_distribution<int>(0, 4)(random);
        if (form == 0) continue;  // bare
        add(out, form == 1 ? " = " : "=");
        if (form == 4) {
          add(out, "v");
          continue;  // unquoted
        }
        add(out, "\"");
        add(out, pick(random, values));
        if (chance(random, 20)) out.push_back(pick(random, wide));
        add(out, "\"");
      }
      close_start_tag(out, std::uniform_int_distribution<int>(0, 5)(random), name, open);
    } else if (what <= 5) {
      add(out, "</");
      add(out, open.back().c_str());
      if (chance(random, 10)) add(out, " ");
      add(out, ">");
      open.pop_back();
    } else if (what <= 7) {
      const int count = std::uniform_int_distribution<int>(1, 4)(random);
      for (int k = 0; k < count; ++k) {
        add(out, pick(random, gaps));
        add(out, pick(random, words));
        if (chance(random, 15)) out.push_back(pick(random, wide));
      }
    } else if (what == 8) {
      add(out, chance(random, 80) ? "<!-- note -- <x> \n-->" : "<!--tight-->");
    } else {
      add(out, "<?target data ?x?>");
    }
    if (chance(random, 30)) add(out, pick(random, gaps));
  }
  while (!open.empty() && chance(random, 90)) {
    add(out, "</");
    add(out, open.back().c_str());
    add(out, ">");
    open.pop_back();
  }
  const int changes = chance(random, 50) ? 0 : std::uniform_int_distribution<int>(1, 3)(random);
  for (int k = 0; k < changes && !out.empty(); ++k) {
    const size_t at = std::uniform_int_distribution<size_t>(0, out.size() - 1)(random);
    Text piece;
    add(piece, pick(random, noise));
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
  }
  return out;
}

// A document of about the given length that reads whole: every start tag
// either closes itself or is closed later, values never end in "/", and
// bare or unquoted attributes are followed by white space. Most tags have
// the common shape, name="value" pairs; plain documents hold only ASCII
// characters.
Text long_document(std::mt19937& random, size_t length, bool plain) {
  static const std::vector<const char*> names = {"a", "b", "item", "x1", "Ab-c", "n.s:t", "e&amp;", "position"};
  static const std::vector<const char*> values = {"1", "", "two words", "a\nb", "&lt;&amp;", "&#233;", "&foo;",
                                                  "p=q", "'s'", "<in>", "120; 40", "255; 7; 0; 255"};
  static const std::vector<const char*> gaps = {" ", "  ", "\n", "\r\n", "\t", " \n  "};
  static const std::vector<const char*> words = {"hello", "big", "&quot;", "\"x < y\"", "&nbsp;&cr;", "a=b", "/", "?"};
  static const std::vector<uint32_t> wide = {0xE9, 0x414, 0x20AC, 0x1F600, 0xFF, 0x80};
  Text out;
  std::vector<std::string> open;
  while (out.size() < length) {
    const int what = std::uniform_int_distribution<int>(0, 19)(random);
    if (what <= 11 || open.empty()) {
      const std::string name = pick(random, names);
      add(out, "<");
      add(out, name.c_str());
      const int attributes = std::uniform_int_distribution<int>(0, 6)(random);
      for (int k = 0; k < attributes; ++k) {
        add(out, chance(random, 80) ? " " : pick(random, gaps));
        add(out, pick(random, names));
        const int form = std::uniform_int_distribution<int>(0, 19)(random);
        if (form == 0) {
          add(out, pick(random, gaps));  // bare
        } else if (form == 1) {
          add(out, "=v");  // unquoted
          add(out, pick(random, gaps));
        } else {
          add(out, form == 2 ? " = \"" : "=\"");
          add(out, pick(random, values));
          if (!plain && chance(random, 20)) out.push_back(pick(random, wide));
          add(out, "\"");
        }
      }
      close_start_tag(out, std::uniform_int_distribution<int>(0, 3)(random), name, open);
    } else if (what <= 15) {
      add(out, "</");
      add(out, open.back().c_str());
      add(out, chance(random, 10) ? " >" : ">");
      open.pop_back();
    } else if (what <= 17) {
      add(out, pick(random, gaps));
      add(out, pick(random, words));
      if (!plain && chance(random, 15)) out.push_back(pick(random, wide));
    } else if (what == 18) {
      add(out, "<!-- note -- <x> \n-->");
    } else {
      add(out, "<?target data ?x?>");
    }
    if (chance(random, 60)) add(out, pick(random, gaps));
  }
  while (!open.empty()) {
    add(out, "</");
    add(out, open.back().c_str());
    add(out, ">");
    open.pop_back();
  }
  return out;
}

void put_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void put_utf16(std::string& out, uint32_t unit, bool big_endian) {
  const char lo = static_cast<char>(unit & 0xFF), hi = static_cast<char>((unit >> 8) & 0xFF);
  if (big_endian) out += {hi, lo};
  else out += {lo, hi};
}

enum class Form { bytes, utf8, utf16le, utf16be };

// The file's bytes: padding (white space before the first tag, which gives
// no item) that moves the document across the readers' block boundaries,
// the document, malformed sequences of the encoding, and at times a cut
// (those two only with damage).
std::string encode(std::mt19937& random, const Text& text, Form form, size_t padding, bool damage = true) {
  static const std::vector<std::string> bad_utf8 = {"\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xEF\xBF\xBF",
                                                    "\xFE", "\xC3",     "\xF8\x88\x80\x80\x80", "\xEF\xBB\xBF",
                                                    "\xF0\x90\x80", "\xC3\x28"};
  static const std::vector<uint32_t> bad_utf16 = {0xD800, 0xDC00, 0xFEFF, 0xFFFE};
  std::string out;
  const bool utf16 = form == Form::utf16le || form == Form::utf16be;
  const bool big = form == Form::utf16be;
  if (form == Form::utf8) out += "\xEF\xBB\xBF";
  if (utf16) put_utf16(out, 0xFEFF, big);
  for (size_t i = 0; i < padding; ++i) {
    if (utf16) put_utf16(out, ' ', big);
    else out += ' ';
  }
  const bool malformed = damage && chance(random, 25);
  for (uint32_t c : text) {
    if (malformed && chance(random, 2)) {
      if (utf16) put_utf16(out, pick(random, bad_utf16), big);
      else if (form == Form::utf8) out += pick(random, bad_utf8);
    }
    if (utf16) {
      if (c >= 0x10000) {
        put_utf16(out, 0xD800 + ((c - 0x10000) >> 10), big);
        put_utf16(out, 0xDC00 + ((c - 0x10000) & 0x3FF), big);
      } else {
        put_utf16(out, c, big);
      }
    } else if (form == Form::utf8 || c >= 0x100) {
      put_utf8(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  if (damage && !out.empty() && chance(random, 15))
    out.resize(std::uniform_int_distribution<size_t>(0, out.size() - 1)(random));
  return out;
}

std::wstring number(long long n) { return std::to_wstring(n); }

// Everything a caller can see after each call, and a few calls past the
// first false (readers stop there, but the state must still agree). With
// switching, copies of the path are switched on and off between calls.
std::wstring record(const std::string& path, bool plain, bool copy_sections, bool decode, bool list_order = true,
                    int most_calls = 2000, bool switching = false) {
  XMLParser parser;
  parser.SetPlainLoops(plain);
  parser.SetCopySections(copy_sections);
  parser.SetListAttributeOrder(list_order);
  parser.SetDecodeEntities(decode);
  std::wstring out = parser.OpenFile(path) ? L"open\n" : L"closed\n";
  out += L"encoding " + number(parser.GetEncoding()) + L"\n";
  XMLElement e;
  int falses = 0;
  for (int calls = 0; calls < most_calls && falses < 3; ++calls) {
    if (switching) parser.SetCopySections(calls % 3 == 0 ? !copy_sections : copy_sections);
    const bool got = parser.NextElement(&e);
    if (!got) ++falses;
    out += got ? L"item " : L"false ";
    out += number(e.mType) + L" [" + e.mSection + L"] [" + e.mValue + L"] [" + e.mInstruction + L"]";
    for (const auto& attribute : e.mAttributes) out += L" " + attribute.first + L"=" + attribute.second;
    out += L" order";
    for (const std::wstring& name : e.mAttributeOrder) out += L" " + name;
    out += L" depth " + number(parser.GetDepth()) + L" line " + number(parser.GetLineNumber());
    out += L" failed " + number(parser.HasFailed()) + L" " + parser.GetErrorText() + L"\n";
  }
  return out;
}

// The characters of the file as ReadChar gives them, with its stops,
// reading on past each stop.
std::wstring read_chars(const std::string& path, bool plain) {
  XMLParser parser;
  parser.SetPlainLoops(plain);
  std::wstring out;
  if (!parser.OpenFile(path)) return L"closed";
  int stops = 0;
  while (stops < 40 && out.size() < 200000) {
    wchar_t c = 0;
    bool illegal = false;
    if (parser.ReadChar(c, illegal)) {
      out += c;
    } else {
      out += illegal ? L"<illegal>" : L"<end>";
      ++stops;
    }
  }
  return out;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += static_cast<char>(b);
    } else {
      out += "\\x";
      out += digits[b >> 4];
      out += digits[b & 15];
    }
  }
  return out;
}

}  // namespace

TEST(XMLParserDifferential, BlockReaderMatchesThePlainReader) {
  TempFolder dir;
  const std::string path = dir.file("d.xml");
  std::mt19937 random(20261215);
  const Form forms[] = {Form::bytes, Form::utf8, Form::utf16le, Form::utf16be};
  // The readers' blocks: 16 KiB of bytes, 8 Ki characters.
  const size_t boundaries[] = {0, 8 * 1024, 16 * 1024};
  for (int round = 0; round < 600; ++round) {
    const Text text = random_document(random);
    const Form form = forms[round % 4];
    const size_t boundary = boundaries[(round / 4) % 3];
    const size_t padding =
        boundary == 0 ? 0 : boundary - std::min<size_t>(boundary, std::uniform_int_distribution<size_t>(0, 200)(random));
    const std::string bytes = encode(random, text, form, form == Form::bytes || form == Form::utf8 ? padding : padding / 2);
    write_file(path, bytes);
    const bool copy_sections = chance(random, 50), decode = chance(random, 70), list_order = chance(random, 70);
    const std::wstring plain = record(path, true, copy_sections, decode, list_order);
    const std::wstring fast = record(path, false, copy_sections, decode, list_order);
    ASSERT_EQ(fast, plain) << "round " << round << ": " << hex(bytes.substr(std::min(bytes.size(), padding)));
    ASSERT_EQ(read_chars(path, false), read_chars(path, true)) << "round " << round;
  }
}

// Documents of thousands of items, so that tags, quoted values and texts
// straddle the ends of the readers' blocks wherever they fall. Every other
// one holds only ASCII characters; of the rest, some have damage in the
// encoding or a cut, which the reader meets far into the file.
TEST(XMLParserDifferential, LongDocumentsAcrossBlocks) {
  TempFolder dir;
  const std::string path = dir.file("l.xml");
  std::mt19937 random(1512);
  const Form forms[] = {Form::bytes, Form::utf8, Form::utf16le, Form::utf16be};
  for (int round = 0; round < 24; ++round) {
    const bool plain = round % 2 == 0;
    const Form form = forms[(round / 2) % 4];
    const Text text = long_document(random, 40000, plain);
    const bool damaged = !plain && round % 4 == 1;
    write_file(path, encode(random, text, form, 0, damaged));
    const bool copy_sections = chance(random, 50), decode = chance(random, 70), list_order = chance(random, 70);
    const int calls = 100000;
    const bool switching = round % 3 == 2;
    const std::wstring expected = record(path, true, copy_sections, decode, list_order, calls, switching);
    ASSERT_EQ(record(path, false, copy_sections, decode, list_order, calls, switching), expected) << "round " << round;
    // Without damage the whole file is read: the comparison reached its end.
    if (!damaged) {
      EXPECT_EQ(expected.find(L" failed 1 "), std::wstring::npos) << "round " << round;
    }
  }
}

// Forms whose handling the random documents reach only by chance.
TEST(XMLParserDifferential, SelfClosingNamesThatReadBackDifferently) {
  TempFolder dir;
  const std::string path = dir.file("s.xml");
  const char* documents[] = {
      "<r><a\"x y\"/></r>",        // a quoted blank in the name
      "<r><a\"\n\"/>\n</r>",      // a line feed in the name: counted again
      "<r><a\"<\"/></r>",         // "<" in the name fails the end tag
      "<r><a\">\"/><b/></r>",     // ">" in the name ends the end tag early
      "<r><a/b/></r>",            // "/" in the name never matches
      "<\"/\">",                  // an empty name at top level
      "<r><\"/\"></r>",           // an empty name below an element
      "<r><a&amp;b/></r>",        // references in the name
      "<r><a b=\"1\" c=\"x/\" b=\"2\"></r>",
      "<r><a b=\"1\" c=\"2\" b=\"x/\"></r>",
      "<r><a\"\x01\"/></r>",
      "<r><a/>text<b />\"q\" <c x=y/></r>",
      // Start tags whose white space, "=" and quotes fall in every order.
      "<a =x></a>",
      "<a b = \"1\" c= d =e f></a>",
      "<a b=\"1\"c=\"2\"></a>",
      "<a b= /><a b=\"x/\" ><a b=\"1\" / ></a></a>",
      "<a\n b\n=\n\"1\n2\"\n/>\n",
      "<a b=\"\" \"c\"=\"d\" e\"f\"></a>",
      "<a= b==c/>",
      "<!--\"x\"> <!--x --> <!-- y -->",
  };
  for (const char* document : documents) {
    write_file(path, document);
    for (bool decode : {true, false}) {
      EXPECT_EQ(record(path, false, true, decode), record(path, true, true, decode)) << document;
    }
    // Without copies of the path, and with them switched on and off.
    for (bool copy_sections : {true, false}) {
      EXPECT_EQ(record(path, false, copy_sections, true, true, 2000, true),
                record(path, true, copy_sections, true, true, 2000, true))
          << document;
    }
  }
}

// The attribute store against std::map (the order of names) and a list of
// names as they came, over random stores, look-ups and clears, with few
// names and with many.
TEST(XMLAttributes, ActsAsAMapThatKeepsFileOrder) {
  std::mt19937 random(7);
  Pax::XMLAttributes store;
  for (int round = 0; round < 300; ++round) {
    store.clear();
    std::map<std::wstring, std::wstring> model;
    std::vector<std::wstring> order;
    const int names = std::uniform_int_distribution<int>(1, round % 3 == 0 ? 40 : 6)(random);
    const int steps = std::uniform_int_distribution<int>(0, 60)(random);
    for (int step = 0; step < steps; ++step) {
      // Names that share beginnings, differ in length only, or are empty.
      const int n = std::uniform_int_distribution<int>(0, names)(random);
      const std::wstring name = n == 0 ? L"" : (n % 2 ? L"n" : L"nn") + std::to_wstring(n);
      const std::wstring value = std::to_wstring(step);
      const int what = std::uniform_int_distribution<int>(0, 3)(random);
      if (what == 0) {
        store[name] = value;
      } else if (what == 1) {
        Pax::XMLAttributes::value_type& scratch = store.Scratch();
        scratch.first = name;
        scratch.second = value;
        bool added;
        const size_t at = store.Commit(added);
        ASSERT_EQ(added, model.count(name) == 0);
        ASSERT_EQ(store.InFileOrder(at).first, name);
      } else {
        bool added;
        const size_t at = store.Store(name, value, added);
        ASSERT_EQ(added, model.count(name) == 0);
        ASSERT_EQ(store.InFileOrder(at).second, value);
      }
      if (model.count(name) == 0) order.push_back(name);
      model[name] = value;
      // A look-up of a present and of a missing name.
      ASSERT_NE(store.find(name), store.end());
      ASSERT_EQ(store.find(name)->second, value);
      ASSERT_EQ(store.find(L"missing"), store.end());
    }
    ASSERT_EQ(store.size(), model.size());
    const Pax::XMLAttributes& constant = store;
    ASSERT_EQ(std::vector<Pax::XMLAttributes::value_type>(constant.begin(), constant.end()),
              std::vector<Pax::XMLAttributes::value_type>(model.begin(), model.end()));
    for (size_t i = 0; i < order.size(); ++i) {
      ASSERT_EQ(store.InFileOrder(i).first, order[i]);
      ASSERT_EQ(store.InFileOrder(i).second, model[order[i]]);
    }
    // A copy is the same map.
    const Pax::XMLAttributes copy = store;
    const std::map<std::wstring, std::wstring> copied(copy.begin(), copy.end());
    ASSERT_EQ(copied, model);
    // Handed over to a list that held other entries before: the entries in
    // file order, and an empty store that the next round fills again.
    std::vector<Pax::XMLAttributes::value_type> handed(std::uniform_int_distribution<size_t>(0, 12)(random),
                                                       {L"old", L"entry"});
    store.HandOver(handed);
    ASSERT_EQ(handed.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
      ASSERT_EQ(handed[i], (Pax::XMLAttributes::value_type{order[i], model[order[i]]}));
    ASSERT_TRUE(store.empty());
    ASSERT_EQ(store.begin(), store.end());
    ASSERT_EQ(store.find(order.empty() ? L"missing" : order[0]), store.end());
  }
}

// Without the list of names in file order the store still holds them in
// that order; with it, a reused element lists only its own.
TEST(XMLParserDifferential, AttributeOrderListCanBeLeftOut) {
  TempFolder dir;
  write_file(dir.file("o.xml"), "<r c=\"1\" a=\"2\"><s b=\"3\"/></r>");
  for (bool plain : {true, false}) {
    XMLParser parser;
    parser.SetPlainLoops(plain);
    parser.SetListAttributeOrder(false);
    ASSERT_TRUE(parser.OpenFile(dir.file("o.xml")));
    XMLElement e;
    ASSERT_TRUE(parser.NextElement(&e));
    EXPECT_TRUE(e.mAttributeOrder.empty());
    ASSERT_EQ(e.mAttributes.size(), 2u);
    EXPECT_EQ(e.mAttributes.InFileOrder(0), (Pax::XMLAttributes::value_type{L"c", L"1"}));
    EXPECT_EQ(e.mAttributes.InFileOrder(1), (Pax::XMLAttributes::value_type{L"a", L"2"}));
    EXPECT_EQ(e.mAttributes.begin()->first, L"a");
    ASSERT_TRUE(parser.NextElement(&e));
    EXPECT_TRUE(e.mAttributeOrder.empty());
    EXPECT_EQ(e.mAttributes[L"b"], L"3");
  }
}
