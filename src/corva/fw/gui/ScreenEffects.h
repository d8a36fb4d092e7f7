#pragma once
// Short animations played over the screens when a screen comes onto the stack (push effect) or
// before it closes (pop effect), and the control that hosts a running effect in the widget tree.
// The screen owns its effects; the screen starts them, watches `in_progress` and ends them.

#include "corva/fw/gui/Control.h"

namespace Pax {
class Graphics;
}

namespace corva {
namespace fw {

class BasicScreen;
class ScreenEffectControl;

class ScreenEffect {
public:
    explicit ScreenEffect(BasicScreen* screen) : screen_(screen) {}
    virtual ~ScreenEffect() {}
    ScreenEffect(const ScreenEffect&) = delete;
    ScreenEffect& operator=(const ScreenEffect&) = delete;

    // The effect has ended or was cut short.
    virtual void on_finish() {}
    // The effect begins; an effect takes its pictures here.
    virtual void on_start() {}
    // The screen ends the effect at the first frame this is false.
    virtual bool in_progress() { return false; }
    virtual void on_calculate(float) {}
    virtual void on_draw(Pax::Graphics*) {}

    BasicScreen* screen() const { return screen_; }
    ScreenEffectControl* control() const { return control_; }
    void set_control(ScreenEffectControl* control) { control_ = control; }
    void set_running(bool running) { running_ = running; }
    bool is_running() const { return running_; }

private:
    BasicScreen* screen_;
    ScreenEffectControl* control_ = nullptr;
    bool running_ = false;
};

// The base of the game's effects; one that overrides nothing ends in its first frame.
class PushScreenEffect : public ScreenEffect {
public:
    explicit PushScreenEffect(BasicScreen* screen) : ScreenEffect(screen) {}
};

// Hosts a running effect: drives and draws it, and takes every event so nothing below reacts.
class ScreenEffectControl : public Control {
public:
    explicit ScreenEffectControl(ScreenEffect* effect = nullptr) : effect_(effect) {}

    ScreenEffect* effect() const { return effect_; }
    void set_effect(ScreenEffect* effect) { effect_ = effect; }

    EventWanted test_event(const events::Event&) override { return true; }
    EventHandled process_event(const events::Event&) override { return true; }
    void on_calculate(float seconds) override;
    void on_draw(Pax::Graphics* g) override;

private:
    ScreenEffect* effect_;
};

} // namespace fw
} // namespace corva
