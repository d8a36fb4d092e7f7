/*
 * Maps ids to property managers and loads each manager from its own file when it is registered. A
 * registered manager is shared by the id entry and the list of managers, is shown to the property
 * window, and has its file name recorded for the reverse lookup. The free functions reach managers
 * through one process-wide selecter, which must be set first; until then they return null. One of
 * them moves a property between the common and the language manager.
 */
#include "corva/fw/properties/PropertyManagerSelecter.h"

#include "corva/fw/properties/FwPropertyManager.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyEditors.h"
#include "corva/fw/properties/PropertyWnd.h"
#include "corva/Profiler.h"

#include <algorithm>

namespace corva {
namespace fw {

using properties::Properties;
using properties::Property;
using properties::PropertyManager;

const char* const common_property_manager_id = "common_property_manager_id";
const char* const lang_property_manager_id = "lang_property_manager_id";

namespace {

// Built on first use, so it does not depend on the initialization order of other globals. It is
// null until set_instance() is called.
boost::shared_ptr<PropertyManagerSelecter>& selecter_instance()
{
    static boost::shared_ptr<PropertyManagerSelecter> instance;
    return instance;
}

} // namespace

PropertyManagerSelecter::PropertyManagerSelecter()
{
}

PropertyManagerSelecter::~PropertyManagerSelecter()
{
    ProfileScope scope("~PropertyManagerSelecter");
    // The entries hold shares too, so they are cleared first and the next line drops the
    // selecter's last ones.
    entries_.clear();
    managers_.clear();  // managers nothing else holds save themselves when dirty
    file_ids_.clear();
}

void PropertyManagerSelecter::register_property_manager(const std::string& id,
                                                        const std::string& file_name)
{
    ProfileScope scope("PropertyManagerSelecter::register_property_manager");
    ManagerPtr manager(new FwPropertyManager);
    // Loading comes before any table is touched: if it throws, the manager registered earlier
    // under the id stays in place.
    manager->load(file_name);
    // The load has opened the file, as the manager was not yet read-only; set_read_only() closes
    // it again.
    if (read_only_)
        manager->set_read_only();

    Entry& entry = entries_[id];
    // This share keeps the old manager alive until the method returns, so the window can still be
    // told to drop it.
    ManagerPtr replaced = entry.manager;
    entry.manager = manager;
    if (replaced) {
        // The manager registered before under this id goes now (saving when dirty) instead
        // of staying alive and saving until the selecter ends.
        PropertyWnd::instance().remove_manager(replaced.get());
        auto it = std::find(managers_.begin(), managers_.end(), replaced);
        if (it != managers_.end())
            managers_.erase(it);
        // Forgets the file of the replaced manager. If an id moves from file "x" to "y", "x" is
        // erased here and "y" is added below.
        for (auto file = file_ids_.begin(); file != file_ids_.end();) {
            if (file->second == id)
                file = file_ids_.erase(file);
            else
                ++file;
        }
    }
    // A file name leads to one id; registering the same file under another id makes the later one
    // win.
    file_ids_[file_name] = id;
    managers_.push_back(manager);
    PropertyWnd::instance().add_manager(manager.get());
}

void PropertyManagerSelecter::unregister_property_manager(const std::string& id)
{
    ProfileScope scope("PropertyManagerSelecter::unregister_property_manager");
    auto entry = entries_.find(id);
    if (entry != entries_.end()) {
        // Cleared while the entry still holds the manager, so it is alive when they go.
        entry->second.holders.clear();
        ManagerPtr manager = entry->second.manager;
        if (manager) {
            PropertyWnd::instance().remove_manager(manager.get());
            auto it = std::find(managers_.begin(), managers_.end(), manager);
            if (it != managers_.end())
                managers_.erase(it);
        }
        entries_.erase(entry);
        // Drops the last share held by the selecter; the manager is destroyed here unless
        // something else still holds it.
        manager.reset();
    }
    for (auto file = file_ids_.begin(); file != file_ids_.end(); ++file) {
        if (file->second == id) {
            file_ids_.erase(file);
            // An id has one file name at most, and the erased iterator must not be advanced.
            break;
        }
    }
}

// An unknown id gives null. An empty id with no entry gives a shared read-only manager that has no
// file and lives until the process ends, so such callers always have somewhere to keep sets.
PropertyManager* PropertyManagerSelecter::manager(const std::string& id)
{
    auto entry = entries_.find(id);
    if (entry != entries_.end())
        return entry->second.manager.get();
    if (!id.empty())
        return nullptr;
    static PropertyManager* default_manager = new PropertyManager;
    default_manager->set_read_only();
    return default_manager;
}

// The name must be spelled as it was at registration, since paths are not normalized: "a.xml" and
// "./a.xml" differ.
std::string PropertyManagerSelecter::manager_id(const std::string& file_name) const
{
    auto it = file_ids_.find(file_name);
    return it == file_ids_.end() ? std::string() : it->second;
}

void PropertyManagerSelecter::set_read_only()
{
    // Remembered so that managers registered later become read-only as well.
    read_only_ = true;
    for (const ManagerPtr& manager : managers_)
        manager->set_read_only();
}

void PropertyManagerSelecter::managers(std::list<ManagerPtr>& out) const
{
    // In ascending id order.
    out.clear();
    // Walks the entries because managers_ is in order of registration. The list shares ownership,
    // so its managers stay alive while the caller keeps it.
    for (const auto& entry : entries_) {
        if (entry.second.manager)
            out.push_back(entry.second.manager);
    }
}

boost::shared_ptr<PropertyManagerSelecter> PropertyManagerSelecter::instance()
{
    return selecter_instance();
}

// Releases the previous selecter, which is destroyed here if nobody else holds it.
void PropertyManagerSelecter::set_instance(const boost::shared_ptr<PropertyManagerSelecter>& selecter)
{
    selecter_instance() = selecter;
}

// The caller gets no ownership: the pointer is good only while the manager stays registered.
PropertyManager* property_manager(const std::string& id)
{
    boost::shared_ptr<PropertyManagerSelecter> selecter = PropertyManagerSelecter::instance();
    return selecter ? selecter->manager(id) : nullptr;
}

// Without this overload a string literal would pick the bool one, because a pointer converts to
// bool before it converts to std::string. Null is replaced, as std::string cannot be built from
// it.
PropertyManager* property_manager(const char* id)
{
    return property_manager(std::string(id ? id : ""));
}

PropertyManager* property_manager(bool common)
{
    return property_manager(std::string(common ? common_property_manager_id
                                               : lang_property_manager_id));
}

PropertyManager* common_property_manager()
{
    return property_manager(true);
}

PropertyManager* lang_property_manager()
{
    return property_manager(false);
}

// Takes the property from the opposite scope: with common true it moves from the language manager
// to the common one. Nothing happens if either manager, the set or the property is missing.
void move_property_to_scope(const std::string& holder_path, const std::string& name, bool common)
{
    PropertyManager* source = property_manager(!common);
    if (!source)
        return;
    Properties* from = source->properties(holder_path);
    if (!from)
        return;
    Property* found = from->property(name);
    if (!found)
        return;
    // Without a manager to take it the property stays where it is.
    PropertyManager* target = property_manager(common);
    if (!target)
        return;
    // Copied first, because removing the property may destroy the object found points to.
    const std::string value = found->value();
    from->remove_property(name);
    // A set left without properties is removed from the source; from must not be used after this.
    if (from->property_list().empty())
        source->remove_properties(holder_path);

    Properties* to = target->properties(holder_path);
    if (!to)
        to = target->create_properties(holder_path);
    // A property already in the target keeps its own value. A new one is built from the name and
    // value alone.
    if (!to->property(name))
        to->add_property(boost::shared_ptr<Property>(new Property(name, value)));
}

properties::PropertyValueSelecters* property_value_selecters()
{
    return properties::PropertyValueSelecters::instance();
}

} // namespace fw
} // namespace corva
