#pragma once

#include "corva/fw/properties/Property.h"

#include <boost/shared_ptr.hpp>

#include <set>
#include <string>

namespace corva {
namespace properties {

class PropertyManager;

// The handle through which an object reads its properties from one set of a manager.
class PropertyHolder {
public:
    // Binds to the set of the path, creating it when the manager has none.
    PropertyHolder(PropertyManager* manager, const std::string& path);
    // Binds to a set reached through a link property of the base holder.
    PropertyHolder(PropertyManager* manager, PropertyHolder* base_holder, Properties* set);
    virtual ~PropertyHolder();
    PropertyHolder(const PropertyHolder&) = delete;
    PropertyHolder& operator=(const PropertyHolder&) = delete;

    const std::string& name() const;

    // The current text of the property, created with the default when missing. The updater,
    // when given, is called at once and after every later change.
    virtual std::string property(const std::string& name, const std::string& default_text,
                                 const PropertyValueUpdaterPtr& updater);
    Property* find_or_add_property(const std::string& name, const std::string& default_text,
                                   const PropertyValueUpdaterPtr& updater);

    bool get_bool(const std::string& name, bool default_value,
                  const PropertyValueUpdaterPtr& updater = PropertyValueUpdaterPtr());
    int get_int(const std::string& name, int default_value,
                const PropertyValueUpdaterPtr& updater = PropertyValueUpdaterPtr());
    float get_float(const std::string& name, float default_value,
                    const PropertyValueUpdaterPtr& updater = PropertyValueUpdaterPtr());

    Properties* linked_properties(const std::string& name, const std::string& default_text);
    Properties* find_or_create_linked_properties(const std::string& name,
                                                 const std::string& default_text);

    void set_parent(const boost::shared_ptr<PropertyHolder>& parent);
    const boost::shared_ptr<PropertyHolder>& parent() const { return parent_; }

    PropertyManager* manager() const { return manager_; }
    Properties* properties() const { return set_; }
    PropertyHolder* base_holder() const { return base_; }

    // Called by the manager when it removes the bound set or goes away.
    void unbind() { set_ = nullptr; }
    void detach_manager();

protected:
    // Registers the view type of a property when the editors' view registry exists.
    void register_view(const std::string& property_name, const char* view_type) const;

private:
    // The text of a typed getter's property (through the virtual property), with its view.
    std::string typed_property(const std::string& name, const std::string& default_text,
                               const PropertyValueUpdaterPtr& updater, const char* view_type);

    PropertyManager* manager_;
    boost::shared_ptr<PropertyHolder> parent_;
    Properties* set_ = nullptr;
    PropertyHolder* base_ = nullptr;
    std::set<PropertyHolder*> based_;
};

// Text conversions shared by the holders and the value updaters.
int text_to_int(const std::string& text);
float text_to_float(const std::string& text);
bool text_to_bool(const std::string& text);

} // namespace properties
} // namespace corva
