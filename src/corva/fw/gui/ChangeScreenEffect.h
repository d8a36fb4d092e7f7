#pragma once
// The change-screen effect: hides a full screen change behind an animation played over the old
// screen and back over the new one. This is the face the screen system talks to; the animation
// and its phases come with the effect itself, and until then an installed effect never holds a
// command back.

#include <string>

namespace corva {
namespace screens {
class ScreenSystem;
}
namespace fw {

class BasicScreen;

class ChangeScreenEffect {
public:
    ChangeScreenEffect(screens::ScreenSystem* system, const std::string& animation_path);
    ~ChangeScreenEffect();
    ChangeScreenEffect(const ChangeScreenEffect&) = delete;
    ChangeScreenEffect& operator=(const ChangeScreenEffect&) = delete;

    bool is_enabled() const;
    void set_enabled(bool enabled);
    bool is_running() const;
    int phase() const;

    bool can_apply_commands();
    void on_commands_processed();
    void on_screen_popped(BasicScreen* screen);
    void update(float seconds);

    class Impl;

private:
    Impl* impl_;
};

} // namespace fw
} // namespace corva
