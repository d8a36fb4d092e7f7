/*
 * Runs the life of one screen: it loads the skin, owns the main control and a second control for
 * transition effects, and keeps the resource groups in step with the screen's stay in the system.
 * Attaching or closing may start an effect, during which the main control is hidden.
 * on_calculate() polls the running effect, removes it when it is done and then shows the control
 * again or pops the screen. Starting activates the control at once unless a loading screen was
 * queued. Showing and hiding switch the control's widget flags on and off.
 */
#include "corva/fw/gui/BasicScreen.h"

#include "corva/Profiler.h"
#include "corva/Throw.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenEffects.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "framework/app/PaxAppBase.h"
#include "framework/widgets/WidgetManager.h"
#include "resources/GroupResourceManager.h"

#include <boost/bind/bind.hpp>

namespace corva {
namespace fw {

namespace {

// The widget flags: all of update, drawing, clipping and input, and the mouse alone.
constexpr int32_t all_widget_flags = 63;
// One of the bits in 63 (32+16+8+4+2+1), so adding or removing all flags covers the mouse as well.
constexpr int32_t mouse_widget_flag = 16;

// Moves a control back by the screen offset: an offset of (80, 0) gives (-80, 0). Without an
// application it is (0, 0).
math::Point2<int> negated_screen_offset()
{
    int x = 0, y = 0;
    if (Pax::PaxAppBase* app = Pax::GetApp())
        app->GetScreenOffset(&x, &y);
    return math::Point2<int>(-x, -y);
}

// Null without an application or when its resource manager is of another type; the callers then
// skip the group work.
resources::GroupResourceManager* group_manager()
{
    Pax::PaxAppBase* app = Pax::GetApp();
    return app ? dynamic_cast<resources::GroupResourceManager*>(app->mTypedResourceManager) : nullptr;
}

void set_widget_masks(Control* control, int32_t add, int32_t remove)
{
    // Replaces the whole modifier instead of adding to it, so the last call wins: on_show() also
    // lifts an earlier set_mouse_blocked(true).
    control->widget()->mWidgetFlagsMod = Pax::FlagsModifier(add, remove);
}

} // namespace

class BasicScreen_Impl_ {
public:
    BasicScreen_Impl_(BasicScreen* owner_, const std::string& skin_path_, ScreenControl* ready,
                      bool use_ready)
        : owner(owner_), skin_path(skin_path_)
    {
        // The skin's resources are loaded before a control is built from the same path. An empty
        // path loads nothing, and the destructor makes the same test before unloading.
        if (!skin_path.empty()) {
            ProfileScope scope("BasicScreen_Impl_() skin().load_resources(screen_skin_path)");
            if (Skin* s = skin())
                s->load_resources(skin_path);
        }
        // The separate flag tells a caller's null control from no control given: a null one is
        // kept, and control() then throws, while without the flag a new one is made.
        if (use_ready) {
            control = ready;
            if (control && !skin_path.empty())
                control->set_skin_path(skin_path);
        } else {
            control = new ScreenControl(skin_path, owner);
        }
        setup_controls();
    }

    ~BasicScreen_Impl_()
    {
        ProfileScope scope("BasicScreen_Impl_::~BasicScreen_Impl_()");
        // Both controls go before the skin resources are unloaded, as they may still use them.
        delete effect_control;
        effect_control = nullptr;
        delete control;
        control = nullptr;
        if (!skin_path.empty())
            if (Skin* s = skin())
                s->unload_resources(skin_path);
    }

    void setup_controls()
    {
        const math::Point2<int> at = negated_screen_offset();
        if (control)
            control->set_position(at);
        delete effect_control;
        effect_control = new ScreenEffectControl();
        effect_control->set_position(at);
        const Skin::IntPair& design = Skin::design_size();
        // The effect control covers the whole design area, whatever the size of the main control.
        effect_control->set_dimensions(math::Dimensions2<int>(design.first, design.second));
        // The control starts with its flags removed and gets them back in on_show().
        if (control)
            set_widget_masks(control, 0, all_widget_flags);
    }

    Pax::WidgetManager* widget_manager() const
    {
        ScreenSystem* s = owner->system();
        return s ? s->widget_manager() : nullptr;
    }

