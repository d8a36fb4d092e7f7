/*
 * Gives an object typed access to the properties of one set and ties its updaters and child
 * properties to the set's root tables. A typed getter turns its default into text, goes through
 * the virtual property() to find or create the entry, and converts the stored text back. Updaters
 * are filed under a holder key, so the destructor can take them out again. The manager can unbind
 * a holder at any time, after which the getters answer with the caller's default, so the set
 * pointer is tested before use.
 */
#include "corva/fw/properties/PropertyHolder.h"
#include "corva/Lookups.h"

#include "corva/fw/properties/PropertyEditors.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyValueUpdater.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <vector>

namespace corva {
namespace properties {

namespace {
// name() returns a reference, so an unbound holder needs a string that outlives the call.
const std::string empty_name;

// Removes a holder's key from every entry of an updaters table, and the entries left empty.
template <class Table>
void erase_holder(Table& table, PropertyHolder* holder)
{
    // erase() returns the next valid iterator, so the loop advances by hand only when the entry
    // stays.
    for (auto it = table.begin(); it != table.end();) {
        it->second.erase(holder);
        if (it->second.empty())
            it = table.erase(it);
        else
            ++it;
    }
}

template <class T>
std::string number_text(T value)
{
    std::ostringstream out;
    // Without the classic locale a global one could group digits: 1234567 written as "1,234,567"
    // would be read back by text_to_int as 1.
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}
} // namespace

int text_to_int(const std::string& text)
{
    // Leading decimal digits as atoi reads them; out-of-range values are clamped.
    long value = std::strtol(text.c_str(), nullptr, 10);
    // Matters where long is wider than int: "3000000000" gives 2147483647 instead of a wrapped
    // value. Reading stops at the first non-digit, so "12px" gives 12, and text without leading
    // digits gives 0.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// The locale object is made on the first call and kept for the whole run. Passing it to strtod_l
// leaves the process locale alone; plain strtod under a decimal-comma locale would stop at the
// point and read "0.5" as 0.
float text_to_float(const std::string& text)
{
    // Property files write numbers with a point whatever the user's locale.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return static_cast<float>(strtod_l(text.c_str(), nullptr, c_locale));
}

// The match is exact, so "True" and "1" are false; get_bool writes its defaults in the same two
// spellings.
bool text_to_bool(const std::string& text)
{
    return text == "true";
}

// A null manager leaves the holder unbound for good. Registration comes last so that listeners see
// the set already bound, but they run before a derived class is constructed.
PropertyHolder::PropertyHolder(PropertyManager* manager, const std::string& path)
    : manager_(manager)
{
    if (!manager_)
        return;
    set_ = manager_->properties(path);
    if (!set_)
        set_ = manager_->create_properties(path);
    manager_->register_holder(this);
}

PropertyHolder::PropertyHolder(PropertyManager* manager, PropertyHolder* base_holder,
                               Properties* set)
    : manager_(manager), set_(set), base_(base_holder)
{
    // The link is kept on both sides, so whichever of the two holders dies first can clear the
    // other's pointer.
    if (base_)
        base_->based_.insert(this);
    if (manager_)
        manager_->register_holder(this);
}

PropertyHolder::~PropertyHolder()
{
    for (PropertyHolder* based : based_)
        based->base_ = nullptr;
    if (base_)
        base_->based_.erase(this);

    // With a base holder the updaters were filed under the base's key, so there are none to erase
    // under this one.
    if (set_ && !base_)
        erase_holder(set_->root()->updaters(), this);
    if (set_) {
        Properties::InheritorUpdatersTable& table = set_->root()->inheritor_updaters();
        // The children are gathered first, because removing them while walking the table would
        // pull entries out from under the iterators.
        std::vector<Property*> children;
        for (auto& by_name : table) {
            auto by_holder = by_name.second.find(this);
            if (by_holder == by_name.second.end())
                continue;
            for (auto& by_property : by_holder->second)
                children.push_back(by_property.first);
        }
        for (Property* child : children) {
            // Removing a child erases its entry from the table.
            if (child->parent_holder() == this && child->owner() &&
                child->owner()->own_property(child->name()) == child)
                child->owner()->remove_property(child->name());
        }
        erase_holder(table, this);
    }
    // If this was the last share of the parent, its destructor runs here, while this holder is
    // still registered.
    parent_.reset();
    if (manager_)
        manager_->unregister_holder(this);
}

// Both pointers go together, as the manager's sets may be destroyed right after this call. The
// destructor then skips its table clean-up and the unregistering.
void PropertyHolder::detach_manager()
{
    manager_ = nullptr;
    set_ = nullptr;
}

const std::string& PropertyHolder::name() const
{
    return set_ ? set_->name() : empty_name;
}

void PropertyHolder::register_view(const std::string& property_name, const char* view_type) const
{
    if (PropertyViews* views = PropertyViews::instance())
        views->set_view(name(), property_name, PropertyView::make(view_type));
}

// The updater is filed first and then told the current value. The returned text is read after it
// has run.
std::string PropertyHolder::property(const std::string& name, const std::string& default_text,
                                     const PropertyValueUpdaterPtr& updater)
{
    if (!set_)
        return default_text;
    Property* p = find_or_add_property(name, default_text, updater);
    if (updater)
        updater->on_value(p->value());
    // typed_property registers its own view after this call returns, so for typed getters the
    // specific view comes last.
    register_view(name, view_string);
    return p->value();
}

// An existing property keeps its value; the default text is used only for a new one. The updater
// is filed on every call without a check for duplicates, so calling twice with the same updater
// leaves two entries. The returned pointer is owned by the set, not by the caller.
Property* PropertyHolder::find_or_add_property(const std::string& name,
                                               const std::string& default_text,
                                               const PropertyValueUpdaterPtr& updater)
{
    if (!set_)
        return nullptr;
    Property* p = set_->property(name);
    record_lookup(LookupKind::property, set_->name() + "/@" + name, p != nullptr);
    if (!p) {
        boost::shared_ptr<Property> made(new Property(name, default_text));
        made->set_default(default_text);
        // If the parent holder's set has a property of this name, the new one is linked to it
        // before it joins the set.
        if (parent_ && parent_->properties()) {
            if (Property* shown = parent_->properties()->property(name)) {
                made->set_parent(shown, parent_.get());
                // The entry is made even without an updater: it is how the parent's set
                // finds the properties that show its values.
                if (shown->owner()) {
                    Properties::UpdaterList& list =
                        shown->owner()->root()->inheritor_updaters()[name][parent_.get()][made.get()];
                    if (updater)
                        list.push_back(updater);
                }
            }
        }
        set_->add_property(made);
        p = made.get();
    }
    // A holder reached through a link also puts the property into the base's set when it is
    // missing there, and files the updater under the base holder's key. If the base is unbound,
    // the updater is not filed.
    if (base_) {
        if (Properties* base_set = base_->properties()) {
            if (!base_set->property(name)) {
                boost::shared_ptr<Property> extra(new Property(name, default_text));
                extra->set_default(default_text);
                base_set->add_property(extra);
            }
            if (updater)
                base_set->root()->updaters()[name][base_].push_back(updater);
        }
    } else if (updater) {
        set_->root()->updaters()[name][this].push_back(updater);
    }
    return p;
}

std::string PropertyHolder::typed_property(const std::string& name,
                                           const std::string& default_text,
                                           const PropertyValueUpdaterPtr& updater,
                                           const char* view_type)
{
    const std::string text = property(name, default_text, updater);
    register_view(name, view_type);
    return text;
}

bool PropertyHolder::get_bool(const std::string& name, bool default_value,
                              const PropertyValueUpdaterPtr& updater)
{
    if (!set_)
        return default_value;
    return text_to_bool(typed_property(name, default_value ? "true" : "false", updater, view_bool));
}

// A missing property with default 40 is stored as "40" and read back as 40. Once the property
// exists, the default no longer matters.
int PropertyHolder::get_int(const std::string& name, int default_value,
                            const PropertyValueUpdaterPtr& updater)
{
    if (!set_)
        return default_value;
    return text_to_int(typed_property(name, number_text(default_value), updater, view_integer));
}

float PropertyHolder::get_float(const std::string& name, float default_value,
                                const PropertyValueUpdaterPtr& updater)
{
    if (!set_)
        return default_value;
    return text_to_float(typed_property(name, number_text(default_value), updater, view_float));
}

Properties* PropertyHolder::linked_properties(const std::string& name,
                                              const std::string& default_text)
{
    if (!set_)
        return nullptr;
    const std::string text = property(name, default_text, PropertyValueUpdaterPtr());
    // The virtual call above can run code that unbinds this holder, so the pointer is tested
    // again.
    if (!set_)
        return nullptr;
    // Only a property of the bound set's own is flagged; an inherited one names what its
    // own set inherits.
    if (Property* own = set_->own_property(name))
        own->set_link(true);
    return set_->link(text);
}

// The first attempt also creates the property, so its value can be read afterwards. That value,
// not the default, names the new set: if the property already holds "a/b" and the default is
// "c/d", the set "a/b" is made and linked.
Properties* PropertyHolder::find_or_create_linked_properties(const std::string& name,
                                                             const std::string& default_text)
{
    if (Properties* linked = linked_properties(name, default_text))
        return linked;
    if (!set_ || !manager_)
        return nullptr;
    Property* p = set_->property(name);
    if (!p)
        return nullptr;
    const std::string value = p->value();
    // The lookup is needed because create_properties replaces a set of the same name and would
    // unbind its holders.
    if (!manager_->properties(value))
        manager_->create_properties(value);
    return linked_properties(name, value);
}

// Affects only properties created from now on; those already in the set are not linked again. The
// holder shares ownership of the parent.
void PropertyHolder::set_parent(const boost::shared_ptr<PropertyHolder>& parent)
{
    parent_ = parent;
}

} // namespace properties
} // namespace corva
