/*
 * Stores which editor view and which list of offered values belong to a property, keyed by holder
 * and property name. Three registries do this, each reached through a global pointer that starts
 * as null and is installed from outside. The static look-ups of the views and of the index go
 * through the installed object and give null without one, while PropertyValueSelecters is asked on
 * an object the caller already has. The value lists themselves are built from one text split at
 * semicolons.
 */
#include "corva/fw/properties/PropertyEditors.h"

#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <stdexcept>

namespace corva {
namespace properties {

// A const object at namespace scope would be local to this file; the extern declarations in the
// header are what give these names external linkage, so the header must stay included. Compare
// them by text, not by pointer.
const char* const view_string = "string";
const char* const view_bool = "bool";
const char* const view_integer = "integer";
const char* const view_float = "float";
const char* const view_position = "position";
const char* const view_dimensions = "dimensions";
const char* const view_offset = "offset";
const char* const view_color = "color";

namespace {
// None of these objects is owned here: installing another one does not delete the former, and the
// owner must install null before destroying the current one.
PropertyViews* views_instance = nullptr;
PropertyValueSelecters* selecters_instance = nullptr;
ValueSelecterIndex* index_instance = nullptr;
} // namespace

boost::shared_ptr<PropertyView> PropertyView::make(const std::string& type)
{
    return boost::shared_ptr<PropertyView>(new PropertyView(type));
}

PropertyViews* PropertyViews::instance()
{
    return views_instance;
}

void PropertyViews::set_instance(PropertyViews* views)
{
    views_instance = views;
}

// Creates the holder's inner map on first use and replaces an earlier view of the same pair. A
// stored null view reads back just like a missing one.
void PropertyViews::set_view(const std::string& holder, const std::string& name,
                             const boost::shared_ptr<PropertyView>& view)
{
    views_[holder][name] = view;
}

boost::shared_ptr<PropertyView> PropertyViews::view(const std::string& holder,
                                                   const std::string& name)
{
    if (!views_instance)
        return boost::shared_ptr<PropertyView>();
    // find is used instead of operator[], so that asking for an unknown holder adds no empty
    // entry.
    auto by_holder = views_instance->views_.find(holder);
    if (by_holder == views_instance->views_.end())
        return boost::shared_ptr<PropertyView>();
    auto by_name = by_holder->second.find(name);
    return by_name == by_holder->second.end() ? boost::shared_ptr<PropertyView>()
                                              : by_name->second;
}

StringsContainerPropertyValueSelecter::StringsContainerPropertyValueSelecter(
    const std::string& text, bool option1, bool option2, bool option3)
    : StringListPropertyValueSelecter(option1, option2, option3)
{
    // Neighbouring separators are not merged, so empty pieces count as values: "a; b;;c" gives
    // "a", "b", "" and "c", and an empty text gives one empty value. Trimming comes after the
    // split, so blanks inside a value stay.
    boost::algorithm::split(values_, text, [](char c) { return c == ';'; });
    for (std::string& value : values_)
        boost::algorithm::trim(value);
}

// The reference points into this object and ends with it. An index equal to count() already
// throws.
const std::string& StringsContainerPropertyValueSelecter::value(std::size_t index) const
{
    if (index >= values_.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return values_[index];
}

// The result has the base type, which offers no access to the values; a caller has to cast it to
// StringListPropertyValueSelecter to read them.
boost::shared_ptr<PropertyValueSelecter> make_strings_selecter(const std::string& text,
                                                               bool option1, bool option2,
                                                               bool option3)
{
    return boost::shared_ptr<PropertyValueSelecter>(
        new StringsContainerPropertyValueSelecter(text, option1, option2, option3));
}

PropertyValueSelecters* PropertyValueSelecters::instance()
{
    return selecters_instance;
}

void PropertyValueSelecters::set_instance(PropertyValueSelecters* selecters)
{
    selecters_instance = selecters;
}

void PropertyValueSelecters::set_selecter(const std::string& holder, const std::string& name,
                                          const boost::shared_ptr<PropertyValueSelecter>& selecter)
{
    map_[holder][name] = selecter;
}

// Reads this object's own map, whether or not the object is the installed instance.
boost::shared_ptr<PropertyValueSelecter> PropertyValueSelecters::selecter(
    const std::string& holder, const std::string& name) const
{
    auto by_holder = map_.find(holder);
    if (by_holder == map_.end())
        return boost::shared_ptr<PropertyValueSelecter>();
    auto by_name = by_holder->second.find(name);
    return by_name == by_holder->second.end() ? boost::shared_ptr<PropertyValueSelecter>()
                                              : by_name->second;
}

ValueSelecterIndex* ValueSelecterIndex::instance()
{
    return index_instance;
}

void ValueSelecterIndex::set_instance(ValueSelecterIndex* index)
{
    index_instance = index;
}

// Fills only the table of pairs; selecter_by_name does not find this entry unless
// set_selecter_by_name is called as well.
void ValueSelecterIndex::set_selecter(const std::string& holder, const std::string& name,
                                      const boost::shared_ptr<PropertyValueSelecter>& selecter)
{
    by_pair_[std::make_pair(holder, name)] = selecter;
}

void ValueSelecterIndex::set_selecter_by_name(const std::string& name,
                                              const boost::shared_ptr<PropertyValueSelecter>& selecter)
{
    by_name_[name] = selecter;
}

boost::shared_ptr<PropertyValueSelecter> ValueSelecterIndex::selecter(const std::string& holder,
                                                                      const std::string& name)
{
    if (!index_instance)
        return boost::shared_ptr<PropertyValueSelecter>();
    auto it = index_instance->by_pair_.find(std::make_pair(holder, name));
    return it == index_instance->by_pair_.end() ? boost::shared_ptr<PropertyValueSelecter>()
                                                : it->second;
}

// There is no fallback between the two tables: a name known only together with a holder gives null
// here.
boost::shared_ptr<PropertyValueSelecter> ValueSelecterIndex::selecter_by_name(const std::string& name)
{
    if (!index_instance)
        return boost::shared_ptr<PropertyValueSelecter>();
    auto it = index_instance->by_name_.find(name);
    return it == index_instance->by_name_.end() ? boost::shared_ptr<PropertyValueSelecter>()
                                                : it->second;
}

} // namespace properties
} // namespace corva
