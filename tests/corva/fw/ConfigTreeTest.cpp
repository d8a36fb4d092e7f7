/*
 * Checks how ConfigTree turns nested elements into a flat map from path to text, and how that map
 * is read. The tests feed read() from an ItemsFromText built on a short XML string, or give the
 * constructor a path, and then compare values() or single look-ups. Inner paths leave out the top
 * element, and names ending in a dot get a five-digit number if the element has attributes.
 */
#include "corva/fw/ConfigTree.h"

#include "ItemsFromText.h"

#include <gtest/gtest.h>

#include <stdexcept>

using corva::fw::ConfigTree;

namespace {

typedef std::map<std::string, std::string> Keys;

TEST(ConfigTree, FlattenedKeysAndNumbering) {
  // In the third case neither "item." has attributes of its own, so both give the path item./x/@v
  // and the second value, 2, replaces the first.
  const struct {
    const char* what;
    const char* xml;
    Keys keys;
  } cases[] = {
      {"top element only", "<language lang=\"en\"/>", {{"language/@lang", "en"}}},
      {"numbered siblings", "<root><group. v=\"1\"/><group. v=\"2\"/></root>",
       {{"group.00001/@v", "1"}, {"group.00002/@v", "2"}}},
      {"elements without attributes are not counted",
       "<root><item.><x v=\"1\"/></item.><item.><x v=\"2\"/></item.></root>", {{"item./x/@v", "2"}}},
      {"numbers restart inside each parent",
       "<root><levels><level. n=\"1\"><board. b=\"1\"/><board. b=\"2\"/></level.>"
       "<level. n=\"2\"><board. b=\"3\"/></level.></levels></root>",
       {{"levels/level.00001/@n", "1"},
        {"levels/level.00001/board.00001/@b", "1"},
        {"levels/level.00001/board.00002/@b", "2"},
        {"levels/level.00002/@n", "2"},
        {"levels/level.00002/board.00001/@b", "3"}}},
      {"top element keeps its name, inner ones do not", "<root a=\"1\"><app dt=\"2\" b=\"3\"/><x><y z=\"4\"/></x></root>",
       {{"root/@a", "1"}, {"app/@dt", "2"}, {"app/@b", "3"}, {"x/y/@z", "4"}}},
      {"a later value replaces an earlier one", "<root><a v=\"1\"/><a v=\"2\"/></root>", {{"a/@v", "2"}}},
      {"non-ASCII names and values", "<root><\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x8E t=\"caf\xC3\xA9\"/></root>",
       {{"\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x8E/@t", "caf\xC3\xA9"}}},
  };
  for (const auto& c : cases) {
    ConfigTree tree;
    ItemsFromText items(c.xml);
    EXPECT_TRUE(tree.read(items)) << c.what;
    EXPECT_EQ(tree.values(), c.keys) << c.what;
  }
}

TEST(ConfigTree, LookUps) {
  ConfigTree tree;
  ItemsFromText items("<root><app dt=\"5\" name=\"x\" bad=\"abc\"/><apple k=\"1\"/></root>");
  tree.read(items);
  EXPECT_EQ(tree.get("app/@name"), "x");
  EXPECT_EQ(tree.get("app/@missing"), "");
  EXPECT_EQ(tree.get("app/@missing", "d"), "d");
  EXPECT_EQ(tree.get_int("app/@dt", 7), 5);
  EXPECT_EQ(tree.get_int("app/@missing", 7), 7);
  EXPECT_TRUE(tree.has("app/@dt"));
  EXPECT_FALSE(tree.has("App/@dt"));
  // The default covers a missing key, not a bad text: "abc" throws, so reaching ADD_FAILURE()
  // fails the test.
  try {
    tree.get_int("app/@bad", 0);
    ADD_FAILURE();
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "Cannot convert value to Int");
  }
  // The stale entry must be gone afterwards, as attributes() replaces what the map held. The
  // element "apple" checks that "app" is not matched as a mere prefix.
  std::map<std::string, std::string> attributes{{"stale", "1"}};
  tree.attributes("app", attributes);
  EXPECT_EQ(attributes, (Keys{{"bad", "abc"}, {"dt", "5"}, {"name", "x"}}));
}

TEST(ConfigTree, SyntaxErrorKeepsWhatWasReadAndFails) {
  ConfigTree tree;
  ItemsFromText items("<root><a v=\"1\"/><b v=\"2\"/></root>", 3);
  // The failure falls between the two elements: a/@v is already stored and stays, b/@v never
  // arrives.
  EXPECT_FALSE(tree.read(items));
  EXPECT_EQ(tree.values(), (Keys{{"a/@v", "1"}}));
}

TEST(ConfigTree, MissingFile) {
  ConfigTree tree("/nonexistent/folder/file.xml");
  EXPECT_FALSE(tree.loaded());
  EXPECT_TRUE(tree.values().empty());
}

}  // namespace
