// Every reader of nested XML bounds the depth of a file: a file as deep as
// the limit reads whole, a deeper one fails with a clear error instead of
// running out of stack, and the writers never write what cannot be read.

#include "corva/fw/ConfigStore.h"
#include "corva/fw/ConfigTree.h"
#include "corva/fw/xml/Document.h"
#include "corva/fw/xml/PugiXmlNodeReader.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace nesting_test_cases {

using namespace corva::fw;

namespace {

const int limit = xml::max_depth;

// `depth` elements "e" inside one another, each with the attribute x="<level>".
std::string nested(int depth) {
  std::string out;
  for (int i = 1; i <= depth; ++i) out += "<e x=\"" + std::to_string(i) + "\">\n";
  for (int i = 0; i < depth; ++i) out += "</e>";
  return out;
}

// Levels of elements below the roots, walking with a list of its own.
int tree_depth(const xml::Document& d) {
  std::vector<std::pair<const xml::Node*, int>> pending;
  for (const xml::Node::Ptr& r : d.roots()) pending.emplace_back(r.get(), 1);
  int deepest = 0;
  while (!pending.empty()) {
    const auto p = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, p.second);
    for (const xml::Node::Ptr& c : p.first->children()) pending.emplace_back(c.get(), p.second + 1);
  }
  return deepest;
}

std::string entries(const ConfigStore& store) {
  std::string out;
  for (const auto& s : store.sections()) {
    out += "[" + s.first + "]";
    for (const auto& e : s.second) out += " " + e.first + "=" + e.second.text();
  }
  return out;
}

// "e/e/.../e" with `steps` steps.
std::string steps_of_e(int steps) {
  std::string out;
  for (int i = 0; i < steps; ++i) out += i ? "/e" : "e";
  return out;
}

TEST(Nesting, FilesUpToTheLimitReadWhole) {
  TempFolder folder;
  const std::string path = folder.file("deep.xml");
  write_file(path, nested(limit));

  xml::Document document;
  EXPECT_TRUE(document.load(path));
  EXPECT_EQ(tree_depth(document), limit);
  // ... and is written and read back the same.
  ASSERT_TRUE(document.save(folder.file("again.xml")));
  xml::Document again;
  EXPECT_TRUE(again.load(folder.file("again.xml")));
  EXPECT_EQ(again.to_bytes(), document.to_bytes());

  xml::PugiXmlNodeReader reader;
  EXPECT_NO_THROW(reader.load(path));
  EXPECT_TRUE(reader.select(steps_of_e(limit)));

  // Keys leave out the top element, so the top one and the one inside it
  // share "e/@x".
  ConfigTree tree;
  EXPECT_TRUE(tree.load(path));
  EXPECT_EQ(tree.values().size(), static_cast<size_t>(limit - 1));
  EXPECT_EQ(tree.get(steps_of_e(limit - 1) + "/@x"), std::to_string(limit));
  EXPECT_EQ(tree.get("e/@x"), "2");

  ConfigStore store;
  EXPECT_TRUE(store.load(path));
  EXPECT_EQ(store.sections().size(), static_cast<size_t>(limit - 1));
  EXPECT_EQ(store.get_int(steps_of_e(limit - 1) + "/@x", 0), limit);
  // Sections of limit - 1 steps sit under the file's own top element.
  ASSERT_TRUE(store.save(folder.file("store.xml")));
  ConfigStore store_again;
  EXPECT_TRUE(store_again.load(folder.file("store.xml")));
  EXPECT_EQ(entries(store_again), entries(store));
}

TEST(Nesting, DeeperFilesFailWithAClearError) {
  TempFolder folder;
  for (int depth : {limit + 1, 15000}) {
    const std::string path = folder.file("deep.xml");
    const std::string bytes = nested(depth);
    write_file(path, bytes);

    xml::Document document;
    EXPECT_FALSE(document.load(path)) << depth;
    EXPECT_EQ(tree_depth(document), limit) << depth;

    // The offset is that of the first element below the limit.
    size_t offset = 0;
    for (int i = 0; i < limit; ++i) offset = bytes.find("<e ", offset) + 1;
    offset = bytes.find("<e ", offset);
    xml::PugiXmlNodeReader reader;
    try {
      reader.load(path);
      ADD_FAILURE() << "no error at depth " << depth;
    } catch (const std::runtime_error& e) {
      // pugixml points at the element's name, just after "<".
      EXPECT_EQ(std::string(e.what()), "Error loading " + path + " error offset: " + std::to_string(offset + 1) +
                                           " error description: Elements nested too deep");
    }
    EXPECT_FALSE(reader.root().first_child()) << depth;

    ConfigTree tree;
    EXPECT_FALSE(tree.load(path)) << depth;
    EXPECT_EQ(tree.values().size(), static_cast<size_t>(limit - 1)) << depth;

    ConfigStore store;
    EXPECT_FALSE(store.load(path)) << depth;
    EXPECT_EQ(store.sections().size(), static_cast<size_t>(limit - 1)) << depth;
  }
}

TEST(Nesting, WritersRefuseTreesTooDeepToReadBack) {
  TempFolder folder;
  const std::string path = folder.file("out.xml");
  write_file(path, "old");

  xml::Document document;
  xml::Node::Ptr deepest = document.add_node(steps_of_e(limit));
  deepest->add_child("f");
  EXPECT_FALSE(document.save(path));
  EXPECT_EQ(read_file(path), "old");
  deepest->children().clear();
  EXPECT_TRUE(document.save(path));

  ConfigStore store;
  store.set_text(steps_of_e(limit) + "/@x", "1");
  EXPECT_FALSE(store.save(path));
  store = ConfigStore();
  store.set_text(steps_of_e(limit - 1) + "/@x", "1");
  EXPECT_TRUE(store.save(path));
}

}  // namespace

}  // namespace nesting_test_cases
