// Helpers shared by the operation loops.
#pragma once

#include <cstdint>

#include "c/g/Image.h"

namespace corva::g::detail {

// Throws corva::Exception "NOT IMPLEMENTED" for a format an entry cannot handle.
[[noreturn]] void not_implemented();

// Locks image over rect with the mode; unlocked by the Lock's destructor.
inline void open(Image::Lock& lock, const Rect& rect) { lock.image->lock(lock, &rect, lock.mode); }

}  // namespace corva::g::detail
