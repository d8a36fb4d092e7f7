/*
 * Exercises how a holder binds to a named property set and how text values travel from that set to
 * callers, updaters and variables. A holder asks its manager for the set of its name, which is
 * made if missing, and the getters store their default there when a look-up finds nothing. An
 * updater handed in with a look-up runs at once with the current value and again on later changes,
 * until the holder it is filed under goes. The later tests cover text conversion, callback
 * wrappers, the view registry and string-list selecters, for the most part without a manager.
 */
#include "Scopes.h"

#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyEditors.h"
#include "corva/fw/properties/PropertyHolder.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/ValueUpdaters.h"

#include <boost/function.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corva::properties;

namespace {

using props_test::Log;
using props_test::recorder;

// Counts holder announcements for as long as it lives. Its destructor still calls into the
// manager, so an instance must be declared after the manager and thus be destroyed before it.
struct HolderEvents : PropertyManagerEvents {
    explicit HolderEvents(PropertyManager& m) : manager(m) { manager.add_listener(this); }
    ~HolderEvents() override { manager.remove_listener(this); }
    void on_holder_added(PropertyHolder*) override { ++added; }
    void on_holder_removed(PropertyHolder*) override { ++removed; }
    PropertyManager& manager;
    int added = 0;
    int removed = 0;
};

} // namespace

TEST(PropertyHolder, BindsToItsSetCreatingItWhenMissing)
{
    PropertyManager manager;
    // Attached before the first holder is made, otherwise that holder's announcement would be
    // missed and the count would end at 1.
    HolderEvents events(manager);
    {
        PropertyHolder holder(&manager, "root/game");
        ASSERT_NE(nullptr, holder.properties());
        EXPECT_EQ("root/game", holder.name());
        EXPECT_EQ(holder.properties(), manager.properties("root/game"));
        // Making the missing set is already a change, although no property has been stored in it
        // yet.
        EXPECT_TRUE(manager.is_dirty());
        EXPECT_EQ(1u, manager.holders().count(&holder));
        PropertyHolder second(&manager, "root/game");
        EXPECT_EQ(holder.properties(), second.properties());
    }
    // Checked after the block because the removals are announced from the holders' destructors.
    // Two holders on one shared set still give 2 added and 2 removed.
    EXPECT_EQ(2, events.added);
    EXPECT_EQ(2, events.removed);
    EXPECT_TRUE(manager.holders().empty());
}

TEST(PropertyHolder, GetBoolAcceptsOnlyTheExactWordTrue)
{
    const struct {
        const char* text;
        bool expected;
    } cases[] = {{"true", true}, {"True", false}, {"1", false}, {"TRUE", false}, {"true ", false},
                 {"false", false}, {"", false}};
    for (const auto& c : cases) {
        // A new manager per row keeps the flag stored for the previous row from being found.
        PropertyManager manager;
        manager.create_properties("root/a")->add_property(
            boost::shared_ptr<Property>(new Property("flag", c.text)));
        PropertyHolder holder(&manager, "root/a");
        // The default passed is the opposite of the expected answer, so a getter that fell back to
        // it would fail the row: for "1" the stored text must give false although true is offered.
        EXPECT_EQ(c.expected, holder.get_bool("flag", !c.expected)) << c.text;
    }
}

TEST(PropertyHolder, TypedGettersStoreTheirDefaultOnFirstLookUp)
{
    PropertyManager manager;
    PropertyHolder holder(&manager, "root/a");
    EXPECT_EQ(50, holder.get_int("width", 50));
    // own_property looks in the set itself, so a non-null result shows that the getter stored the
    // property there.
    Property* p = holder.properties()->own_property("width");
    ASSERT_NE(nullptr, p);
    EXPECT_EQ("50", p->value());
    EXPECT_EQ("50", p->default_value());
    EXPECT_TRUE(p->is_default());
    // The property now exists, so its value 50 wins over the new default 70, and the default
    // recorded by the first call is not overwritten either.
    EXPECT_EQ(50, holder.get_int("width", 70));
    EXPECT_EQ("50", p->default_value());

    EXPECT_FLOAT_EQ(0.1f, holder.get_float("speed", 0.1f));
    // Floats are stored as text with about six significant digits. That hides the inexact binary
    // form of 0.1f, but it also shortens a third to "0.333333", so a stored float need not read
    // back bit for bit.
    EXPECT_EQ("0.1", holder.properties()->own_property("speed")->value());
    holder.get_float("third", 1.0f / 3.0f);
    EXPECT_EQ("0.333333", holder.properties()->own_property("third")->value());
    EXPECT_TRUE(holder.get_bool("on", true));
    EXPECT_EQ("true", holder.properties()->own_property("on")->value());
    EXPECT_FALSE(holder.get_bool("off", false));
    EXPECT_EQ("false", holder.properties()->own_property("off")->value());
    // An empty updater pointer is accepted and means a plain look-up without registration.
    EXPECT_EQ("text", holder.property("label", "text", PropertyValueUpdaterPtr()));
}

