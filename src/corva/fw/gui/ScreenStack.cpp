/*
 * Keeps the screens in a vector whose last entry is the top, and changes it from a queue of
 * commands. Pushes and pops append to `commands`; `calculate` swaps that queue out as a batch,
 * applies it in order, then starts, shows and activates what the stack now shows, and repeats
 * while hooks queue more. A push that meets a top which stays on top moves to `waiting` until that
 * screen is popped. `project` replays both queues on a copy, so callers can ask about the coming
 * stack. `clear` does not wait for `calculate`: it empties everything at once.
 */
#include "corva/fw/gui/ScreenStack.h"

#include "corva/Log.h"

#include <algorithm>
#include <set>

namespace corva {
namespace screens {

namespace {
LogChannel screen_log("ScreenSystem", 4, 0);
}

class Screen_Impl_ {
public:
    explicit Screen_Impl_(Screen* owner_) : owner(owner_) {}
    Screen* owner;
    // Set as soon as a push is requested, before the screen is in the stack, and cleared when it
    // is popped.
    ScreenSystem* system = nullptr;
    bool visible = false;
    bool active = false;
    bool popup = false;
    bool started = false;
    bool stays_on_top = false;
};

Screen::Screen() : impl_(new Screen_Impl_(this)) {}
Screen::~Screen() { delete impl_; }

ScreenSystem* Screen::system() const { return impl_->system; }
bool Screen::in_system() const { return impl_->system != nullptr; }
bool Screen::is_visible() const { return impl_->visible; }
bool Screen::is_active() const { return impl_->active; }
bool Screen::is_popup() const { return impl_->popup; }
void Screen::set_popup(bool popup) { impl_->popup = popup; }
bool Screen::stays_on_top() const { return impl_->stays_on_top; }
void Screen::set_stays_on_top(bool stays) { impl_->stays_on_top = stays; }

bool Screen::is_top() const
{
    return impl_->system && impl_->system->top_screen().get() == this;
}

void Screen::close()
{
    // The pop names this screen, so of two closes in one frame the second finds another top, or an
    // empty stack, and is ignored.
    if (impl_->system)
        impl_->system->pop_screen(this);
}

void Screen::start()
{
    if (impl_->started)
        return;
    // Set before the hook, so a start made from inside on_start returns at once. Nothing resets
    // it: a screen popped and pushed again is shown and activated anew but not started again.
    impl_->started = true;
    on_start();
}

void Screen::set_visible(bool visible)
{
    if (impl_->visible == visible)
        return;
    // Changed before the hook runs, so the hook sees the new state and a repeated request from
    // inside it does nothing.
    impl_->visible = visible;
    if (visible)
        on_show();
    else
        on_hide();
}

void Screen::hide() { set_visible(false); }

void Screen::activate()
{
    if (impl_->active)
        return;
    impl_->active = true;
    on_activate();
}

void Screen::deactivate()
{
    if (!impl_->active)
        return;
    impl_->active = false;
    on_deactivate();
}

class ScreenSystem_Impl_ {
public:
    explicit ScreenSystem_Impl_(ScreenSystem* owner_) : owner(owner_) {}
    ~ScreenSystem_Impl_() { screen_log.line() << "screens::~ScreenSystem_Impl_" << std::endl; }

    ScreenSystem* owner;
    std::vector<ScreenPtr> stack;
    std::vector<ScreenCommand> commands;
    // Pushes that came while a screen that stays on top was the top, in order.
    std::vector<ScreenCommand> waiting;
    // While set, `calculate` returns at once; commands still queue up and are applied after
    // `resume`.
    bool suspended = false;

    static void set_system(Screen* s, ScreenSystem* system) { s->impl_->system = system; }
    static void calculate_screen(Screen* s) { s->on_calculate(); }

    void queue(int32_t type, Screen* screen, const ScreenPtr& pointer)
    {
        ScreenCommand c;
        c.type = type;
        c.screen = screen;
        c.pointer = pointer;
        commands.push_back(c);
    }

