/*
 * Gives every control a framework widget and turns the framework's calls on that widget into the
 * control's hooks. The widget holds position, size, visibility and the rest of the state, while
 * add_control and detach change the widget tree and the control parent links together. An active
 * visibility controller steps before its control and can keep it from updating or drawing; drawing
 * also respects controllers of ancestors. Position and size setters change the widget before they
 * call their hooks, so a hook reads the new value. The counted block at the top lets references
 * outlive their informer.
 */
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/GuiConstants.h"

#include "corva/Profiler.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"

#include "animation/a3d/Animation.h"
#include "animation/a3d/AnimationRender.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"

#include <algorithm>

namespace corva {

// The block is made on first use with a count of 1 for the informer itself, and each reference
// adds its own share: after the first reference the count is 2. A null informer leaves the
// reference without a block.
VitalityInformer::Reference::Reference(VitalityInformer* informer) : informer_(informer)
{
    if (!informer)
        return;
    if (!informer->block_) {
        informer->block_ = new Block{1, true};
    }
    block_ = informer->block_;
    ++block_->count;
}

VitalityInformer::Reference::Reference(const Reference& other)
    : informer_(other.informer_), block_(other.block_)
{
    if (block_)
        ++block_->count;
}

VitalityInformer::Reference& VitalityInformer::Reference::operator=(const Reference& other)
{
    if (this == &other)
        return *this;
    if (other.block_)
        ++other.block_->count;
    // Clears both members, so the new values have to be assigned after it.
    release();
    informer_ = other.informer_;
    block_ = other.block_;
    return *this;
}

VitalityInformer::Reference::~Reference() { release(); }

void VitalityInformer::Reference::release()
{
    if (block_ && --block_->count <= 0)
        delete block_;
    block_ = nullptr;
    informer_ = nullptr;
}

// Marks the block dead and gives up the informer's share. With references left the block stays for
// them to read, and the last one to go deletes it; with none left it is deleted here.
VitalityInformer::~VitalityInformer()
{
    if (!block_)
        return;
    block_->alive = false;
    if (--block_->count <= 0)
        delete block_;
}

namespace fw {

namespace {
bool property_driven = false;
}

void set_property_driven_controls(bool on) { property_driven = on; }
bool property_driven_controls() { return property_driven; }

// The control's widget: it forwards the framework's update, draw and mouse calls to its owner.
class Control_Impl_ : public Pax::Widget {
public:
    explicit Control_Impl_(Control* owner_) : owner(owner_) {}

    void Update() override;
    void Draw(Pax::Graphics* g) override;
    void MouseEnter() override
    {
        Pax::Widget::MouseEnter();
        owner->on_mouse_enter();
    }
    void MouseLeave() override
    {
        Pax::Widget::MouseLeave();
        owner->on_mouse_leave();
    }
    void MouseMove(int x, int y) override
    {
        Pax::Widget::MouseMove(x, y);
        owner->on_mouse_move(x, y);
    }
    using Pax::Widget::MouseDown;
    using Pax::Widget::MouseUp;
    void MouseDown(int x, int y, int button, int clicks) override
    {
        Pax::Widget::MouseDown(x, y, button, clicks);
        // A press with clicks 2 goes to on_open instead of on_select_press, and button 1 is split
        // the same way. Other buttons and higher click counts reach only the base widget.
        if (button == 0 && clicks == 1)
            owner->on_select_press(x, y);
        else if (button == 0 && clicks == 2)
            owner->on_open(x, y);
        else if (button == 1 && clicks == 1)
            owner->on_context_press(x, y);
        else if (button == 1 && clicks == 2)
            owner->on_context_open(x, y);
    }
    void MouseUp(int x, int y, int button, int clicks) override
    {
        Pax::Widget::MouseUp(x, y, button, clicks);
        if (button == 0 && clicks == 1)
            owner->on_select_release(x, y);
        else if (button == 1 && clicks == 1)
            owner->on_context_release(x, y);
    }
    void OnActivate() override { owner->activate(); }
    void OnDeactivate() override { owner->deactivate(); }

    bool controller_active() const { return visibility_controller && visibility_controller->active(); }

    Control* owner;
    bool activated = false;
    std::string name;
    Control* parent = nullptr;
    bool property_editable = false;
    boost::shared_ptr<Tooltip> tooltip;
    boost::shared_ptr<Pax::MemoryImage> mask_image;
    boost::shared_ptr<a3d::AnimationRender> mask_animation;
    EventFilter event_filter;
    EventHandler event_handler;
    std::string property_manager_id = lang_property_manager_id;
    ControlPropertyHolder* property_holder = nullptr;
    boost::shared_ptr<ControlVisibilityController> visibility_controller;

