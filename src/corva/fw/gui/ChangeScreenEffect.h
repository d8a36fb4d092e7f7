#pragma once
// The change-screen effect: hides a full screen change behind an animation played forward over the
// old screen and backward over the new one. The screen system holds queued commands back while the
// effect plays its first phase, lets them through once it ends, and gets its stack resumed when the
// second phase has played back to the start. Changes of popups alone pass at once.

#include "framework/graphics/Color.h"

#include <boost/function.hpp>

#include <string>

namespace corva {
namespace screens {
class ScreenSystem;
}
namespace fw {

class BasicScreen;

class ChangeScreenEffect {
public:
    // The animation is the shared one of the path (none when it does not load: both phases then
    // end on their first step).
    ChangeScreenEffect(screens::ScreenSystem* system, const std::string& animation_path);
    ~ChangeScreenEffect();
    ChangeScreenEffect(const ChangeScreenEffect&) = delete;
    ChangeScreenEffect& operator=(const ChangeScreenEffect&) = delete;

    bool is_enabled() const;
    // Disabling a running effect ends its change: the stack is resumed and the effect idles.
    void set_enabled(bool enabled);
    // With `temporary`, the old value comes back when the next change ends.
    void set_play_before(bool value, bool temporary);
    void set_color(const Pax::Color& color, bool temporary);
    void set_before_change_callback(const boost::function<void()>& callback);

    bool is_running() const;
    // Enabled, idle, and the queued commands would replace the full screen of a non-empty stack.
    bool would_start() const;
    // 1 playing before the change, 2 waiting for it, 3 playing after it, 0 idle.
    int phase() const;
    // 0 to 1: how far the animation covers the screen.
    float progress() const;

    // The screen system's questions and notices.
    bool can_apply_commands();
    void on_commands_processed();
    void on_screen_popped(BasicScreen* screen);
    // One step per frame, whether or not the stack is suspended.
    void update(float seconds);

    class Impl;

private:
    Impl* impl_;
};

} // namespace fw
} // namespace corva
