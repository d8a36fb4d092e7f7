// Every writer of the XML and settings code saves through a temporary file
// that replaces the old one: a save that cannot write reports failure, keeps
// what was there and leaves no temporary file behind.

#include "corva/fw/ConfigStore.h"
#include "corva/fw/xml/Document.h"
#include "corva/fw/xml/PugiXmlNodeReader.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace corva::fw;

TEST(FailedSaves, ReportedAndTheOldFilesKept) {
  xml::Document document;
  document.add_node("root/x");
  xml::PugiXmlNodeReader reader;
  reader.create_path("root");
  ConfigStore store;
  store.set_text("app/@x", "1");

  struct Writer {
    const char* what;
    std::function<bool(const std::string&)> save;
  } writers[] = {
      {"node tree", [&](const std::string& path) { return document.save(path); }},
      {"pugixml reader", [&](const std::string& path) { return reader.save(path); }},
      {"settings store", [&](const std::string& path) { return store.save(path); }},
  };
  for (const Writer& w : writers) {
    TempFolder folder;
    // A folder on the way is a file: nothing can be created.
    write_file(folder.file("plain"), "x");
    EXPECT_FALSE(w.save(folder.file("plain/out.xml"))) << w.what;
    EXPECT_EQ(read_file(folder.file("plain")), "x") << w.what;
    // The target is a folder and cannot be replaced: it stays as it was.
    write_file(folder.file("taken.xml/inside"), "keep");
    write_file(folder.file("old.xml"), "old");
    const size_t before = folder.entries();
    EXPECT_FALSE(w.save(folder.file("taken.xml"))) << w.what;
    EXPECT_EQ(folder.entries(), before) << w.what;
    EXPECT_EQ(read_file(folder.file("taken.xml/inside")), "keep") << w.what;
    // A save that can write replaces the old file.
    EXPECT_EQ(read_file(folder.file("old.xml")), "old") << w.what;
    EXPECT_TRUE(w.save(folder.file("old.xml"))) << w.what;
    EXPECT_NE(read_file(folder.file("old.xml")), "old") << w.what;
    EXPECT_EQ(folder.entries(), before) << w.what;
  }
}
