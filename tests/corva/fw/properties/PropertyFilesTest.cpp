#include "tests/support/TempFolder.h"

#include "corva/fw/properties/FwPropertyManager.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyHolder.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace corva::fw;
using corva::properties::Properties;
using corva::properties::Property;

namespace {

const std::string bom = "\xEF\xBB\xBF";
const std::string declaration = "<?xml version=\"1.0\"?>\n";

std::vector<std::string> messages;
void record_message(const std::string& text, const std::string& caption)
{
    messages.push_back(caption + ": " + text);
}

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
        Properties* s = m.properties(path);
        if (!s)
            s = m.create_properties(path);
        if (Property* p = s->own_property(name))
            p->set_value(value);
        else
            s->add_property(boost::shared_ptr<Property>(new Property(name, value)));
    }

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
    EXPECT_EQ((std::vector<std::string>{"root/game: position=1; 2 font=main"}), dump(manager));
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
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Error loading " + bad));
    }

    PropertyManagerSelecter selecter;
    EXPECT_THROW(selecter.register_property_manager("id", bad), std::runtime_error);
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
        manager.properties("root/empty")->remove_property("x");
        manager.create_properties("root/alias", manager.properties("root/game"));
        set(manager, "root/game", "secret", "s");
        manager.properties("root/game")->own_property("secret")->set_read_only(true);
        manager.save();
        EXPECT_FALSE(manager.is_dirty());
    }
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
    write_file(file, "<root><list><item. v=\"a\"/><item. v=\"b\"/><item. v=\"c\"/></list></root>");
    FwPropertyManager manager;
    manager.load(file);
    EXPECT_EQ((std::vector<std::string>{"root/list/item.00001: v=a", "root/list/item.00002: v=b",
                                        "root/list/item.00003: v=c"}),
              dump(manager));
    manager.set_dirty();
    manager.save();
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
    EXPECT_EQ((std::vector<std::string>{"root/list/item.00002: v=b"}), dump(manager));
    manager.set_dirty();
    manager.save();
    EXPECT_EQ(bom + declaration +
                  "<root>\n  <list>\n    <item. />\n    <item. v=\"b\" />\n  </list>\n</root>\n",
              read_file(file));
    FwPropertyManager again;
    again.load(file);
    EXPECT_EQ((std::vector<std::string>{"root/list/item.00002: v=b"}), dump(again));
}

// Steps with five characters after their last dot that the loader did not number are
// written under their own names, and the save ends.
TEST_F(PropertyFiles, UnnumberedDottedStepsAreWrittenUnderTheirOwnNames)
{
    const std::string file = folder.file("dots.xml");
    auto manager = std::make_shared<FwPropertyManager>();
    manager->load(file);
    set(*manager, "root/font.color", "value", "255; 0; 0; 255");
    set(*manager, "root/list/item.00000", "v", "zero");
    set(*manager, "root/list/item.00002", "v", "two");
    set(*manager, "root/a.b/c.12345x", "v", "x");

    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread([manager, &done] {
        manager->save();
        done.set_value();
    }).detach();
    ASSERT_EQ(std::future_status::ready, finished.wait_for(std::chrono::seconds(10)))
        << "saving did not finish";
    EXPECT_FALSE(manager->is_dirty());

    FwPropertyManager reread;
    reread.load(file);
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
    EXPECT_NE(0, ::access((file + ".bak").c_str(), F_OK));
    EXPECT_NE(0, ::access((file + ".tmp").c_str(), F_OK));

    set(manager, "root/a", "v", "2");
    manager.save();
    EXPECT_EQ(first, read_file(file + ".bak"));
    const std::string second = read_file(file);
    EXPECT_NE(std::string::npos, second.find("v=\"2\""));

    set(manager, "root/a", "v", "3");
    manager.save();
    EXPECT_EQ(second, read_file(file + ".bak"));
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
    ASSERT_EQ(0, ::mkdir((file + ".tmp/x").c_str(), 0700));
    set(manager, "root/a", "v", "2");
    manager.save();
    EXPECT_EQ((std::vector<std::string>{"Error: Properties was not saved: " + file}), messages);
    EXPECT_TRUE(manager.is_dirty());
    EXPECT_EQ(old, read_file(file));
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
    EXPECT_EQ(0444u, st.st_mode & 0777u);
}

TEST_F(PropertyFiles, RepeatedAttributeLeavesOnePropertyAndSavesCleanly)
{
    const std::string file = folder.file("dup.xml");
    write_file(file, "<root><a x=\"1\" y=\"2\" x=\"3\"/></root>");
    FwPropertyManager manager;
    manager.load(file);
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
    EXPECT_EQ((std::vector<std::string>{"root/title: text=" + cyrillic + " other=" + accented}),
              dump(manager));
}

TEST_F(PropertyFiles, DestructorSavesADirtyManager)
{
    const std::string file = folder.file("sub/dir/p.xml");
    {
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
    PropertyManagerSelecter::set_instance(selecter);
    ASSERT_NE(nullptr, common_property_manager());
    EXPECT_TRUE(common_property_manager()->holds_file());
    common_property_manager()->properties("root/game")->own_property("v")->set_value("2");
    selecter->unregister_property_manager(common_property_manager_id);
    PropertyManagerSelecter::set_instance(boost::shared_ptr<PropertyManagerSelecter>());
    EXPECT_NE(std::string::npos, read_file(file).find("<game v=\"2\" />"));
}
