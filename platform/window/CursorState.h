#pragma once
// The system cursor's visibility as the window layer last set it, and the
// screen position of a window's client area. Both backends report every
// change of visibility here, so callers that hide the cursor for a while can
// put it back as it was.

#include "platform/window/Window.h"

namespace platform {

// Whether the system cursor is shown (true until a backend hides it).
bool cursor_shown();
// Called by the backends whenever they show or hide the system cursor.
void note_cursor_shown(bool shown);
// The screen position of the window's client (0, 0) through the installed
// window system.
Point client_origin_of(WindowId window);

}  // namespace platform
