#pragma once
// The handle of a GUI control: geometry, visibility and the property binding of its position and
// size, over a widget of the framework's tree.

#include "corva/fw/properties/GuiTypes.h"

#include <memory>
#include <string>

namespace Pax {
class Widget;
}

namespace corva {
namespace fw {

class Control_Impl_;
class ControlPropertyHolder;

class Control {
public:
    // No name, the language manager's id, no parent, no property binding.
    Control();
    // A control of a skin path: its position and size become properties of the path.
    Control(const std::string& skin_path, const std::string& property_manager_id);
    // The same, added to a parent.
    Control(Control* parent, const std::string& skin_path, const std::string& property_manager_id);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Tree.
    void add_control(Control* child);
    void remove_from_parent();
    Control* parent() const;
    Pax::Widget* widget() const;
    const std::string& name() const;

    // Geometry, in the parent's coordinates.
    math::Point2<int> position() const;
    math::Dimensions2<int> dimensions() const;
    // Window coordinates: own position plus every parent's.
    math::Point2<int> absolute_position() const;
    void set_position(const math::Point2<int>& p);
    void set_dimensions(const math::Dimensions2<int>& d);

    bool is_visible() const;
    void set_visible(bool visible);
    void hide() { set_visible(false); }

    // Whether the control lies on the top screen of the screen stack; false outside any screen.
    bool is_on_top_screen() const;

    // Properties.
    virtual bool is_property_editable() const;
    void set_property_editable(bool editable);
    ControlPropertyHolder* property_holder() const;
    const std::string& property_manager_id() const;

protected:
    virtual void on_control_added() {}
    virtual void on_added() {}
    virtual void on_removed() {}
    virtual void correct_position(math::Point2<int>&) {}
    virtual void on_moved() {}
    virtual void correct_dimensions(math::Dimensions2<int>&) {}
    virtual void on_resized() {}
    virtual void on_visibility_changed() {}

private:
    friend class Control_Impl_;
    void bind_properties();
    void detach_child(Control* child);

    std::unique_ptr<Control_Impl_> impl_;
};

} // namespace fw
} // namespace corva
