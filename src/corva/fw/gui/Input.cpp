/*
 * Turns raw mouse and keyboard callbacks into events for a screen system, and keeps the cursor
 * position and key table those events point to. The cursor is updated before its event is sent,
 * the key table after. While the developer overlay is on, the callbacks return before touching any
 * state, except hover and leave, which go on to the screen system. With a null system nothing is
 * sent, but the cursor and keys are still recorded.
 */
#include "corva/fw/gui/Input.h"

#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/VisualHoldersManager.h"

#include <cstring>
#include <memory>

namespace corva {
namespace fw {

Input::Input() : state_(new State)
{
    // Starts with the cursor at (0, 0) and every key up; State holds only plain integers, so
    // clearing its bytes is valid.
    std::memset(state_, 0, sizeof(State));
}

Input::~Input() { delete state_; }

void Input::set_cursor(int x, int y)
{
    state_->x = x;
    state_->y = y;
}

void Input::move_cursor(int dx, int dy)
{
    state_->x += dx;
    state_->y += dy;
}

void Input::set_key(int key, bool down)
{
    if (key < 0 || key > 255)
        return;
    state_->keys[key] = down ? 1 : 0;
}

bool Input::is_key_down(int key) const
{
    return key >= 0 && key <= 255 && state_->keys[key] == 1;
}

Input& Input::fallback()
{
    static Input input;
    return input;
}

// The system is borrowed, and the processor's destructor frees only this struct.
struct PaxInputProcessor::Impl {
    ScreenSystem_Impl_* system;
    Input input;

    // While the developer overlay is on, it takes the input instead.
    static bool overlay_on() { return FwVisualHoldersManager::is_enabled(); }

    void dispatch(const events::Event& e)
    {
        if (system)
            ScreenSystem::dispatch_through(system, e);
    }
};

PaxInputProcessor::PaxInputProcessor(ScreenSystem_Impl_* system) : impl_(new Impl{system, {}}) {}
PaxInputProcessor::~PaxInputProcessor() { delete impl_; }

Input& PaxInputProcessor::input() { return impl_->input; }

void PaxInputProcessor::MouseMove(int x, int y)
{
    if (Impl::overlay_on())
        return;
    const Input::State* s = impl_->input.data();
    // s points at the live state, so the old position has to be copied before set_cursor()
    // overwrites it. Going from (100, 50) to (90, 70) reports (-10, 20). Moves made under the
    // overlay are not recorded, so the first one afterwards reports the whole jump.
    const int old_x = s->x, old_y = s->y;
    impl_->input.set_cursor(x, y);
    // Differences of two ints can leave the int range: computed without overflow, then wrapped.
    const int dx = static_cast<int>(static_cast<uint32_t>(x) - static_cast<uint32_t>(old_x));
    const int dy = static_cast<int>(static_cast<uint32_t>(y) - static_cast<uint32_t>(old_y));
    impl_->dispatch(PositionEvent(&impl_->input, math::Vector2<int>(dx, dy)));
    if (impl_->system)
        ScreenSystem::track_hover_through(impl_->system, x, y);
}

// The coordinates are ignored: handlers read the cursor that the last MouseMove() stored. Code -2
// sends a press and then an open event, while code 2 sends the open event alone.
void PaxInputProcessor::MouseDown(int, int, int click)
{
    if (Impl::overlay_on())
        return;
    Input* in = &impl_->input;
    switch (click) {
    case 1: impl_->dispatch(SelectPressEvent(in)); break;
    case -1: impl_->dispatch(ContextPressEvent(in)); break;
    case 2: impl_->dispatch(OpenEventA(in)); break;
    case -2:
        impl_->dispatch(ContextPressEvent(in));
        impl_->dispatch(ContextOpenEvent(in));
        break;
    case 3: impl_->dispatch(MiddlePressEvent(in)); break;
    default: break;
    }
}

void PaxInputProcessor::MouseUp(int, int, int click)
{
    if (Impl::overlay_on())
        return;
    Input* in = &impl_->input;
    switch (click) {
    case 1: impl_->dispatch(SelectReleaseEvent(in)); break;
    case -1: impl_->dispatch(ContextReleaseEvent(in)); break;
    case 3: impl_->dispatch(MiddleReleaseEvent(in)); break;
    default: break;
    }
}

void PaxInputProcessor::MouseWheel(int amount)
{
    if (Impl::overlay_on())
        return;
    // Multiplying as unsigned wraps where a signed product would be undefined. An amount of -3
    // gives -360.
    const int32_t delta = static_cast<int32_t>(static_cast<uint32_t>(amount) * 120u);
    impl_->dispatch(WheelEvent(&impl_->input, delta));
}

// The hover handling makes its own overlay test; leaving the window arms the tracking again.
void PaxInputProcessor::MouseHover(int x, int y)
{
    if (impl_->system)
        ScreenSystem::hover_through(impl_->system, x, y);
}

void PaxInputProcessor::MouseLeave()
{
    if (impl_->system)
        ScreenSystem::arm_hover_through(impl_->system);
}

void PaxInputProcessor::KeyUp(int key)
{
    if (Impl::overlay_on())
        return;
    // The event goes out first, so a release handler still sees the key as down.
    impl_->dispatch(KeyReleaseEvent(&impl_->input, key));
    impl_->input.set_key(key, false);
}

void PaxInputProcessor::KeyDown(int key)
{
    if (Impl::overlay_on())
        return;
    // Handlers see the table as it was before this press: a first press reads as up, a repeat
    // without a KeyUp() between reads as down.
    impl_->dispatch(KeyPressEvent(&impl_->input, key));
    impl_->input.set_key(key, true);
}

void PaxInputProcessor::KeyChar(wchar_t c)
{
    if (Impl::overlay_on())
        return;
    // One byte per event: only characters that are one UTF-8 byte make one.
    if (c < 0 || c >= 128)
        return;
    impl_->dispatch(CharEvent(&impl_->input, static_cast<char>(c), true));
}

} // namespace fw
} // namespace corva
