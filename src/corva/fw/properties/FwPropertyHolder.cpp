/*
 * Gives GUI code typed values out of text properties and keeps each requested property in the
 * scope its holder is bound to. The typed getters share one template, which turns the default into
 * text, asks for the property and parses the answer. That request goes through the virtual lookup
 * here, so the scope move comes before the read for typed and plain text requests alike. The
 * manager id chosen at construction decides the scope, and child holders take it over from their
 * parent.
 */
#include "corva/fw/properties/FwPropertyHolder.h"

#include "corva/fw/properties/PropertyEditors.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"

namespace corva {
namespace fw {

using properties::PropertyValueUpdaterPtr;

FwPropertyHolder::FwPropertyHolder(const std::string& path, bool common)
    : PropertyHolder(property_manager(common), path),
      manager_id_(common ? common_property_manager_id : lang_property_manager_id)
{
}

FwPropertyHolder::FwPropertyHolder(const std::string& path, const std::string& manager_id)
    : PropertyHolder(property_manager(manager_id), path), manager_id_(manager_id)
{
}

// A string literal converts to bool more readily than to std::string, so without this overload a
// literal id would pick the constructor taking a bool. A null id becomes an empty one.
FwPropertyHolder::FwPropertyHolder(const std::string& path, const char* manager_id)
    : FwPropertyHolder(path, std::string(manager_id ? manager_id : ""))
{
}

// The manager comes from the base holder, or is null without one, while the id is taken as passed
// and is not checked against that manager.
FwPropertyHolder::FwPropertyHolder(properties::PropertyHolder* base_holder,
                                   properties::Properties* set, const std::string& manager_id)
    : PropertyHolder(base_holder ? base_holder->manager() : nullptr, base_holder, set),
      manager_id_(manager_id)
{
}

FwPropertyHolder::~FwPropertyHolder()
{
    manager_id_.clear();
}

std::string FwPropertyHolder::property(const std::string& name, const std::string& default_text,
                                       const PropertyValueUpdaterPtr& updater)
{
    if (properties()) {
        // The move comes before the base lookup, so that the lookup runs with the property already
        // in its scope. A holder with any other id moves nothing. The parameter hides name(),
        // hence this->name() for the set.
        if (manager_id_ == common_property_manager_id)
            move_property_to_scope(this->name(), name, true);
        else if (manager_id_ == lang_property_manager_id)
            move_property_to_scope(this->name(), name, false);
    }
    return PropertyHolder::property(name, default_text, updater);
}

boost::shared_ptr<FwPropertyHolder> FwPropertyHolder::child(const std::string& link_name,
                                                            const std::string& default_text)
{
    properties::Properties* set = find_or_create_linked_properties(link_name, default_text);
    // Callers must be ready for an empty pointer.
    if (!set)
        return boost::shared_ptr<FwPropertyHolder>();
    return boost::shared_ptr<FwPropertyHolder>(new FwPropertyHolder(this, set, manager_id_));
}

// The typed getters: the text of the property, created from the default's text form, read
// back starting from `start`; a view is registered when one is named.
template <class T>
T FwPropertyHolder::get_typed(const std::string& name, const T& default_value,
                              const PropertyValueUpdaterPtr& updater, const char* view,
                              const T& start)
{
    // Without a set the default goes back unchanged and no property is created.
    if (!properties())
        return default_value;
    const std::string text = property(name, to_string(default_value), updater);
    if (view)
        register_view(name, view);
    T value = start;
    // The result of the parse is ignored, so the caller gets whatever value holds afterwards,
    // beginning from start and not necessarily from the default.
    try_parse(text, value);
    return value;
}

math::Point2<int> FwPropertyHolder::get_position(const std::string& name,
                                                 const math::Point2<int>& default_value,
                                                 const PropertyValueUpdaterPtr& updater)
{
    return get_typed(name, default_value, updater, properties::view_position, default_value);
}

math::Dimensions2<int> FwPropertyHolder::get_dimensions(const std::string& name,
                                                        const math::Dimensions2<int>& default_value,
                                                        const PropertyValueUpdaterPtr& updater)
{
    return get_typed(name, default_value, updater, properties::view_dimensions, default_value);
}

math::Vector2<int> FwPropertyHolder::get_offset(const std::string& name,
                                                const math::Vector2<int>& default_value,
                                                const PropertyValueUpdaterPtr& updater)
{
    // The null view means that no view is registered for offsets.
    return get_typed<math::Vector2<int>>(name, default_value, updater, nullptr, default_value);
}

Pax::Color FwPropertyHolder::get_color(const std::string& name, const Pax::Color& default_value,
                                       const PropertyValueUpdaterPtr& updater)
{
    // Opaque black when the text holds fewer than three numbers.
    return get_typed(name, default_value, updater, properties::view_color, Pax::Color());
}

} // namespace fw
} // namespace corva
