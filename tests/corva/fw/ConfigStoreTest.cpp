/*
 * Checks a store of settings under keys of the form section/@name. Typed setters or an XML source
 * fill it, getters convert the stored text back, and to_bytes writes it as windows-1251 XML, the
 * same bytes that save puts in a file and load reads again. config_entries turns the content into
 * one line of sections and values, which most tests compare.
 */
#include "corva/fw/ConfigStore.h"

#include "ItemsFromText.h"
#include "tests/support/ConfigStoreEntries.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <stdexcept>

using corva::fw::ConfigStore;

namespace {

using corva_test::config_entries;

TEST(ConfigStore, ExactFileBytes) {
  ConfigStore store;
  // Set before app but written after it: the sections come out in sorted order, not in the order
  // of the calls.
  store.set_text("debug/@cheats_enable", "false");
  store.set_float("app/@dt", 0.032f);
  EXPECT_EQ(store.to_bytes(),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
            "<root>\r\n"
            "  <app\r\n"
            "    dt=\"0.0320000015\"/>\r\n"
            "  <debug\r\n"
            "    cheats_enable=\"false\"/>\r\n"
            "</root>\r\n");
  TempFolder folder;
  ASSERT_TRUE(store.save(folder.file("config.cfg.xml")));
  EXPECT_EQ(read_file(folder.file("config.cfg.xml")), store.to_bytes());
}

TEST(ConfigStore, TypedSettersUseNewAndExistingKeyForms) {
  // The steps share one store and depend on their order: the first creates the key and stores the
  // word "true", the next two find it there and store "1" or "0".
  const struct {
    const char* what;
    void (*set)(ConfigStore&);
    const char* text;
  } steps[] = {
      {"new bool", [](ConfigStore& s) { s.set_bool("o/@b", true); }, "true"},
      {"existing bool", [](ConfigStore& s) { s.set_bool("o/@b", true); }, "1"},
      {"existing bool false", [](ConfigStore& s) { s.set_bool("o/@b", false); }, "0"},
  };
  ConfigStore store;
  for (const auto& step : steps) {
    step.set(store);
    bool found = false;
    const ConfigStore::Entry* e = store.find("o/@b", found);
    ASSERT_TRUE(found);
    EXPECT_EQ(e->second.text(), step.text) << step.what;
  }
  store.set_bool("o/@new_false", false);
  EXPECT_EQ(config_entries(store), "[o] b=0 new_false=false");
  // get_bool has to read both forms: the first call stores "true", the second "1".
  store.set_bool("o/@t", true);
  EXPECT_TRUE(store.get_bool("o/@t", false));
  store.set_bool("o/@t", true);
  EXPECT_TRUE(store.get_bool("o/@t", false));

  store.set_int("o/@i", -5);
  store.set_int("o/@i", 7);
  store.set_float("o/@f", 0.5f);
  store.set_float("o/@f", 0.01f);
  EXPECT_EQ(store.get_int("o/@i", 0), 7);
  // An exact comparison holds because the stored 0.00999999978 reads back as the same float as
  // 0.01f.
  EXPECT_EQ(store.get_float("o/@f", 0), 0.01f);
  EXPECT_EQ(config_entries(store), "[o] b=0 new_false=false t=1 i=7 f=0.00999999978");
}

TEST(ConfigStore, GettersAndKeys) {
  ConfigStore store;
  store.set_text("app/@bad", "abc");
  // The getters below return their default for a missing key only; a text that is there but does
  // not convert throws.
  store.set_text("whole", "w");
  store.set_text("a/b/@c", "deep");
  EXPECT_EQ(store.get_int("app/@missing", 42), 42);
  EXPECT_EQ(store.get_bool("app/@missing", true), true);
  EXPECT_EQ(store.get_float("app/@missing", 1.5f), 1.5f);
  try {
    store.get_int("app/@bad", 0);
    ADD_FAILURE();
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "Cannot convert value to Int");
  }
  EXPECT_THROW(store.get_float("app/@bad", 0), std::domain_error);
  EXPECT_TRUE(store.has("whole"));
  EXPECT_EQ(config_entries(store), "[a/b] c=deep[app] bad=abc[whole] whole=w");
}

