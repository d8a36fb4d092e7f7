/*
 * Shows the popup set for a level's start and runs what follows it; either part may be unset.
 */
#include "game/state/LevelStartScreen.h"

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/ScreenStack.h"

namespace corva {
namespace lumbrel {

void LevelStartScreen::show(screens::ScreenSystem& system) const {
  if (screen) system.push_popup(screen);
}

void LevelStartScreen::finish() const {
  if (completion) completion();
}

}  // namespace lumbrel
}  // namespace corva
