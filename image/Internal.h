// Helpers shared by the operation loops.
#pragma once

#include <cstdint>

#include "c/g/Image.h"

namespace corva::g::detail {

// Throws corva::Exception "NOT IMPLEMENTED" for a format an entry cannot handle.
[[noreturn]] void not_implemented();

}  // namespace corva::g::detail
