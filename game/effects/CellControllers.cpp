/*
 * Marks a control dirty, so controllers may carry a null one.
 */
#include "game/effects/CellControllers.h"

#include "corva/fw/gui/Control.h"

namespace corva {
namespace lumbrel {

void redraw(fw::Control* control) {
  if (control) control->mark_dirty();
}

}  // namespace lumbrel
}  // namespace corva
