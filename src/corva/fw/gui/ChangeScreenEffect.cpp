/*
 * Covers a change of the full screen with one animation driven by a small state machine. A pending
 * change found by update in the idle state suspends the stack; the animation runs forward, the
 * stack is resumed so that the commands go through, and the animation then runs backward over the
 * new screen. The screen system takes part through can_apply_commands, which holds commands back,
 * and on_commands_processed, which reports that they were applied. The effect draws as a control
 * that place hangs under the root of the screen on top.
 */
#include "corva/fw/gui/ChangeScreenEffect.h"

#include "animation/a3d/AnimationRender.h"
#include "animation/a3d/ResourceA3d.h"
#include "corva/Log.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenStack.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Graphics.h"

#include <algorithm>

namespace corva {
namespace fw {

namespace {

// A change runs through the states in this order and returns to idle. phase() hands the numbers
// out as they are, so renumbering them changes what callers see.
enum State { idle = 0, playing_before = 1, waiting = 2, playing_after = 3 };

} // namespace

// The effect is a control so that it can hang under the top screen's root control and be drawn by
// the widget manager over that screen.
class ChangeScreenEffect::Impl : public Control {
public:
    Impl(screens::ScreenSystem* system_, const std::string& path) : system(system_)
    {
        animation.set_animation(get_a3d_animation(path));
        set_position(math::Point2<int>(0, 0));
        if (Pax::PaxAppBase* app = Pax::GetApp())
            set_dimensions(math::Dimensions2<int>(app->GetAppWidth(), app->GetAppHeight()));
    }

    ~Impl() override = default;

    void on_draw(Pax::Graphics* g) override
    {
        Control::on_draw(g);
        if (enabled && state != idle && g)
            animation.render(*g);
    }

    // An empty stack has no old screen to cover, so its first push does not start the effect.
    bool pending_change() const { return system->pending_changes_screen() && !system->empty(); }

    // Refuses commands while the animation runs in either direction, and also in the idle state
    // when a full screen change is queued: the refusal keeps that change pending until update sees
    // it and starts the effect.
    bool can_apply_commands() const
    {
        if (!enabled)
            return true;
        switch (state) {
        case playing_before:
        case playing_after:
            return false;
        case waiting:
            return true;
        default:
            if (system->empty() || !system->pending_changes_screen())
                return true;
            // Quitting to an empty stack needs no effect.
            return system->pending_stack().empty();
        }
    }

    void update(float dt)
    {
        if (enabled) {
            switch (state) {
            case idle:
                if (pending_change())
                    before_change_effect_start();
                break;
            case playing_before:
                animation.update(dt);
                if (animation.time() > animation.play_time())
                    before_change_effect_complete();
                break;
            case waiting:
                if (change_applied)
                    after_change_effect_start();
                break;
            case playing_after: {
                // The clamp makes the exact comparison with zero below reliable: a time of 0.01
                // with a step of 0.016 gives 0.0, not -0.006.
                animation.set_time(std::max(0.0f, animation.time() - dt));
                if (animation.time() == 0.0f)
                    after_change_effect_completed();
                break;
            }
            default:
                break;
            }
        }
        // Runs after the step, so a state entered or left in this call already decides where the
        // effect hangs.
        place();
    }

    // Hangs the effect under the top screen's root control while it runs, else takes it away.
    void place()
    {
        ScreenControl* root = nullptr;
        if (enabled && state != idle) {
            screens::ScreenPtr top = system->top_screen();
            if (BasicScreen* basic = dynamic_cast<BasicScreen*>(top.get()))
                root = basic->control();
        }
        if (!root) {
            if (parent())
                remove_from_parent();
            return;
        }
        if (parent() == root)
            return;
        if (parent())
            remove_from_parent();
        root->add_control(this);
        const math::Point2<int> at = root->position();
        // Cancels the root's own offset: under a root at (-40, 0) the effect sits at (40, 0), and
        // the two add up to (0, 0).
        set_position(math::Point2<int>(-at.x, -at.y));
    }

    // Suspending and resuming alternate through one change: suspended here, resumed when the
    // forward part is complete, suspended again in on_commands_processed and resumed at the end. A
    // new path through the states has to keep that pairing.
    void before_change_effect_start()
    {
        info_channel.line() << "ChangeScreenEffect::Impl::before_change_effect_start()" << std::endl;
        system->suspend();
        // A value left over from the previous change would end the waiting state before the new
        // commands are applied.
        change_applied = false;
        if (play_before) {
            animation.set_time(0.0f);
            state = playing_before;
        } else {
            before_change_effect_complete();
        }
    }