    // The property holder is owned through a raw pointer and ends here; owner and parent are plain
    // links and are left alone.
    ~Control_Impl_() override
    {
        visibility_controller.reset();
        delete property_holder;
    }
};

// Converts the host's frame time from milliseconds to seconds, so 16 becomes 0.016; without a
// manager or host the step is 0. The visibility controller goes first and may end the call before
// the widget and on_calculate get their turn.
void Control_Impl_::Update()
{
    ProfileScope scope("Control_Impl_::Update()");
    int ms = 0;
    if (mWidgetManager && mWidgetManager->GetHost())
        ms = mWidgetManager->GetHost()->GetFrameTime();
    const float dt = static_cast<float>(ms / 1000.0);
    if (controller_active()) {
        // This copy keeps the controller alive for the rest of the block even if its update makes
        // the control drop or replace it.
        boost::shared_ptr<ControlVisibilityController> c = visibility_controller;
        c->update(dt);
        if (c->is_finished()) {
            // The widget stays visible while a hide plays, because set_visible only starts it; the
            // real hiding happens here.
            if (c->hiding)
                Pax::Widget::SetVisible(false);
            c->showing = c->hiding = false;
        }
        if (!c->updates_control())
            return;
    }
    Pax::Widget::Update();
    if (!mDisabled)
        owner->on_calculate(dt);
}

void Control_Impl_::Draw(Pax::Graphics* g)
{
    ProfileScope scope("Control_Impl_::Draw()");
    if (controller_active()) {
        visibility_controller->draw(g);
        if (!visibility_controller->draws_control())
            return;
    }
    if (owner->visibility_controlled()) {
        // The nearest ancestor with an active controller decides alone: when it does not draw its
        // control, this one is not drawn either, and controllers further up are not asked.
        for (Control* c = parent; c; c = c->impl_->parent) {
            if (!c->impl_->controller_active())
                continue;
            if (!c->impl_->visibility_controller->draws_control())
                return;
            break;
        }
    }
    owner->on_draw(g);
}

namespace {

// Takes a widget out of the widget manager's top level; nothing when it is not one.
void leave_manager_top_level(Pax::Widget* w)
{
    if (w->mWidgetManager)
        w->mWidgetManager->RemoveWidget(w);
}

} // namespace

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
    // The link is set before binding, so a setter called during binding already sees the parent;
    // the widget enters the parent's widget in add_control. Virtual calls on this object made from
    // here reach Control's versions, since the derived part is not built yet.
    impl_->parent = parent;
    impl_->name = skin_path;
    impl_->property_manager_id = property_manager_id;
    bind_properties();
    if (parent)
        parent->add_control(this);
}

Control::~Control()
{
    leave_manager_top_level(impl_);
    if (Control* p = impl_->parent) {
        p->impl_->RemoveWidget(impl_);
        impl_->parent = nullptr;
        // The derived part is already destroyed at this point, so the hook is named as Control's
        // own.
        Control::on_removed();
    }
    // Children are detached, not destroyed: their owners keep them.
    while (!impl_->mWidgets.empty()) {
        // Every pass takes the front widget out, so the front is read anew instead of walking a
        // list that shrinks.
        Pax::Widget* w = impl_->mWidgets.front();
        if (Control* child = from_widget(w)) {
            child->remove_from_parent();
            // A child whose parent link was never set still leaves the widget.
            impl_->RemoveWidget(w);
        } else {
            impl_->RemoveWidget(w);
        }
    }
    delete impl_;
}

void Control::bind_properties()
{
    // Without a name there is no skin section to bind, and property_holder() stays null.
    if (impl_->name.empty())
        return;
    // The "multi_instances" flag lives in the common scope whatever the control's own scope.
    std::string id = impl_->property_manager_id;
    if (id == lang_property_manager_id)
        id = common_property_manager_id;
    {
        // The probe lives only in this block and is gone before the control's own holder is made.
        FwPropertyHolder probe(impl_->name, id);
        if (properties::Properties* set = probe.properties())
            if (properties::Property* flag = set->property("multi_instances"))
                flag->set_read_only(true);
    }
    // The holder binds "position" and "dimensions" to this control's setters.
    delete impl_->property_holder;
    // Nulled before the new holder is built, so that nothing run by its constructor can reach the
    // deleted one.
    impl_->property_holder = nullptr;
    impl_->property_holder = new ControlPropertyHolder(this, impl_->name, impl_->property_manager_id);
}

// Takes the child out of both places it can be in, the manager's top level and a parent. The hook
// comes last, so parent() is already null in it, and it is skipped for a child that had no parent.
void Control::detach(Control* child)
{
    leave_manager_top_level(child->impl_);
    if (Control* p = child->impl_->parent) {
        p->impl_->RemoveWidget(child->impl_);
        child->impl_->parent = nullptr;
        child->on_removed();
    }
}

// Moves the child here from wherever it was, since a widget may hang in one place only. Null and
// the control itself are ignored. Both hooks run with the link in place, the parent's before the
// child's; adding a child to its present parent still runs the full removal and insertion.
void Control::add_control(Control* child)
{
    if (!child || child == this)
        return;
    detach(child);
    impl_->AddWidget(child->impl_);
    child->impl_->parent = this;
    on_control_added();
    child->on_added();
}

void Control::remove_from_parent() { detach(this); }

Control* Control::parent() const { return impl_->parent; }

// Gives null for a null widget and for a framework widget that belongs to no control.
Control* Control::from_widget(Pax::WidgetContainer* widget)
{
    Control_Impl_* impl = dynamic_cast<Control_Impl_*>(widget);
    return impl ? impl->owner : nullptr;
}

Pax::Widget* Control::widget() const { return impl_; }
const std::string& Control::name() const { return impl_->name; }

bool Control::is_on_top_screen() const
{
    // Walks the widget chain and not the control links, so plain widgets in between do not break
    // the search. The first screen control met gives the answer.
    for (Pax::WidgetContainer* w = impl_; w; w = w->mParent) {
        if (ScreenControl* sc = dynamic_cast<ScreenControl*>(from_widget(w))) {
            BasicScreen* screen = sc->screen();
            return screen && screen->is_top();
        }
    }
    return false;
}

math::Point2<int> Control::position() const { return math::Point2<int>(impl_->mX, impl_->mY); }

math::Dimensions2<int> Control::dimensions() const
{
    return math::Dimensions2<int>(impl_->mWidth, impl_->mHeight);
}

math::Point2<int> Control::absolute_position() const
{
    const Pax::Point p = impl_->GetAbsolutePosition();
    return math::Point2<int>(p.mX, p.mY);
}

void Control::set_position(const math::Point2<int>& requested)
{
    if (requested == position())
        return;
    math::Point2<int> p = requested;
    correct_position(p);
    // Tested again because the correction can lead back to the present place: if it turns a
    // requested -5 into the current 0, neither the move nor the hook runs.
    if (p == position())
        return;
    impl_->Move(p.x, p.y);
    on_moved();
}

void Control::set_dimensions(const math::Dimensions2<int>& requested)
{
    // Negative sizes become 0 before anything is compared, so (-5, 20) is handled as (0, 20).
    math::Dimensions2<int> d(std::max(requested.width, 0), std::max(requested.height, 0));
    if (d == dimensions())
        return;
    correct_dimensions(d);
    if (d == dimensions())
        return;
    impl_->Resize(impl_->mX, impl_->mY, d.width, d.height);
    on_resized();
}

void Control::center_in_parent()
{
    Control* p = impl_->parent;
    if (!p)
        return;
    const math::Dimensions2<int> pd = p->dimensions();
    // A 300 by 100 control in an 800 by 600 parent goes to (250, 250); one wider than its parent
    // gets a negative x. The place is computed once and does not follow later size changes.
    set_position(math::Point2<int>((pd.width - impl_->mWidth) / 2, (pd.height - impl_->mHeight) / 2));
}

void Control::apply_align() { apply_align(impl_->name); }

void Control::apply_align(const std::string& path)
{
    Skin* main = skin();
    std::string align;
    if (!main || !main->try_get_string(path, "align", align) ||
        !main->value_exist_at(path, names::position))
        return;
    // Starts from the skin's position and not the current one, so repeated calls do not drift.
    // With x 400 and width 100, "center" gives 350, "right" gives 300 and other words keep 400.
    // The width must be final before the call.
    math::Point2<int> p = main->position(path);
    const int w = impl_->mWidth;
    if (align == "center")
        p.x -= w / 2;
    else if (align == "right")
        p.x -= w;
    set_position(p);
}

void notify_resized(Control* control) { control->on_resized(); }
void notify_moved(Control* control) { control->on_moved(); }

bool Control::is_visible() const { return impl_->mVisible; }

void Control::set_visible(bool v)
{
    const bool was = impl_->mVisible;
    ControlVisibilityController* c = impl_->visibility_controller.get();
    // Without a controller, or with one that has finished, the widget switches at once.
    if (!c || c->is_finished()) {
        impl_->SetVisible(v);
    } else if (v) {
        if (!c->showing) {
            // Made visible at the start of the show, since the transition has to be drawn while it
            // runs.
            impl_->SetVisible(true);
            c->start(true);
            c->showing = true;
            c->hiding = false;
            c->restart();
        }
    } else if (!c->hiding) {
        // The widget is left visible here, so is_visible() stays true until Update finds the
        // controller finished.
        c->start(false);
        c->showing = false;
        c->hiding = true;
        c->restart();
    }
    if (v != was)
        on_visibility_changed();
}

bool Control::is_enabled() const { return !impl_->mDisabled; }

void Control::set_enabled(bool e)
{
    if (e == is_enabled())
        return;
    impl_->SetDisabled(!e);
    on_enabled_changed();
}

void Control::disable()
{
    if (!is_enabled())
        return;
    impl_->SetDisabled(true);
    on_enabled_changed();
}

void Control::set_hand_cursor(bool on) { impl_->mDoFinger = on; }
void Control::hide_hand_cursor() { impl_->mDoFinger = false; }
void Control::mark_dirty() { impl_->MarkDirty(); }

const boost::shared_ptr<ControlVisibilityController>& Control::visibility_controller() const
{
    return impl_->visibility_controller;
}

void Control::set_visibility_controller(const boost::shared_ptr<ControlVisibilityController>& c)
{
    impl_->visibility_controller = c;
    // The back pointer names one control, so giving the same controller to a second control
    // redirects it there.
    if (c)
        c->control = this;
}

bool Control::visibility_controlled() const
{
    for (const Control* c = this; c; c = c->impl_->parent)
        if (c->impl_->controller_active())
            return true;
    return false;
}

void Control::block_children_mouse(bool block)
{
    // Both masks are replaced as a whole. Unblocking adds the mouse flag explicitly instead of
    // just ceasing to remove it.
    impl_->mWidgetFlagsMod.mAddFlags = block ? 0 : Pax::WidgetFlags::ALLOW_MOUSE;
    impl_->mWidgetFlagsMod.mRemoveFlags = block ? Pax::WidgetFlags::ALLOW_MOUSE : 0;
}

void Control::activate()
{
    if (impl_->activated)
        return;
    // Set before the hook, so a nested call from inside it returns at once.
    impl_->activated = true;
    on_activate();
}

void Control::deactivate()
{
    if (!impl_->activated)
        return;
    impl_->activated = false;
    on_deactivate();
}

bool Control::is_activated() const { return impl_->activated; }

void Control::on_activate() { impl_->RunActivation(); }
void Control::on_deactivate() { impl_->RunDeactivation(); }

// Takes a point in absolute coordinates and accepts it only if this control and every ancestor do,
// so a child part outside its parent is not hit. A mask image takes precedence over a mask
// animation; with neither, the rectangle alone decides.
bool Control::hit_test(const math::Point2<int>& p)
{
    const math::Point2<int> a = absolute_position();
    const int w = impl_->mWidth, h = impl_->mHeight;
    // Compared as differences in 64 bits: a control near the int limits must not wrap.
    const int64_t lx = int64_t(p.x) - a.x, ly = int64_t(p.y) - a.y;
    // The far edges are excluded: a width of 100 accepts offsets 0 to 99.
    if (lx < 0 || lx >= w || ly < 0 || ly >= h)
        return false;
    bool transparent = false;
    if (impl_->mask_image) {
        Pax::MemoryImage* mask = impl_->mask_image.get();
        const int mw = mask->GetWidth(), mh = mask->GetHeight();
        // The part of the control that the mask does not cover counts as a miss, and this also
        // keeps the pixel index in range.
        if (lx >= mw || ly >= mh)
            return false;
        const uint32_t* bits = mask->GetBits();
        if (!bits)
            return false;
        // Only a top byte of exactly zero is transparent: 0x00FFFFFF misses, 0x01000000 hits.
        transparent = (bits[ly * mw + lx] >> 24) == 0;
    } else if (impl_->mask_animation && impl_->mask_animation->has_animation()) {
        a3d::AnimationRender& r = *impl_->mask_animation;
        // Measured at the animation's current time, so the sensitive area changes as it plays.
        const a3d::Animation::Box box = r.animation()->dimensions(r.time());
        // Adding 0.5 before the cast rounds to the nearest pixel: an extent of 10.2 gives 10, one
        // of 10.6 gives 11.
        const int bw = static_cast<int>(box[2] - box[0] + 0.5f);
        const int bh = static_cast<int>(box[3] - box[1] + 0.5f);
        if (lx >= bw || ly >= bh)
            return false;
        transparent = (r.get_pixel(static_cast<int32_t>(lx), static_cast<int32_t>(ly)) >> 24) == 0;
    }
    if (transparent)
        return false;
    if (impl_->parent)
        return impl_->parent->hit_test(p);
    return true;
}

boost::shared_ptr<Tooltip> Control::tooltip() { return impl_->tooltip; }
void Control::set_tooltip(const boost::shared_ptr<Tooltip>& tooltip) { impl_->tooltip = tooltip; }

// Draws the image into a memory image of its own, because hit_test reads raw pixels; later changes
// to the source do not reach the mask. Null removes the mask image and leaves a mask animation in
// force.
void Control::set_input_mask(Pax::Image* image)
{
    if (!image) {
        impl_->mask_image.reset();
        return;
    }
    boost::shared_ptr<Pax::MemoryImage> copy(new Pax::MemoryImage());
    copy->Create(image->GetWidth(), image->GetHeight());
    {
        Pax::Graphics g(copy.get());
        g.DrawImage(image, 0, 0);
    }
    impl_->mask_image = copy;
}

void Control::set_input_mask_image(const boost::shared_ptr<Pax::MemoryImage>& image)
{
    impl_->mask_image = image;
}

void Control::set_input_mask_animation(const boost::shared_ptr<a3d::AnimationRender>& animation)
{
    impl_->mask_animation = animation;
}

void Control::set_event_filter(const EventFilter& filter) { impl_->event_filter = filter; }
void Control::set_event_handler(const EventHandler& handler) { impl_->event_handler = handler; }

EventWanted Control::test_event_with_filter(const events::Event& e)
{
    // An installed filter replaces test_event entirely; it gets the control as an argument.
    if (impl_->event_filter)
        return impl_->event_filter(e, this);
    return test_event(e);
}

EventHandled Control::process_event_with_handler(const events::Event& e)
{
    if (impl_->event_handler)
        return impl_->event_handler(e, this);
    return process_event(e);
}

bool Control::is_property_editable() const { return impl_->property_editable; }
void Control::set_property_editable(bool editable) { impl_->property_editable = editable; }
ControlPropertyHolder* Control::property_holder() const { return impl_->property_holder; }
const std::string& Control::property_manager_id() const { return impl_->property_manager_id; }

// Draws the control and its subtree at a given place outside the normal pass. The widget's flag
// modifier and the graphics' translation and stretch setting are changed for the call and put back
// afterwards, so the caller's later drawing is unaffected.
void Control::draw_at(Pax::Graphics* g, int x, int y)
{
    Pax::ModalFlags flags;
    if (impl_->mWidgetManager)
        impl_->mWidgetManager->GetModalFlags(flags);
    const Pax::FlagsModifier saved = impl_->mWidgetFlagsMod;
    // Forces drawing on for this widget by adding the flag and dropping any removal of it.
    impl_->mWidgetFlagsMod.mAddFlags |= Pax::WidgetFlags::DRAW;
    impl_->mWidgetFlagsMod.mRemoveFlags &= ~Pax::WidgetFlags::DRAW;
    const float tx = g->mTransX, ty = g->mTransY;
    const uint8_t fast = g->mFastStretch;
    // Replaces the current translation instead of adding to it, so x and y do not depend on what
    // was being drawn before.
    g->mTransX = static_cast<float>(x);
    g->mTransY = static_cast<float>(y);
    // A control drawn this way may never have been activated by the framework. It stays activated
    // after the call, so the hook does not run again on the next draw.
    if (!impl_->activated) {
        impl_->activated = true;
        on_activate();
    }
    impl_->DrawAll(&flags, g);
    g->mTransX = tx;
    g->mTransY = ty;
    g->mFastStretch = fast;
    impl_->mWidgetFlagsMod = saved;
}

} // namespace fw
} // namespace corva
