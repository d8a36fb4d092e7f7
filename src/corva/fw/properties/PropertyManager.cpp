/*
 * Stores property sets by name, tracks the holders bound to them and controls when the backing
 * file is read or written. The public load and save do the bookkeeping around virtual overloads
 * that handle the file format. Adding or removing a set, or a change reported by a property, marks
 * the manager dirty and is passed to the listeners. Separate recursive locks cover the file, the
 * map of sets and the holders; where the file lock is needed along with another, it is taken
 * first.
 */
#include "corva/fw/properties/PropertyManager.h"

#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyHolder.h"
#include "corva/Profiler.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace corva {
namespace properties {

namespace {

// Iterates over a copy, since a callback may remove the very listener the loop stands on. A
// listener added during a round is first called in the next one.
template <class Call>
void tell(std::set<PropertyManagerEvents*>& listeners, Call call)
{
    // A listener that leaves during a notification is not called afterwards.
    const std::vector<PropertyManagerEvents*> copy(listeners.begin(), listeners.end());
    for (PropertyManagerEvents* listener : copy) {
        if (listeners.count(listener))
            call(listener);
    }
}

} // namespace

PropertyManager::PropertyManager()
{
}

PropertyManager::~PropertyManager()
{
    dirty_ = true;
    save();
    // save() reopens the file after writing, so the handle has to be closed after it.
    close_file();
    // Holders and sets may outlive the manager: none keeps a pointer to it.
    for (PropertyHolder* holder : holders_)
        holder->detach_manager();
    holders_.clear();
    listeners_.clear();
    for (auto& entry : sets_)
        entry.second->set_manager(nullptr);
    // Sets owned only by this map are destroyed here, after every registered holder has dropped
    // its pointer.
    sets_.clear();
}

void PropertyManager::load(const std::string& file_name)
{
    ProfileScope scope("PropertyManager::load");
    std::lock_guard<std::recursive_mutex> file_guard(file_lock_);
    close_file();
    file_name_ = file_name;

    // Swapping the map out keeps the old sets alive until their holders are unbound, and lets that
    // happen without the map lock.
    SetsMap dropped;
    {
        std::lock_guard<std::recursive_mutex> map_guard(map_lock_);
        dropped.swap(sets_);
    }
    // Holders of the dropped sets answer with their defaults from now on.
    for (auto& entry : dropped) {
        unbind_holders(entry.second.get());
        entry.second->set_manager(nullptr);
    }
    dropped.clear();

    // A manager whose load failed holds at most part of the file: it never writes over it.
    load_failed_ = false;
    try {
        // c_str() selects the virtual overload; passing the std::string would call this method
        // again without end.
        load(file_name_.c_str());
    } catch (...) {
        load_failed_ = true;
        dirty_ = false;
        throw;
    }
    // Adding sets while reading raises the flag, so it is cleared once the load is done.
    dirty_ = false;
    if (!read_only_)
        open_file();
}

void PropertyManager::save()
{
    ProfileScope scope("PropertyManager::save");
    // The flag is cleared before writing, so a change made while the virtual save runs marks the
    // manager dirty again.
    const bool was_dirty = dirty_;
    dirty_ = false;
    if (read_only_ || !was_dirty || file_name_.empty() || load_failed_)
        return;

    std::lock_guard<std::recursive_mutex> file_guard(file_lock_);
    close_file();
    bool written = false;
    // A throw and a false result both put the flag back, and the file is reopened in either case.
    try {
        written = save(file_name_.c_str());
    } catch (...) {
        dirty_ = true;
        open_file();
        throw;
    }
    if (!written)
        dirty_ = true;
    // A fresh handle refers to the new file even if the virtual save replaced the old one.
    open_file();
}

void PropertyManager::set_read_only()
{
    read_only_ = true;
    close_file();
}

void PropertyManager::load(const char*)
{
}

// Reporting success lets a plain manager, which has no file format, count as saved.
bool PropertyManager::save(const char*)
{
    return true;
}

// A failed open raises no error; the handle is then -1, which holds_file() reports as not held.
// O_CLOEXEC keeps started programs from inheriting the handle.
void PropertyManager::open_file()
{
    close_file();
    file_handle_ = ::open(file_name_.c_str(), O_RDONLY | O_CLOEXEC);
}

void PropertyManager::close_file()
{
    if (file_handle_ >= 0)
        ::close(file_handle_);
    file_handle_ = -1;
}

// The lock covers only the lookup. The result is not owned by the caller and is null for an
// unknown name.
Properties* PropertyManager::properties(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> map_guard(map_lock_);
    auto it = sets_.find(name);
    return it == sets_.end() ? nullptr : it->second.get();
}

PropertyManager::SetsMap PropertyManager::sets()
{
    std::lock_guard<std::recursive_mutex> map_guard(map_lock_);
    return sets_;
}

// A set already stored under the name is replaced, not returned, so callers look it up with
// properties() first.
Properties* PropertyManager::create_properties(const std::string& name, Properties* alias_target)
{
    boost::shared_ptr<Properties> set(new Properties(name, alias_target));
    add_properties(set);
    return set.get();
}

void PropertyManager::add_properties(const boost::shared_ptr<Properties>& set)
{
    if (!set)
        return;
    std::lock_guard<std::recursive_mutex> file_guard(file_lock_);
    // A set belongs to one manager at a time, so it leaves its present one before it is stored
    // here.
    if (PropertyManager* owner = set->manager())
        owner->remove_properties(set->name());
    // A set already stored under the name is removed properly, so its holders are unbound.
    if (properties(set->name()))
        remove_properties(set->name());
    {
        std::lock_guard<std::recursive_mutex> map_guard(map_lock_);
        sets_[set->name()] = set;
    }
    // Done before the listeners are told, so they find the set by name and see its manager.
    set->set_manager(this);
    dirty_ = true;
    tell(listeners_, [&](PropertyManagerEvents* l) { l->on_properties_added(set.get()); });
}

void PropertyManager::remove_properties(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> file_guard(file_lock_);
    // Keeps the set alive after it leaves the map, as the steps below still use it.
    boost::shared_ptr<Properties> kept;
    {
        std::lock_guard<std::recursive_mutex> map_guard(map_lock_);
        auto it = sets_.find(name);
        if (it == sets_.end())
            return;
        kept = it->second;
        sets_.erase(it);
    }
    // An alias cannot stay without its target, so each goes too, from whichever manager holds it.
    // The list is copied because it may change as they go.
    const std::vector<Properties*> aliases(kept->aliases().begin(), kept->aliases().end());
    for (Properties* alias : aliases) {
        if (alias->manager())
            alias->manager()->remove_properties(alias->name());
    }
    // At this point the set is no longer found by name, but its holders are still bound and its
    // manager is still set.
    tell(listeners_, [&](PropertyManagerEvents* l) { l->on_properties_removed(kept.get()); });
    unbind_holders(kept.get());
    kept->drop_links();
    kept->set_manager(nullptr);
    dirty_ = true;
}

// Unbound holders stay registered, but are not bound again when a set of the same name is added
// later.
void PropertyManager::unbind_holders(Properties* set)
{
    std::lock_guard<std::recursive_mutex> holder_guard(holder_lock_);
    for (PropertyHolder* holder : holders_) {
        if (holder->properties() == set)
            holder->unbind();
    }
}

void PropertyManager::register_holder(PropertyHolder* holder)
{
    {
        std::lock_guard<std::recursive_mutex> holder_guard(holder_lock_);
        holders_.insert(holder);
    }
    // Listeners are called after the holder lock is released.
    tell(listeners_, [&](PropertyManagerEvents* l) { l->on_holder_added(holder); });
}

// Called from the holder's destructor, so listeners receive an object whose derived part is
// already gone.
void PropertyManager::unregister_holder(PropertyHolder* holder)
{
    {
        std::lock_guard<std::recursive_mutex> holder_guard(holder_lock_);
        holders_.erase(holder);
    }
    tell(listeners_, [&](PropertyManagerEvents* l) { l->on_holder_removed(holder); });
}

// Returns a copy that can be walked without the lock; it does not keep the holders alive.
std::set<PropertyHolder*> PropertyManager::holders()
{
    std::lock_guard<std::recursive_mutex> holder_guard(holder_lock_);
    return holders_;
}

void PropertyManager::add_listener(PropertyManagerEvents* listener)
{
    listeners_.insert(listener);
}

void PropertyManager::remove_listener(PropertyManagerEvents* listener)
{
    listeners_.erase(listener);
}

// The flag is raised after the listeners have run, so it is set on return even if one of them
// saves.
void PropertyManager::notify_property_added(Property* property)
{
    tell(listeners_, [&](PropertyManagerEvents* l) { l->on_property_added(property); });
    dirty_ = true;
}

void PropertyManager::notify_property_removed(Property* property)
{
    tell(listeners_, [&](PropertyManagerEvents* l) { l->on_property_removed(property); });
    dirty_ = true;
}

void PropertyManager::notify_property_changed(Property* property)
{
    tell(listeners_, [&](PropertyManagerEvents* l) { l->on_property_changed(property); });
    dirty_ = true;
}

} // namespace properties
} // namespace corva
