// Look-ups of the skin: the skin file's keys, the number lists, property first and skin second,
// registration of what the skin gave, and the files the property managers write and read back.

#include "tests/corva/fw/gui/SkinSupport.h"

#include "corva/Substitutions.h"
#include "corva/fw/properties/FwPropertyManager.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "framework/graphics/Color.h"

#include <gtest/gtest.h>

#include <stdexcept>

using corva::fw::Skin;
using corva::fw::skin;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Vector2;
using corva::properties::Properties;
using corva::properties::Property;
using corva::properties::PropertyManager;

namespace {

struct SkinLookup : skin_test::SkinScopes {
    PropertyManager* lang() { return corva::fw::lang_property_manager(); }
    PropertyManager* common() { return corva::fw::common_property_manager(); }
    // The text a manager holds for a holder path and name, or "<none>".
    static std::string held(PropertyManager* m, const std::string& path, const std::string& name)
    {
        Properties* set = m->properties(path);
        Property* p = set ? set->own_property(name) : nullptr;
        return p ? p->value() : "<none>";
    }
};

TEST_F(SkinLookup, PairsReadExactlyTwoNumbersWithOneSeparatorEach)
{
    struct Case {
        const char* text;
        int x, y;
    } cases[] = {
        {"10,20", 10, 20}, {"10, 20", 10, 20}, {"10; 20", 10, 20}, {"10 20", 10, 0},
        {"10", 0, 0},      {"1,2,3", 0, 0},    {"", 0, 0},         {"-5,+7", -5, 7},
    };
    std::string body = "<root>";
    int i = 0;
    for (const Case& c : cases)
        body += "<p" + std::to_string(i++) + " position=\"" + c.text + "\" dimensions=\"" + c.text +
                "\" offset=\"" + c.text + "\"/>";
    Skin* s = make_skin(body + "</root>");
    i = 0;
    for (const Case& c : cases) {
        const std::string path = "root/p" + std::to_string(i++);
        EXPECT_EQ(Point2<int>(c.x, c.y), s->skin_position(path)) << c.text;
        // Through the property layer: the first look-up registers, the second reads it back.
        EXPECT_EQ(Point2<int>(c.x, c.y), s->position(path)) << c.text;
        EXPECT_EQ(Point2<int>(c.x, c.y), s->position(path)) << c.text;
        EXPECT_EQ(Dimensions2<int>(c.x, c.y), s->dimensions(path)) << c.text;
        EXPECT_EQ(Vector2<int>(c.x, c.y), s->offset(path)) << c.text;
    }
}

TEST_F(SkinLookup, ColoursTakeThreeOrFourNumbers)
{
    struct Case {
        const char* text;
        Pax::Color expected;
    } cases[] = {
        {"255,0,0", Pax::Color(255, 0, 0, 255)},   {"255,0,0,128", Pax::Color(255, 0, 0, 128)},
        {"1,2", Pax::Color(0, 0, 0, 255)},         {"1,2,3,4,5", Pax::Color(1, 2, 3, 4)},
        {"", Pax::Color(0, 0, 0, 255)},
    };
    std::string body = "<root>";
    int i = 0;
    for (const Case& c : cases)
        body += "<c" + std::to_string(i++) + " color=\"" + c.text + "\"/>";
    Skin* s = make_skin(body + "</root>");
    i = 0;
    for (const Case& c : cases) {
        const std::string path = "root/c" + std::to_string(i++);
        EXPECT_EQ(c.expected, s->skin_color(path)) << c.text;
        EXPECT_EQ(c.expected, s->color(path)) << c.text;
        EXPECT_EQ(c.expected, s->color(path)) << c.text;
    }
}

TEST_F(SkinLookup, BoolsIntsStringsAndPaths)
{
    Skin* s = make_skin("<root title=\"top\"><v upper=\"TRUE\" one=\"1\" yes=\"true\" no=\"false\""
                        " up=\"2.9\" down=\"-2.9\" empty=\"\" word=\"abc\" label=\"abc\"/>"
                        "<img path=\"images/%name%.png\"/></root>");
    struct BoolCase {
        const char* name;
        bool default_value, expected;
    } bools[] = {{"upper", false, true}, {"one", true, false}, {"yes", false, true},
                 {"no", true, false},    {"missing", true, true}, {"missing2", false, false}};
    for (const BoolCase& c : bools)
        EXPECT_EQ(c.expected, s->get_bool("root/v", c.name, c.default_value)) << c.name;
    // A missing flag registers the default's text.
    EXPECT_EQ("true", held(lang(), "root/v", "missing"));

    EXPECT_EQ(2, s->get_int("root/v", "up"));
    EXPECT_EQ(-2, s->get_int("root/v", "down"));
    // An unreadable number takes the default, which is registered.
    EXPECT_EQ(7, s->get_int("root/v", "word", 7));
    EXPECT_EQ("7", held(lang(), "root/v", "word"));
    EXPECT_FLOAT_EQ(1.5f, s->get_float("root/v", "absent", 1.5f));

    // A present but empty attribute is an empty string, not the default.
    EXPECT_EQ("", s->get_string("root/v", "empty", "fallback"));
    EXPECT_EQ("fallback", s->get_string("root/v", "nothing", "fallback"));
    std::string out = "untouched";
    EXPECT_FALSE(s->try_get_string("root/v", "never", out));
    EXPECT_EQ("untouched", out);
    EXPECT_TRUE(s->try_get_string("root/v", "label", out));
    EXPECT_EQ("abc", out);

    // The root element's own attributes are stored under "/" + its name.
    EXPECT_EQ("top", s->skin_value("/root", "title", ""));
    EXPECT_EQ("", s->skin_value("root", "title", ""));

    EXPECT_EQ("data/", s->path("root/nopath"));
    corva::Substitutions subs;
    subs.set("%name%", "logo");
    EXPECT_EQ("data/images/logo.png", s->path("root/img", &subs));
    // The property keeps the text without the substitutions.
    EXPECT_EQ("images/%name%.png", held(lang(), "root/img", "path"));
}

TEST_F(SkinLookup, FailuresCarryTheirMessages)
{
    Skin* s = make_skin("<root><v word=\"abc\"/></root>");
    try {
        s->value_exist("root/a");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Invalid path at attempt to check up existence of attribute", e.what());
    }
    try {
        s->get_float("root/v", "word");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Attempt to read incorrect value of parameter 'word' on a path 'root/v'",
                     e.what());
    }
    // A property text that does not convert fails even with a default.
    add(lang(), "root/w", "f", "1.5x");
    EXPECT_THROW(s->get_float("root/w", "f", 2.0f), std::runtime_error);
}