// Blanks and a sign may lead, and reading stops at the first character that does not fit: "  -7px"
// gives -7 and "abc" gives 0. As an int, "2.5" ends at the point and yields 2, while "99999999999"
// is held at 2147483647, the largest 32-bit int; the float keeps the magnitude.
TEST(PropertyHolder, NumbersReadLikeTheCRuntime)
{
    const struct {
        const char* text;
        int as_int;
        float as_float;
    } cases[] = {{"12", 12, 12.0f}, {"  -7px", -7, -7.0f}, {"abc", 0, 0.0f}, {"2.5", 2, 2.5f},
                 {"+3", 3, 3.0f}, {"99999999999", 2147483647, 99999999999.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.as_int, text_to_int(c.text)) << c.text;
        EXPECT_FLOAT_EQ(c.as_float, text_to_float(c.text)) << c.text;
    }
}

TEST(PropertyHolder, UpdaterIsCalledAtOnceThenOncePerChangePerRegistration)
{
    PropertyManager manager;
    PropertyHolder holder(&manager, "root/a");
    Log log;
    // One object serves both registrations below, so the doubled entry at the end comes from
    // counting registrations and not from distinct updaters.
    PropertyValueUpdaterPtr updater = recorder(log, "u");
    holder.property("x", "1", updater);
    EXPECT_EQ((Log{"u=1"}), log);
    holder.properties()->own_property("x")->set_value("2");
    EXPECT_EQ((Log{"u=1", "u=2"}), log);
    holder.property("x", "1", updater);  // the same updater once more
    // Drops whatever the second registration logged, leaving the change to "3" to be compared
    // alone.
    log.clear();
    holder.properties()->own_property("x")->set_value("3");
    EXPECT_EQ((Log{"u=3", "u=3"}), log);
}

TEST(PropertyHolder, DestroyingAHolderDropsItsUpdaters)
{
    PropertyManager manager;
    Log log;
    PropertyHolder keeper(&manager, "root/a");
    keeper.property("x", "1", recorder(log, "keeper"));
    {
        PropertyHolder holder(&manager, "root/a");
        // Same set and same property name as the keeper's registration, so what tells the two
        // apart at clean-up is the holder they were made through.
        holder.property("x", "1", recorder(log, "gone"));
    }
    log.clear();
    keeper.properties()->own_property("x")->set_value("2");
    EXPECT_EQ((Log{"keeper=2"}), log);
}

TEST(PropertyHolder, UnboundHolderAnswersDefaultsAndCreatesNothing)
{
    PropertyManager manager;
    PropertyHolder holder(&manager, "root/a");
    holder.get_int("kept", 1);
    // Removing the set unbinds the holder but leaves it usable; the look-ups that follow run
    // without any set behind them.
    manager.remove_properties("root/a");
    EXPECT_EQ(nullptr, holder.properties());
    EXPECT_EQ("", holder.name());
    Log log;
    EXPECT_EQ("d", holder.property("p", "d", recorder(log, "u")));
    // Without a set the updater is not registered or even called with the default; "d" reaches the
    // caller as the return value alone.
    EXPECT_TRUE(log.empty());
    // The 1 stored earlier went away with its set, so the default of this call is the answer.
    EXPECT_EQ(5, holder.get_int("kept", 5));
    EXPECT_TRUE(holder.get_bool("b", true));
    EXPECT_FLOAT_EQ(2.5f, holder.get_float("f", 2.5f));
    EXPECT_EQ(nullptr, holder.linked_properties("style", "root/x"));
    EXPECT_EQ(nullptr, manager.properties("root/a"));

    // A null manager is allowed and gives a holder that is unbound from the start.
    PropertyHolder nowhere(nullptr, "root/b");
    EXPECT_EQ(7, nowhere.get_int("n", 7));
}

