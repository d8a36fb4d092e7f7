/*
 * Checks that sets of named properties survive the trip between an XML file and a
 * FwPropertyManager, and that a failed load or save does not destroy the file's content. The
 * fixture gives a test its own folder and records the messages a save reports. A typical test
 * writes a file or leaves it missing, loads it, edits through set(), saves, then compares the
 * file's text or the dump() of a second manager. Loading comes first even for a missing file,
 * because it gives the manager the name it saves to. A manager left dirty also saves in its
 * destructor, so several tests close a scope or call set_read_only() before they read the file.
 */
#include "tests/support/TempFolder.h"

#include "corva/fw/properties/FwPropertyManager.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyHolder.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace corva::fw;
using corva::properties::Properties;
using corva::properties::Property;

namespace {

// The three bytes of the UTF-8 signature. Files are compared byte for byte, so expected text
// starts with this and then the declaration.
const std::string bom = "\xEF\xBB\xBF";
const std::string declaration = "<?xml version=\"1.0\"?>\n";

// The hook is a free function, so what it records lives outside the fixture and has to be cleared
// before each test.
std::vector<std::string> messages;
void record_message(const std::string& text, const std::string& caption)
{
    // The caption comes first, which is why the expected entries start with "Error: ".
    messages.push_back(caption + ": " + text);
}

// Managers are locals of the test bodies, so their destructors run before TearDown() and before
// the folder goes away. A save made by a destructor therefore still finds both the hook and the
// folder.
struct PropertyFiles : ::testing::Test {
    void SetUp() override
    {
        messages.clear();
        set_property_message_hook(record_message);
    }
    void TearDown() override { set_property_message_hook(nullptr); }

    // The sets of a manager as "path: name=value, ..." lines.
    static std::vector<std::string> dump(FwPropertyManager& manager)
    {
        std::vector<std::string> lines;
        // Lines follow the order of sets(), and the expected lists are written in path order.
        // Within a line the properties keep the order of property_list(), so a changed attribute
        // order fails a test too.
        for (const auto& entry : manager.sets()) {
            std::string line = entry.first + ":";
            for (Property* p : entry.second->property_list())
                line += " " + p->name() + "=" + p->value();
            lines.push_back(line);
        }
        return lines;
    }
    static void set(FwPropertyManager& m, const std::string& path, const std::string& name,
                    const std::string& value)
    {
        // A null result means there is no set at this path yet, so the helper serves for new sets
        // and for edits alike.
        Properties* s = m.properties(path);
        if (!s)
            s = m.create_properties(path);
        // An existing property is changed in place, which keeps its position in the list and so
        // its position in the saved element.
        if (Property* p = s->own_property(name))
            p->set_value(value);
        else
            s->add_property(boost::shared_ptr<Property>(new Property(name, value)));
    }

    // The test framework builds a new fixture for each test, so tests can reuse file names such as
    // p.xml without meeting each other's files.
    TempFolder folder;
};

} // namespace

TEST_F(PropertyFiles, ElementsWithAttributesAreSets)
{
    const std::string file = folder.file("properties.xml");
    write_file(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<root>\n  <!-- comment -->\n  <game position=\"1; 2\" font=\"main\">text</game>\n"
                     "  <empty><deeper/></empty>\n  <game other=\"ignored\"/>\n</root>\n");
    FwPropertyManager manager;
    manager.load(file);
    // The key is the path of element names from the root. The comment, the text and the elements
    // without attributes leave no trace, and of two siblings with the same plain name the first
    // one wins.
    EXPECT_EQ((std::vector<std::string>{"root/game: position=1; 2 font=main"}), dump(manager));
    // Filling the manager from a file does not count as an edit.
    EXPECT_FALSE(manager.is_dirty());
    EXPECT_FALSE(manager.properties("root/game")->own_property("font")->has_default());
}