TEST_F(SkinLookup, FloatsReadBackAsTheyWereRegistered)
{
    Skin* s = make_skin("<root><v pi=\"3.14159274\" big=\"16777217\" small=\"1e-7\"/></root>");
    struct Case {
        const char* name;
        float expected;
    } cases[] = {{"pi", 3.14159274f}, {"big", 16777216.0f}, {"small", 1e-7f}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, s->get_float("root/v", c.name)) << c.name;
        // The second look-up reads the registered text.
        EXPECT_EQ(c.expected, s->get_float("root/v", c.name)) << c.name;
    }
}

// Numbers beyond the int range saturate at its ends and "nan" reads as 0, from the skin text, from
// the property registered by the first look-up, and for a default that a float cannot hold.
TEST_F(SkinLookup, IntsOutsideTheRangeSaturate)
{
    const int32_t top = 2147483647, bottom = -2147483647 - 1;
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"1e10", top},         {"-1e10", bottom},  {"inf", top},       {"-inf", bottom},
        {"nan", 0},            {"2147483648", top}, {"-2147483904", bottom},
        {"2147483520", 2147483520}, {"-2147483648", bottom}, {"-0.5", 0},
    };
    std::string body = "<root><v";
    int i = 0;
    for (const Case& c : cases)
        body += " n" + std::to_string(i++) + "=\"" + c.text + "\"";
    Skin* s = make_skin(body + "/></root>");
    i = 0;
    for (const Case& c : cases) {
        const std::string name = "n" + std::to_string(i++);
        EXPECT_EQ(c.expected, s->get_int("root/v", name)) << c.text;
        EXPECT_EQ(c.expected, s->get_int("root/v", name, 5)) << c.text;
    }
    EXPECT_EQ(top, s->get_int("root/v", "absent", top));
    EXPECT_EQ(top, s->get_int("root/v", "absent", top));
    EXPECT_EQ(bottom, s->get_int("root/v", "absent2", bottom));
}