    // Lets a screen that is already in the stack move to the top instead of being listed twice.
    // The command's own pointer keeps it alive between this erase and the push_back.
    void remove_entries(Screen* screen)
    {
        stack.erase(std::remove_if(stack.begin(), stack.end(),
                                   [screen](const ScreenPtr& p) { return p.get() == screen; }),
                    stack.end());
    }

    // With A and a popup B on the stack, pushing C deactivates and hides B, then A, and stops
    // there because A is not a popup.
    void apply_push(const ScreenCommand& c)
    {
        // Cover everything down to and including the first screen that is not a popup.
        for (std::size_t i = stack.size(); i-- > 0;) {
            ScreenPtr s = stack[i];
            s->deactivate();
            s->hide();
            if (!s->is_popup())
                break;
        }
        remove_entries(c.screen);
        stack.push_back(c.pointer);
        // Set again because a pop of the same screen earlier in the batch clears what push_screen
        // had set.
        set_system(c.screen, owner);
        owner->on_screen_pushed(c.pointer);
        c.screen->on_push();
    }

    // The screen beneath is deactivated but not hidden, so it stays visible under the popup.
    void apply_popup(const ScreenCommand& c)
    {
        if (!stack.empty()) {
            ScreenPtr top = stack.back();
            top->deactivate();
        }
        remove_entries(c.screen);
        set_system(c.screen, owner);
        // The flag lets the walks in apply_push and for_each_shown go on to the screen beneath;
        // without it they would stop at this one.
        c.screen->impl_->popup = true;
        stack.push_back(c.pointer);
        owner->on_popup_pushed(c.pointer);
        c.screen->on_push();
    }

    // Needs a stack that is not empty; both callers check. The entry is removed last because the
    // owner's on_screen_popped finds the leaving screen through top_screen(). The local pointer
    // keeps the screen alive until the stack no longer lists it.
    void pop_top()
    {
        ScreenPtr top = stack.back();
        top->deactivate();
        top->hide();
        top->on_pop();
        set_system(top.get(), nullptr);
        owner->on_screen_popped();
        stack.pop_back();
    }

    // A push waits while the top stays on top (unless it pushes that screen itself).
    bool must_wait(const ScreenCommand& c) const
    {
        return !stack.empty() && stack.back()->stays_on_top() && stack.back().get() != c.screen;
    }

    void apply_pop(const ScreenCommand& c)
    {
        if (stack.empty())
            return;
        // A pop that names a screen other than the top is dropped, not kept for later. A null
        // screen pops whatever is on top now.
        if (c.screen && c.screen != stack.back().get())
            return;
        // Read before the pop, since afterwards back() is a different screen or the stack is
        // empty.
        const bool release = stack.back()->stays_on_top();
        pop_top();
        if (!release)
            return;
        // In the same batch, so the screen beneath is not activated in between.
        std::vector<ScreenCommand> released;
        // Swapped out because `apply` may fill `waiting` again: if the first released screen also
        // stays on top, the later ones go back to waiting in the same order.
        released.swap(waiting);
        for (const ScreenCommand& w : released)
            apply(w);
    }

    // Screens that stay on top go too, and the pushes waiting for them are dropped first. The
    // request hook is called here, once per screen, because pop_all_screens does not call it.
    void apply_pop_all()
    {
        waiting.clear();
        while (!stack.empty()) {
            owner->on_pop_requested();
            pop_top();
        }
    }

    void apply_pop_to(const ScreenCommand& c)
    {
        auto it = std::find_if(stack.begin(), stack.end(),
                               [&c](const ScreenPtr& p) { return p.get() == c.screen; });
        if (it == stack.end())
            return;
        const std::size_t above = static_cast<std::size_t>(stack.end() - it) - 1;
        for (std::size_t i = 0; i < above; ++i)
            owner->pop_screen(nullptr);
    }