    // Puts the effect control into the tree and links it with the effect.
    void host(ScreenEffect* effect)
    {
        if (Pax::WidgetManager* wm = widget_manager())
            wm->AddWidget(effect_control->widget());
        effect_control->set_effect(effect);
        effect->set_control(effect_control);
    }

    // Takes the effect control out of the tree and ends the effect.
    void end(ScreenEffect* effect)
    {
        // The effect control may never have been added, if there was no widget manager when the
        // effect was hosted, so it is looked up before removal.
        if (Pax::WidgetManager* wm = widget_manager())
            if (wm->HasWidget(effect_control->widget()))
                wm->RemoveWidget(effect_control->widget());
        effect->set_running(false);
        effect->on_finish();
    }

    BasicScreen* owner;
    std::string skin_path;
    std::string resource_group;
    // Collected in on_start() and read again in on_show() to restart the timers of these groups.
    std::set<std::string> groups;
    ScreenControl* control = nullptr;
    // Set while the effect that brings the screen in is playing, otherwise null; pop_effect does
    // the same for the closing one.
    ScreenEffect* push_effect = nullptr;
    ScreenEffectControl* effect_control = nullptr;
    ScreenEffect* pop_effect = nullptr;
};

BasicScreen::BasicScreen() : impl_(new BasicScreen_Impl_(this, std::string(), nullptr, false)) {}

BasicScreen::BasicScreen(ScreenSystem*, const std::string& skin_path)
    : impl_(new BasicScreen_Impl_(this, skin_path, nullptr, false))
{}

BasicScreen::BasicScreen(const std::string& skin_path, ScreenControl* control)
    : impl_(new BasicScreen_Impl_(this, skin_path, control, true))
{}

BasicScreen::~BasicScreen()
{
    delete impl_;
    impl_ = nullptr;
}

ScreenControl* BasicScreen::control() const
{
    if (!impl_->control)
        throw_logic_error(SourceLocation{__FILE__, 169, "corva::fw::BasicScreen::control"},
                          "There is no control installed.");
    return impl_->control;
}

math::Dimensions2<int> BasicScreen::control_dimensions() const { return control()->dimensions(); }
const std::string& BasicScreen::skin_path() const { return impl_->skin_path; }
const std::string& BasicScreen::resource_group() const { return impl_->resource_group; }

ScreenSystem* BasicScreen::system() const
{
    return dynamic_cast<ScreenSystem*>(screens::Screen::system());
}

ScreenEffectControl* BasicScreen::effect_control() const { return impl_->effect_control; }

void BasicScreen::set_resource_group(const std::string& name)
{
    // While the screen is in the system its old group is already pushed, so it is popped before
    // the new one goes on: changing "a" to "b" pops once and pushes "b". Outside the system only
    // the name is stored, and on_push() pushes it later.
    resources::GroupResourceManager* groups = in_system() ? group_manager() : nullptr;
    if (groups && !impl_->resource_group.empty())
        groups->pop_group();
    impl_->resource_group = name;
    if (groups && !name.empty())
        groups->push_group(name);
}

void BasicScreen::set_control_visible(bool visible) { control()->set_visible(visible); }
void BasicScreen::hide_control() { control()->set_visible(false); }

void BasicScreen::set_mouse_blocked(bool blocked)
{
    ScreenControl* c = control();
    if (blocked)
        set_widget_masks(c, 0, mouse_widget_flag);
    else
        set_widget_masks(c, mouse_widget_flag, 0);
    c->mark_dirty();
}

bool BasicScreen::effect_attached() const
{
    Pax::WidgetManager* wm = impl_->widget_manager();
    return wm && wm->HasWidget(impl_->effect_control->widget());
}

// With a pop effect the screen stays until on_calculate() sees the effect finish, and the argument
// plays no part. Without one the screen closes at once, but only if the argument is true.
void BasicScreen::close(bool pop_without_effect)
{
    impl_->pop_effect = create_pop_effect();
    if (ScreenEffect* effect = impl_->pop_effect) {
        impl_->host(effect);
        control()->set_visible(false);
        effect->on_start();
        effect->set_running(true);
        return;
    }
    if (pop_without_effect)
        screens::Screen::close();
}

void BasicScreen::on_attached()
{
    impl_->push_effect = create_push_effect();
    ScreenEffect* effect = impl_->push_effect;
    if (!effect)
        return;
    impl_->host(effect);
    effect->on_start();
    effect->set_running(true);
    // The main control stays hidden while the effect plays; on_calculate() shows it again, or
    // on_hide() if the screen is hidden first.
    control()->set_visible(false);
}

void BasicScreen::place_control()
{
    ScreenControl* c = control();
    const math::Point2<int> offset = negated_screen_offset();
    if (!is_popup()) {
        c->set_position(offset);
        return;
    }
    const Skin::IntPair& design = Skin::design_size();
    const math::Dimensions2<int> d = c->dimensions();
    // Centres a popup in the design area: for a 1024 by 768 design, a 400 by 300 control and an
    // offset of (-80, 0), the position is (512 - 200 - 80, 384 - 150) = (232, 234).
    c->set_position(math::Point2<int>(design.first / 2 - d.width / 2 + offset.x,
                                      design.second / 2 - d.height / 2 + offset.y));
}

void BasicScreen::on_resources_loaded() { control()->activate(); }

// Overrides can add further groups; the set drops duplicates.
void BasicScreen::collect_resource_groups(std::set<std::string>& groups)
{
    if (!impl_->resource_group.empty())
        groups.insert(impl_->resource_group);
}

void BasicScreen::on_start()
{
    impl_->groups.clear();
    collect_resource_groups(impl_->groups);
    if (!impl_->groups.empty()) {
        boost::shared_ptr<GrmLoadingScreen> loading = create_loading_screen();
        // Once the loading screen is queued, on_resources_loaded() is not called from here, so the
        // control is not activated yet. With no groups, no loading screen or a refused queue it is
        // activated right away.
        if (loading && queue_loading_screen(loading, impl_->groups))
            return;
    }
    on_resources_loaded();
}

void BasicScreen::on_stop() { control()->deactivate(); }

void BasicScreen::on_push()
{
    if (impl_->resource_group.empty())
        return;
    if (resources::GroupResourceManager* groups = group_manager())
        groups->push_group(impl_->resource_group);
}

void BasicScreen::on_pop()
{
    if (impl_->resource_group.empty())
        return;
    if (resources::GroupResourceManager* groups = group_manager())
        groups->pop_group();
}

void BasicScreen::on_show()
{
    set_widget_masks(control(), all_widget_flags, 0);
    resources::GroupResourceManager* manager = group_manager();
    if (!manager)
        return;
    for (const std::string& name : impl_->groups)
        if (resources::GroupPtr group = manager->group(name))
            group->restart_timer();
}

void BasicScreen::on_hide()
{
    // Hiding in the middle of the push effect ends it early. Otherwise the effect control would
    // stay in the widget tree and the main control invisible. on_push_effect_finished() is not
    // called in this case.
    if (ScreenEffect* effect = impl_->push_effect) {
        impl_->end(effect);
        impl_->push_effect = nullptr;
        control()->set_visible(true);
    }
    set_widget_masks(control(), 0, all_widget_flags);
}

void BasicScreen::on_activate()
{
    if (ScreenSystem* s = system())
        s->set_cursor(0);
    control()->set_centered(is_popup());
}

void BasicScreen::on_calculate()
{
    if (ScreenEffect* effect = impl_->push_effect) {
        if (!effect->in_progress()) {
            impl_->end(effect);
            // Cleared before the hook runs, so the same effect is not ended a second time by a
            // later pass or by on_hide().
            impl_->push_effect = nullptr;
            control()->set_visible(true);
            on_push_effect_finished();
        }
    }
    if (ScreenEffect* effect = impl_->pop_effect) {
        if (!effect->in_progress()) {
            impl_->end(effect);
            impl_->pop_effect = nullptr;
            on_pop_effect_finished();
            // The control is kept hidden so it does not reappear between the end of the effect and
            // the pop.
            control()->set_visible(false);
            // Popping comes last, as nothing of the screen is used after it.
            if (ScreenSystem* s = system())
                s->pop_current_screen();
        }
    }
}

} // namespace fw
} // namespace corva
