/*
 * Follows property sets at work: look-up through links, the path of a change, and the clean-up
 * when properties, links or parents go. Sets refer to each other in both directions, as inherited
 * sets and as inheritors; look-up walks the first and changes travel along the second. Separately,
 * a holder can have a parent holder, and then single properties show the value of a parent
 * property. Updaters and a listener write into one shared log, so their relative order can be
 * compared as a single list.
 */
#include "Scopes.h"

#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyHolder.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/ValueUpdaters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace corva::properties;

namespace {

using props_test::Log;
using props_test::recorder;

// A listener that writes every event, and the dirty flag seen while it runs, into a log.
struct Recorder : PropertyManagerEvents {
    // The manager must outlive the recorder, whose destructor deregisters. In the fixture tests
    // the manager is a member and the recorder a local of the test body, which gives that order.
    Recorder(PropertyManager& m, Log& l) : manager(m), log(l) { manager.add_listener(this); }
    ~Recorder() override { manager.remove_listener(this); }
    std::string dirty() const { return manager.is_dirty() ? " dirty" : " clean"; }
    void on_properties_added(Properties* s) override { log.push_back("set+ " + s->name() + dirty()); }
    void on_properties_removed(Properties* s) override { log.push_back("set- " + s->name() + dirty()); }
    void on_property_added(Property* p) override { log.push_back("add " + p->name() + dirty()); }
    void on_property_removed(Property* p) override
    {
        // Tells whether the set still finds this very object while listeners run: "found" means
        // that it has not been taken out yet. The owner is checked first because a property can be
        // without one.
        const bool still_there = p->owner() && p->owner()->own_property(p->name()) == p;
        log.push_back("remove " + p->name() + (still_there ? " found" : " gone") + dirty());
    }
    void on_property_changed(Property* p) override
    {
        log.push_back("changed " + p->name() + "=" + p->value() + dirty());
    }
    void on_holder_added(PropertyHolder*) override { log.push_back("holder+"); }
    void on_holder_removed(PropertyHolder*) override { log.push_back("holder-"); }
    PropertyManager& manager;
    Log& log;
};

boost::shared_ptr<Property> make_property(const std::string& name, const std::string& value)
{
    return boost::shared_ptr<Property>(new Property(name, value));
}

// A vector of pairs keeps the order given and allows a repeated name, which the tests on
// announcement order and on replacement rely on.
Properties* make_set(PropertyManager& m, const std::string& name,
                     std::vector<std::pair<std::string, std::string>> values)
{
    Properties* set = m.create_properties(name);
    for (auto& v : values)
        set->add_property(make_property(v.first, v.second));
    return set;
}

// A manager whose dirty flag starts clean (save without a file name only clears it).
struct Fixture : ::testing::Test {
    PropertyManager manager;
    Log log;
    // A failed ASSERT returns from this helper alone, so the test is marked as failed but its body
    // goes on.
    void clean() { manager.save(); ASSERT_FALSE(manager.is_dirty()); }
};

} // namespace

// ---------------------------------------------------------------------------
// Values and look-up

TEST(PropertyValue, NewPropertyAndDefaults)
{
    Property p("position", "10; 20");
    EXPECT_EQ("position", p.name());
    EXPECT_EQ("10; 20", p.value());
    EXPECT_FALSE(p.has_default());
    // Without a recorded default the answer is false; once there is one, the two texts are
    // compared.
    EXPECT_FALSE(p.is_default());
    EXPECT_EQ(nullptr, p.owner());
    EXPECT_FALSE(p.is_read_only());
    EXPECT_FALSE(p.is_link());
    EXPECT_FALSE(p.is_inherited());
    p.set_default("10; 20");
    EXPECT_TRUE(p.is_default());
    p.set_value("1; 2");
    EXPECT_FALSE(p.is_default());
}