TEST_F(SkinLookup, ValueExistRegistersOnlyWhatTheSkinHolds)
{
    Skin* s = make_skin("<root><a b=\"x\"/></root>");
    EXPECT_FALSE(s->value_exist("root/none/@b"));
    EXPECT_EQ(nullptr, lang()->properties("root/none"));
    EXPECT_TRUE(s->value_exist("root/a/@b"));
    EXPECT_EQ("x", held(lang(), "root/a", "b"));
    EXPECT_TRUE(s->value_exist_at("root/a", "b"));
    // A property held only by the other scope moves into this one.
    add(common(), "root/c", "d", "moved");
    EXPECT_TRUE(s->value_exist("root/c/@d"));
    EXPECT_EQ("moved", held(lang(), "root/c", "d"));
    EXPECT_EQ("<none>", held(common(), "root/c", "d"));
}

TEST_F(SkinLookup, PropertyFirstAndRegistrationReachTheLanguageFile)
{
    Skin* s = make_skin("<root><p position=\"10,20\"/><m color=\"9,9,9\"/></root>");
    EXPECT_EQ(Point2<int>(10, 20), s->position("root/p"));
    EXPECT_EQ("10; 20", held(lang(), "root/p", "position"));
    lang()->save();
    {
        // An independent manager reads the saved file.
        corva::fw::FwPropertyManager reread;
        reread.load(folder + "/lang.xml");
        EXPECT_EQ("10; 20", held(&reread, "root/p", "position"));
    }
    // An edit of the property wins over the skin.
    lang()->properties("root/p")->property("position")->set_value("30; 40");
    EXPECT_EQ(Point2<int>(30, 40), s->position("root/p"));

    // Only the common scope holds it: the first look-up gives the skin's value and moves it.
    add(common(), "root/m", "color", "1; 2; 3; 4");
    EXPECT_EQ(Pax::Color(9, 9, 9, 255), s->color("root/m"));
    EXPECT_EQ("<none>", held(common(), "root/m", "color"));
    EXPECT_EQ("1; 2; 3; 4", held(lang(), "root/m", "color"));
    EXPECT_EQ(Pax::Color(1, 2, 3, 4), s->color("root/m"));
}

TEST_F(SkinLookup, ControlCharactersWrittenByThePropertyFilesReadBack)
{
    add(common(), "root/t", "text", "line 1\nline 2\r\tend & <more>");
    add(common(), "root/t", "name", "\xd0\x9c\xd0\xb8\xd1\x80");  // Cyrillic, UTF-8
    common()->set_dirty();
    common()->save();
    Skin::set_common_skin_file((folder + "/common.xml").c_str());
    Skin::create_common(nullptr);
    Skin* c = Skin::common_instance();
    ASSERT_NE(nullptr, c);
    EXPECT_EQ("line 1\nline 2\r\tend & <more>", c->skin_value("root/t", "text", ""));
    EXPECT_EQ("\xd0\x9c\xd0\xb8\xd1\x80", c->skin_value("root/t", "name", ""));
}