    void before_change_effect_complete()
    {
        info_channel.line() << "ChangeScreenEffect::Impl::before_change_effect_complete()" << std::endl;
        // When the forward part is skipped the animation has not moved yet; setting it to its end
        // shows the covering frame during the change all the same.
        animation.set_time(animation.play_time());
        state = waiting;
        if (before_change)
            before_change();
        // A suspended stack applies nothing: the held-back commands go through on the next frame,
        // and the effect suspends the stack again as soon as they are applied.
        system->resume();
    }

    void after_change_effect_start()
    {
        info_channel.line() << "ChangeScreenEffect::Impl::after_change_effect_start()" << std::endl;
        state = playing_after;
        animation.set_time(animation.play_time());
    }

    void after_change_effect_completed()
    {
        info_channel.line() << "ChangeScreenEffect::Impl::after_change_effect_completed" << std::endl;
        system->resume();
        state = idle;
        restore();
    }

    void restore()
    {
        // Each flag is cleared with its restore, so a temporary value is undone once and later
        // permanent settings survive the next change.
        if (restore_play_before) {
            play_before = saved_play_before;
            restore_play_before = false;
        }
        if (restore_color) {
            animation.set_color(saved_color.mRed, saved_color.mGreen, saved_color.mBlue, saved_color.mAlpha);
            restore_color = false;
        }
    }

    screens::ScreenSystem* system;
    int32_t state = idle;
    bool change_applied = false;
    a3d::AnimationRender animation;
    bool enabled = true;
    bool play_before = true;
    bool saved_play_before = true;
    bool restore_play_before = false;
    Pax::Color saved_color = Pax::Color(0, 0, 0, 255);
    bool restore_color = false;
    boost::function<void()> before_change;
};

ChangeScreenEffect::ChangeScreenEffect(screens::ScreenSystem* system, const std::string& path)
    : impl_(new Impl(system, path))
{}

ChangeScreenEffect::~ChangeScreenEffect() { delete impl_; }

bool ChangeScreenEffect::is_enabled() const { return impl_->enabled; }

void ChangeScreenEffect::set_enabled(bool enabled)
{
    if (impl_->enabled == enabled)
        return;
    impl_->enabled = enabled;
    if (!enabled && impl_->state != idle) {
        // A disabled effect never steps again: a change it was covering would leave the stack
        // suspended for good.
        impl_->state = idle;
        impl_->system->resume();
        impl_->restore();
        // With the state already idle, place finds no root and takes the effect out of the widget
        // tree.
        impl_->place();
    }
}

void ChangeScreenEffect::set_play_before(bool value, bool temporary)
{
    if (value == impl_->play_before)
        return;
    impl_->saved_play_before = impl_->play_before;
    // A permanent change clears the flag, which cancels a restore still pending from a temporary
    // one.
    impl_->restore_play_before = temporary;
    impl_->play_before = value;
}

void ChangeScreenEffect::set_color(const Pax::Color& color, bool temporary)
{
    impl_->saved_color = impl_->animation.get_color();
    impl_->restore_color = temporary;
    impl_->animation.set_color(color.mRed, color.mGreen, color.mBlue, color.mAlpha);
}

void ChangeScreenEffect::set_before_change_callback(const boost::function<void()>& callback)
{
    impl_->before_change = callback;
}

bool ChangeScreenEffect::is_running() const { return impl_->state != idle; }

bool ChangeScreenEffect::would_start() const
{
    return impl_->enabled && impl_->state == idle && impl_->pending_change();
}

int ChangeScreenEffect::phase() const
{
    const int32_t s = impl_->state;
    return s == playing_before || s == waiting || s == playing_after ? s : 0;
}

float ChangeScreenEffect::progress() const
{
    const float length = impl_->animation.play_time();
    const float time = impl_->animation.time();
    switch (impl_->state) {
    case playing_before:
        // A zero length counts as fully played, which also avoids the division.
        return length > 0.0f ? time / length : 1.0f;
    case waiting:
        return 1.0f;
    case playing_after:
        return length > 0.0f ? 1.0f - time / length : 1.0f;
    default:
        return 0.0f;
    }
}

bool ChangeScreenEffect::can_apply_commands() { return impl_->can_apply_commands(); }

void ChangeScreenEffect::on_commands_processed()
{
    // Counts only while waiting. The suspend holds the stack still until the backward part is
    // over, and the flag tells the next update to start that part; commands processed while idle,
    // such as popup changes, leave the effect alone.
    if (impl_->enabled && impl_->state == waiting) {
        impl_->system->suspend();
        impl_->change_applied = true;
    }
}

void ChangeScreenEffect::on_screen_popped(BasicScreen* screen)
{
    // Leaves the popped screen's tree at once; while the effect runs, the next update hangs it
    // under the new top screen.
    if (screen && impl_->parent() && impl_->parent() == screen->control())
        impl_->remove_from_parent();
}

void ChangeScreenEffect::update(float seconds) { impl_->update(seconds); }

} // namespace fw
} // namespace corva