TEST_F(Fixture, SettingTheSameTextTellsNobody)
{
    PropertyHolder holder(&manager, "root/a");
    holder.property("x", "5", recorder(log, "u"));
    clean();
    Recorder listener(manager, log);
    log.clear();
    holder.properties()->property("x")->set_value("5");
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(manager.is_dirty());
    // The updater runs first, and the listener still sees a clean manager, because the flag is
    // raised after this round of listeners.
    holder.properties()->property("x")->set_value("6");
    EXPECT_EQ((Log{"u=6", "changed x=6 clean"}), log);
    EXPECT_TRUE(manager.is_dirty());
}

TEST_F(Fixture, OwnPropertyWinsAndTheLowerAddressWinsAmongInheritedSets)
{
    Properties* first = make_set(manager, "root/first", {{"p", "1"}, {"only_first", "f"}});
    Properties* second = make_set(manager, "root/second", {{"p", "2"}});
    Properties* child = make_set(manager, "root/child", {});
    ASSERT_EQ(first, child->link("root/first"));
    ASSERT_EQ(second, child->link("root/second"));
    // Inherited sets are ordered by address, so which "p" wins depends on where the sets were
    // allocated and not on the order of linking. The expected winner has to be computed at run
    // time.
    Properties* lower = std::min(first, second);
    EXPECT_EQ(lower->own_property("p"), child->property("p"));
    // One of the two sets holds this name, so it is found wherever that set falls in the order.
    EXPECT_EQ("f", child->property("only_first")->value());
    EXPECT_EQ(nullptr, child->property("missing"));

    child->add_property(make_property("p", "own"));
    EXPECT_EQ("own", child->property("p")->value());
}

TEST_F(Fixture, InheritanceIsByLinkNotByPath)
{
    make_set(manager, "root/tooltips", {{"font", "f"}});
    Properties* tooltip = make_set(manager, "root/tooltips/tooltip", {});
    // The nested path gives no access to root/tooltips; "font" becomes visible through the
    // explicit link below.
    EXPECT_EQ(nullptr, tooltip->property("font"));
    tooltip->link("root/tooltips");
    EXPECT_EQ("f", tooltip->property("font")->value());
}

TEST_F(Fixture, LinkingAMissingNameChangesNothing)
{
    Properties* set = make_set(manager, "root/a", {});
    EXPECT_EQ(nullptr, set->link("root/nothing"));
    EXPECT_TRUE(set->inherited().empty());
    EXPECT_TRUE(set->link_cache().empty());
    // Unlinking a name that was not linked is harmless and reports null.
    EXPECT_EQ(nullptr, set->unlink("root/nothing"));
}

TEST_F(Fixture, LinkAndUnlinkKeepBothDirections)
{
    Properties* parent = make_set(manager, "root/p", {});
    Properties* child = make_set(manager, "root/c", {});
    EXPECT_EQ(parent, child->link("root/p"));
    EXPECT_EQ(parent, child->link("root/p"));  // from the cache
    EXPECT_EQ(1u, child->inherited().count(parent));
    EXPECT_EQ(1u, parent->inheritors().count(child));
    // The repeated link added no second entry, so a single unlink ends it.
    EXPECT_EQ(parent, child->unlink("root/p"));
    EXPECT_TRUE(child->inherited().empty());
    EXPECT_TRUE(parent->inheritors().empty());
    // The name has to leave the cache as well, or a later link would be answered from an entry
    // whose link no longer exists.
    EXPECT_TRUE(child->link_cache().empty());
}

