/*
 * Checks how GUI values travel between property text and typed variables. The first tests cover
 * writing and parsing pairs and colours, the next ones the updaters that push a text into a
 * variable or a callback, and the last ones the holder getters that store defaults in a property
 * manager and keep updaters attached. The stages differ in strictness, so one text can give
 * different results: "300; 0; 0" stays 300 when parsed but becomes 44 through an updater. The skin
 * finder and the views instance are shared pointers to objects local to a test, so the tests that
 * set them reset them before returning.
 */
#include "Scopes.h"

#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/GuiValues.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyEditors.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"

#include <boost/function.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace corva::fw;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Vector2;
using corva::properties::make_property_value_updater;
using corva::properties::make_value_updater;
using corva::properties::Properties;
using corva::properties::Property;
using corva::properties::PropertyManager;
using corva::properties::PropertyValueUpdaterPtr;
using corva::properties::PropertyViews;

namespace {

// Colours are compared as text, so a failed check prints all four components, alpha included.
std::string text(const Pax::Color& c)
{
    return to_string(c);
}

} // namespace

TEST(GuiTextForms, PairsAndColoursAreWrittenWithSemicolons)
{
    EXPECT_EQ("120; -8", to_string(Point2<int>(120, -8)));
    EXPECT_EQ("3; 4", to_string(Vector2<int>(3, 4)));
    EXPECT_EQ("50; 50", to_string(Dimensions2<int>(50, 50)));
    // The colour is built from three numbers, yet four are written: alpha is 255 when not given.
    EXPECT_EQ("255; 128; 0; 255", to_string(Pax::Color(255, 128, 0)));
}

// Any one character after a number is its separator, blanks around it are skipped.
TEST(GuiTextForms, PairsFollowTheSeparatorRule)
{
    // In "10 20" the blank is skipped and the 2 is taken as the separator, which leaves "0" for y.
    // In "10;; 20" the second semicolon stands where a number must start, so parsing fails. A
    // third number is ignored, and a number too large for an int is a failure.
    const struct {
        const char* text;
        bool parsed;
        int x, y;
    } cases[] = {{"10; 20", true, 10, 20},  {"10;20", true, 10, 20},  {"10 ;20", true, 10, 20},
                 {"10,20", true, 10, 20},   {"10 20", true, 10, 0},   {"10;; 20", false, -1, -1},
                 {"7", false, -1, -1},      {"", false, -1, -1},      {"-3; +4; 9", true, -3, 4},
                 {"x; 1", false, -1, -1},   {"99999999999; 1", false, -1, -1}};
    for (const auto& c : cases) {
        // The -1 values mark an untouched target: a failed parse must leave both coordinates as
        // they were, even when the first number was readable, as in "7".
        Point2<int> p(-1, -1);
        EXPECT_EQ(c.parsed, try_parse(c.text, p)) << c.text;
        EXPECT_EQ(Point2<int>(c.x, c.y), p) << c.text;
        Dimensions2<int> d(-1, -1);
        EXPECT_EQ(c.parsed, try_parse(c.text, d)) << c.text;
        EXPECT_EQ(Dimensions2<int>(c.x, c.y), d) << c.text;
    }
    // Unlike try_parse, parse has no target to leave alone, so unreadable text gives a zero pair.
    EXPECT_EQ(Vector2<int>(0, 0), parse<Vector2<int>>("nothing"));
}

TEST(GuiTextForms, ColoursKeepTheIntegersAsWritten)
{
    // Alpha starts at 1 so that the 255 expected next proves that a three-number text sets alpha
    // itself instead of keeping the old one.
    Pax::Color c(1, 1, 1, 1);
    EXPECT_TRUE(try_parse("300; 0; 0", c));
    EXPECT_EQ("300; 0; 0; 255", text(c));
    // The fifth number is dropped here, while the updater of a colour variable refuses such a text
    // as a whole.
    EXPECT_TRUE(try_parse("1, 2, 3, 4, 5", c));
    EXPECT_EQ("1; 2; 3; 4", text(c));
    EXPECT_FALSE(try_parse("9; 9", c));
    EXPECT_EQ("1; 2; 3; 4", text(c));
    // Too few numbers make parse return opaque black, not a transparent colour.
    EXPECT_EQ("0; 0; 0; 255", text(parse<Pax::Color>("12")));
}