TEST(ConfigStore, ReadingSettingsFiles) {
  // The top element's name is no part of a section, so app inside settings is [app], while the
  // attributes of the top element root come under [root]. Attributes are sorted within their
  // element only: b=1 from the first app stays ahead of a=2 from the second.
  const struct {
    const char* what;
    const char* xml;
    const char* sections;
  } cases[] = {
      {"top element without attributes, any name", "<settings><app dt=\"1\"/></settings>", "[app] dt=1"},
      {"two elements of one name share a section", "<root><app b=\"1\"/><app a=\"2\" b=\"3\"/></root>",
       "[app] b=1 a=2 b=3"},
      {"attributes in name order", "<root><app z=\"1\" a=\"2\" m=\"3\"/></root>", "[app] a=2 m=3 z=1"},
      {"top element attributes", "<root v=\"1\"><app x=\"2\"/></root>", "[app] x=2[root] v=1"},
      {"text and attribute-less elements add nothing", "<root>text<empty/><app x=\"1\">t</app></root>", "[app] x=1"},
      {"deeper sections", "<root><a><b c=\"1\"/></a></root>", "[a/b] c=1"},
  };
  for (const auto& c : cases) {
    ConfigStore store;
    ItemsFromText items(c.xml);
    EXPECT_TRUE(store.read(items)) << c.what;
    EXPECT_EQ(config_entries(store), c.sections) << c.what;
  }
  ConfigStore store;
  ItemsFromText repeated("<root><app b=\"1\"/><app b=\"3\"/></root>");
  store.read(repeated);
  // Both values are kept, and the look-up gives the first.
  EXPECT_EQ(store.get_int("app/@b", 0), 1);
  // A repeated key goes into one more element, which reads back into the
  // same section after the first: the look-up still sees the first value.
  EXPECT_EQ(store.to_bytes(),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root>\r\n  <app\r\n    b=\"1\"/>\r\n"
            "  <app\r\n    b=\"3\"/>\r\n</root>\r\n");
  TempFolder folder;
  ASSERT_TRUE(store.save(folder.file("repeated.xml")));
  ConfigStore back;
  EXPECT_TRUE(back.load(folder.file("repeated.xml")));
  EXPECT_EQ(config_entries(back), "[app] b=1 b=3");
  EXPECT_EQ(back.get_int("app/@b", 0), 1);
}

TEST(ConfigStore, SyntaxErrorKeepsWhatWasReadAndFails) {
  ConfigStore store;
  ItemsFromText items("<root><a v=\"1\"/><b v=\"2\"/></root>", 3);
  // read does not undo anything on an error: section a, read before it, stays in the store, and b
  // is absent.
  EXPECT_FALSE(store.read(items));
  EXPECT_EQ(config_entries(store), "[a] v=1");
}

TEST(ConfigStore, NonAsciiValuesAreWrittenInWindows1251) {
  ConfigStore store;
  // Each Cyrillic letter becomes one byte. windows-1251 has no é, so it is written as its code
  // point, U+00E9 or 233; the quotes become &quot; and the line break &cr;.
  store.set_text("options/@name", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \"caf\xC3\xA9\"\n");  // Иван "café"
  EXPECT_EQ(store.to_bytes(),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root>\r\n  <options\r\n"
            "    name=\"\xC8\xE2\xE0\xED &quot;caf&#233;&quot;&cr;\"/>\r\n</root>\r\n");
}

TEST(ConfigStore, SaveDoesNotCreateFolders) {
  TempFolder folder;
  ConfigStore store;
  store.set_text("app/@x", "1");
  EXPECT_FALSE(store.save(folder.file("missing/config.cfg.xml")));
  // A failed save leaves neither the missing folder nor a partial file behind.
  EXPECT_EQ(folder.entries(), 0u);
}

TEST(ConfigStore, SectionsWithSlashesAreWrittenNestedAndReadBack) {
  ConfigStore store;
  // Set in mixed order on purpose of the nesting: sorted as text, a-x falls between a and a/b,
  // since "-" comes before "/". The writer still has to put b inside a and only then write a-x. p
  // has no values of its own and is written just to hold q.
  store.set_text("zz/@u", "6");
  store.set_text("a/b/c/@z", "3");
  store.set_text("a/@x", "1");
  store.set_text("p/q/@v", "5");
  store.set_text("a-x/@w", "4");
  store.set_text("a/b/@y", "2");
  store.set_text("a/b/@y2", "2b");
  EXPECT_EQ(store.to_bytes(),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
            "<root>\r\n"
            "  <a\r\n"
            "    x=\"1\">\r\n"
            "    <b\r\n"
            "      y=\"2\"\r\n"
            "      y2=\"2b\">\r\n"
            "      <c\r\n"
            "        z=\"3\"/>\r\n"
            "    </b>\r\n"
            "  </a>\r\n"
            "  <a-x\r\n"
            "    w=\"4\"/>\r\n"
            "  <p>\r\n"
            "    <q\r\n"
            "      v=\"5\"/>\r\n"
            "  </p>\r\n"
            "  <zz\r\n"
            "    u=\"6\"/>\r\n"
            "</root>\r\n");
  TempFolder folder;
  const std::string path = folder.file("config_user.cfg.xml");
  ASSERT_TRUE(store.save(path));
  ConfigStore back;
  EXPECT_TRUE(back.load(path));
  // p is absent here, since an element without attributes adds no entry when read.
  EXPECT_EQ(config_entries(back), "[a] x=1[a-x] w=4[a/b] y=2 y2=2b[a/b/c] z=3[p/q] v=5[zz] u=6");
  EXPECT_EQ(config_entries(back), config_entries(store));
}

}  // namespace