// The full order of one change: the set's own updaters, the updaters of properties that
// show this property (per-property parents), the sets that inherit it (each doing the same
// in turn), and last the manager's listeners, which see the dirty flag still clear.
TEST_F(Fixture, ChangeNotificationOrder)
{
    make_set(manager, "root/style", {{"color", "black"}});
    Properties* a = make_set(manager, "root/a", {});
    Properties* b = make_set(manager, "root/b", {});
    a->link("root/style");
    // Makes a chain in which b inherits a and a inherits the style, so b hears of the style's
    // changes through a.
    b->link("root/a");

    PropertyHolder style_holder(&manager, "root/style");
    boost::shared_ptr<PropertyHolder> parent_holder(new PropertyHolder(&manager, "root/style"));
    PropertyHolder child_holder(&manager, "root/child");
    // This is not a set link: properties made through child_holder show the matching property of
    // the parent holder's set.
    child_holder.set_parent(parent_holder);
    PropertyHolder holder_a(&manager, "root/a");
    PropertyHolder holder_b(&manager, "root/b");

    style_holder.property("color", "x", recorder(log, "style"));
    child_holder.property("color", "x", recorder(log, "child"));
    holder_a.property("color", "x", recorder(log, "a"));
    holder_b.property("color", "x", recorder(log, "b"));
    // The default "x" is not used, since each of the four look-ups finds black: directly, through
    // the parent property, or along the chain.
    EXPECT_EQ((Log{"style=black", "child=black", "a=black", "b=black"}), log);
    Property* shown = manager.properties("root/child")->own_property("color");
    ASSERT_NE(nullptr, shown);
    EXPECT_TRUE(shown->is_inherited());
    EXPECT_EQ("black", shown->value());

    // Registering created an own "color" in root/child and so left the manager dirty; the order
    // check below needs it clean.
    clean();
    Recorder listener(manager, log);
    log.clear();
    manager.properties("root/style")->own_property("color")->set_value("red");
    // One change reaches the listeners three times, once for each set it passes: b, then a, then
    // the style. The first round raises the flag, so the later two see it dirty.
    EXPECT_EQ((Log{"style=red", "child=red", "a=red", "b=red", "changed color=red clean",
                   "changed color=red dirty", "changed color=red dirty"}),
              log);
    EXPECT_EQ("red", shown->value());

    // A property with a value of its own leaves its parent for good.
    log.clear();
    shown->set_value("green");
    EXPECT_FALSE(shown->is_inherited());
    // The change stays within root/child: neither the style nor a nor b hears of it.
    EXPECT_EQ((Log{"child=green", "changed color=green dirty"}), log);
    log.clear();
    manager.properties("root/style")->own_property("color")->set_value("blue");
    EXPECT_EQ("green", shown->value());
    // Counted instead of comparing the whole log, because the updaters of the style, a and b do
    // report blue.
    EXPECT_EQ(std::count(log.begin(), log.end(), "child=blue"), 0);
}

TEST_F(Fixture, IsDefaultComparesTheOwnValue)
{
    make_set(manager, "root/style", {{"v", "parent"}});
    boost::shared_ptr<PropertyHolder> parent_holder(new PropertyHolder(&manager, "root/style"));
    PropertyHolder child(&manager, "root/child");
    child.set_parent(parent_holder);
    // The parent's value is returned, while the default "mine" is kept underneath as the
    // property's own value.
    EXPECT_EQ("parent", child.property("v", "mine", PropertyValueUpdaterPtr()));
    Property* p = child.properties()->own_property("v");
    EXPECT_TRUE(p->is_default());  // own value "mine" equals the default
    p->set_value("parent");        // equal to the shown value: nothing happens
    // Text equal to the shown value does not detach the property from its parent; it takes a
    // different text to do that.
    EXPECT_TRUE(p->is_inherited());
}