// Updater colours are taken modulo 256; a variable takes exactly three or four numbers, a
// callback three or more.
TEST(GuiUpdaters, ColourUpdaters)
{
    // The wrapped values are -1 + 256 = 255, 256 - 256 = 0 and 300 - 256 = 44. The row with five
    // numbers is where the two updaters part: the variable keeps its value, while the callback
    // gets the first four.
    const struct {
        const char* text;
        const char* variable;  // null: untouched
        const char* callback;  // null: not called
    } cases[] = {{"-1; 256; 0", "255; 0; 0; 255", "255; 0; 0; 255"},
                 {"1; 2; 3", "1; 2; 3; 255", "1; 2; 3; 255"},
                 {"1; 2; 3; 4", "1; 2; 3; 4", "1; 2; 3; 4"},
                 {"1; 2; 3; 4; 5", nullptr, "1; 2; 3; 4"},
                 {"300; 0; 0", "44; 0; 0; 255", "44; 0; 0; 255"},
                 {"1; 2", nullptr, nullptr}};
    for (const auto& c : cases) {
        Pax::Color target(9, 9, 9, 9);
        int notified = 0;
        // The notification must follow an accepted text only, so its count is 1 exactly when the
        // variable is expected to change.
        make_value_updater(target, [&notified] { ++notified; })->on_value(c.text);
        EXPECT_EQ(c.variable ? c.variable : "9; 9; 9; 9", text(target)) << c.text;
        EXPECT_EQ(c.variable ? 1 : 0, notified) << c.text;

        std::vector<std::string> got;
        make_property_value_updater<Pax::Color>(
            [&got](const Pax::Color& v) { got.push_back(text(v)); })
            ->on_value(c.text);
        // Comparing the whole list checks both the value and the number of calls: one for an
        // accepted text, none otherwise.
        EXPECT_EQ(c.callback ? std::vector<std::string>{c.callback} : std::vector<std::string>{},
                  got)
            << c.text;
    }
}

TEST(GuiUpdaters, PairUpdatersTakeExactlyTwoNumbers)
{
    Point2<int> p(5, 5);
    Dimensions2<int> d(5, 5);
    Vector2<int> v(5, 5);
    int notified = 0;
    boost::function<void()> notify = [&notified] { ++notified; };
    // One number and three numbers are both refused, without a notification. Plain parsing is
    // looser and would take the first two of three.
    make_value_updater(p, notify)->on_value("7");
    make_value_updater(d, notify)->on_value("1; 2; 3");
    EXPECT_EQ(Point2<int>(5, 5), p);
    EXPECT_EQ(Dimensions2<int>(5, 5), d);
    EXPECT_EQ(0, notified);
    // This counts as two numbers, 10 and 0, because the 2 is consumed as the separator. The y of 5
    // is therefore replaced by 0.
    make_value_updater(p, notify)->on_value("10 20");
    make_value_updater(v, notify)->on_value("-1,2");
    EXPECT_EQ(Point2<int>(10, 0), p);
    EXPECT_EQ(Vector2<int>(-1, 2), v);
    EXPECT_EQ(2, notified);

    std::vector<Dimensions2<int>> got;
    make_property_value_updater<Dimensions2<int>>(
        [&got](const Dimensions2<int>& x) { got.push_back(x); })
        ->on_value("30; 40");
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(Dimensions2<int>(30, 40), got[0]);

    auto empty = make_property_value_updater<Point2<int>>(
        boost::function<void(const Point2<int>&)>());
    empty->on_value("7");  // not accepted: the empty callback is never reached
    EXPECT_THROW(empty->on_value("1; 2"), boost::bad_function_call);
}