TEST_F(PropertyFiles, MissingFileLoadsEmptyAndMalformedFileThrows)
{
    FwPropertyManager manager;
    manager.load(folder.file("missing.xml"));
    EXPECT_TRUE(manager.sets().empty());

    const std::string bad = folder.file("bad.xml");
    write_file(bad, "<root><game a=\"1\"></root>");
    try {
        manager.load(bad);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The message has to carry the file's path, so that a user can tell which file is damaged.
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Error loading " + bad));
    }
    // The damaged file was moved aside.
    EXPECT_EQ("<root><game a=\"1\"></root>", read_file(bad + ".bad"));
    EXPECT_NE(0, ::access(bad.c_str(), F_OK));

    // The failed load renamed the file, so it must be written again before the selecter can fail
    // on it.
    write_file(bad, "<root><game a=\"1\"></root>");
    PropertyManagerSelecter selecter;
    EXPECT_THROW(selecter.register_property_manager("id", bad), std::runtime_error);
    // A registration that throws leaves nothing behind, neither the manager under its id nor the
    // id under its file.
    EXPECT_EQ(nullptr, selecter.manager("id"));
    EXPECT_EQ("", selecter.manager_id(bad));
}

TEST_F(PropertyFiles, SavedFileHasSignatureDeclarationAndTwoSpaceIndent)
{
    const std::string file = folder.file("xml/properties.xml");
    {
        FwPropertyManager manager;
        manager.load(file);  // missing: empty, but the name is kept
        set(manager, "root/game", "position", "10; 20");
        set(manager, "root/game", "font", "main");
        set(manager, "root", "version", "1");
        set(manager, "root/game/title", "text", "a<b & \"c\"");
        set(manager, "root/empty", "x", "1");
        // The set stays but has no properties left, and the expected text has no element for it.
        manager.properties("root/empty")->remove_property("x");
        // The same set now hangs under a second path. It is written once, under root/game, and no
        // alias element appears.
        manager.create_properties("root/alias", manager.properties("root/game"));
        set(manager, "root/game", "secret", "s");
        // A read-only property is left out of the file, so "secret" must be missing below although
        // its set is written.
        manager.properties("root/game")->own_property("secret")->set_read_only(true);
        manager.save();
        EXPECT_FALSE(manager.is_dirty());
    }
    // Nesting follows the paths and not the order of creation: "root" got its attribute after
    // "root/game" and still encloses it. Markup characters and quotes in values are escaped.
    EXPECT_EQ(bom + declaration +
                  "<root version=\"1\">\n"
                  "  <game position=\"10; 20\" font=\"main\">\n"
                  "    <title text=\"a&lt;b &amp; &quot;c&quot;\" />\n"
                  "  </game>\n"
                  "</root>\n",
              read_file(file));
    EXPECT_TRUE(messages.empty());
}

TEST_F(PropertyFiles, RepeatedElementsAreNumberedAndPlacedBack)
{
    const std::string file = folder.file("list.xml");
    // A name that ends in a dot marks a list entry. The loader appends a five-digit count that
    // starts at 1, so the second "item." becomes "item.00002".
    write_file(file, "<root><list><item. v=\"a\"/><item. v=\"b\"/><item. v=\"c\"/></list></root>");
    FwPropertyManager manager;
    manager.load(file);
    EXPECT_EQ((std::vector<std::string>{"root/list/item.00001: v=a", "root/list/item.00002: v=b",
                                        "root/list/item.00003: v=c"}),
              dump(manager));
    // Loading leaves the manager clean, so it is marked dirty by hand to get a save without
    // changing a value.
    manager.set_dirty();
    manager.save();
    // The save strips the number again: "item.00002" goes back to "item." in second place.
    EXPECT_EQ(bom + declaration +
                  "<root>\n  <list>\n    <item. v=\"a\" />\n    <item. v=\"b\" />\n"
                  "    <item. v=\"c\" />\n  </list>\n</root>\n",
              read_file(file));
}