// Changing the link property re-announces every property of the new style once, in the
// style's order, to the inheriting set and to the sets inheriting from it.
TEST_F(Fixture, RelinkingAStyleAnnouncesEachPropertyOnce)
{
    make_set(manager, "root/button_styles/normal", {{"x", "1"}, {"y", "2"}});
    make_set(manager, "root/button_styles/menu", {{"x", "10"}, {"y", "20"}, {"z", "30"}});
    Properties* button = make_set(manager, "root/button", {});
    Properties* inner = make_set(manager, "root/inner", {});
    PropertyHolder holder(&manager, "root/button");
    // Stores the target's name in a property marked as a link and makes the button inherit that
    // set.
    Properties* normal = holder.linked_properties("button_style", "root/button_styles/normal");
    ASSERT_EQ(manager.properties("root/button_styles/normal"), normal);
    EXPECT_TRUE(button->own_property("button_style")->is_link());
    inner->link("root/button");
    PropertyHolder inner_holder(&manager, "root/inner");

    holder.property("x", "0", recorder(log, "x"));
    holder.property("y", "0", recorder(log, "y"));
    inner_holder.property("y", "0", recorder(log, "inner.y"));
    holder.property("button_style", "", recorder(log, "style"));
    // The inner set has no link property of its own and sees the button's through inheritance, so
    // a change there reaches this updater as well.
    inner_holder.property("button_style", "", recorder(log, "inner.style"));
    clean();
    Recorder listener(manager, log);
    log.clear();

    // Giving the link property a new value is what moves the inheritance from the normal set to
    // the menu set.
    button->own_property("button_style")->set_value("root/button_styles/menu");
    Properties* menu = manager.properties("root/button_styles/menu");
    EXPECT_EQ(1u, button->inherited().count(menu));
    EXPECT_EQ(0u, button->inherited().count(normal));
    EXPECT_EQ(0u, normal->inheritors().count(button));
    // The set's own updaters, then the new style announced property by property (each
    // reaching the listeners once per set it passes: inner, button, menu), then the
    // inheriting set, then the listeners.
    EXPECT_EQ((Log{"style=root/button_styles/menu", "x=10", "changed x=10 clean", "changed x=10 dirty", "changed x=10 dirty",
                   "y=20", "inner.y=20", "changed y=20 dirty", "changed y=20 dirty",
                   "changed y=20 dirty", "changed z=30 dirty", "changed z=30 dirty",
                   "changed z=30 dirty", "inner.style=root/button_styles/menu",
                   "changed button_style=root/button_styles/menu dirty",
                   "changed button_style=root/button_styles/menu dirty"}),
              log);
    EXPECT_EQ("10", button->property("x")->value());
}

TEST_F(Fixture, LinkToAMissingSetIsTriedAgainOnTheNextChange)
{
    Properties* a = make_set(manager, "root/a", {});
    PropertyHolder holder(&manager, "root/a");
    EXPECT_EQ(nullptr, holder.linked_properties("style", "root/s1"));
    EXPECT_TRUE(a->inherited().empty());
    // The failed link still leaves its property behind with the requested name, so there is
    // something to change later.
    EXPECT_EQ("root/s1", a->own_property("style")->value());
    make_set(manager, "root/s2", {{"k", "v"}});
    holder.property("k", "none", recorder(log, "k"));  // creates an own "k"
    // The new name exists, so this change succeeds in linking where the first attempt found
    // nothing.
    a->own_property("style")->set_value("root/s2");
    EXPECT_EQ(1u, a->inherited().count(manager.properties("root/s2")));
}

TEST_F(Fixture, LinkCyclesAreRefusedAndEverythingEnds)
{
    Properties* a = make_set(manager, "root/a", {{"pa", "1"}});
    Properties* b = make_set(manager, "root/b", {{"pb", "2"}});
    Properties* c = make_set(manager, "root/c", {});
    EXPECT_EQ(b, a->link("root/b"));
    EXPECT_EQ(c, b->link("root/c"));
    EXPECT_EQ(nullptr, c->link("root/a"));  // would close a -> b -> c -> a
    EXPECT_EQ(nullptr, a->link("root/a"));  // a set never inherits itself
    // Looking for a name that no set has walks the whole chain a, b, c and has to come to an end.
    EXPECT_EQ(nullptr, a->property("missing"));

    // Through link properties, as a property file could write them.
    PropertyHolder hc(&manager, "root/c");
    // A link given as a property value is refused like a direct one; the property "base" is
    // stored, but nothing is inherited.
    EXPECT_EQ(nullptr, hc.linked_properties("base", "root/a"));
    hc.property("pa", "x", recorder(log, "c.pa"));
    // A change is handed on from set to set along the inheritors, so this call would not return if
    // a cycle had been let in.
    a->own_property("pa")->set_value("3");
    // This target would close a smaller cycle, b to c and back to b, and the next line tries the
    // larger one again.
    c->own_property("base")->set_value("root/b");
    c->own_property("base")->set_value("root/a");
    EXPECT_TRUE(c->inherited().empty());
    EXPECT_EQ(nullptr, c->property("pb"));
}

