#pragma once

#include <boost/shared_ptr.hpp>

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace corva {
namespace properties {

class Properties;
class Property;
class PropertyHolder;

// Listener of everything that changes in a manager; every operation is empty by default.
class PropertyManagerEvents {
public:
    virtual ~PropertyManagerEvents() {}
    virtual void on_properties_added(Properties*) {}
    virtual void on_properties_removed(Properties*) {}
    virtual void on_property_added(Property*) {}
    virtual void on_property_removed(Property*) {}
    virtual void on_property_changed(Property*) {}
    virtual void on_holder_added(PropertyHolder*) {}
    virtual void on_holder_removed(PropertyHolder*) {}
};

// Owns the property sets of one property file, keyed by holder path.
class PropertyManager {
public:
    typedef std::map<std::string, boost::shared_ptr<Properties>> SetsMap;

    PropertyManager();
    virtual ~PropertyManager();
    PropertyManager(const PropertyManager&) = delete;
    PropertyManager& operator=(const PropertyManager&) = delete;

    // Drops every set and reads the file through the virtual load; the result is clean.
    // When the virtual load throws, the error passes on and the manager never writes its
    // file until a later load succeeds.
    void load(const std::string& file_name);
    // Writes the file through the virtual save when there are unsaved changes. A save that
    // fails leaves the manager dirty.
    void save();
    bool load_failed() const { return load_failed_; }

    void set_read_only();
    bool is_read_only() const { return read_only_; }
    bool is_dirty() const { return dirty_; }
    void set_dirty() { dirty_ = true; }
    const std::string& file_name() const { return file_name_; }
    // Whether the manager holds its file open for reading between loads and saves.
    bool holds_file() const { return file_handle_ >= 0; }

    Properties* properties(const std::string& name);
    Properties* create_properties(const std::string& name, Properties* alias_target = nullptr);
    void add_properties(const boost::shared_ptr<Properties>& set);
    void remove_properties(const std::string& name);
    // A copy of the sets map, in the byte order of the names.
    SetsMap sets();

    void register_holder(PropertyHolder* holder);
    void unregister_holder(PropertyHolder* holder);
    std::set<PropertyHolder*> holders();

    void add_listener(PropertyManagerEvents* listener);
    void remove_listener(PropertyManagerEvents* listener);

    void notify_property_added(Property* property);
    void notify_property_removed(Property* property);
    void notify_property_changed(Property* property);

protected:
    // Reads the file and adds its sets. Called with the file lock held. Note: a call with a
    // string literal selects these overloads; callers pass a std::string.
    virtual void load(const char* file_name);
    // Writes the file; false when it was not written. Called with the file lock held.
    virtual bool save(const char* file_name);

private:
    void open_file();
    void close_file();
    void unbind_holders(Properties* set);

    SetsMap sets_;
    bool dirty_ = false;
    bool read_only_ = false;
    bool load_failed_ = false;
    int file_handle_ = -1;
    std::string file_name_;
    std::set<PropertyManagerEvents*> listeners_;
    std::set<PropertyHolder*> holders_;
    std::recursive_mutex file_lock_;
    std::recursive_mutex map_lock_;
    std::recursive_mutex holder_lock_;
};

} // namespace properties
} // namespace corva
