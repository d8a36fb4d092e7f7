/*
 * Checks the selecter that maps ids to property managers, and the free functions that reach it
 * through one process-wide instance. The Scopes fixture installs a fresh selecter with a common
 * and a lang manager before each of its tests and clears the instance afterwards; the two plain
 * tests use a local selecter or none. The later tests put properties into one manager, call
 * move_property_to_scope, whose flag is true for common and false for lang, and then look at both
 * managers to see what was moved, dropped or kept.
 */
#include "Scopes.h"

#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"

#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace corva::fw;
using corva::properties::Properties;
using corva::properties::Property;
using corva::properties::PropertyManager;

using props_test::Scopes;

TEST(PropertyManagerSelecter, EmptyIdGivesOneReadOnlyEmptyManager)
{
    PropertyManagerSelecter selecter;
    PropertyManager* first = selecter.manager("");
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(first->is_read_only());
    EXPECT_TRUE(first->sets().empty());
    // The same pointer comes back on a second request, so the empty id stands for one shared
    // manager, while an unknown id gives null.
    EXPECT_EQ(first, selecter.manager(""));
    EXPECT_EQ(nullptr, selecter.manager("unknown_id"));
    // Unregistering an id that was never registered changes nothing and must not leave an entry
    // behind.
    selecter.unregister_property_manager("never_registered");
    EXPECT_EQ(nullptr, selecter.manager("never_registered"));
}

TEST(PropertyManagerSelecter, WithoutASelecterTheStandardManagersAreNull)
{
    // The instance is process-wide, so it is cleared explicitly instead of relying on which test
    // ran before.
    PropertyManagerSelecter::set_instance(boost::shared_ptr<PropertyManagerSelecter>());
    EXPECT_EQ(nullptr, common_property_manager());
    EXPECT_EQ(nullptr, lang_property_manager());
    move_property_to_scope("root/a", "x", true);  // nothing to do, no crash
}

TEST_F(Scopes, IdsFileNamesAndTheManagersList)
{
    PropertyManager* common = common_property_manager();
    PropertyManager* lang = lang_property_manager();
    ASSERT_NE(nullptr, common);
    ASSERT_NE(nullptr, lang);
    EXPECT_NE(common, lang);
    EXPECT_EQ(common, property_manager(true));
    EXPECT_EQ(lang, property_manager(false));
    // A string literal converts to bool by a built-in conversion, which C++ prefers to building a
    // std::string. With just those two overloads this call would mean property_manager(true) and
    // give common, so expecting lang guards the choice of overload.
    EXPECT_EQ(lang, property_manager("lang_property_manager_id"));
    EXPECT_EQ(common, property_manager(std::string("common_property_manager_id")));
    EXPECT_EQ(folder + "/common.xml", common->file_name());
    EXPECT_EQ("common_property_manager_id", selecter->manager_id(folder + "/common.xml"));
    EXPECT_EQ("lang_property_manager_id", selecter->manager_id(folder + "/lang.xml"));
    EXPECT_EQ("", selecter->manager_id("other.xml"));

    std::list<PropertyManagerSelecter::ManagerPtr> list;
    selecter->managers(list);
    ASSERT_EQ(2u, list.size());
    // Common comes before lang. Registration order and alphabetical order of the ids both give
    // this result, so the check does not tell them apart.
    EXPECT_EQ(common, list.front().get());
    EXPECT_EQ(lang, list.back().get());

    selecter->unregister_property_manager(lang_property_manager_id);
    EXPECT_EQ(nullptr, lang_property_manager());
    EXPECT_EQ("", selecter->manager_id(folder + "/lang.xml"));
    // The list still holds two entries from the first call. A size of 1 afterwards shows that
    // managers() replaces the contents instead of appending, which would give 3.
    selecter->managers(list);
    EXPECT_EQ(1u, list.size());
}

