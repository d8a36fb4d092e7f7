#include "corva/fw/gui/Events.h"

#include "corva/fw/gui/Input.h"

namespace corva {
namespace fw {

namespace events {
Event::Event() : receiver_(new Control*(nullptr)) {}
Event::~Event() { delete receiver_; }
} // namespace events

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
    return (m.shift && is_key_down(16)) || (m.control && is_key_down(17)) ||
           (m.alt && is_key_down(18)) || (m.windows && (is_key_down(91) || is_key_down(92)));
}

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