TEST_F(Fixture, RemovingAPropertyTellsListenersFirstAndDropsItsUpdaters)
{
    PropertyHolder holder(&manager, "root/a");
    holder.property("x", "1", recorder(log, "x"));
    holder.property("x", "1", recorder(log, "x2"));
    Properties* set = holder.properties();
    // The map is keyed by property name, so two registrations for "x" still make one entry.
    EXPECT_EQ(1u, set->updaters().count("x"));
    clean();
    Recorder listener(manager, log);
    log.clear();
    set->remove_property("x");
    // Listeners run while the property can still be looked up and before the flag is raised; the
    // removal itself comes after them.
    EXPECT_EQ((Log{"remove x found clean"}), log);
    EXPECT_TRUE(manager.is_dirty());
    EXPECT_EQ(nullptr, set->property("x"));
    // Both registrations are dropped with the property, so a new "x" would start without updaters.
    EXPECT_EQ(0u, set->updaters().count("x"));
    EXPECT_TRUE(set->property_list().empty());
    set->remove_property("x");  // nothing left: nothing happens
}

// A repeated name (a repeated attribute in one element) replaces the first property in its
// place; the first one leaves the set and nothing refers to it any more.
TEST_F(Fixture, AddingARepeatedNameReplacesTheFirstProperty)
{
    // The repeated name stands in the middle, so keeping its place can be told apart from being
    // appended at the end.
    Properties* set = make_set(manager, "root/a", {{"a", "1"}, {"dup", "first"}, {"b", "2"}});
    // Serves as an address to search for. The object may be released by the replacement below, so
    // the pointer must not be dereferenced after it.
    Property* first_raw = set->own_property("dup");
    Recorder listener(manager, log);
    set->add_property(make_property("dup", "second"));
    ASSERT_EQ(3u, set->property_list().size());
    std::vector<std::string> order;
    for (Property* p : set->property_list())
        order.push_back(p->name() + "=" + p->value());
    EXPECT_EQ((std::vector<std::string>{"a=1", "dup=second", "b=2"}), order);
    EXPECT_EQ("second", set->property("dup")->value());
    EXPECT_EQ(std::find(set->property_list().begin(), set->property_list().end(), first_raw),
              set->property_list().end());
    // The old property is announced while it is still in the set, then the new one. Both entries
    // read dirty because building the set raised the flag and nothing cleared it.
    EXPECT_EQ((Log{"remove dup found dirty", "add dup dirty"}), log);
}

TEST_F(Fixture, ReadOnlyFlagMakesTheManagerDirtyWithoutListeners)
{
    Properties* set = make_set(manager, "root/a", {{"x", "1"}});
    clean();
    Recorder listener(manager, log);
    // No value changes here, so there is no change event to log, yet the manager has to count as
    // modified.
    set->own_property("x")->set_read_only(true);
    EXPECT_TRUE(set->own_property("x")->is_read_only());
    EXPECT_TRUE(manager.is_dirty());
    EXPECT_TRUE(log.empty());
}

TEST(PropertiesAlias, AnAliasForwardsEverythingToItsRoot)
{
    PropertyManager manager;
    Properties* target = manager.create_properties("root/target");
    Properties* alias = manager.create_properties("root/alias", target);
    EXPECT_TRUE(alias->is_alias());
    EXPECT_EQ(target, alias->target());
    alias->add_property(make_property("x", "1"));
    EXPECT_EQ("1", target->own_property("x")->value());
    // Compares addresses: the alias hands out the target's own list and not a copy.
    EXPECT_EQ(&target->property_list(), &alias->property_list());
    // The alias goes together with its target, as it would otherwise forward to a set that no
    // longer exists.
    manager.remove_properties("root/target");
    EXPECT_EQ(nullptr, manager.properties("root/alias"));
}

