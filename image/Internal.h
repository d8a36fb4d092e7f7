// Helpers shared by the operation loops.
#pragma once

#include <cstdint>

#include "c/g/Image.h"

namespace corva::g::detail {

// Throws corva::Exception "NOT IMPLEMENTED" for a format an entry cannot handle.
[[noreturn]] void not_implemented();

// Calls the entry of op chosen by image's palette and pixel type; no clipping.
void dispatch(Image& image, Op& op);

}  // namespace corva::g::detail
