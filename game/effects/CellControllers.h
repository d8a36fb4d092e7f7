#pragma once
// What the cell movement controllers share: the view grid they take views
// from and the control they redraw.

#include "game/effects/Controller.h"

namespace corva {
namespace fw {
class Control;
}  // namespace fw

namespace lumbrel {

class CellViewGrid;

// Asks the control, when there is one, to be drawn again.
void redraw(fw::Control* control);

}  // namespace lumbrel
}  // namespace corva