TEST(PropertyHolder, LinkedPropertiesAndTheirCreation)
{
    PropertyManager manager;
    PropertyHolder holder(&manager, "root/button");
    // This variant links to existing sets and does not make one, so a missing target gives null
    // and leaves the set inheriting nothing.
    EXPECT_EQ(nullptr, holder.linked_properties("button_style", "root/button_styles/logoff"));
    EXPECT_TRUE(holder.properties()->inherited().empty());

    Properties* style =
        holder.find_or_create_linked_properties("button_style", "root/button_styles/logoff");
    ASSERT_NE(nullptr, style);
    EXPECT_EQ(style, manager.properties("root/button_styles/logoff"));
    EXPECT_EQ(1u, holder.properties()->inherited().count(style));
    EXPECT_TRUE(holder.properties()->own_property("button_style")->is_link());
}

// A holder made for a linked set registers its updaters on its base holder's set, which
// hears the linked set's changes through inheritance.
TEST(PropertyHolder, HolderOfALinkedSetRegistersOnItsBaseHolder)
{
    PropertyManager manager;
    PropertyHolder base(&manager, "root/button");
    Properties* style = base.find_or_create_linked_properties("button_style", "root/styles/n");
    Log log;
    {
        PropertyHolder child(&manager, &base, style);
        EXPECT_EQ("root/styles/n", child.name());
        EXPECT_EQ(&base, child.base_holder());
        EXPECT_EQ("red", child.property("color", "red", recorder(log, "child")));
        // Value and registration end up in different sets: "color" is stored in the style, while
        // its updater is filed in the button's set under the base holder.
        EXPECT_NE(nullptr, style->own_property("color"));
        EXPECT_EQ(nullptr, base.properties()->own_property("color"));
        EXPECT_EQ(1u, base.properties()->updaters()["color"].count(&base));
        EXPECT_EQ(0u, style->updaters().count("color"));
        log.clear();
        // The change starts in the style, passes to the button's set because that inherits the
        // style, and finds the updater there.
        style->own_property("color")->set_value("blue");
        EXPECT_EQ((Log{"child=blue"}), log);
    }
    // The updater stays with the base holder until it goes.
    log.clear();
    // The child holder is gone by now, yet its updater still runs. A callback registered this way
    // must therefore not rely on the child being alive.
    style->own_property("color")->set_value("green");
    EXPECT_EQ((Log{"child=green"}), log);
}

TEST(PropertyHolder, BaseHolderMayGoFirst)
{
    PropertyManager manager;
    // Held by pointer so that the base can be destroyed while the child lives; plain locals would
    // go in the opposite order.
    std::unique_ptr<PropertyHolder> base(new PropertyHolder(&manager, "root/button"));
    Properties* style = base->find_or_create_linked_properties("style", "root/styles/n");
    PropertyHolder child(&manager, base.get(), style);
    base.reset();
    EXPECT_EQ(nullptr, child.base_holder());
    EXPECT_EQ("v", child.property("p", "v", PropertyValueUpdaterPtr()));
}

TEST(PropertyHolder, ViewsAreRegisteredOnlyWhenARegistryExists)
{
    PropertyManager manager;
    PropertyHolder holder(&manager, "root/a");
    holder.get_int("n", 1);
    EXPECT_FALSE(PropertyViews::view("root/a", "n"));

    PropertyViews views;
    PropertyViews::set_instance(&views);
    // Looking "n" up again is enough to register its view now that a registry exists. The getter
    // used decides the view's type.
    holder.get_int("n", 1);
    holder.get_bool("b", true);
    holder.get_float("f", 1.0f);
    holder.property("s", "x", PropertyValueUpdaterPtr());
    EXPECT_EQ("integer", PropertyViews::view("root/a", "n")->type());
    EXPECT_EQ("bool", PropertyViews::view("root/a", "b")->type());
    EXPECT_EQ("float", PropertyViews::view("root/a", "f")->type());
    EXPECT_EQ("string", PropertyViews::view("root/a", "s")->type());
    // The registry is a local object reached through a global pointer, which must be cleared
    // before the object goes out of scope, or later look-ups would use a dead one.
    PropertyViews::set_instance(nullptr);
}

