#include "framework/graphics/Color.h"

namespace Pax {

const Color Color::White(255, 255, 255, 255);

} // namespace Pax
