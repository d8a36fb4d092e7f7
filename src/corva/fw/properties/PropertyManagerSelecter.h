#pragma once

#include "corva/fw/properties/PropertyManager.h"

#include <boost/shared_ptr.hpp>

#include <list>
#include <map>
#include <string>

namespace corva {
namespace properties {
class PropertyValueSelecters;
}

namespace fw {

class FwPropertyHolder;

// Selecter ids of the common and the language property managers.
extern const char* const common_property_manager_id;
extern const char* const lang_property_manager_id;

// Registers the property managers of the application under ids and hands them out.
class PropertyManagerSelecter {
public:
    typedef boost::shared_ptr<properties::PropertyManager> ManagerPtr;

    PropertyManagerSelecter();
    virtual ~PropertyManagerSelecter();
    PropertyManagerSelecter(const PropertyManagerSelecter&) = delete;
    PropertyManagerSelecter& operator=(const PropertyManagerSelecter&) = delete;

    // Makes a file manager and loads the file into it; a malformed file throws and
    // registers nothing. A manager registered before under the id is released.
    virtual void register_property_manager(const std::string& id, const std::string& file_name);
    virtual void unregister_property_manager(const std::string& id);

    // The manager of the id; the empty id gives one read-only empty manager, any other id
    // that is not registered gives null.
    properties::PropertyManager* manager(const std::string& id);
    std::string manager_id(const std::string& file_name) const;
    void set_read_only();
    void managers(std::list<ManagerPtr>& out) const;

    static boost::shared_ptr<PropertyManagerSelecter> instance();
    static void set_instance(const boost::shared_ptr<PropertyManagerSelecter>& selecter);

private:
    struct Entry {
        std::map<std::string, boost::shared_ptr<FwPropertyHolder>> holders;
        ManagerPtr manager;
    };

    std::list<ManagerPtr> managers_;
    std::map<std::string, Entry> entries_;
    std::map<std::string, std::string> file_ids_;
    bool read_only_ = false;
};

properties::PropertyManager* common_property_manager();
properties::PropertyManager* lang_property_manager();
properties::PropertyManager* property_manager(const std::string& id);
properties::PropertyManager* property_manager(const char* id);
properties::PropertyManager* property_manager(bool common);

// Moves a property of a holder path out of the other scope's manager into the manager of
// the given scope, keeping its value.
void move_property_to_scope(const std::string& holder_path, const std::string& name, bool common);

properties::PropertyValueSelecters* property_value_selecters();

} // namespace fw
} // namespace corva
