#pragma once
// The stack of screens. Screens are never pushed or popped directly: every change is queued as a
// command and applied inside `calculate`, where no screen code is running, after which the screens
// are told in a fixed order that they start, show and become active.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

namespace corva {
namespace screens {

class ScreenSystem;
class ScreenSystem_Impl_;
class Screen_Impl_;

class Screen {
public:
    Screen();
    virtual ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    ScreenSystem* system() const;
    bool in_system() const;
    bool is_visible() const;
    bool is_active() const;
    bool is_popup() const;
    void set_popup(bool popup);
    bool is_top() const;
    // A screen that stays on top (a notice the player must read first): while it is the top, a
    // screen pushed waits, and the waiting ones come in order once it has left the stack.
    bool stays_on_top() const;
    void set_stays_on_top(bool stays);

    // Queues the pop of this screen on its system.
    void close();
    void start();
    void set_visible(bool visible);
    void hide();
    void activate();
    void deactivate();

protected:
    virtual void on_start() {}
    virtual void on_stop() {}
    virtual void on_push() {}
    virtual void on_pop() {}
    virtual void on_show() {}
    virtual void on_hide() {}
    virtual void on_activate() {}
    virtual void on_deactivate() {}
    virtual void on_calculate() {}
    virtual void on_reserved() {}

private:
    friend class ScreenSystem_Impl_;
    friend class Screen_Impl_;
    Screen_Impl_* impl_;
};

typedef boost::shared_ptr<Screen> ScreenPtr;

struct ScreenCommand {
    enum Type : int32_t { push = 0, push_popup = 1, pop = 2, pop_to = 3, pop_all = 4 };
    int32_t type = push;
    Screen* screen = nullptr;
    ScreenPtr pointer;
};

class ScreenSystem {
public:
    ScreenSystem();
    virtual ~ScreenSystem();
    ScreenSystem(const ScreenSystem&) = delete;
    ScreenSystem& operator=(const ScreenSystem&) = delete;

    void push_screen(const ScreenPtr& screen);
    void push_popup(const ScreenPtr& screen);
    // Null names the screen that is on top when the command is applied.
    void pop_screen(Screen* screen);
    void pop_current_screen();
    void pop_all_screens();

    // The per-frame step; a derived system may add its own per-frame work around it.
    virtual void calculate();
    void clear();
    void suspend();
    void resume();

    ScreenPtr top_screen() const;
    bool empty() const;
    bool no_pending_commands() const;
    const std::vector<ScreenPtr>& stack() const;
    // The stack once the queued commands are applied (a push that would wait is left out until
    // a queued pop lets it come).
    std::vector<ScreenPtr> pending_stack() const;
    // Whether applying the queued commands pushes or pops a screen that is not a popup.
    bool pending_changes_screen() const;

protected:
    virtual void on_push_requested(const ScreenPtr&) {}
    virtual void on_popup_requested(const ScreenPtr&) {}
    virtual void on_pop_requested() {}
    virtual void on_commands_processed() {}
    virtual void on_screen_pushed(const ScreenPtr&) {}
    virtual void on_popup_pushed(const ScreenPtr&) {}
    virtual void on_screen_popped() {}
    virtual void on_calculated() {}
    virtual void on_reserved() {}
    virtual bool can_apply_commands() { return true; }
    virtual void on_cleared() {}

private:
    friend class ScreenSystem_Impl_;
    ScreenSystem_Impl_* impl_;
};

} // namespace screens
} // namespace corva
