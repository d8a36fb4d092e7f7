/*
 * Exercises a document of texts addressed by paths such as "root/menu/@play", where the last step
 * after "@" names an attribute and the top element is part of the path. The tests follow a text
 * from lookup, with or without creating what is missing, through changes and listener calls to
 * saving and loading again. The last ones cover the process-wide list of open documents.
 */
#include "corva/fw/LanguageText.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace language_text_test_cases {

using corva::fw::LanguageText;

namespace {

struct Recorder : corva::fw::LanguageTextListener {
  std::vector<std::string> calls;
  void on_set(const std::string& path, const std::wstring& value) override {
    // Each wide character is cut down to a char, so recorded values have to be ASCII to compare
    // properly.
    calls.push_back("set " + path + "=" + std::string(value.begin(), value.end()));
  }
  void on_remove(const std::string& path) override { calls.push_back("remove " + path); }
};

class LanguageTextTest : public ::testing::Test {
 protected:
  // The switch is static and shared by all documents, so it is reset before and after each test;
  // otherwise a test that leaves it on would change the lookups of the next one.
  void SetUp() override { LanguageText::set_create_missing(false); }
  void TearDown() override { LanguageText::set_create_missing(false); }
  TempFolder folder;
};

TEST_F(LanguageTextTest, MissingTextsWithCreateMissingOffAndOn) {
  // With creation off, a missing text yields its own path and the document stays clean. With it
  // on, the text is made and the document becomes dirty: a new attribute takes its name as value
  // ("play"), a new element is empty.
  const struct {
    bool create;
    const char* path;
    const wchar_t* result;
    bool exists_after;
  } cases[] = {
      {false, "root/x/@y", L"root/x/@y", false},
      {false, "root/title", L"root/title", false},
      {true, "root/menu/@play", L"play", true},
      {true, "root/title", L"", true},
  };
  for (const auto& c : cases) {
    LanguageText text;
    text.load(folder.file("none.xml"));
    LanguageText::set_create_missing(c.create);
    EXPECT_EQ(text.get(c.path), c.result) << c.path;
    EXPECT_EQ(text.exist(c.path), c.exists_after) << c.path;
    EXPECT_EQ(text.dirty(), c.create) << c.path;
  }
  LanguageText text;
  LanguageText::set_create_missing(true);
  text.get("root/menu/@play");
  // Looks into the tree itself, since get could return the name without having stored it.
  EXPECT_STREQ(text.reader()->select("root/menu").attribute("play").value(), "play");
}

TEST_F(LanguageTextTest, ElementTextsAreTrimmedAttributesAreNot) {
  const std::string path = folder.file("t.xml");
  write_file(path, "<root><a>  two  words </a><b v=\" x \"/><c><![CDATA[ raw ]]></c></root>");
  LanguageText text;
  text.load(path);
  // Only the outer blanks go; the two between the words stay. The same trimming applies to CDATA
  // below, and an existing element without text gives an empty string, not its path.
  EXPECT_EQ(text.get("root/a"), L"two  words");
  EXPECT_EQ(text.get("root/b/@v"), L" x ");
  EXPECT_EQ(text.get("root/c"), L"raw");
  EXPECT_EQ(text.get("root/b"), L"");
}

TEST_F(LanguageTextTest, SetMovesAnExistingAttributeToTheEnd) {
  const std::string path = folder.file("t.xml");
  write_file(path, "<root><x a=\"1\" b=\"2\" c=\"3\"/></root>");
  LanguageText text;
  text.load(path);
  Recorder first, second;
  text.add_listener(&first);
  text.add_listener(&second);
  text.set("root/x/@a", L"new");
  pugi::xml_node x = text.reader()->select("root/x");
  // Setting "a" turns the order a, b, c into b, c, a.
  EXPECT_STREQ(x.first_attribute().name(), "b");
  EXPECT_STREQ(x.last_attribute().name(), "a");
  EXPECT_STREQ(x.last_attribute().value(), "new");
  EXPECT_EQ(first.calls, (std::vector<std::string>{"set root/x/@a=new"}));
  EXPECT_EQ(second.calls, first.calls);

  text.remove_listener(&second);
  text.set("root/y/@", L"ignored");  // empty attribute name: only dirty
  text.set("", L"ignored");
  text.set("root/y", L"element text");
  text.set("root/z/@n", L"");  // a new attribute without value takes its name
  EXPECT_FALSE(text.exist("root/y/@"));
  EXPECT_EQ(text.get("root/y"), L"element text");
  EXPECT_EQ(text.get("root/z/@n"), L"n");
  // Neither ignored call was reported, and for root/z/@n the listener is told the value that was
  // stored, "n", not the empty one passed in.
  EXPECT_EQ(first.calls, (std::vector<std::string>{"set root/x/@a=new", "set root/y=element text", "set root/z/@n=n"}));
  EXPECT_EQ(second.calls.size(), 1u);
}

TEST_F(LanguageTextTest, RemoveNotifiesOnlyWhenSomethingWentAway) {
  const std::string path = folder.file("t.xml");
  write_file(path, "<root><x a=\"1\"/><y/></root>");
  LanguageText text;
  text.load(path);
  Recorder r;
  text.add_listener(&r);
  text.remove("root/none");
  text.remove("root/x/@none");
  EXPECT_TRUE(r.calls.empty());
  // Has to be checked before the real removals below, which make the document dirty.
  EXPECT_FALSE(text.dirty());
  text.remove("root/x/@a");
  text.remove("root/y");
  EXPECT_EQ(r.calls, (std::vector<std::string>{"remove root/x/@a", "remove root/y"}));
  EXPECT_TRUE(text.dirty());
  EXPECT_FALSE(text.exist("root/y"));
  // Removing the attribute leaves its element in place, even though it had no other.
  EXPECT_TRUE(text.exist("root/x"));
  EXPECT_FALSE(text.exist("root/x/@a"));
}

TEST_F(LanguageTextTest, SaveWritesOnlyAfterChangesAndThenEveryTime) {
  const std::string path = folder.file("t.xml");
  const std::string original = "<root><a>hello</a></root>";
  write_file(path, original);
  LanguageText text;
  text.load(path);
  EXPECT_TRUE(text.holds_file());
  EXPECT_TRUE(text.save());
  EXPECT_EQ(read_file(path), original);
  text.set("root/a", L"changed");
  EXPECT_TRUE(text.save());
  const std::string saved = read_file(path);
  EXPECT_NE(saved.find("<a>changed</a>"), std::string::npos) << saved;
  // Puts the old bytes back without the document knowing. The next save must overwrite them
  // although nothing was set since the last one, so a successful save does not end the writing.
  write_file(path, original);
  EXPECT_TRUE(text.save());
  EXPECT_EQ(read_file(path), saved);
  // With saving off nothing is written and the file is not held.
  text.set_save_enabled(false);
  EXPECT_FALSE(text.holds_file());
  write_file(path, original);
  // A save while saving is off still reports success; only the file shows that nothing was
  // written.
  EXPECT_TRUE(text.save());
  EXPECT_EQ(read_file(path), original);
  text.set_save_enabled(true);
  EXPECT_TRUE(text.holds_file());
  // save_as writes elsewhere.
  EXPECT_TRUE(text.save_as(folder.file("copy.xml")));
  // The file on disk holds the original again at this point, so the copy can only come from the
  // document in memory.
  EXPECT_EQ(read_file(folder.file("copy.xml")), saved);
}

TEST_F(LanguageTextTest, TextsCreatedWithoutAFileAreSaved) {
  const std::string path = folder.file("lang/en.xml");
  std::filesystem::create_directory(folder.file("lang"));
  LanguageText text;
  text.load(path);
  // Loading a path without a file is no error, but the file counts as held only once a save has
  // created it.
  EXPECT_FALSE(text.holds_file());
  LanguageText::set_create_missing(true);
  text.get("root/menu/@play");
  ASSERT_TRUE(text.save());
  EXPECT_TRUE(text.holds_file());
  LanguageText again;
  again.load(path);
  // Must come before the lookup: with creation on, get would make "play" itself and the check
  // would pass even if nothing had been saved.
  LanguageText::set_create_missing(false);
  EXPECT_EQ(again.get("root/menu/@play"), L"play");
}

TEST_F(LanguageTextTest, FailedSaveIsReportedAndKeepsTheDocumentDirty) {
  // "plain" is a file, so a path that uses it as a folder cannot be created and the save is bound
  // to fail.
  write_file(folder.file("plain"), "x");
  LanguageText text;
  text.load(folder.file("plain/en.xml"));
  text.set("root/a", L"b");
  EXPECT_FALSE(text.save());
  EXPECT_TRUE(text.dirty());
  EXPECT_EQ(read_file(folder.file("plain")), "x");
}

TEST_F(LanguageTextTest, NonAsciiTextsSurviveSaveAndLoad) {
  const std::string path = folder.file("ru.xml");
  const std::wstring cyrillic = L"\x0418\x0433\x0440\x0430\x0442\x044C";
  const std::wstring latin = L"R\x00E9sum\x00E9 \x00E0 la fa\x00E7on";
  LanguageText text;
  text.load(path);
  text.set("root/title", cyrillic);
  text.set("root/menu/@play", L"first");
  text.set("root/menu/@play", latin);  // an existing attribute keeps every character
  ASSERT_TRUE(text.save());
  LanguageText again;
  again.load(path);
  EXPECT_EQ(again.get("root/title"), cyrillic);
  EXPECT_EQ(again.get("root/menu/@play"), latin);
}

TEST_F(LanguageTextTest, ParseFailuresLeaveNothingHalfMade) {
  const std::string good = folder.file("good.xml");
  const std::string bad = folder.file("bad.xml");
  write_file(good, "<root><a>kept</a></root>");
  write_file(bad, "<root><a>broken</root>");
  const size_t listed = LanguageText::list()->size();
  EXPECT_THROW(LanguageText::open(bad), std::runtime_error);
  // A failed open must not leave its document in the list. Sizes are compared with the count taken
  // before, so documents already open do not matter.
  EXPECT_EQ(LanguageText::list()->size(), listed);

  LanguageText::Ptr document = LanguageText::open(good);
  EXPECT_EQ(LanguageText::list()->size(), listed + 1);
  EXPECT_THROW(document->load(bad), std::runtime_error);
  // The failed load has to leave the earlier file name and texts untouched, not just report the
  // error.
  EXPECT_EQ(document->file_name(), good);
  EXPECT_EQ(document->get("root/a"), L"kept");
  LanguageText::close(document);
  EXPECT_EQ(LanguageText::list()->size(), listed);
}

TEST_F(LanguageTextTest, ProcessWideListSavesAndCloses) {
  const std::string path = folder.file("a.xml");
  LanguageText::Ptr a = LanguageText::open(path);
  // The change gives save_all something to write, so the missing file in the next check is due to
  // saving being off.
  a->set("root/@v", L"1");
  LanguageText::set_save_enabled_all(false);
  LanguageText::save_all();
  EXPECT_FALSE(std::filesystem::exists(path));
  LanguageText::set_save_enabled_all(true);
  LanguageText::save_all();
  EXPECT_TRUE(std::filesystem::exists(path));
  LanguageText::close_all();
  // After close_all the list is a null pointer, not an empty list.
  EXPECT_EQ(LanguageText::list(), nullptr);
  EXPECT_EQ(a->get("root/@v"), L"1");  // still alive while held
}

}  // namespace

}  // namespace language_text_test_cases