namespace {

// A skin stand-in that knows one font and one image.
struct FakeSkin : SkinResourceFinder {
    boost::shared_ptr<Pax::Font> find_font(const std::string& id) override
    {
        return id == "main" ? font : boost::shared_ptr<Pax::Font>();
    }
    boost::shared_ptr<Pax::Image> find_image(const std::string& id) override
    {
        return id == "logo" ? image : boost::shared_ptr<Pax::Image>();
    }
    // Handles that are compared, never dereferenced.
    boost::shared_ptr<int> owner{new int(0)};
    // The aliasing constructor shares ownership of the int while pointing at it as a font, so the
    // int is what gets deleted and no real font is needed. Members are initialised in declaration
    // order, so owner must stay declared above font, and other above image.
    boost::shared_ptr<Pax::Font> font{owner, reinterpret_cast<Pax::Font*>(owner.get())};
    boost::shared_ptr<int> other{new int(1)};
    boost::shared_ptr<Pax::Image> image{other, reinterpret_cast<Pax::Image*>(other.get())};
};

} // namespace

TEST(GuiUpdaters, FontsAndImagesComeFromTheSkin)
{
    boost::shared_ptr<Pax::Font> font;
    boost::shared_ptr<Pax::Image> image;
    int notified = 0;
    boost::function<void()> notify = [&notified] { ++notified; };
    // Without a finder the lookup yields a null font, but the text still counts as accepted and
    // the notification runs.
    make_value_updater(font, notify)->on_value("main");  // no skin yet
    EXPECT_FALSE(font);
    EXPECT_EQ(1, notified);

    FakeSkin skin;
    set_skin_resource_finder(&skin);
    make_value_updater(font, notify)->on_value("main");
    make_value_updater(image, notify)->on_value("logo");
    EXPECT_EQ(skin.font, font);
    EXPECT_EQ(skin.image, image);
    // An unknown id clears the image set just before instead of keeping it.
    make_value_updater(image, notify)->on_value("unknown");
    EXPECT_FALSE(image);
    // One call came before the skin was set and three after it, the unknown id included.
    EXPECT_EQ(4, notified);

    // Only whether a font arrived is recorded: the callback is called for an unknown id too, with
    // a null pointer.
    std::vector<bool> delivered;
    auto updater = make_property_value_updater<boost::shared_ptr<Pax::Font>>(
        [&delivered](const boost::shared_ptr<Pax::Font>& f) { delivered.push_back(bool(f)); });
    updater->on_value("main");
    updater->on_value("unknown");
    EXPECT_EQ((std::vector<bool>{true, false}), delivered);
    // The finder is a local object, so the pointer to it must be cleared before the test returns.
    set_skin_resource_finder(nullptr);
}

namespace {

// The two standard managers, in memory (their files do not exist and are never written).
struct GuiHolders : props_test::Scopes {
    void SetUp() override
    {
        Scopes::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is checked here
        // before the managers are used.
        if (HasFatalFailure())
            return;
        // Read-only does not freeze the values: the tests below still add properties and change
        // them in memory.
        common_property_manager()->set_read_only();
        lang_property_manager()->set_read_only();
    }
};

} // namespace

TEST_F(GuiHolders, ScopeIdsChooseTheManagers)
{
    // The flag picks the common manager when true and the language manager when false; the third
    // form names the manager by its id.
    FwPropertyHolder common("root/a", true);
    FwPropertyHolder lang("root/a", false);
    FwPropertyHolder by_id("root/b", "lang_property_manager_id");
    EXPECT_EQ(common_property_manager(), common.manager());
    EXPECT_EQ(lang_property_manager(), lang.manager());
    EXPECT_EQ(lang_property_manager(), by_id.manager());
    EXPECT_EQ("common_property_manager_id", common.manager_id());
    EXPECT_EQ("lang_property_manager_id", lang.manager_id());
}

