#include "corva/fw/gui/Control.h"

#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/widgets/WidgetManager.h"

#include <algorithm>
#include <vector>

namespace corva {
namespace fw {

// The control's widget. It keeps the geometry, visibility and tree links the control works on.
class Control_Impl_ : public Pax::Widget {
public:
    explicit Control_Impl_(Control* owner_) : owner(owner_) {}

    Control* owner;
    bool activated = false;
    std::string name;
    Control* parent = nullptr;
    std::vector<Control*> children;
    bool property_editable = false;
    std::string property_manager_id = lang_property_manager_id;
    std::unique_ptr<ControlPropertyHolder> property_holder;
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = true;
};

Control::Control() : impl_(new Control_Impl_(this)) {}

Control::Control(const std::string& skin_path, const std::string& property_manager_id)
    : impl_(new Control_Impl_(this))
{
    impl_->name = skin_path;
    impl_->property_manager_id = property_manager_id;
    bind_properties();
}

Control::Control(Control* parent, const std::string& skin_path,
                 const std::string& property_manager_id)
    : impl_(new Control_Impl_(this))
{
    impl_->name = skin_path;
    impl_->property_manager_id = property_manager_id;
    bind_properties();
    if (parent)
        parent->add_control(this);
}

Control::~Control()
{
    remove_from_parent();
    // Children are detached, not destroyed: their owners keep them.
    while (!impl_->children.empty())
        impl_->children.front()->remove_from_parent();
    impl_->property_holder.reset();
}

void Control::bind_properties()
{
    if (impl_->name.empty())
        return;
    // The "multi_instances" flag lives in the common scope whatever the control's own scope.
    std::string id = impl_->property_manager_id;
    if (id == lang_property_manager_id)
        id = common_property_manager_id;
    {
        FwPropertyHolder probe(impl_->name, id);
        if (properties::Properties* set = probe.properties())
            if (properties::Property* flag = set->property("multi_instances"))
                flag->set_read_only(true);
    }
    // The holder binds "position" and "dimensions" to this control's setters.
    impl_->property_holder.reset();
    impl_->property_holder.reset(
        new ControlPropertyHolder(this, impl_->name, impl_->property_manager_id));
}

void Control::add_control(Control* child)
{
    if (!child || child == this)
        return;
    child->remove_from_parent();
    if (std::find(impl_->children.begin(), impl_->children.end(), child) == impl_->children.end())
        impl_->children.push_back(child);
    child->impl_->parent = this;
    on_control_added();
    child->on_added();
}

void Control::detach_child(Control* child)
{
    auto& list = impl_->children;
    list.erase(std::remove(list.begin(), list.end(), child), list.end());
}

void Control::remove_from_parent()
{
    Control* parent = impl_->parent;
    if (!parent)
        return;
    parent->detach_child(this);
    impl_->parent = nullptr;
    on_removed();
}

Control* Control::parent() const { return impl_->parent; }
Pax::Widget* Control::widget() const { return impl_.get(); }
const std::string& Control::name() const { return impl_->name; }

math::Point2<int> Control::position() const { return math::Point2<int>(impl_->x, impl_->y); }

math::Dimensions2<int> Control::dimensions() const
{
    return math::Dimensions2<int>(impl_->width, impl_->height);
}

math::Point2<int> Control::absolute_position() const
{
    math::Point2<int> p = position();
    for (const Control* c = impl_->parent; c; c = c->impl_->parent) {
        p.x += c->impl_->x;
        p.y += c->impl_->y;
    }
    return p;
}

void Control::set_position(const math::Point2<int>& requested)
{
    if (requested == position())
        return;
    math::Point2<int> p = requested;
    correct_position(p);
    if (p == position())
        return;
    impl_->x = p.x;
    impl_->y = p.y;
    on_moved();
}

void Control::set_dimensions(const math::Dimensions2<int>& requested)
{
    math::Dimensions2<int> d(std::max(requested.width, 0), std::max(requested.height, 0));
    if (d == dimensions())
        return;
    correct_dimensions(d);
    if (d == dimensions())
        return;
    impl_->width = d.width;
    impl_->height = d.height;
    on_resized();
}

bool Control::is_visible() const { return impl_->visible; }

void Control::set_visible(bool visible)
{
    const bool was = impl_->visible;
    impl_->visible = visible;
    if (was != visible)
        on_visibility_changed();
}

bool Control::is_on_top_screen() const
{
    // Screens are not part of the tree yet, so no control lies on one.
    return false;
}

bool Control::is_property_editable() const { return impl_->property_editable; }
void Control::set_property_editable(bool editable) { impl_->property_editable = editable; }
ControlPropertyHolder* Control::property_holder() const { return impl_->property_holder.get(); }
const std::string& Control::property_manager_id() const { return impl_->property_manager_id; }

} // namespace fw
} // namespace corva
