/*
 * Ties the "position" and "dimensions" properties of a path to a plain rectangle, a spot or a
 * control. Construction takes two steps: the base constructor runs init, which registers the
 * holder with the overlay manager and asks for both properties with defaults, and the derived
 * constructor then asks again with updaters that call the live object's setters. Base reads and
 * writes go through the property text, while the derived screen_position and is_visible ask the
 * live object. Spots and controls are raw pointers and must outlive the holder and the updaters.
 */
#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/gui/GuiConstants.h"

#include "corva/fw/gui/BasicSpot.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/VisualHoldersManager.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"

namespace corva {
namespace fw {

namespace {

const math::Point2<int> no_position(0, 0);
const math::Dimensions2<int> no_dimensions(50, 50);

// Each component is checked by itself, so (0, 30) becomes (50, 30) and (-4, 0) becomes (50, 50).
math::Dimensions2<int> sized(const math::Dimensions2<int>& d)
{
    return math::Dimensions2<int>(d.width < 1 ? 50 : d.width, d.height < 1 ? 50 : d.height);
}

// Gives null both when the holder has no property set and when the set answers null for the name,
// so callers need a single check.
properties::Property* yielded(FwPropertyHolder& holder, const char* name)
{
    properties::Properties* set = holder.properties();
    return set ? set->property(name) : nullptr;
}

} // namespace

RectanglePropertyHolder::RectanglePropertyHolder(const std::string& path, bool common)
    : RectanglePropertyHolderBase(path, common)
{
    init(no_position, no_dimensions);
}

RectanglePropertyHolder::RectanglePropertyHolder(const std::string& path,
                                                 const math::Point2<int>& position,
                                                 const math::Dimensions2<int>& dimensions,
                                                 bool common)
    : RectanglePropertyHolderBase(path, common)
{
    init(position, sized(dimensions));
}

RectanglePropertyHolder::RectanglePropertyHolder(const std::string& path,
                                                 const std::string& manager_id)
    : RectanglePropertyHolderBase(path, manager_id)
{
    init(no_position, no_dimensions);
}

RectanglePropertyHolder::RectanglePropertyHolder(const std::string& path,
                                                 const math::Point2<int>& position,
                                                 const math::Dimensions2<int>& dimensions,
                                                 const std::string& manager_id)
    : RectanglePropertyHolderBase(path, manager_id)
{
    init(position, sized(dimensions));
}

// Runs inside the base constructor, before the derived part exists: a virtual call on the holder
// from here or from register_holder reaches this class's versions, not those of a spot or control
// holder.
void RectanglePropertyHolder::init(const math::Point2<int>& position,
                                   const math::Dimensions2<int>& dimensions)
{
    // Without an overlay manager registered_ stays false, and the destructor then leaves alone a
    // manager that was created later.
    if (FwVisualHoldersManager* overlay = FwVisualHoldersManager::instance()) {
        overlay->register_holder(this);
        registered_ = true;
    }
    // These calls come before those of bind and bind_control_geometry, so a fresh path starts with
    // the defaults given here and not with the ones passed later.
    get_position(names::position, position);
    get_dimensions(names::dimensions, dimensions);
}

RectanglePropertyHolder::~RectanglePropertyHolder()
{
    // The manager is looked up again and checked, since it may be gone by the time the holder
    // dies.
    if (registered_)
        if (FwVisualHoldersManager* overlay = FwVisualHoldersManager::instance())
            overlay->unregister_holder(this);
}

// Parses the stored text on each call, so a changed property shows at once; a missing property
// gives a default-constructed point.
math::Point2<int> RectanglePropertyHolder::position()
{
    properties::Property* p = yielded(*this, names::position.c_str());
    return p ? parse<math::Point2<int>>(p->value()) : math::Point2<int>();
}

math::Dimensions2<int> RectanglePropertyHolder::dimensions()
{
    properties::Property* p = yielded(*this, names::dimensions.c_str());
    return p ? parse<math::Dimensions2<int>>(p->value()) : math::Dimensions2<int>();
}

// Writes the text form into the property and calls no spot or control itself; when the property is
// missing the value is dropped.
void RectanglePropertyHolder::set_position(const math::Point2<int>& value)
{
    if (properties::Property* p = yielded(*this, names::position.c_str()))
        p->set_value(to_string(value));
}

void RectanglePropertyHolder::set_dimensions(const math::Dimensions2<int>& value)
{
    if (properties::Property* p = yielded(*this, names::dimensions.c_str()))
        p->set_value(to_string(value));
}

math::Point2<int> RectanglePropertyHolder::screen_position() { return position(); }

bool RectanglePropertyHolder::is_visible() { return true; }

// Spots.

PropertySpotHolder::PropertySpotHolder(BasicSpot* spot, Control* control, const std::string& path,
                                       bool without_dimensions, bool common)
    : RectanglePropertyHolder(path, common), spot_(spot), control_(control)
{
    bind(without_dimensions);
}

PropertySpotHolder::PropertySpotHolder(BasicSpot* spot, Control* control, const std::string& path,
                                       const std::string& manager_id, bool without_dimensions)
    : RectanglePropertyHolder(path, manager_id), spot_(spot), control_(control)
{
    bind(without_dimensions);
}

PropertySpotHolder::PropertySpotHolder(BasicSpot* spot, Control* control, const std::string& path,
                                       const math::Point2<int>& position,
                                       const math::Dimensions2<int>& dimensions,
                                       const std::string& manager_id, bool without_dimensions)
    : RectanglePropertyHolder(path, position, dimensions, manager_id), spot_(spot),
      control_(control)
{
    bind(without_dimensions);
}

void PropertySpotHolder::bind(bool without_dimensions)
{
    // The lambdas copy this local pointer instead of capturing the holder, so they depend on the
    // spot being alive but not on the holder.
    BasicSpot* spot = spot_;
    const math::Rect2<int>& r = spot->rect();
    get_position(names::position, math::Point2<int>(r.left, r.top),
                 properties::make_property_value_updater<math::Point2<int>>(
                     [spot](const math::Point2<int>& p) { spot->set_position(p); }));
    // Skipping this only leaves the spot's size unbound: init has already asked for "dimensions",
    // so the property itself is not affected.
    if (!without_dimensions)
        get_dimensions(names::dimensions, spot->dimensions(),
                       properties::make_property_value_updater<math::Dimensions2<int>>(
                           [spot](const math::Dimensions2<int>& d) { spot->set_dimensions(d); }));
}

// The spot's rect is relative to its control: a control at (100, 40) and a rect corner at (5, 6)
// give (105, 46). Without a control the corner is added to a default-constructed point.
math::Point2<int> PropertySpotHolder::screen_position()
{
    math::Point2<int> p = control_ ? control_->absolute_position() : math::Point2<int>();
    p.x += spot_->rect().left;
    p.y += spot_->rect().top;
    return p;
}

bool PropertySpotHolder::is_visible() { return control_ && control_->is_on_top_screen(); }

// Controls.

void bind_control_geometry(FwPropertyHolder& holder, Control* control)
{
    holder.get_position(names::position, control->position(),
                        properties::make_property_value_updater<math::Point2<int>>(
                            [control](const math::Point2<int>& p) { control->set_position(p); }));
    holder.get_dimensions(names::dimensions, control->dimensions(),
                          properties::make_property_value_updater<math::Dimensions2<int>>(
                              [control](const math::Dimensions2<int>& d) {
                                  control->set_dimensions(d);
                              }));
}

// The control is read while the base is being built, so the pointer must already be valid. Its
// geometry becomes the defaults of init, after sized: a 0 x 20 control starts a fresh path with 50
// x 20.
PropertyControlHolder::PropertyControlHolder(Control* control, const std::string& path, bool common)
    : RectanglePropertyHolder(path, control->position(), control->dimensions(), common),
      control_(control)
{
    bind_control_geometry(*this, control_);
}

PropertyControlHolder::PropertyControlHolder(Control* control, const std::string& path,
                                             const std::string& manager_id)
    : RectanglePropertyHolder(path, control->position(), control->dimensions(), manager_id),
      control_(control)
{
    bind_control_geometry(*this, control_);
}

// The given geometry reaches init first, so on a fresh path it wins over the control's own, which
// bind_control_geometry offers afterwards.
PropertyControlHolder::PropertyControlHolder(Control* control, const std::string& path,
                                             const math::Point2<int>& position,
                                             const math::Dimensions2<int>& dimensions, bool common)
    : RectanglePropertyHolder(path, position, dimensions, common), control_(control)
{
    bind_control_geometry(*this, control_);
}

PropertyControlHolder::PropertyControlHolder(Control* control, const std::string& path,
                                             const math::Point2<int>& position,
                                             const math::Dimensions2<int>& dimensions,
                                             const std::string& manager_id)
    : RectanglePropertyHolder(path, position, dimensions, manager_id), control_(control)
{
    bind_control_geometry(*this, control_);
}

math::Point2<int> PropertyControlHolder::screen_position() { return control_->absolute_position(); }

bool PropertyControlHolder::is_visible()
{
    return control_->is_visible() && control_->is_on_top_screen();
}

// Passes no geometry to the base, so init asks with (0, 0) and (50, 50) before the control's own
// values are offered.
ControlPropertyHolder::ControlPropertyHolder(Control* control, const std::string& path)
    : RectanglePropertyHolder(path, std::string(lang_property_manager_id)), control_(control)
{
    bind_control_geometry(*this, control_);
}

ControlPropertyHolder::ControlPropertyHolder(Control* control, const std::string& path,
                                             const std::string& manager_id)
    : RectanglePropertyHolder(path, manager_id), control_(control)
{
    bind_control_geometry(*this, control_);
}

// Only this getter is live: position and both setters are inherited and still work on the
// properties.
math::Dimensions2<int> ControlPropertyHolder::dimensions() { return control_->dimensions(); }

math::Point2<int> ControlPropertyHolder::screen_position() { return control_->absolute_position(); }

// Adds is_property_editable to the checks of PropertyControlHolder, so a control that is not
// editable counts as hidden even while it is shown.
bool ControlPropertyHolder::is_visible()
{
    return control_->is_property_editable() && control_->is_visible() &&
           control_->is_on_top_screen();
}

} // namespace fw
} // namespace corva
