// Names in the node tree and the settings store: whatever name a load
// accepts is saved so that the next load reads it back the same, and a name
// that cannot be written (set by the program) is refused by the save, which
// then keeps the old file.

#include "corva/fw/ConfigStore.h"
#include "corva/fw/Encoding.h"
#include "corva/fw/xml/Document.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace name_round_trip_test_cases {

using namespace corva::fw;

namespace {

// Names, texts and attributes of a tree, walked with a list of its own.
std::string describe(const xml::Document& d) {
  std::string out;
  std::vector<const xml::Node*> pending;
  for (auto it = d.roots().rbegin(); it != d.roots().rend(); ++it) pending.push_back(it->get());
  while (!pending.empty()) {
    const xml::Node* n = pending.back();
    pending.pop_back();
    out += "<" + n->name();
    for (const xml::Attribute& a : n->attributes()) out += " [" + a.name() + "]=" + to_utf8(a.value());
    out += ">" + to_utf8(n->text());
    for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) pending.push_back(it->get());
  }
  return out;
}

std::string entries(const ConfigStore& store) {
  std::string out;
  for (const auto& s : store.sections()) {
    out += "[" + s.first + "]";
    for (const auto& e : s.second) out += " [" + e.first + "]=" + e.second.text();
  }
  return out;
}

// Files that put a character into element and attribute names in every way
// the pull parser lets it through: as it is, inside quotes (which the parser
// drops from names) and as an entity. Characters beyond ASCII mean nothing to
// the parser, so for them the plain forms suffice.
std::vector<std::string> files_with(const std::string& c, bool every_form) {
  std::vector<std::string> files = {
      "<r><a" + c + "b v=\"1\"/><z v=\"2\"/></r>",
      "<r><e a" + c + "b=\"1\"/><z v=\"2\"/></r>",
      "<r><x><a" + c + "b><y v=\"1\"/></a" + c + "b></x><z v=\"2\"/></r>",
  };
  if (every_form) {
    files.push_back("<r><a\"" + c + "\"b v=\"1\"/><z v=\"2\"/></r>");
    files.push_back("<r><e a\"" + c + "\"b=\"1\"/><z v=\"2\"/></r>");
    files.push_back("<r><x><a\"" + c + "\"b><y v=\"1\"/></a\"" + c + "\"b></x><z v=\"2\"/></r>");
    files.push_back("<r><" + c + " v=\"1\"/><z v=\"2\"/></r>");
    files.push_back("<r><e " + c + "=\"1\"/><z v=\"2\"/></r>");
  }
  return files;
}

std::vector<std::string> candidate_files() {
  std::vector<std::string> files;
  const auto add = [&](const std::string& prefix, const std::string& c, bool every_form) {
    for (const std::string& f : files_with(c, every_form)) files.push_back(prefix + f);
  };
  // Every byte beyond ASCII in a file read byte by byte as windows-1251.
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";
  for (int b = 0x80; b < 0x100; ++b) add(declaration, std::string(1, static_cast<char>(b)), false);
  // Every ASCII character and a choice of others in a UTF-8 file (a NUL
  // character is one zero byte).
  for (int c = 0; c < 0x80; ++c) add("\xEF\xBB\xBF", std::string(1, static_cast<char>(c)), true);
  for (wchar_t c : {0xA0, 0xE9, 0xFF, 0x401, 0x451, 0x2116, 0x65E5, 0xFEFF, 0x1F600})
    add("\xEF\xBB\xBF", to_utf8(std::wstring(1, c)), false);
  for (const char* entity : {"&lt;", "&gt;", "&amp;", "&quot;", "&apos;", "&nbsp;", "&cr;", "&zz;", "&#48;",
                             "&#65535;", "&#xFFFE;"}) {
    add("", entity, true);
    add("\xEF\xBB\xBF", entity, true);
  }
  return files;
}

TEST(NameRoundTrip, EveryNameTheLoadersAcceptIsWrittenBackTheSame) {
  TempFolder folder;
  const std::string in = folder.file("in.xml"), out = folder.file("out.xml");
  size_t loaded_documents = 0;
  for (const std::string& bytes : candidate_files()) {
    write_file(in, bytes);

    // What was read, also before an error, can be saved and reads back the
    // same. (The bytes are written as save writes them, without its flush.)
    xml::Document document;
    if (document.load(in)) ++loaded_documents;
    ASSERT_TRUE(document.writable()) << bytes;
    write_file(out, document.to_bytes());
    xml::Document again;
    EXPECT_TRUE(again.load(out)) << bytes;
    EXPECT_EQ(describe(again), describe(document)) << bytes;

    ConfigStore store;
    const bool parsed = store.load(in);
    ASSERT_TRUE(store.writable()) << bytes;
    write_file(out, store.to_bytes());
    ConfigStore store_again;
    EXPECT_TRUE(store_again.load(out)) << bytes;
    EXPECT_EQ(entries(store_again), entries(store)) << bytes;
    // An odd name never costs the elements after it.
    if (parsed) {
      EXPECT_TRUE(store_again.has("z/@v")) << bytes;
    }
  }
  // Most of the names are ordinary ones that load.
  EXPECT_GT(loaded_documents, candidate_files().size() / 2);
}