TEST_F(Scopes, RegisteringAnIdAgainReleasesTheFormerManager)
{
    // A weak pointer observes the manager without keeping it alive. The inner block matters: the
    // list in it holds owning pointers, and if it lived on, former could not expire.
    boost::weak_ptr<PropertyManager> former;
    {
        std::list<PropertyManagerSelecter::ManagerPtr> list;
        selecter->managers(list);
        former = list.back();
    }
    selecter->register_property_manager(lang_property_manager_id, folder + "/other.xml");
    EXPECT_TRUE(former.expired());
    std::list<PropertyManagerSelecter::ManagerPtr> list;
    selecter->managers(list);
    EXPECT_EQ(2u, list.size());
    // The old file name must go together with the old manager, so a lookup by it finds nothing,
    // while the new name leads to the same id.
    EXPECT_EQ("", selecter->manager_id(folder + "/lang.xml"));
    EXPECT_EQ("lang_property_manager_id", selecter->manager_id(folder + "/other.xml"));
}

TEST_F(Scopes, ReadOnlySelecterMakesEveryManagerReadOnly)
{
    selecter->set_read_only();
    EXPECT_TRUE(common_property_manager()->is_read_only());
    // Registered after set_read_only(), so the setting has to reach later managers as well as the
    // two that already existed.
    selecter->register_property_manager("third", folder + "/third.xml");
    EXPECT_TRUE(selecter->manager("third")->is_read_only());
}

TEST_F(Scopes, MovingAPropertyIntoTheCommonScope)
{
    PropertyManager* common = common_property_manager();
    PropertyManager* lang = lang_property_manager();
    add(lang, "root/title", "position", "10; 20");
    move_property_to_scope("root/title", "position", true);
    // Moving the last property also removes the emptied set, so properties() gives null here
    // rather than an empty set.
    EXPECT_EQ(nullptr, lang->properties("root/title"));  // it was the set's last property
    ASSERT_NE(nullptr, common->properties("root/title"));
    Property* moved = common->properties("root/title")->own_property("position");
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ("10; 20", moved->value());
    EXPECT_FALSE(moved->has_default());

    move_property_to_scope("root/title", "position", true);  // again: nothing to do
    EXPECT_EQ("10; 20", common->properties("root/title")->own_property("position")->value());
    EXPECT_EQ(1u, common->properties("root/title")->property_list().size());
}

TEST_F(Scopes, MovingKeepsTheSourceSetWhileItHoldsOtherProperties)
{
    PropertyManager* common = common_property_manager();
    PropertyManager* lang = lang_property_manager();
    add(lang, "root/title", "position", "1; 2");
    add(lang, "root/title", "text", "hello");
    add(lang, "root/title", "shared", "from lang");
    add(common, "root/title", "shared", "from common");
    // The flag false names the lang scope, where the property already is, so it must survive a
    // move onto itself.
    move_property_to_scope("root/title", "position", false);  // already in its scope
    EXPECT_NE(nullptr, lang->properties("root/title")->own_property("position"));

    move_property_to_scope("root/title", "position", true);
    ASSERT_NE(nullptr, lang->properties("root/title"));
    EXPECT_EQ(nullptr, lang->properties("root/title")->own_property("position"));
    EXPECT_EQ("hello", lang->properties("root/title")->own_property("text")->value());

    // The target provides it already: the source only loses it.
    move_property_to_scope("root/title", "shared", true);
    EXPECT_EQ(nullptr, lang->properties("root/title")->own_property("shared"));
    EXPECT_EQ("from common", common->properties("root/title")->own_property("shared")->value());
}

TEST_F(Scopes, MovingToAScopeWithoutAManagerKeepsTheProperty)
{
    PropertyManager* lang = lang_property_manager();
    add(lang, "root/title", "position", "3; 4");
    selecter->unregister_property_manager(common_property_manager_id);
    ASSERT_EQ(nullptr, common_property_manager());
    // With no target manager the move has to stop before it takes the property out of lang, or the
    // value would be lost.
    move_property_to_scope("root/title", "position", true);
    ASSERT_NE(nullptr, lang->properties("root/title"));
    Property* kept = lang->properties("root/title")->own_property("position");
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ("3; 4", kept->value());
}
