/*
 * Checks the manager as keeper of named sets: when it counts as changed, when a save gets as far
 * as the file step, and what happens to holders and links once a set goes. A subclass replaces
 * both file steps with counters, so no file is touched. Loading drops the previous sets and ends
 * clean, and saving clears the dirty flag unless the file step reports failure. Holders whose set
 * is removed, replaced or reloaded stay usable but unbound, and answer with defaults.
 */
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyHolder.h"
#include "corva/fw/properties/PropertyManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corva::properties;

namespace {

typedef std::vector<std::string> Log;

// A manager whose file work is counted, and whose save can be made to fail.
struct CountingManager : PropertyManager {
    using PropertyManager::load;
    using PropertyManager::save;
    // Saving here runs while the object is still a CountingManager, so the virtual file step
    // reaches the override below. Once this body has ended, a virtual call would reach the base
    // version.
    ~CountingManager() override { PropertyManager::save(); }
    void load(const char* file_name) override
    {
        loads.push_back(file_name);
        // Plays the part of file contents: one set holding p = "1". Making a set marks a manager
        // dirty, so the load that calls this step has to end by clearing the flag.
        create_properties("root/loaded")->add_property(
            boost::shared_ptr<Property>(new Property("p", "1")));
    }
    bool save(const char* file_name) override
    {
        // Recorded before the result is decided, so failed attempts are counted as well.
        saves.push_back(file_name);
        return !fail;
    }
    std::vector<std::string> loads;
    std::vector<std::string> saves;
    bool fail = false;
};

// Puts the dirty flag, as it stands during the call, into the set and property entries. The log
// then shows whether the flag was raised before or after the listeners ran.
struct SetEvents : PropertyManagerEvents {
    SetEvents(PropertyManager& m, Log& l) : manager(m), log(l) { manager.add_listener(this); }
    ~SetEvents() override { manager.remove_listener(this); }
    std::string dirty() const { return manager.is_dirty() ? " dirty" : " clean"; }
    void on_properties_added(Properties* s) override { log.push_back("set+ " + s->name() + dirty()); }
    void on_properties_removed(Properties* s) override
    {
        log.push_back("set- " + s->name() + dirty());
    }
    void on_property_added(Property* p) override { log.push_back("add " + p->name() + dirty()); }
    PropertyManager& manager;
    Log& log;
};

} // namespace

TEST(PropertyManager, DirtyFlagAgainstTheListeners)
{
    PropertyManager manager;
    Log log;
    SetEvents events(manager, log);
    Properties* set = manager.create_properties("root/a");
    // With no file name this writes nothing and clears the flag, so the next step starts clean and
    // its log entry is meaningful.
    manager.save();
    set->add_property(boost::shared_ptr<Property>(new Property("x", "1")));
    manager.save();
    manager.create_properties("root/b");
    manager.save();
    manager.remove_properties("root/b");
    // A set added is dirty before its listeners run; a property added only after them.
    EXPECT_EQ((Log{"set+ root/a dirty", "add x clean", "set+ root/b dirty", "set- root/b clean"}),
              log);
    // Removal marks the manager dirty too, but after its listeners have run, which is why the last
    // entry reads clean.
    EXPECT_TRUE(manager.is_dirty());
    manager.remove_properties("root/none");
}

TEST(PropertyManager, SaveWritesOnlyWhenDirtyWithAFileName)
{
    CountingManager manager;
    manager.create_properties("root/a");
    manager.save();  // no file name yet
    EXPECT_TRUE(manager.saves.empty());
    // The new set no longer counts as a pending change, although it was not written anywhere.
    EXPECT_FALSE(manager.is_dirty());

    // The std::string argument picks the full load, which keeps the file name and drops the old
    // sets; a bare literal would call the overridden file step directly.
    manager.load(std::string("props.xml"));
    EXPECT_EQ((std::vector<std::string>{"props.xml"}), manager.loads);
    EXPECT_EQ("props.xml", manager.file_name());
    EXPECT_FALSE(manager.is_dirty());  // loading is no change
    EXPECT_NE(nullptr, manager.properties("root/loaded"));
    EXPECT_EQ(nullptr, manager.properties("root/a"));  // the old sets were dropped

    manager.save();
    EXPECT_TRUE(manager.saves.empty());
    // A real change from "1" to "2" raises the flag, so the following save reaches the file step
    // once.
    manager.properties("root/loaded")->own_property("p")->set_value("2");
    manager.save();
    EXPECT_EQ((std::vector<std::string>{"props.xml"}), manager.saves);
    EXPECT_FALSE(manager.is_dirty());
}