TEST_F(SkinLookup, SettingsAndTextsBeforeCreate)
{
    const std::string kept = Skin::data_root();
    struct Case {
        const char* in;
        const char* out;
    } roots[] = {{"", ""}, {"res", "res/"}, {"res/", "res/"}, {"res\\", "res/"}};
    for (const Case& c : roots) {
        Skin::set_data_root(c.in);
        EXPECT_EQ(c.out, Skin::data_root()) << c.in;
    }
    Skin::set_data_root(kept);
    ASSERT_EQ(nullptr, skin());
    // Each test runs in a process of its own under CTest; a text document opened by an earlier
    // test in the same process would stay open.
    if (Skin::language_text())
        GTEST_SKIP() << "a text document is already open in this process";
    write_file(folder + "/skin.xml", "<root/>");
    Skin early(nullptr, folder + "/skin.xml", "en", false);
    early.set_text("root/a", L"written");
    early.save_texts();
    EXPECT_EQ(L"", early.text("root/a"));
    EXPECT_FALSE(early.text_exist("root/a"));
    EXPECT_EQ("", read_file(folder + "/en.xml"));
}

TEST_F(SkinLookup, TextsGoThroughTheDocument)
{
    write_file(folder + "/en.xml", "<root><menu play=\"Play\">Start</menu></root>");
    Skin* s = make_skin("<root/>");
    // The main skin answers the property layer's look-ups of resources by id.
    EXPECT_EQ(s, corva::fw::skin_resource_finder());
    EXPECT_EQ(L"Start", s->text("root/menu"));
    EXPECT_EQ(L"Play", s->text("root/menu/@play"));
    EXPECT_TRUE(s->text_exist_at("root/menu", "play"));
    s->set_text("root/menu/@quit", L"Quit");
    EXPECT_EQ(L"Quit", s->text("root/menu/@quit"));
    s->remove_text_at("root/menu", "quit");
    EXPECT_FALSE(s->text_exist("root/menu/@quit"));
    Skin::destroy();
    EXPECT_EQ(nullptr, corva::fw::skin_resource_finder());
}

// A skin file cut at every offset keeps the keys of the elements before the cut.
TEST_F(SkinLookup, DamagedSkinFilesKeepTheKeysBeforeTheCut)
{
    const std::string whole = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root v=\"1\">\n"
                              "  <a x=\"10,20\" y=\"&#10;\"/>\n  <b><c z=\"\xd0\x96\"/></b>\n</root>\n";
    // Offsets after which each key has been read whole.
    const std::string keys[] = {"/root/@v", "root/a/@x", "root/a/@y", "root/b/c/@z"};
    const size_t complete[] = {whole.find("<root v=\"1\">") + 12, whole.find("/>") + 2,
                               whole.find("/>") + 2, whole.find("/>", whole.find("<c")) + 2};
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        write_file(folder + "/skin.xml", whole.substr(0, cut));
        Skin s(nullptr, folder + "/skin.xml", "en", false);
        for (size_t k = 0; k < 4; ++k) {
            if (cut >= complete[k]) {
                EXPECT_EQ(1u, s.keys().count(keys[k])) << keys[k] << " cut " << cut;
            }
        }
        for (const auto& entry : s.keys())
            EXPECT_TRUE(entry.first == keys[0] || entry.first == keys[1] || entry.first == keys[2] ||
                        entry.first == keys[3])
                << entry.first << " cut " << cut;
        if (s.keys().count(keys[1])) {
            EXPECT_EQ("10,20", s.keys().at(keys[1])) << cut;
        }
    }
    Skin whole_skin(nullptr, folder + "/skin.xml", "en", false);
    EXPECT_EQ("\n", whole_skin.skin_value("root/a", "y", ""));
    EXPECT_EQ("\xd0\x96", whole_skin.skin_value("root/b/c", "z", ""));
}

} // namespace
