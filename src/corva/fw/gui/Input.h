#pragma once
// The cursor position and key table every event refers to, and the input processor that turns the
// widget manager's raw mouse and keyboard calls into events for the screen system's dispatch.

#include "framework/widgets/WidgetManager.h"

#include <cstdint>

namespace corva {
namespace fw {

class ScreenSystem_Impl_;

class Input {
public:
    struct State {
        int32_t x;
        int32_t y;
        uint8_t keys[256];
    };

    Input();
    virtual ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    void set_cursor(int x, int y);
    void move_cursor(int dx, int dy);
    const State* data() const { return state_; }
    // Key codes outside 0..255 are ignored: they read as up.
    void set_key(int key, bool down);
    bool is_key_down(int key) const;

    // The process-wide fallback, made at first use.
    static Input& fallback();

private:
    State* state_;
};

class PaxInputProcessor : public Pax::InputProcessorBase {
public:
    explicit PaxInputProcessor(ScreenSystem_Impl_* system);
    ~PaxInputProcessor() override;

    Input& input();

    void MouseMove(int x, int y) override;
    void MouseDown(int x, int y, int click) override;
    void MouseUp(int x, int y, int click) override;
    void MouseWheel(int amount) override;
    void MouseHover(int x, int y) override;
    void MouseLeave() override;
    void KeyUp(int key) override;
    void KeyDown(int key) override;
    void KeyChar(wchar_t c) override;

private:
    struct Impl;
    Impl* impl_;
};

} // namespace fw
} // namespace corva