// ---------------------------------------------------------------------------
// Value updaters

TEST(ValueUpdaters, StoreIntoTheVariableThenNotify)
{
    // The starting values differ from the expected results, so a store that did not happen would
    // show.
    int i = -1;
    float f = -1.0f;
    bool b = true;
    int notified = 0;
    boost::function<void()> notify = [&notified] { ++notified; };
    make_value_updater(i, notify)->on_value("42abc");
    make_value_updater(f, notify)->on_value("1.25");
    make_value_updater(b, notify)->on_value("True");
    EXPECT_EQ(42, i);
    EXPECT_FLOAT_EQ(1.25f, f);
    EXPECT_FALSE(b);
    EXPECT_EQ(3, notified);
    make_value_updater(i)->on_value("x");  // no notifier: only stores
    // Text without a number overwrites the old 42 with 0; it does not leave the variable alone.
    EXPECT_EQ(0, i);
}

TEST(ValueUpdaters, CallbacksGetTheConvertedValue)
{
    std::vector<std::string> got;
    make_property_value_updater<int>([&got](int v) { got.push_back("i" + std::to_string(v)); })
        ->on_value("-5");
    // 0.5 has an exact binary form, so comparing with == is reliable here.
    make_property_value_updater<float>([&got](float v) { got.push_back(v == 0.5f ? "f" : "?"); })
        ->on_value("0.5");
    make_property_value_updater<bool>([&got](bool v) { got.push_back(v ? "t" : "n"); })
        ->on_value("true");
    make_property_value_updater<const std::string&>(
        [&got](const std::string& v) { got.push_back("s" + v); })
        ->on_value("text");
    int simple = 0;
    PropertySimpleUpdater([&simple] { ++simple; }).on_value("ignored");
    EXPECT_EQ((std::vector<std::string>{"i-5", "f", "t", "stext"}), got);
    EXPECT_EQ(1, simple);
}

TEST(ValueUpdaters, EmptyCallbacksThrowAtTheirFirstValue)
{
    // An empty boost::function can be stored and throws when it is called, so the exception
    // belongs to on_value and not to building the updater.
    EXPECT_THROW(make_property_value_updater<int>(boost::function<void(int)>())->on_value("1"),
                 boost::bad_function_call);
    EXPECT_THROW(PropertySimpleUpdater(boost::function<void()>()).on_value(""),
                 boost::bad_function_call);
    PropertyManager manager;
    PropertyHolder holder(&manager, "root/a");
    // A look-up calls its updater at once, which lets the exception escape from get_int itself.
    EXPECT_THROW(holder.get_int("n", 1,
                                make_property_value_updater<int>(boost::function<void(int)>())),
                 boost::bad_function_call);
}

TEST(ValueSelecters, StringsSelecterSplitsAndTrims)
{
    auto selecter = boost::dynamic_pointer_cast<StringListPropertyValueSelecter>(
        make_strings_selecter(" left ; center;right", true, false, true));
    ASSERT_TRUE(selecter);
    ASSERT_EQ(3u, selecter->count());
    EXPECT_EQ("left", selecter->value(0));
    EXPECT_EQ("center", selecter->value(1));
    EXPECT_EQ("right", selecter->value(2));
    EXPECT_TRUE(selecter->option1());
    EXPECT_FALSE(selecter->option2());
    EXPECT_TRUE(selecter->is_string_list());
    // Written out instead of using EXPECT_THROW because the message is compared too. Index 3 is
    // one past the last of three items, and FAIL() covers the case where nothing is thrown.
    try {
        selecter->value(3);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ("invalid vector<T> subscript", e.what());
    }
    // With no selecter registry set, the index look-up yields an empty pointer.
    EXPECT_EQ(nullptr, PropertyValueSelecters::instance());
    EXPECT_FALSE(ValueSelecterIndex::selecter("root/a", "align"));
}
