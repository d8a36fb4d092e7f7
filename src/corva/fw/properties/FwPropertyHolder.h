#pragma once

#include "corva/fw/properties/GuiValues.h"
#include "corva/fw/properties/PropertyHolder.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace corva {
namespace fw {

// The property holder of the GUI: bound to the common or the language manager, with typed
// getters for positions, sizes, offsets and colours. Every property it asks for is kept in
// the manager of its own scope.
class FwPropertyHolder : public properties::PropertyHolder {
public:
    FwPropertyHolder(const std::string& path, bool common);
    FwPropertyHolder(const std::string& path, const std::string& manager_id);
    FwPropertyHolder(const std::string& path, const char* manager_id);
    FwPropertyHolder(properties::PropertyHolder* base_holder, properties::Properties* set,
                     const std::string& manager_id);
    ~FwPropertyHolder() override;

    std::string property(const std::string& name, const std::string& default_text,
                         const properties::PropertyValueUpdaterPtr& updater) override;
    using properties::PropertyHolder::property;

    // A holder over the set named by a link property of this holder, created when missing.
    boost::shared_ptr<FwPropertyHolder> child(const std::string& link_name,
                                              const std::string& default_text);

    math::Point2<int> get_position(const std::string& name, const math::Point2<int>& default_value,
                                   const properties::PropertyValueUpdaterPtr& updater =
                                       properties::PropertyValueUpdaterPtr());
    math::Dimensions2<int> get_dimensions(const std::string& name,
                                          const math::Dimensions2<int>& default_value,
                                          const properties::PropertyValueUpdaterPtr& updater =
                                              properties::PropertyValueUpdaterPtr());
    math::Vector2<int> get_offset(const std::string& name, const math::Vector2<int>& default_value,
                                  const properties::PropertyValueUpdaterPtr& updater =
                                      properties::PropertyValueUpdaterPtr());
    Pax::Color get_color(const std::string& name, const Pax::Color& default_value,
                         const properties::PropertyValueUpdaterPtr& updater =
                             properties::PropertyValueUpdaterPtr());

    const std::string& manager_id() const { return manager_id_; }

private:
    template <class T>
    T get_typed(const std::string& name, const T& default_value,
                const properties::PropertyValueUpdaterPtr& updater, const char* view,
                const T& start);

    std::string manager_id_;
};

} // namespace fw
} // namespace corva