    void apply(const ScreenCommand& c)
    {
        switch (c.type) {
        case ScreenCommand::push:
        case ScreenCommand::push_popup:
            if (must_wait(c))
                waiting.push_back(c);
            else if (c.type == ScreenCommand::push)
                apply_push(c);
            else
                apply_popup(c);
            break;
        case ScreenCommand::pop: apply_pop(c); break;
        case ScreenCommand::pop_to: apply_pop_to(c); break;
        case ScreenCommand::pop_all: apply_pop_all(); break;
        default: break;
        }
    }

    // Runs `step` on the shown screens, top down to the first one that is not a popup; false as
    // soon as a step has queued a command.
    template <class Step>
    bool for_each_shown(const std::vector<ScreenPtr>& screens, Step step)
    {
        for (std::size_t i = screens.size(); i-- > 0;) {
            step(*screens[i]);
            if (!commands.empty())
                return false;
            if (!screens[i]->is_popup())
                break;
        }
        return commands.empty();
    }

    // Start, show and activate what the stack now shows; stops as soon as a command is queued.
    void update_visibility()
    {
        // The queued commands will change the stack again, so hooks are held back;
        // process_commands calls this once more after the next batch.
        if (!commands.empty())
            return;
        const std::vector<ScreenPtr> copy = stack;
        // For A with a popup B above it the order is start B, start A, show B, show A, activate B.
        // If a hook queues a command midway, the next round begins again, and the flags in Screen
        // skip what is already done.
        if (!for_each_shown(copy, [](Screen& s) { s.start(); }) ||
            !for_each_shown(copy, [](Screen& s) { s.set_visible(true); }))
            return;
        if (!stack.empty()) {
            ScreenPtr top = stack.back();
            top->activate();
        }
    }

    void process_commands()
    {
        if (commands.empty() || !owner->can_apply_commands())
            return;
        while (!commands.empty() && owner->can_apply_commands()) {
            std::vector<ScreenCommand> batch;
            // Commands queued by hooks during the batch land in the emptied queue and form the
            // next batch, so the loop below does not walk a vector that grows.
            batch.swap(commands);
            for (const ScreenCommand& c : batch)
                apply(c);
            update_visibility();
        }
        // Reached only when at least one batch was applied, because of the early return above.
        owner->on_commands_processed();
    }

    // The popup flag is kept beside the pointer because a queued popup gets its own flag only when
    // the command is applied.
    struct Projected {
        ScreenPtr screen;
        bool popup;
    };

    // The stack as the queued commands will leave it, with the pushes that will wait; *changes
    // is set when a screen that is not a popup is pushed or popped on the way.
    std::vector<Projected> project(bool* changes) const
    {
        std::vector<Projected> copy;
        for (const ScreenPtr& s : stack)
            copy.push_back(Projected{s, s->is_popup()});
        std::vector<Projected> held;
        for (const ScreenCommand& c : waiting)
            held.push_back(Projected{c.pointer, c.type == ScreenCommand::push_popup});
        // Follows must_wait. With a notice N on top that stays there, a queued push of A is held
        // and leaves `changes` alone; a queued pop then removes N, and A is pushed from `held` and
        // counted.
        const auto push = [&copy, &held, changes](const Projected& p) {
            if (!copy.empty() && copy.back().screen->stays_on_top() && copy.back().screen != p.screen) {
                held.push_back(p);
                return;
            }
            if (!p.popup)
                *changes = true;
            copy.push_back(p);
        };
        for (const ScreenCommand& c : commands) {
            switch (c.type) {
            case ScreenCommand::push:
            case ScreenCommand::push_popup:
                push(Projected{c.pointer, c.type == ScreenCommand::push_popup});
                break;
            case ScreenCommand::pop:
                if (!copy.empty()) {
                    const Projected top = copy.back();
                    if (!top.popup)
                        *changes = true;
                    copy.pop_back();
                    if (top.screen->stays_on_top()) {
                        std::vector<Projected> released;
                        released.swap(held);
                        for (const Projected& p : released)
                            push(p);
                    }
                }
                break;
            case ScreenCommand::pop_all:
                for (const Projected& p : copy)
                    if (!p.popup)
                        *changes = true;
                copy.clear();
                held.clear();
                break;
            default: break;
            }
        }
        return copy;
    }

