#pragma once
// Pieces shared by the property tests: an updater that logs the texts it receives, and a
// process-wide selecter with the two standard managers over files in a private folder.

#include "tests/support/TempFolder.h"

#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "corva/fw/properties/ValueUpdaters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace props_test {

typedef std::vector<std::string> Log;

// Writes "<tag>=<text>" into the log for every value.
inline corva::properties::PropertyValueUpdaterPtr recorder(Log& log, const std::string& tag)
{
    return corva::properties::make_property_value_updater<const std::string&>(
        [&log, tag](const std::string& text) { log.push_back(tag + "=" + text); });
}

// The managers' files, "common.xml" and "lang.xml", do not exist yet.
struct Scopes : ::testing::Test {
    void SetUp() override
    {
        using namespace corva::fw;
        ASSERT_FALSE(temp.path().empty());
        folder = temp.path();
        selecter.reset(new PropertyManagerSelecter);
        selecter->register_property_manager(common_property_manager_id, folder + "/common.xml");
        selecter->register_property_manager(lang_property_manager_id, folder + "/lang.xml");
        PropertyManagerSelecter::set_instance(selecter);
    }
    void TearDown() override
    {
        corva::fw::PropertyManagerSelecter::set_instance(
            boost::shared_ptr<corva::fw::PropertyManagerSelecter>());
        selecter.reset();
    }
    static void add(corva::properties::PropertyManager* m, const std::string& set,
                    const std::string& name, const std::string& value)
    {
        corva::properties::Properties* s = m->properties(set);
        if (!s)
            s = m->create_properties(set);
        s->add_property(boost::shared_ptr<corva::properties::Property>(
            new corva::properties::Property(name, value)));
    }
    TempFolder temp;
    std::string folder;
    boost::shared_ptr<corva::fw::PropertyManagerSelecter> selecter;
};

} // namespace props_test