// A set that holds a property of its own hears the inherited one's changes (its listeners
// are told), but its updaters follow what look-up yields: its own property.
TEST_F(Fixture, OwnPropertyHidesInheritedChangesFromItsUpdaters)
{
    make_set(manager, "root/style", {{"x", "1"}});
    Properties* a = make_set(manager, "root/a", {{"x", "own"}});
    a->link("root/style");
    PropertyHolder holder(&manager, "root/a");
    holder.property("x", "d", recorder(log, "a.x"));
    EXPECT_EQ((Log{"a.x=own"}), log);
    Recorder listener(manager, log);
    log.clear();
    manager.properties("root/style")->own_property("x")->set_value("2");
    // The two entries come from a and from the style, the sets that the change passes. The updater
    // for "a.x" stays silent because look-up in a still gives "own".
    EXPECT_EQ((Log{"changed x=2 dirty", "changed x=2 dirty"}), log);
}

// A link property names what its own set inherits; the sets inheriting that set do not
// take the link over when it changes.
TEST_F(Fixture, InheritingSetsKeepTheirLinksWhenTheirStyleRelinks)
{
    Properties* first = make_set(manager, "root/base/first", {{"k", "1"}});
    Properties* second = make_set(manager, "root/base/second", {{"k", "2"}});
    Properties* style = make_set(manager, "root/style", {});
    PropertyHolder style_holder(&manager, "root/style");
    ASSERT_EQ(first, style_holder.linked_properties("base", "root/base/first"));
    Properties* user = make_set(manager, "root/user", {});
    user->link("root/style");
    PropertyHolder user_holder(&manager, "root/user");
    // Found two links away: user inherits the style, which inherits root/base/first.
    user_holder.property("k", "0", recorder(log, "user.k"));
    log.clear();

    style->own_property("base")->set_value("root/base/second");
    // The relink moved the style's own link from first to second. The user set still inherits the
    // style alone and gets the new value through it.
    EXPECT_EQ(Properties::SetOfProperties{style}, user->inherited());
    EXPECT_EQ(Properties::SetOfProperties{second}, style->inherited());
    EXPECT_EQ("2", user->property("k")->value());
    // A single call, although the value now comes from another set.
    EXPECT_EQ((Log{"user.k=2"}), log);
}

TEST_F(Fixture, PropertiesShowingAParentOutliveTheirParent)
{
    Properties* style = make_set(manager, "root/style", {{"v", "1"}, {"w", "2"}});
    boost::shared_ptr<PropertyHolder> parent(new PropertyHolder(&manager, "root/style"));
    PropertyHolder child(&manager, "root/child");
    child.set_parent(parent);
    child.property("v", "x", PropertyValueUpdaterPtr());
    // Left showing its parent until the holder goes, unlike "v", whose parent property is removed
    // first.
    child.property("w", "x", recorder(log, "w"));
    Properties* set = child.properties();
    ASSERT_TRUE(set->own_property("v")->is_inherited());

    // The parent property leaves its set: the child keeps the value it showed.
    style->remove_property("v");
    EXPECT_FALSE(set->own_property("v")->is_inherited());
    // The value last shown is kept as the property's own, not the default "x" it was looked up
    // with.
    EXPECT_EQ("1", set->own_property("v")->value());

    // The parent holder goes: the properties made through it go with it.
    child.set_parent(boost::shared_ptr<PropertyHolder>());
    // The child has to let go first, since it shares ownership of the parent holder and this reset
    // alone would not destroy it.
    parent.reset();
    EXPECT_EQ(nullptr, set->own_property("w"));
    // By now "v" had a value of its own and was no longer tied to the parent holder, so it stays.
    EXPECT_NE(nullptr, set->own_property("v"));
    log.clear();
    style->own_property("w")->set_value("3");
    // The updater went with the child's "w", so changing the style's property reaches nobody.
    EXPECT_TRUE(log.empty());
}