TEST_F(PropertyFiles, PositionsSurviveWhenOnlyALaterEntryHasAttributes)
{
    const std::string file = folder.file("list.xml");
    write_file(file, "<root><list><item./><item. v=\"b\"/></list></root>");
    FwPropertyManager manager;
    manager.load(file);
    // The first entry has no attributes and makes no set, but it is still counted, so "b" is
    // number 2 and not 1.
    EXPECT_EQ((std::vector<std::string>{"root/list/item.00002: v=b"}), dump(manager));
    manager.set_dirty();
    manager.save();
    // Position 1 has no set, so an empty element is written there. Without it the next load would
    // number "b" as 00001.
    EXPECT_EQ(bom + declaration +
                  "<root>\n  <list>\n    <item. />\n    <item. v=\"b\" />\n  </list>\n</root>\n",
              read_file(file));
    FwPropertyManager again;
    again.load(file);
    EXPECT_EQ((std::vector<std::string>{"root/list/item.00002: v=b"}), dump(again));
}

// Steps with five characters after their last dot that the loader did not number are
// written under their own names, and the save ends.
// A numbered step far along its list: the elements before it are written empty, so the
// position survives the save and the next load.
TEST_F(PropertyFiles, FarPositionsAreFilledWithEmptyElementsAndLoadBack)
{
    // The names in these files already carry their numbers, and the save turns them into
    // positions. For a.22222 that takes 22221 empty elements before it. In the second case a.00003
    // needs 2 under r and a.99999 needs 99998 under q; 99999 is the largest position five digits
    // can express.
    const struct {
        const char* file;
        const char* changed;  // the set whose "b" becomes 2
        size_t empty;         // empty elements written before the positions
        std::vector<std::string> reread;
    } cases[] = {
        {"<r><a.22222 b=\"1\"/></r>", "r/a.22222", 22221, {"r/a.22222: b=2"}},
        {"<r><q><a.99999 b=\"1\"/></q><a.00003 b=\"1\"/></r>", "r/q/a.99999", 2 + 99998,
         {"r/a.00003: b=1", "r/q/a.99999: b=2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = folder.file("far.xml");
        write_file(file, c.file);
        FwPropertyManager manager;
        manager.load(file);
        set(manager, c.changed, "b", "2");
        manager.set_dirty();
        manager.save();
        // Keeps the destructor from writing the file again after it has been examined.
        manager.set_read_only();

        const std::string text = read_file(file);
        size_t empty = 0;
        // Only elements without attributes match this text. The entry that holds "b" is written as
        // "<a. b=" and is not counted.
        for (size_t at = text.find("<a. />"); at != std::string::npos; at = text.find("<a. />", at + 1))
            ++empty;
        EXPECT_EQ(c.empty, empty);

        FwPropertyManager reread;
        reread.load(file);
        reread.set_read_only();
        EXPECT_EQ(c.reread, dump(reread));
    }
}

TEST_F(PropertyFiles, UnnumberedDottedStepsAreWrittenUnderTheirOwnNames)
{
    const std::string file = folder.file("dots.xml");
    auto manager = std::make_shared<FwPropertyManager>();
    // The file does not exist, so the manager starts empty and just takes the name.
    manager->load(file);
    set(*manager, "root/font.color", "value", "255; 0; 0; 255");
    set(*manager, "root/list/item.00000", "v", "zero");
    set(*manager, "root/list/item.00002", "v", "two");
    set(*manager, "root/a.b/c.12345x", "v", "x");

    std::promise<void> done;
    std::future<void> finished = done.get_future();
    // The save runs in its own thread so that one that never ends shows up as a failed wait. The
    // lambda holds its own reference to the manager, and this thread uses the manager again only
    // once the future is ready.
    std::thread([manager, &done] {
        manager->save();
        done.set_value();
    }).detach();
    ASSERT_EQ(std::future_status::ready, finished.wait_for(std::chrono::seconds(10)))
        << "saving did not finish";
    EXPECT_FALSE(manager->is_dirty());

    FwPropertyManager reread;
    reread.load(file);
    // "color" has five characters but no digits, "12345x" has six, and 00000 is no position
    // because counting starts at 1. These come back under their own names, while 00002 is a true
    // position and comes back as one.
    EXPECT_EQ((std::vector<std::string>{"root/a.b/c.12345x: v=x", "root/font.color: value=255; 0; 0; 255",
                                        "root/list/item.00000: v=zero", "root/list/item.00002: v=two"}),
              dump(reread));
    const std::string text = read_file(file);
    EXPECT_NE(std::string::npos, text.find("<font.color value=\"255; 0; 0; 255\" />"));
    EXPECT_NE(std::string::npos, text.find("<item.00000 v=\"zero\" />"));
}

TEST_F(PropertyFiles, SetsWithEmptyStepsInDottedPathsAreSkipped)
{
    const std::string file = folder.file("skip.xml");
    FwPropertyManager manager;
    // The empty step between the two slashes gives no element name. Such a set is passed over and
    // the others are still saved, unlike a name that is not an XML name, which refuses the whole
    // save.
    manager.load(file);
    set(manager, "root//item.00001", "v", "1");
    set(manager, "root/ok", "v", "2");
    manager.save();
    EXPECT_EQ(bom + declaration + "<root>\n  <ok v=\"2\" />\n</root>\n", read_file(file));
}

TEST_F(PropertyFiles, SavesReplaceTheFileThroughTemporaryAndBackup)
{
    const std::string file = folder.file("p.xml");
    FwPropertyManager manager;
    manager.load(file);
    set(manager, "root/a", "v", "1");
    manager.save();
    const std::string first = read_file(file);
    EXPECT_NE(std::string::npos, first.find("v=\"1\""));
    // The first save has no earlier file to keep, so no backup appears.
    EXPECT_NE(0, ::access((file + ".bak").c_str(), F_OK));
    EXPECT_NE(0, ::access((file + ".tmp").c_str(), F_OK));

    set(manager, "root/a", "v", "2");
    manager.save();
    // The backup holds the state before the latest save: after the second save it is the first
    // file, and after the third it is the second.
    EXPECT_EQ(first, read_file(file + ".bak"));
    const std::string second = read_file(file);
    EXPECT_NE(std::string::npos, second.find("v=\"2\""));

    set(manager, "root/a", "v", "3");
    manager.save();
    EXPECT_EQ(second, read_file(file + ".bak"));
    // The temporary file is renamed into place, so its name is free again after a successful save.
    EXPECT_NE(0, ::access((file + ".tmp").c_str(), F_OK));
}

TEST_F(PropertyFiles, FailedSaveReportsKeepsTheOldFileAndStaysDirty)
{
    const std::string file = folder.file("p.xml");
    FwPropertyManager manager;
    manager.load(file);
    set(manager, "root/a", "v", "1");
    manager.save();
    const std::string old = read_file(file);

    // The temporary name is taken by a folder, so the new file cannot be written.
    ASSERT_EQ(0, ::mkdir((file + ".tmp").c_str(), 0700));
    // The inner folder makes the outer one non-empty, so a plain remove of the temporary name
    // fails as well.
    ASSERT_EQ(0, ::mkdir((file + ".tmp/x").c_str(), 0700));
    set(manager, "root/a", "v", "2");
    manager.save();
    // The whole list is compared, so the earlier good save must have reported nothing and the
    // failed one exactly once.
    EXPECT_EQ((std::vector<std::string>{"Error: Properties was not saved: " + file}), messages);
    // Staying dirty is what lets a later save try again with the same edit.
    EXPECT_TRUE(manager.is_dirty());
    EXPECT_EQ(old, read_file(file));
    // The new file is written before the old one is touched. As that step failed, the old file was
    // not moved to the backup name.
    EXPECT_NE(0, ::access((file + ".bak").c_str(), F_OK));

    // Once the obstacle is gone the next save writes the edit.
    std::system(("rm -rf '" + file + ".tmp'").c_str());
    manager.save();
    EXPECT_FALSE(manager.is_dirty());
    EXPECT_NE(std::string::npos, read_file(file).find("v=\"2\""));
}

TEST_F(PropertyFiles, ReadOnlyFileIsReportedAndLeftAlone)
{
    const std::string file = folder.file("p.xml");
    write_file(file, "<root><a v=\"1\"/></root>");
    // Renaming over a file depends on the rights of its folder and not on the file's own mode.
    // Replacement through a temporary file would therefore get past 0444, so the save has to
    // respect the mode itself.
    ASSERT_EQ(0, ::chmod(file.c_str(), 0444));
    FwPropertyManager manager;
    manager.load(file);
    set(manager, "root/a", "v", "2");
    manager.save();
    EXPECT_EQ((std::vector<std::string>{"Error: Properties was not saved: " + file}), messages);
    EXPECT_TRUE(manager.is_dirty());
    EXPECT_EQ("<root><a v=\"1\"/></root>", read_file(file));
    struct stat st;
    ASSERT_EQ(0, ::stat(file.c_str(), &st));
    // The mode is checked as well as the content, since a file that had been replaced could hold
    // the same text with other rights.
    EXPECT_EQ(0444u, st.st_mode & 0777u);
}

TEST_F(PropertyFiles, RepeatedAttributeLeavesOnePropertyAndSavesCleanly)
{
    const std::string file = folder.file("dup.xml");
    write_file(file, "<root><a x=\"1\" y=\"2\" x=\"3\"/></root>");
    FwPropertyManager manager;
    manager.load(file);
    // The last value wins but the first position stays: x is read as 1, then y as 2, then x is
    // overwritten with 3. A second x would give an element with a repeated attribute on the next
    // save.
    EXPECT_EQ((std::vector<std::string>{"root/a: x=3 y=2"}), dump(manager));
    manager.set_dirty();
    manager.save();
    EXPECT_EQ(bom + declaration + "<root>\n  <a x=\"3\" y=\"2\" />\n</root>\n", read_file(file));
}

TEST_F(PropertyFiles, NonAsciiTextSurvivesSaveAndLoad)
{
    const std::string file = folder.file("lang.xml");
    const std::string cyrillic = "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0";  // "Игра"
    const std::string accented = "caf\xC3\xA9";
    {
        FwPropertyManager manager;
        manager.load(file);
        set(manager, "root/title", "text", cyrillic);
        set(manager, "root/title", "other", accented);
    }  // the destructor saves
    FwPropertyManager manager;
    manager.load(file);
    // The comparison is by bytes, so it fails if the save or the load changes the encoding of
    // either text.
    EXPECT_EQ((std::vector<std::string>{"root/title: text=" + cyrillic + " other=" + accented}),
              dump(manager));
}

TEST_F(PropertyFiles, DestructorSavesADirtyManager)
{
    const std::string file = folder.file("sub/dir/p.xml");
    {
        // There is no call to save() in this test. The scope ends before the file is read because
        // the write happens in the destructor.
        FwPropertyManager manager;
        manager.load(file);
        set(manager, "root/a", "v", "1");
    }
    EXPECT_NE(std::string::npos, read_file(file).find("<a v=\"1\" />"));
}

TEST_F(PropertyFiles, SelecterLoadsAndUnregisteringSaves)
{
    const std::string file = folder.file("common.xml");
    write_file(file, "<root><game v=\"1\"/></root>");
    boost::shared_ptr<PropertyManagerSelecter> selecter(new PropertyManagerSelecter);
    selecter->register_property_manager(common_property_manager_id, file);
    // common_property_manager() finds its manager through this instance, so it has to be set
    // before the calls below.
    PropertyManagerSelecter::set_instance(selecter);
    ASSERT_NE(nullptr, common_property_manager());
    EXPECT_TRUE(common_property_manager()->holds_file());
    // The value is changed on the property itself and not through the manager, and the edit must
    // still reach the file.
    common_property_manager()->properties("root/game")->own_property("v")->set_value("2");
    selecter->unregister_property_manager(common_property_manager_id);
    // The instance is shared by the whole process, so it is released here and later tests do not
    // find this selecter.
    PropertyManagerSelecter::set_instance(boost::shared_ptr<PropertyManagerSelecter>());
    EXPECT_NE(std::string::npos, read_file(file).find("<game v=\"2\" />"));
}

// Every name the save writes loads back the same; a set or property name that is not an
// XML name refuses the save, which is reported and leaves the old file.
TEST_F(PropertyFiles, NamesThatAreNotXmlNamesAreRefusedAndEverySavedNameLoadsBack)
{
    // The bad character stands in the set path or in the property name, one per case, so a failure
    // points at a single rule. The name with a zero byte is built with its length, as a plain
    // literal would end at the zero and leave the valid name "a".
    struct Case {
        const char* what;
        std::string set;
        std::string property;
        bool writable;
    } cases[] = {
        {"plain", "root/game", "position", true},
        {"digits, dash, dot and underscore later", "root/a1-b_c.d", "x9-y.z_", true},
        {"underscore and colon first", "_root/:game", "_v", true},
        {"non-ASCII names", "root/\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0", "\xC3\xA9t\xC3\xA9", true},
        {"numbered entry", "root/list/item.00002", "v", true},
        {"dotted step", "root/font.color", "value", true},
        {"blank in a set name", "root/bad name", "v", false},
        {"digit first in a set name", "root/1st", "v", false},
        {"dash first in a set name", "-root/a", "v", false},
        {"markup in a set name", "root/a<b", "v", false},
        {"digit first in a numbered entry", "root/1tem.00001", "v", false},
        {"empty property name", "root/game", "", false},
        {"blank in a property name", "root/game", "bad name", false},
        {"digit first in a property name", "root/game", "1x", false},
        {"quote in a property name", "root/game", "a\"b", false},
        {"zero byte in a property name", "root/game", std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        messages.clear();
        const std::string file = folder.file("names.xml");
        const std::string old = "<root><kept v=\"1\"/></root>";
        // The file is rewritten for each case with a set that the test does not touch. It must
        // come back beside the new one, or remain as the only content when the save is refused.
        write_file(file, old);
        {
            FwPropertyManager manager;
            manager.load(file);
            set(manager, c.set, c.property, "value");
            manager.save();
            // A written case ends clean and a refused one stays dirty, so the flag is the opposite
            // of writable.
            EXPECT_EQ(!c.writable, manager.is_dirty()) << c.what;
            manager.set_read_only();  // the destructor writes nothing more
        }
        if (!c.writable) {
            EXPECT_EQ((std::vector<std::string>{"Error: Properties was not saved: " + file}), messages) << c.what;
            EXPECT_EQ(old, read_file(file)) << c.what;
            continue;
        }
        EXPECT_TRUE(messages.empty()) << c.what;
        FwPropertyManager again;
        again.load(file);
        std::vector<std::string> expected{c.set + ": " + c.property + "=value", "root/kept: v=1"};
        // dump() lists sets in path order, and the new set can fall on either side of "root/kept":
        // "root/game" comes before it and "root/list/item.00002" after it.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, dump(again)) << c.what;
    }
}

TEST_F(PropertyFiles, AManagerWhoseLoadFailedNeverWritesOverItsFile)
{
    const std::string file = folder.file("p.xml");
    const std::string damaged = "<root><a v=\"2\"></root>";
    write_file(file, "<root><a v=\"1\"/></root>");
    {
        FwPropertyManager manager;
        manager.load(file);
        set(manager, "root/a", "v", "edited");  // unsaved
        // The file is damaged while the manager still holds an unsaved edit from the good load.
        write_file(file, damaged);
        EXPECT_THROW(manager.load(file), std::runtime_error);
        EXPECT_TRUE(manager.load_failed());
        set(manager, "root/b", "v", "after");
        // The manager has edits from before and after the failed load, but it no longer knows what
        // the file held. Writing now would put a partial set of properties in the file's place.
        manager.save();
    }  // nor does the destructor write
    // The failed load moved the file aside, so a file under this name could only come from a save.
    EXPECT_NE(0, ::access(file.c_str(), F_OK));
    EXPECT_EQ(damaged, read_file(file + ".bad"));
    EXPECT_NE(0, ::access((file + ".tmp").c_str(), F_OK));

    // A later load that succeeds makes the manager write again.
    FwPropertyManager manager;
    write_file(file, damaged);
    // This load moves the damaged file aside, which is why the next one finds nothing and
    // succeeds.
    EXPECT_THROW(manager.load(file), std::runtime_error);
    manager.load(file);  // now missing: empty
    EXPECT_FALSE(manager.load_failed());
    set(manager, "root/a", "v", "3");
    manager.save();
    EXPECT_NE(std::string::npos, read_file(file).find("<a v=\"3\" />"));
}

TEST_F(PropertyFiles, DeepNestingIsBoundedWithAClearError)
{
    // A tree deeper than any stack would hold if walked by recursion.
    pugi::xml_document deep;
    pugi::xml_node node = deep;
    // The tree is built with a loop, and read_node() gets it directly, because the XML reader has
    // a depth limit of its own and would stop before this check.
    for (int level = 1; level <= 20000; ++level) {
        node = node.append_child("e");
        // One set lies well within the limit, so the walk has something to read before it fails.
        if (level == 3)
            node.append_attribute("v").set_value("3");
    }
    FwPropertyManager manager;
    std::map<std::string, int> counters;
    try {
        FwPropertyManager::read_node(manager, deep, std::string(), counters);
        FAIL() << "no exception";
    } catch (const FwPropertyManager::nesting_error& e) {
        EXPECT_EQ("elements nested deeper than 1024 levels", std::string(e.what()));
    }

    // Exactly the limit loads, with the sets of every level.
    pugi::xml_document limit;
    std::string path;
    node = limit;
    // Each level has an attribute, so each of the 1024 levels must give a set. The path grows
    // along with the tree, from "e" to "e/e" and on, so that the deepest set can be looked up.
    for (std::size_t level = 1; level <= FwPropertyManager::max_depth; ++level) {
        node = node.append_child("e");
        node.append_attribute("v").set_value(static_cast<unsigned>(level));
        // The text inside the last element lies one step below the limit. It must not count as a
        // further level of elements.
        node.append_child(pugi::node_pcdata).set_value("text");
        path += (path.empty() ? "e" : "/e");
    }
    FwPropertyManager full;
    // The failed walk used the same map, so it is emptied and the second tree starts without its
    // counts.
    counters.clear();
    FwPropertyManager::read_node(full, limit, std::string(), counters);
    EXPECT_EQ(FwPropertyManager::max_depth, full.sets().size());
    ASSERT_NE(nullptr, full.properties(path));
    // The value is the level number, so this proves that the path leads to the deepest element and
    // that the limit is 1024.
    EXPECT_EQ("1024", full.properties(path)->own_property("v")->value());

    // Through a file: the load fails with the file's name and the file is kept aside.
    const std::string file = folder.file("deep.xml");
    std::string text;
    // 1100 levels are enough to pass 1024, and the text stays small and well formed, so depth is
    // the only reason to fail.
    for (int level = 0; level < 1100; ++level)
        text += "<e>";
    for (int level = 0; level < 1100; ++level)
        text += "</e>";
    write_file(file, text);
    FwPropertyManager loaded;
    try {
        loaded.load(file);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The XML reader meets the depth first and names the file and the cause.
        const std::string what = e.what();
        // Finding the text at position 0 means that the message starts with it. The offset that
        // follows is left open.
        EXPECT_EQ(0u, what.find("Error loading " + file + " error offset: ")) << what;
        EXPECT_NE(std::string::npos, what.find("Elements nested too deep")) << what;
    }
    EXPECT_EQ(text, read_file(file + ".bad"));
}
