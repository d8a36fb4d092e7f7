#pragma once
// Events made from raw mouse and keyboard input and offered to controls. A control tells the kind
// of an event by its dynamic type; the event records the first control that handled it, weakly.

#include "corva/fw/properties/GuiTypes.h"

#include <cstdint>

namespace corva {
namespace fw {

class Control;
class Input;

namespace events {

class Event {
public:
    Event();
    virtual ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // The control that handled the event first, or null. The control is held weakly: one destroyed
    // since it took the event is never handed out; `gone_receiver` stands in for it, so that the
    // event still reads as taken.
    Control* receiver() const;
    // Written by the dispatcher only; the control must be alive.
    void set_receiver(Control* control) const;

    // A control never shown that stands in for a receiver destroyed during the dispatch.
    static Control* gone_receiver();

private:
    struct ReceiverCell;
    ReceiverCell* receiver_;
};

class CursorEvent : public Event {};
class KeyboardEvent : public Event {};

class ActivatedEvent : public Event {
public:
    explicit ActivatedEvent(int32_t value) : value_(value) {}
    int32_t value() const { return value_; }

private:
    int32_t value_;
};

class CursorActivatedEvent : public ActivatedEvent {
public:
    explicit CursorActivatedEvent(int32_t value) : ActivatedEvent(value) {}
};

class KeyboardActivatedEvent : public ActivatedEvent {
public:
    explicit KeyboardActivatedEvent(int32_t value) : ActivatedEvent(value) {}
};

} // namespace events

// Gives a concrete event the live key and cursor state.
class BasicEvent {
public:
    explicit BasicEvent(Input* input);
    ~BasicEvent();
    BasicEvent(const BasicEvent&) = delete;
    BasicEvent& operator=(const BasicEvent&) = delete;
    Input* input() const { return *input_; }

private:
    Input** input_;
};

// The mask of `modifiers_down`: {shift, control, alt, windows}.
struct KeyModifiers {
    KeyModifiers() = default;
    KeyModifiers(bool shift_, bool control_, bool alt_, bool windows_)
        : shift(shift_), control(control_), alt(alt_), windows(windows_)
    {}
    static KeyModifiers empty() { return KeyModifiers(); }
    static KeyModifiers full() { return KeyModifiers(true, true, true, true); }
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool windows = false;
};

class CursorEvent : public events::CursorEvent, public BasicEvent {
public:
    explicit CursorEvent(Input* input) : BasicEvent(input) {}
    math::Point2<int> position() const;
    bool is_key_down(int key) const;
};

class PositionEvent : public CursorEvent {
public:
    PositionEvent(Input* input, const math::Vector2<int>& move);
    ~PositionEvent() override;
    const math::Vector2<int>& move() const { return *move_; }

private:
    math::Vector2<int>* move_;
};

#define CORVA_CURSOR_EVENT(Name)                                                                   \
    class Name : public CursorEvent {                                                              \
    public:                                                                                        \
        explicit Name(Input* input) : CursorEvent(input) {}                                        \
    };
CORVA_CURSOR_EVENT(SelectPressEvent)
CORVA_CURSOR_EVENT(SelectReleaseEvent)
CORVA_CURSOR_EVENT(MiddlePressEvent)
CORVA_CURSOR_EVENT(MiddleReleaseEvent)
CORVA_CURSOR_EVENT(ContextPressEvent)
CORVA_CURSOR_EVENT(ContextReleaseEvent)
CORVA_CURSOR_EVENT(OpenEventA)
CORVA_CURSOR_EVENT(ContextOpenEvent)
#undef CORVA_CURSOR_EVENT

class WheelEvent : public CursorEvent {
public:
    WheelEvent(Input* input, int32_t delta) : CursorEvent(input), delta_(delta) {}
    int32_t delta() const { return delta_; }

private:
    int32_t delta_;
};

class KeyboardEvent : public events::KeyboardEvent, public BasicEvent {
public:
    explicit KeyboardEvent(Input* input);
    ~KeyboardEvent() override;
    bool is_key_down(int key) const;
    // Shift, control, alt or either Windows key down.
    bool any_modifier_down() const;
    bool modifiers_down(const KeyModifiers& mask) const;

private:
    struct Record;
    Record* record_;
};

class KeyEvent : public KeyboardEvent {
public:
    KeyEvent(Input* input, int32_t key, bool down);
    ~KeyEvent() override;
    int32_t key() const;
    bool is_down() const;

private:
    struct Record {
        int32_t key;
        bool down;
    };
    Record* record_;
};

class KeyPressEvent : public KeyEvent {
public:
    KeyPressEvent(Input* input, int32_t key, bool down = true) : KeyEvent(input, key, down) {}
};

class KeyReleaseEvent : public KeyEvent {
public:
    KeyReleaseEvent(Input* input, int32_t key) : KeyEvent(input, key, false) {}
};

class CharEvent : public KeyboardEvent {
public:
    CharEvent(Input* input, char character, bool down);
    ~CharEvent() override;
    char character() const;
    bool is_down() const;

private:
    struct Record {
        char character;
        bool down;
    };
    Record* record_;
};

// The answer of `Control::test_event`.
class EventWanted {
public:
    EventWanted() = default;
    EventWanted(bool accepted) : accepted_(accepted) {}
    EventWanted(const EventWanted&) = default;
    EventWanted& operator=(const EventWanted&) = default;
    bool accepted() const { return accepted_; }
    void set_accepted(bool accepted) { accepted_ = accepted; }

private:
    bool accepted_ = false;
};

// The answer of `Control::process_event`.
class EventHandled {
public:
    EventHandled() = default;
    EventHandled(bool handled) : handled_(handled) {}
    EventHandled(const EventHandled&) = default;
    EventHandled& operator=(const EventHandled&) = default;
    bool handled() const { return handled_; }
    void set_handled(bool handled) { handled_ = handled; }

private:
    bool handled_ = false;
};

} // namespace fw
} // namespace corva