    void calculate()
    {
        if (suspended)
            return;
        // The loop may go round several times in one call; this set keeps a screen from being
        // calculated twice in the same frame.
        std::set<Screen*> calculated;
        for (;;) {
            process_commands();
            std::vector<ScreenPtr> copy = stack;
            for (const ScreenPtr& s : copy) {
                if (s->is_visible() && calculated.insert(s.get()).second)
                    calculate_screen(s.get());
                // Apply the new commands before going on; the remaining screens get their turn in
                // the next round if they are still visible.
                if (!commands.empty())
                    break;
            }
            owner->on_calculated();
            if (commands.empty() || !owner->can_apply_commands())
                return;
        }
    }
};

ScreenSystem::ScreenSystem() : impl_(new ScreenSystem_Impl_(this)) {}

ScreenSystem::~ScreenSystem()
{
    impl_->waiting.clear();
    impl_->commands.clear();
    impl_->stack.clear();
    delete impl_;
}

void ScreenSystem::push_screen(const ScreenPtr& screen)
{
    if (!screen)
        return;
    // Set at the request, so the screen can already be closed: push and pop are then applied in
    // one batch, and the screen is never started or shown.
    ScreenSystem_Impl_::set_system(screen.get(), this);
    on_push_requested(screen);
    impl_->queue(ScreenCommand::push, screen.get(), screen);
}

void ScreenSystem::push_popup(const ScreenPtr& screen)
{
    if (!screen)
        return;
    ScreenSystem_Impl_::set_system(screen.get(), this);
    on_popup_requested(screen);
    impl_->queue(ScreenCommand::push_popup, screen.get(), screen);
}

void ScreenSystem::pop_screen(Screen* screen)
{
    on_pop_requested();
    // The raw pointer is only compared with the top and not followed, so this command does not own
    // the screen.
    impl_->queue(ScreenCommand::pop, screen, ScreenPtr());
}

void ScreenSystem::pop_current_screen() { pop_screen(nullptr); }

void ScreenSystem::pop_all_screens() { impl_->queue(ScreenCommand::pop_all, nullptr, ScreenPtr()); }

void ScreenSystem::calculate() { impl_->calculate(); }

// Takes effect at once and runs no deactivate, hide or pop hooks, unlike pop_all_screens.
void ScreenSystem::clear()
{
    // Swapped out first so screens destroyed here find the system already empty.
    std::vector<ScreenPtr> stack;
    std::vector<ScreenCommand> commands;
    std::vector<ScreenCommand> waiting;
    stack.swap(impl_->stack);
    commands.swap(impl_->commands);
    waiting.swap(impl_->waiting);
    waiting.clear();
    commands.clear();
    stack.clear();
    on_cleared();
}

void ScreenSystem::suspend()
{
    impl_->suspended = true;
    // The top loses activity but stays visible; `resume` activates it again without waiting for
    // `calculate`.
    if (ScreenPtr top = top_screen())
        top->deactivate();
}

void ScreenSystem::resume()
{
    impl_->suspended = false;
    if (ScreenPtr top = top_screen())
        top->activate();
}

ScreenPtr ScreenSystem::top_screen() const
{
    return impl_->stack.empty() ? ScreenPtr() : impl_->stack.back();
}

bool ScreenSystem::empty() const { return impl_->stack.empty(); }
bool ScreenSystem::no_pending_commands() const { return impl_->commands.empty(); }
const std::vector<ScreenPtr>& ScreenSystem::stack() const { return impl_->stack; }

std::vector<ScreenPtr> ScreenSystem::pending_stack() const
{
    bool changes = false;
    std::vector<ScreenPtr> copy;
    for (const ScreenSystem_Impl_::Projected& p : impl_->project(&changes))
        copy.push_back(p.screen);
    return copy;
}

bool ScreenSystem::pending_changes_screen() const
{
    bool changes = false;
    impl_->project(&changes);
    return changes;
}

} // namespace screens
} // namespace corva