TEST_F(GuiHolders, GetPositionStoresItsDefaultAndCallsTheUpdaterOnce)
{
    FwPropertyHolder holder("root/button", true);
    std::vector<Point2<int>> got;
    auto updater = make_property_value_updater<Point2<int>>(
        [&got](const Point2<int>& p) { got.push_back(p); });
    // The property does not exist yet, so the getter creates it from the default, stores it as
    // text and hands the value to the updater.
    EXPECT_EQ(Point2<int>(3, 4), holder.get_position("position", Point2<int>(3, 4), updater));
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(Point2<int>(3, 4), got[0]);
    Property* p = holder.properties()->own_property("position");
    ASSERT_NE(nullptr, p);
    EXPECT_EQ("3; 4", p->value());
    EXPECT_TRUE(p->is_default());

    // The updater stays attached after the getter returns, so a later change of the text reaches
    // it again.
    p->set_value("10 20");
    EXPECT_EQ(Point2<int>(10, 0), got.back());
    EXPECT_EQ(Point2<int>(10, 0), holder.get_position("position", Point2<int>(3, 4)));
    p->set_value("10 ; 20");
    EXPECT_EQ(Point2<int>(10, 20), holder.get_position("position", Point2<int>(3, 4)));
    // Text that is not a pair makes the getter fall back to the default passed in this call.
    p->set_value("7");
    EXPECT_EQ(Point2<int>(3, 4), holder.get_position("position", Point2<int>(3, 4)));

    EXPECT_EQ(Dimensions2<int>(50, 50), holder.get_dimensions("dimensions", Dimensions2<int>(50, 50)));
    EXPECT_EQ("50; 50", holder.properties()->own_property("dimensions")->value());
    EXPECT_EQ(Vector2<int>(0, -2), holder.get_offset("offset", Vector2<int>(0, -2)));
    EXPECT_EQ("0; -2", holder.properties()->own_property("offset")->value());
}

TEST_F(GuiHolders, GetColorReadsOpaqueBlackFromAShortText)
{
    FwPropertyHolder holder("root/label", true);
    EXPECT_EQ(text(Pax::Color(1, 2, 3, 4)), text(holder.get_color("color", Pax::Color(1, 2, 3, 4))));
    EXPECT_EQ("1; 2; 3; 4", holder.properties()->own_property("color")->value());
    // A colour differs from a position here: a short text gives opaque black, and the default
    // passed in is not used.
    holder.properties()->own_property("color")->set_value("12");
    EXPECT_EQ("0; 0; 0; 255", text(holder.get_color("color", Pax::Color(1, 2, 3, 4))));
    // The getter parses without wrapping, so 300 survives, where an updater would deliver 44.
    holder.properties()->own_property("color")->set_value("300; 0; 0");
    EXPECT_EQ("300; 0; 0; 255", text(holder.get_color("color", Pax::Color())));
}

TEST_F(GuiHolders, HolderWithoutASetReturnsDefaultsAndCreatesNothing)
{
    // No manager has this id, so the holder has no property set. Each getter then returns its
    // default without calling the updater, and no child can be made.
    FwPropertyHolder holder("root/a", "unregistered_id");
    EXPECT_EQ(nullptr, holder.properties());
    int calls = 0;
    auto updater = make_property_value_updater<Point2<int>>([&calls](const Point2<int>&) { ++calls; });
    EXPECT_EQ(Point2<int>(1, 2), holder.get_position("position", Point2<int>(1, 2), updater));
    EXPECT_EQ(Dimensions2<int>(3, 4), holder.get_dimensions("d", Dimensions2<int>(3, 4)));
    EXPECT_EQ(Vector2<int>(5, 6), holder.get_offset("o", Vector2<int>(5, 6)));
    EXPECT_EQ("7; 8; 9; 10", text(holder.get_color("c", Pax::Color(7, 8, 9, 10))));
    EXPECT_EQ(0, calls);
    EXPECT_FALSE(holder.child("style", "root/styles/a"));
}