TEST(PropertyManager, FailedSaveKeepsTheManagerDirty)
{
    CountingManager manager;
    manager.load(std::string("props.xml"));
    manager.create_properties("root/new");
    manager.fail = true;
    // The failed attempt is counted but leaves the flag up, and that is what makes the next save()
    // try again: 1 attempt, then 2.
    manager.save();
    EXPECT_EQ(1u, manager.saves.size());
    EXPECT_TRUE(manager.is_dirty());
    manager.fail = false;
    manager.save();
    EXPECT_EQ(2u, manager.saves.size());
    EXPECT_FALSE(manager.is_dirty());
}

TEST(PropertyManager, ReadOnlyManagerNeverWritesAndHoldsNoFile)
{
    CountingManager manager;
    manager.set_read_only();
    manager.load(std::string("props.xml"));
    EXPECT_FALSE(manager.holds_file());
    manager.create_properties("root/new");
    // A file name is known and a change is pending, yet the file step is skipped and the flag is
    // cleared all the same.
    manager.save();
    EXPECT_TRUE(manager.saves.empty());
    EXPECT_FALSE(manager.is_dirty());
    EXPECT_TRUE(manager.is_read_only());
}

TEST(PropertyManager, RemovingASetUnbindsHoldersAndEndsLinks)
{
    PropertyManager manager;
    Properties* style = manager.create_properties("root/style");
    style->add_property(boost::shared_ptr<Property>(new Property("c", "red")));
    Properties* user = manager.create_properties("root/user");
    user->link("root/style");
    Properties* lower = manager.create_properties("root/lower");
    // The style now sits in the middle, inherited by user and inheriting lower, so removing it has
    // to cut links in both directions.
    style->link("root/lower");
    PropertyHolder holder(&manager, "root/style");
    PropertyHolder user_holder(&manager, "root/user");
    // The value arrives through the link. No own copy is stored in user, since its look-up of "c"
    // gives null once the style is gone.
    EXPECT_EQ("red", user_holder.property("c", "none", PropertyValueUpdaterPtr()));

    manager.remove_properties("root/style");
    EXPECT_EQ(nullptr, holder.properties());
    EXPECT_EQ(7, holder.get_int("n", 7));
    EXPECT_TRUE(user->inherited().empty());
    EXPECT_TRUE(user->link_cache().empty());
    // The lower set lives on, and a leftover entry here would point at a released set.
    EXPECT_TRUE(lower->inheritors().empty());
    EXPECT_EQ(nullptr, user->property("c"));
}

// A set stored under a name that is already taken replaces the old one, whose holders are
// unbound instead of pointing at a released set.
TEST(PropertyManager, ReplacingASetUnbindsTheHoldersOfTheOldOne)
{
    PropertyManager manager;
    PropertyHolder holder(&manager, "root/a");
    holder.get_int("n", 1);
    boost::shared_ptr<Properties> replacement(new Properties("root/a", nullptr));
    manager.add_properties(replacement);
    EXPECT_EQ(replacement.get(), manager.properties("root/a"));
    // The holder is not rebound to the replacement, even though that carries the same name.
    EXPECT_EQ(nullptr, holder.properties());
    EXPECT_EQ(3, holder.get_int("n", 3));
}

TEST(PropertyManager, MovingASetBetweenManagers)
{
    PropertyManager first;
    PropertyManager second;
    Properties* set = first.create_properties("root/a");
    // Shares ownership, so the set survives while one manager gives it up and the other takes it;
    // its address stays the same.
    boost::shared_ptr<Properties> kept = first.sets()["root/a"];
    second.add_properties(kept);
    EXPECT_EQ(nullptr, first.properties("root/a"));
    EXPECT_EQ(set, second.properties("root/a"));
    EXPECT_EQ(&second, set->manager());
}

// A reload drops the old sets; the holders bound to them answer with defaults instead of
// reaching released sets.
TEST(PropertyManager, ReloadUnbindsHolders)
{
    CountingManager manager;
    manager.load(std::string("a.xml"));
    PropertyHolder holder(&manager, "root/loaded");
    EXPECT_EQ("1", holder.property("p", "0", PropertyValueUpdaterPtr()));
    manager.load(std::string("a.xml"));
    // The second load makes a new set of the same name, but the old holder stays unbound and
    // answers "0" instead of the loaded "1".
    EXPECT_EQ(nullptr, holder.properties());
    EXPECT_EQ("0", holder.property("p", "0", PropertyValueUpdaterPtr()));
}

TEST(PropertyManager, HoldersAndSetsMayOutliveTheManager)
{
    std::unique_ptr<PropertyHolder> holder;
    boost::shared_ptr<Properties> set;
    {
        PropertyManager manager;
        holder.reset(new PropertyHolder(&manager, "root/a"));
        set = manager.sets()["root/a"];
    }
    // Both were told when the manager was destroyed, so their back pointers are null instead of
    // dangling.
    EXPECT_EQ(nullptr, holder->manager());
    EXPECT_EQ(nullptr, set->manager());
    EXPECT_EQ(4, holder->get_int("n", 4));
    // Destroying a holder has to work without a manager to sign off from.
    holder.reset();
}
