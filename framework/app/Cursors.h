#pragma once
// The two custom cursors of the application, 32 by 32 two-plane images.

#include <cstdint>

namespace Pax {

struct CursorPlanes {
  uint8_t image[128];  // 1: black where the mask is set
  uint8_t mask[128];   // 1: the pixel is drawn
  int hot_x, hot_y;
};

// Cursor kind 1: a pointing hand, index finger raised, hot spot (11, 4).
const CursorPlanes& PointingHandCursor();
// Cursor kind 2: an open hand, all fingers raised, hot spot (15, 10).
const CursorPlanes& OpenHandCursor();
// Gives both to the window system.
void DefineCustomCursors();

}  // namespace Pax