TEST_F(GuiHolders, ACommonHolderTakesOverALanguageProperty)
{
    add(lang_property_manager(), "root/title", "position", "10; 20");
    FwPropertyHolder holder("root/title", true);
    // The lookup moves the property out of the language manager with its value, so the 0, 0 given
    // here is not used.
    EXPECT_EQ(Point2<int>(10, 20), holder.get_position("position", Point2<int>(0, 0)));
    EXPECT_EQ(nullptr, lang_property_manager()->properties("root/title"));
    EXPECT_EQ("10; 20", holder.properties()->own_property("position")->value());
    // The moved property does not pick up the default passed to the getter.
    EXPECT_FALSE(holder.properties()->own_property("position")->has_default());

    // The same move works in the other direction, and an empty updater is accepted.
    add(common_property_manager(), "root/text", "font", "big");
    FwPropertyHolder lang_holder("root/text", false);
    EXPECT_EQ("big", lang_holder.property("font", "small", PropertyValueUpdaterPtr()));
    EXPECT_EQ(nullptr, common_property_manager()->properties("root/text"));
}

TEST_F(GuiHolders, ViewsOfTheTypedGetters)
{
    PropertyViews views;
    // The views are installed before the getters run, since each getter decides the view type its
    // property gets.
    PropertyViews::set_instance(&views);
    FwPropertyHolder holder("root/a", true);
    holder.get_position("p", Point2<int>());
    holder.get_dimensions("d", Dimensions2<int>());
    holder.get_color("c", Pax::Color());
    holder.get_offset("o", Vector2<int>());
    EXPECT_EQ("position", PropertyViews::view("root/a", "p")->type());
    EXPECT_EQ("dimensions", PropertyViews::view("root/a", "d")->type());
    EXPECT_EQ("color", PropertyViews::view("root/a", "c")->type());
    EXPECT_EQ("string", PropertyViews::view("root/a", "o")->type());  // no view of its own
    // The views object is local, so the shared pointer to it is reset before it goes away.
    PropertyViews::set_instance(nullptr);
}

TEST_F(GuiHolders, ChildHolderOfALinkedStyle)
{
    add(common_property_manager(), "root/button_styles/normal", "color", "1; 2; 3");
    FwPropertyHolder button("root/button", true);
    // The child takes the name of the linked style and the manager id of the button, and points
    // back to the button as its base.
    boost::shared_ptr<FwPropertyHolder> style = button.child("button_style", "root/button_styles/normal");
    ASSERT_TRUE(style);
    EXPECT_EQ("root/button_styles/normal", style->name());
    EXPECT_EQ("common_property_manager_id", style->manager_id());
    EXPECT_EQ(&button, style->base_holder());

    std::vector<std::string> got;
    auto updater = make_property_value_updater<Pax::Color>(
        [&got](const Pax::Color& c) { got.push_back(text(c)); });
    EXPECT_EQ("1; 2; 3; 255", text(style->get_color("color", Pax::Color(), updater)));
    // The change is made through the manager, not through the style holder, and still reaches the
    // updater. It was already called once by get_color, hence two entries.
    common_property_manager()->properties("root/button_styles/normal")->own_property("color")->set_value("4; 5; 6");
    EXPECT_EQ((std::vector<std::string>{"1; 2; 3; 255", "4; 5; 6; 255"}), got);

    // No set of this name exists yet, so asking for the child creates it in the button's manager.
    boost::shared_ptr<FwPropertyHolder> made = button.child("other_style", "root/button_styles/new");
    ASSERT_TRUE(made);
    EXPECT_NE(nullptr, common_property_manager()->properties("root/button_styles/new"));
}
