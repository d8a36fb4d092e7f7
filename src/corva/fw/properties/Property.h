#pragma once

#include <boost/shared_ptr.hpp>

#include <list>
#include <map>
#include <set>
#include <string>

namespace corva {
namespace properties {

class Properties;
class PropertyHolder;
class PropertyManager;
class PropertyValueUpdaterBase;

typedef boost::shared_ptr<PropertyValueUpdaterBase> PropertyValueUpdaterPtr;

// One named text value of a property set.
class Property {
public:
    Property(const std::string& name, const std::string& value);
    ~Property();
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    const std::string& name() const { return name_; }

    // The effective value: the own value, or the value shown through the parent chain.
    const std::string& value() const;
    const std::string& own_value() const { return value_; }
    void set_value(const std::string& text);

    void set_default(const std::string& text);
    const std::string& default_value() const { return default_; }
    bool has_default() const { return has_default_; }
    bool is_default() const;

    void set_read_only(bool read_only);
    bool is_read_only() const { return read_only_; }
    bool is_link() const { return link_; }
    void set_link(bool link) { link_ = link; }
    bool is_inherited() const;

    Properties* owner() const { return owner_; }
    Property* parent() const { return parent_; }
    PropertyHolder* parent_holder() const { return parent_holder_; }
    // Makes this property show the value of another one until it gets its own.
    void set_parent(Property* parent, PropertyHolder* holder);

private:
    friend class Properties;

    // Leaves the parent: the parent's set forgets this property's updaters.
    void detach_from_parent();

    std::string name_;
    std::string value_;
    std::string default_;
    bool has_default_ = false;
    Properties* owner_ = nullptr;
    Property* parent_ = nullptr;
    PropertyHolder* parent_holder_ = nullptr;
    bool read_only_ = false;
    bool link_ = false;
};

// The named set of properties of one object, with inheritance through link properties.
class Properties {
public:
    typedef std::list<PropertyValueUpdaterPtr> UpdaterList;
    typedef std::map<PropertyHolder*, UpdaterList> HolderUpdaters;
    typedef std::map<std::string, HolderUpdaters> UpdatersTable;
    typedef std::map<Property*, UpdaterList> ChildUpdaters;
    typedef std::map<std::string, std::map<PropertyHolder*, ChildUpdaters>> InheritorUpdatersTable;
    typedef std::list<Property*> PropertyList;
    typedef std::set<Properties*> SetOfProperties;

    Properties(const std::string& name, Properties* alias_target);
    ~Properties();
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    const std::string& name() const { return name_; }
    PropertyManager* manager() const { return manager_; }
    void set_manager(PropertyManager* manager) { manager_ = manager; }

    // Look-up here and, depth first, in everything this set inherits.
    Property* property(const std::string& name);
    // The property this set holds itself (no inheritance), or null.
    Property* own_property(const std::string& name);

    void add_property(const boost::shared_ptr<Property>& property);
    void remove_property(const std::string& name);

    Properties* link(const std::string& text);
    Properties* unlink(const std::string& text);

    void on_property_value_change(Property* property, const std::string& old_value);

    const PropertyList& property_list() const;
    bool is_alias() const { return alias_; }
    Properties* target() const { return alias_target_; }
    // The last set of the alias chain (this set when it is no alias).
    Properties* root();

    const SetOfProperties& aliases() const { return aliases_; }
    const SetOfProperties& inherited() const { return inherited_; }
    const SetOfProperties& inheritors() const { return inheritors_; }
    const std::map<std::string, Properties*>& link_cache() const { return link_cache_; }

    // Ends every link of this set, in both directions.
    void drop_links();

    // Tables the holders fill and clean directly.
    UpdatersTable& updaters() { return updaters_; }
    InheritorUpdatersTable& inheritor_updaters() { return inheritor_updaters_; }

private:
    bool reaches(const Properties* other) const;
    // Properties that show a property of this set lose their parent and keep its value.
    void release_children(const std::string& name);

    PropertyManager* manager_ = nullptr;
    std::string name_;
    Properties* alias_target_ = nullptr;
    bool alias_ = false;
    SetOfProperties aliases_;
    std::map<std::string, boost::shared_ptr<Property>> map_;
    PropertyList order_;
    SetOfProperties inherited_;
    std::map<std::string, Properties*> link_cache_;
    SetOfProperties inheritors_;
    UpdatersTable updaters_;
    InheritorUpdatersTable inheritor_updaters_;
};

} // namespace properties
} // namespace corva
