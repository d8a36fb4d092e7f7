#pragma once
// The handle of a GUI control over a widget of the framework's tree: tree links, geometry,
// visibility, enabling, activation, hit testing (optionally through an input mask), the event
// hooks of the dispatch, the property binding of its position and size, and an alive flag for weak
// references.

#include "corva/fw/gui/Events.h"
#include "corva/fw/properties/GuiTypes.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace Pax {
class Graphics;
class Image;
class MemoryImage;
class Widget;
class WidgetContainer;
} // namespace Pax

namespace corva {

namespace fw {
namespace a3d {
class AnimationRender;
}
} // namespace fw

// Carries an alive flag that weak references read: the block is made by the first reference.
class VitalityInformer {
public:
    struct Block {
        int32_t count;
        bool alive;
    };

    class Reference {
    public:
        Reference() = default;
        explicit Reference(VitalityInformer* informer);
        Reference(const Reference& other);
        Reference& operator=(const Reference& other);
        ~Reference();
        bool alive() const { return block_ && block_->alive; }
        VitalityInformer* informer() const { return alive() ? informer_ : nullptr; }

    private:
        void release();
        VitalityInformer* informer_ = nullptr;
        Block* block_ = nullptr;
    };

    VitalityInformer() = default;
    VitalityInformer(const VitalityInformer&) = delete;
    VitalityInformer& operator=(const VitalityInformer&) = delete;
    ~VitalityInformer();

private:
    Block* block_ = nullptr;
};

namespace fw {

class Control;
class Control_Impl_;
class ControlPropertyHolder;
class Tooltip;

// Takes over showing and hiding of one control (a fade, for example).
class ControlVisibilityController {
public:
    virtual ~ControlVisibilityController() = default;
    virtual void draw(Pax::Graphics* g) = 0;
    virtual void update(float seconds) = 0;
    virtual bool draws_control() = 0;
    virtual bool updates_control() = 0;
    virtual bool is_finished() = 0;
    virtual void start(bool show) = 0;
    virtual void restart() = 0;

    bool active() { return (showing || hiding) && !is_finished(); }

    bool showing = false;
    bool hiding = false;
    Control* control = nullptr;
};

typedef boost::function<EventWanted(const events::Event&, Control*)> EventFilter;
typedef boost::function<EventHandled(const events::Event&, Control*)> EventHandler;

class Control : public VitalityInformer {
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

    virtual bool hit_test(const math::Point2<int>& window_point);
    virtual boost::shared_ptr<Tooltip> tooltip();
    virtual bool is_property_editable() const;
    virtual EventWanted test_event(const events::Event&) { return EventWanted(); }
    virtual EventHandled process_event(const events::Event&) { return EventHandled(); }
    virtual void on_calculate(float) {}
    virtual void on_draw(Pax::Graphics*) {}
    virtual void on_activate();
    virtual void on_deactivate();

    // Tree.
    void add_control(Control* child);
    void remove_from_parent();
    Control* parent() const;
    // The control owning the widget, or null when the widget is no control's.
    static Control* from_widget(Pax::WidgetContainer* widget);
    Pax::Widget* widget() const;
    const std::string& name() const;
    // Whether the control lies on the top screen of its screen stack; false outside any screen.
    bool is_on_top_screen() const;

    // Geometry, in the parent's coordinates.
    math::Point2<int> position() const;
    math::Dimensions2<int> dimensions() const;
    // Window coordinates.
    math::Point2<int> absolute_position() const;
    void set_position(const math::Point2<int>& p);
    void set_dimensions(const math::Dimensions2<int>& d);
    void center_in_parent();
    void apply_align();
    void apply_align(const std::string& path);

    // Visibility, enabling, cursor.
    bool is_visible() const;
    void set_visible(bool visible);
    void hide() { set_visible(false); }
    bool is_enabled() const;
    void set_enabled(bool enabled);
    void disable();
    void set_hand_cursor(bool on);
    void hide_hand_cursor();
    void mark_dirty();
    const boost::shared_ptr<ControlVisibilityController>& visibility_controller() const;
    void set_visibility_controller(const boost::shared_ptr<ControlVisibilityController>& controller);
    bool visibility_controlled() const;
    // Takes the framework's own mouse input away from the widget subtree (or gives it back).
    void block_children_mouse(bool block);

    // Activation.
    void activate();
    void deactivate();
    bool is_activated() const;

    // Input mask: a pixel of alpha 0 is no hit.
    void set_input_mask(Pax::Image* image);
    void set_input_mask_image(const boost::shared_ptr<Pax::MemoryImage>& image);
    void set_input_mask_animation(const boost::shared_ptr<a3d::AnimationRender>& animation);

    // Events: an installed filter or handler replaces the virtual operation.
    void set_event_filter(const EventFilter& filter);
    void set_event_handler(const EventHandler& handler);
    EventWanted test_event_with_filter(const events::Event& e);
    EventHandled process_event_with_handler(const events::Event& e);

    void set_tooltip(const boost::shared_ptr<Tooltip>& tooltip);

    // Properties.
    ControlPropertyHolder* property_holder() const;
    void set_property_editable(bool editable);
    const std::string& property_manager_id() const;

    // Draws the control and its children into any drawing context at (x, y).
    void draw_at(Pax::Graphics* g, int x, int y);

protected:
    virtual void on_control_added() {}
    virtual void on_added() {}
    virtual void on_removed() {}
    virtual void correct_position(math::Point2<int>&) {}
    virtual void on_moved() {}
    virtual void correct_dimensions(math::Dimensions2<int>&) {}
    virtual void on_resized() {}
    virtual void on_visibility_changed() {}
    virtual void on_enabled_changed() {}
    virtual void on_mouse_move(int, int) {}
    virtual void on_mouse_enter() {}
    virtual void on_mouse_leave() {}
    virtual void on_select_press(int, int) {}
    virtual void on_select_release(int, int) {}
    virtual void on_open(int, int) {}
    virtual void on_context_press(int, int) {}
    virtual void on_context_release(int, int) {}
    virtual void on_context_open(int, int) {}

private:
    friend class Control_Impl_;
    friend void notify_resized(Control*);
    friend void notify_moved(Control*);
    void bind_properties();
    void detach(Control* child);

    Control_Impl_* impl_;
};

void notify_resized(Control* control);
void notify_moved(Control* control);

// One process-wide switch read by the static texts; off at start.
void set_property_driven_controls(bool on);
bool property_driven_controls();

} // namespace fw
} // namespace corva
