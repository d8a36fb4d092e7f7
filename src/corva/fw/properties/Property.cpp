/*
 * Keeps named text values in sets and passes changes on to updaters, inheriting sets and the
 * manager. A property has its own text or shows that of the top of its parent chain; setting a
 * different text cuts it off from the parent and then reports to the owning set. An alias forwards
 * its work to the root of its chain, whose tables are the ones in use. Links between sets are
 * recorded on both sides with raw pointers, so removal and destruction must clear the
 * back-pointers before an object goes.
 */
#include "corva/fw/properties/Property.h"

#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyValueUpdater.h"
#include "corva/Profiler.h"

#include <algorithm>
#include <vector>

namespace corva {
namespace properties {

namespace {

// Updaters are copied before they run, so an updater may change the tables it came from.
void append_updaters(const Properties::UpdaterList& list, std::vector<PropertyValueUpdaterPtr>& out)
{
    out.insert(out.end(), list.begin(), list.end());
}

} // namespace

// ---------------------------------------------------------------------------
// Property

Property::Property(const std::string& name, const std::string& value)
    : name_(name), value_(value)
{
}

Property::~Property()
{
    if (parent_)
        detach_from_parent();
}

const std::string& Property::value() const
{
    const Property* p = this;
    while (p->parent_)
        p = p->parent_;
    return p->value_;
}

// The comparison uses the shown value, not the own one: a child that shows "5" and is set to "5"
// keeps its parent, and nobody is told.
void Property::set_value(const std::string& text)
{
    // This has to be a copy, since value() returns a reference to text that the assignment below
    // can change.
    const std::string old_value = value();
    if (text == old_value)
        return;
    // With the parent still set, value() would go on returning the parent's text to the updaters.
    if (parent_)
        detach_from_parent();
    value_ = text;
    if (owner_)
        owner_->on_property_value_change(this, old_value);
}

void Property::set_default(const std::string& text)
{
    default_ = text;
    has_default_ = true;
}

bool Property::is_default() const
{
    return has_default_ && value_ == default_;
}

void Property::set_read_only(bool read_only)
{
    read_only_ = read_only;
    if (owner_ && owner_->manager())
        owner_->manager()->set_dirty();
}

// A read-only parent does not count as inheritance here, although value() still follows it.
bool Property::is_inherited() const
{
    return parent_ && !parent_->is_read_only();
}

// The old parent is left first, because its table entry is found through the old parent and
// holder. Only the pointers are set here; the entry in inheritor_updaters() is for the holders to
// fill. A null parent brings the own text back into view.
void Property::set_parent(Property* parent, PropertyHolder* holder)
{
    if (parent_)
        detach_from_parent();
    parent_ = parent;
    parent_holder_ = parent ? holder : nullptr;
}

// Erases this property's entry in the table of the parent's root set, then the levels left empty
// above it. The search uses this property's own name, so the entry must be filed under that name.
void Property::detach_from_parent()
{
    if (parent_ && parent_->owner_) {
        Properties::InheritorUpdatersTable& table = parent_->owner_->root()->inheritor_updaters();
        auto by_name = table.find(name_);
        if (by_name != table.end()) {
            auto by_holder = by_name->second.find(parent_holder_);
            if (by_holder != by_name->second.end()) {
                by_holder->second.erase(this);
                if (by_holder->second.empty())
                    by_name->second.erase(by_holder);
            }
            if (by_name->second.empty())
                table.erase(by_name);
        }
    }
    parent_ = nullptr;
    parent_holder_ = nullptr;
}

// ---------------------------------------------------------------------------
// Properties

Properties::Properties(const std::string& name, Properties* alias_target)
    : name_(name), alias_target_(alias_target), alias_(alias_target != nullptr)
{
    if (alias_target_)
        alias_target_->aliases_.insert(this);
}

Properties::~Properties()
{
    if (alias_target_)
        alias_target_->aliases_.erase(this);
    // An alias left without a target becomes its own root and works on its own tables, while
    // is_alias() stays true.
    for (Properties* alias : aliases_)
        alias->alias_target_ = nullptr;
    drop_links();
    // Children copy their text through the parent pointer, so they are released while the
    // properties of this set still exist. The name passed is a reference to the key being erased;
    // release_children must not read it after the erase.
    while (!inheritor_updaters_.empty())
        release_children(inheritor_updaters_.begin()->first);
    for (auto& entry : map_) {
        entry.second->detach_from_parent();
        // A property can outlive the set through another shared pointer, and its set_value would
        // then call a destroyed owner.
        entry.second->owner_ = nullptr;
    }
}

Properties* Properties::root()
{
    Properties* set = this;
    while (set->alias_target_)
        set = set->alias_target_;
    return set;
}

Property* Properties::own_property(const std::string& name)
{
    Properties* set = root();
    auto it = set->map_.find(name);
    return it == set->map_.end() ? nullptr : it->second.get();
}

// An own property hides inherited ones of the same name. Among several parents the first hit wins,
// in the pointer order of inherited_ and not in the order of linking.
Property* Properties::property(const std::string& name)
{
    if (alias_target_)
        return alias_target_->property(name);
    auto it = map_.find(name);
    if (it != map_.end())
        return it->second.get();
    if (inherited_.empty())
        return nullptr;
    ProfileScope scope("Properties::property.inherited", true);
    // Links are checked for cycles when they are made, so this walk ends.
    for (Properties* parent : inherited_) {
        if (Property* found = parent->property(name))
            return found;
    }
    return nullptr;
}

void Properties::add_property(const boost::shared_ptr<Property>& property)
{
    if (alias_target_) {
        root()->add_property(property);
        return;
    }
    if (!property)
        return;
    // Adding a property the set already holds must change nothing; the replacement path below
    // would detach it from its parent and release its children.
    if (property->owner_ == this && own_property(property->name()) == property.get())
        return;
    if (property->owner_ && property->owner_ != this)
        property->owner_->remove_property(property->name());

    auto existing = map_.find(property->name());
    if (existing != map_.end()) {
        // A second property of one name (a repeated attribute in a file) replaces the first
        // in its place; the first leaves the set completely.
        boost::shared_ptr<Property> old = existing->second;
        if (manager_)
            manager_->notify_property_removed(old.get());
        // The new property takes the old one's position. The name's entry in updaters_ is not
        // erased on this path, unlike in remove_property, so those updaters go on to serve the new
        // property.
        std::replace(order_.begin(), order_.end(), old.get(), property.get());
        existing->second = property;
        old->detach_from_parent();
        release_children(old->name());
        old->owner_ = nullptr;
    } else {
        map_[property->name()] = property;
        order_.push_back(property.get());
    }
    property->owner_ = this;
    if (manager_)
        manager_->notify_property_added(property.get());
}

void Properties::remove_property(const std::string& name)
{
    if (alias_target_) {
        root()->remove_property(name);
        return;
    }
    auto it = map_.find(name);
    if (it == map_.end())
        return;
    // Keeps the property alive to the end of the method, and with it the name argument when that
    // refers to the property's own name.
    boost::shared_ptr<Property> kept = it->second;
    if (manager_)
        manager_->notify_property_removed(kept.get());
    // The manager call may have changed this set, so the old iterator is not reused, and the work
    // goes on only if the name still leads to the same property.
    it = map_.find(name);
    if (it == map_.end() || it->second != kept)
        return;
    auto in_order = std::find(order_.begin(), order_.end(), kept.get());
    if (in_order != order_.end())
        order_.erase(in_order);
    map_.erase(it);
    kept->detach_from_parent();
    release_children(name);
    kept->owner_ = nullptr;
    updaters_.erase(name);
}

// Follows alias targets and inherited sets with an explicit stack; a set reaches itself. If A
// inherits B, A reaches B, so link refuses to make B inherit A. The seen set keeps a parent shared
// by two paths from being expanded twice.
bool Properties::reaches(const Properties* other) const
{
    std::set<const Properties*> seen;
    std::vector<const Properties*> stack(1, this);
    while (!stack.empty()) {
        const Properties* set = stack.back();
        stack.pop_back();
        if (set == other)
            return true;
        if (!seen.insert(set).second)
            continue;
        if (set->alias_target_)
            stack.push_back(set->alias_target_);
        for (const Properties* parent : set->inherited_)
            stack.push_back(parent);
    }
    return false;
}

Properties* Properties::link(const std::string& text)
{
    if (alias_target_)
        return root()->link(text);
    auto cached = link_cache_.find(text);
    if (cached != link_cache_.end())
        return cached->second;
    if (!manager_)
        return nullptr;
    Properties* parent = manager_->properties(text);
    if (!parent)
        return nullptr;
    // A link that would make this set inherit from itself is refused like a missing name.
    if (parent->reaches(this))
        return nullptr;
    // These records belong together: inherited_ serves look-up, link_cache_ lets unlink find the
    // set by its text, and the parent's inheritors_ carries changes down. Two texts for one parent
    // make two cache entries but a single entry in inherited_.
    inherited_.insert(parent);
    link_cache_[text] = parent;
    parent->inheritors_.insert(this);
    return parent;
}

Properties* Properties::unlink(const std::string& text)
{
    if (alias_target_)
        return root()->unlink(text);
    auto cached = link_cache_.find(text);
    if (cached == link_cache_.end())
        return nullptr;
    Properties* parent = cached->second;
    link_cache_.erase(cached);
    for (const auto& entry : link_cache_) {
        if (entry.second == parent)
            return parent;  // still linked through another text
    }
    inherited_.erase(parent);
    parent->inheritors_.erase(this);
    return parent;
}

// The order is fixed: updaters of this set, updaters of child properties, relinking, inheriting
// sets, manager. Inheriting sets run this same method with the same property, and the recursion
// ends because link refuses cycles.
void Properties::on_property_value_change(Property* property, const std::string& old_value)
{
    if (alias_target_) {
        alias_target_->on_property_value_change(property, old_value);
        return;
    }
    ProfileScope scope("Properties::on_property_value_change", true);
    const std::string& name = property->name();

    // Updaters of this set follow what look-up here yields: a property of this set's own,
    // or one inherited before this one, hides the change from them.
    if (property->owner_ == this || this->property(name) == property) {
        std::vector<PropertyValueUpdaterPtr> calls;
        auto own = updaters_.find(name);
        if (own != updaters_.end()) {
            for (const auto& by_holder : own->second)
                append_updaters(by_holder.second, calls);
        }
        // The value is read anew for each updater, so if one of them sets the property, the later
        // ones get the newer text.
        for (const auto& updater : calls)
            updater->on_value(property->value());

        calls.clear();
        auto children = inheritor_updaters_.find(name);
        if (children != inheritor_updaters_.end()) {
            for (const auto& by_holder : children->second)
                for (const auto& by_property : by_holder.second)
                    append_updaters(by_property.second, calls);
        }
        for (const auto& updater : calls)
            updater->on_value(property->value());
    }

    // A link property names the set its own set inherits from.
    if (property->is_link() && property->owner_ == this) {
        unlink(old_value);
        // The linked set's properties are announced as changes, with equal old and new values, so
        // that updaters here pick up what is now inherited. Shared pointers keep them alive during
        // the calls, and those that have left the set meanwhile are skipped.
        if (Properties* linked = link(property->value())) {
            Properties* linked_root = linked->root();
            std::vector<boost::shared_ptr<Property>> announced;
            for (Property* p : linked_root->order_)
                announced.push_back(linked_root->map_[p->name()]);
            for (const auto& p : announced) {
                if (p->owner_ == linked_root)
                    linked->on_property_value_change(p.get(), p->value());
            }
        }
    }

    // Handlers may link or unlink sets, so the loop runs over a copy and calls only those that are
    // still in inheritors_.
    std::vector<Properties*> targets(inheritors_.begin(), inheritors_.end());
    for (Properties* target : targets) {
        if (inheritors_.count(target))
            target->on_property_value_change(property, old_value);
    }

    if (manager_)
        manager_->notify_property_changed(property);
}

const Properties::PropertyList& Properties::property_list() const
{
    const Properties* set = this;
    while (set->alias_target_)
        set = set->alias_target_;
    return set->order_;
}

// Children are found only through inheritor_updaters_; one that has a parent but no entry there is
// not released.
void Properties::release_children(const std::string& name)
{
    auto by_name = inheritor_updaters_.find(name);
    if (by_name == inheritor_updaters_.end())
        return;
    std::vector<Property*> children;
    for (const auto& by_holder : by_name->second)
        for (const auto& by_property : by_holder.second)
            children.push_back(by_property.first);
    inheritor_updaters_.erase(by_name);
    for (Property* child : children) {
        // value() walks the parent chain, so the text must be copied before the pointer is
        // cleared. Properties that show this child keep it as their parent and see the copy.
        child->value_ = child->value();
        child->parent_ = nullptr;
        child->parent_holder_ = nullptr;
    }
}

void Properties::drop_links()
{
    for (Properties* parent : inherited_)
        parent->inheritors_.erase(this);
    inherited_.clear();
    link_cache_.clear();
    for (Properties* child : inheritors_) {
        child->inherited_.erase(this);
        // A cached text left behind would make link return this set's pointer without asking the
        // manager, even after the set is destroyed.
        for (auto it = child->link_cache_.begin(); it != child->link_cache_.end();) {
            if (it->second == this)
                it = child->link_cache_.erase(it);
            else
                ++it;
        }
    }
    inheritors_.clear();
}

} // namespace properties
} // namespace corva
