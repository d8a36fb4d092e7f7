#include "corva/fw/gui/Events.h"

#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/Input.h"

namespace corva {
namespace fw {

namespace events {

struct Event::ReceiverCell {
    Control* control = nullptr;
    VitalityInformer::Reference alive;
};

Event::Event() : receiver_(new ReceiverCell) {}
Event::~Event() { delete receiver_; }

Control* Event::receiver() const
{
    // Null is tested first to tell an event nobody took from one whose taker has since died.
    if (!receiver_->control)
        return nullptr;
    return receiver_->alive.alive() ? receiver_->control : gone_receiver();
}

void Event::set_receiver(Control* control) const
{
    // Both fields change together, so the liveness reference always watches the stored control. A
    // const event can be written because only the cell changes, not the pointer to it.
    receiver_->control = control;
    receiver_->alive = VitalityInformer::Reference(control);
}

Control* Event::gone_receiver()
{
    // Made on first need and kept for the life of the process; it belongs to no tree.
    static Control* const stand_in = new Control();
    return stand_in;
}

} // namespace events

// Only the cell holding the pointer is owned; the Input itself is not deleted.
BasicEvent::BasicEvent(Input* input) : input_(new Input*(input)) {}
BasicEvent::~BasicEvent() { delete input_; }

math::Point2<int> CursorEvent::position() const
{
    const Input::State* s = input()->data();
    return math::Point2<int>(s->x, s->y);
}

bool CursorEvent::is_key_down(int key) const { return input()->is_key_down(key); }

PositionEvent::PositionEvent(Input* input, const math::Vector2<int>& move)
    : CursorEvent(input), move_(new math::Vector2<int>(move))
{}

PositionEvent::~PositionEvent() { delete move_; }

struct KeyboardEvent::Record {};

KeyboardEvent::KeyboardEvent(Input* input) : BasicEvent(input), record_(new Record) {}
KeyboardEvent::~KeyboardEvent() { delete record_; }

bool KeyboardEvent::is_key_down(int key) const { return input()->is_key_down(key); }

bool KeyboardEvent::any_modifier_down() const
{
    return is_key_down(16) || is_key_down(17) || is_key_down(18) || is_key_down(91) ||
           is_key_down(92);
}

bool KeyboardEvent::modifiers_down(const KeyModifiers& m) const
{
    // One masked key being down is enough: {shift, control} is true with control alone, and an
    // empty mask is always false.
    return (m.shift && is_key_down(16)) || (m.control && is_key_down(17)) ||
           (m.alt && is_key_down(18)) || (m.windows && (is_key_down(91) || is_key_down(92)));
}

// This Record is separate from the base class's own, so each destructor frees just the one it
// allocated.
KeyEvent::KeyEvent(Input* input, int32_t key, bool down)
    : KeyboardEvent(input), record_(new Record{key, down})
{}
KeyEvent::~KeyEvent() { delete record_; }
int32_t KeyEvent::key() const { return record_->key; }
bool KeyEvent::is_down() const { return record_->down; }

CharEvent::CharEvent(Input* input, char character, bool down)
    : KeyboardEvent(input), record_(new Record{character, down})
{}
CharEvent::~CharEvent() { delete record_; }
char CharEvent::character() const { return record_->character; }
bool CharEvent::is_down() const { return record_->down; }

} // namespace fw
} // namespace corva