TEST(NameRoundTrip, NamesThatCannotBeWrittenAreRefusedAtSave) {
  const struct {
    const char* what;
    std::string name;
    bool windows_1251;  // writable in windows-1251
    bool utf8;          // writable in UTF-8
  } cases[] = {
      {"plain", "a.b-c_d:1", true, true},
      {"apostrophe and question mark inside", "it's?", true, true},
      {"Cyrillic", "\xD0\x98\xD0\xBC\xD1\x8F", true, true},
      {"accented", "caf\xC3\xA9", false, true},
      {"Chinese", "\xE6\x97\xA5", false, true},
      {"NUL inside", std::string("a\0b", 3), false, false},
      {"NUL alone", std::string(1, '\0'), false, false},
      {"empty", "", false, false},
      {"blank", "a b", false, false},
      {"line feed", "a\nb", false, false},
      {"quote", "a\"b", false, false},
      {"angle bracket", "a<b", false, false},
      {"closing bracket", "a>", false, false},
      {"ampersand", "a&amp;", false, false},
      {"equals", "a=b", false, false},
      {"slash", "a/b", false, false},
      {"instruction", "?a", false, false},
      {"comment", "!--", false, false},
      {"not UTF-8", "\xC3", false, false},
      {"U+FFFE, no character of XML", "a\xEF\xBF\xBE", false, false},
      {"U+FFFF, no character of XML", "\xEF\xBF\xBF", false, false},
  };
  TempFolder folder;
  const std::string path = folder.file("out.xml");
  for (const auto& c : cases) {
    EXPECT_EQ(xml::is_writable_name(c.name, 0), c.windows_1251) << c.what;
    EXPECT_EQ(xml::is_writable_name(c.name, 1), c.utf8) << c.what;

    for (int encoding : {0, 1}) {
      const bool writable = encoding == 0 ? c.windows_1251 : c.utf8;
      for (bool as_attribute : {false, true}) {
        xml::Document document;
        document.set_encoding(encoding);
        xml::Node::Ptr root = document.add_node("root");
        if (as_attribute) {
          root->set_attribute(c.name, L"1");
        } else {
          root->add_child(c.name)->set_attribute("v", L"1");
        }
        // An element without a name is not written at all, as the writer
        // has always done.
        const bool expected = writable || (c.name.empty() && !as_attribute);
        write_file(path, "old");
        EXPECT_EQ(document.save(path), expected) << c.what << " " << encoding << as_attribute;
        if (!expected) {
          EXPECT_EQ(read_file(path), "old") << c.what;
          continue;
        }
        xml::Document back;
        EXPECT_TRUE(back.load(path)) << c.what;
        if (!c.name.empty()) {
          EXPECT_EQ(describe(back), describe(document)) << c.what;
        }
      }
    }

    // The settings file is always windows-1251.
    const std::string keys[] = {"app/@" + c.name, c.name + "/@k", "app/" + c.name + "/@k"};
    for (const std::string& key : keys) {
      // A name with a slash is a nested section, not a name of its own.
      const bool writable = c.windows_1251 || (c.name == "a/b" && key != keys[0]);
      ConfigStore store;
      store.set_text("keep/@k", "1");
      store.set_text(key, "2");
      EXPECT_EQ(store.writable(), writable) << c.what << " " << key;
      write_file(path, "old");
      EXPECT_EQ(store.save(path), writable) << c.what << " " << key;
      if (!writable) {
        EXPECT_EQ(read_file(path), "old") << c.what;
        continue;
      }
      ConfigStore back;
      EXPECT_TRUE(back.load(path)) << c.what;
      EXPECT_EQ(entries(back), entries(store)) << c.what;
    }
  }
  // Sections with empty steps have no elements to be written as.
  for (const char* key : {"a//b/@k", "/a/@k", "a//@k", "@k"}) {
    ConfigStore store;
    store.set_text(key, "1");
    EXPECT_FALSE(store.writable()) << key;
  }
}

}  // namespace

}  // namespace name_round_trip_test_cases
