#pragma once
// Hover tracking of the window layer: once asked, one mouse_hover message is
// made when the cursor has rested over the window's client area for the hover
// time. Every motion restarts the wait; the hover message and leaving the
// window end the request, so the program asks again after each move.

#include <cstdint>

#include "platform/window/Window.h"

namespace platform {

// The hover time a request of -1 (or any negative time) stands for.
constexpr int kDefaultHoverMs = 400;

class HoverTracker {
 public:
  // A tracker of a real cursor makes a hover only at a point it has seen: a
  // motion in the window since the cursor last left it. A cursor that never
  // came in, or went out, rests nowhere in the window, so the request waits
  // for the motion that brings it in. A scripted cursor (the headless
  // backend) needs no such motion: it starts at (0, 0) of the window.
  explicit HoverTracker(bool needs_seen_point = false) : mNeedsSeenPoint(needs_seen_point) {}

  // Asks for one hover of the window after hover_ms of rest from now.
  void arm(WindowId window, int hover_ms, uint32_t now);
  // The cursor moved to (x, y) in the window's client coordinates.
  void motion(WindowId window, int x, int y, uint32_t now);
  // The cursor left the window: a pending request ends without a hover.
  void leave(WindowId window);
  // The hover message when the rest time is over (the request then ends);
  // false while none is due.
  bool poll(uint32_t now, Message& out);

  bool armed() const { return mWindow != 0; }
  int hover_ms() const { return mHoverMs; }

 private:
  WindowId mWindow = 0;  // the window of the pending request, 0 for none
  WindowId mLastWindow = 0;
  int mHoverMs = kDefaultHoverMs;
  uint32_t mSince = 0;  // time of the last motion or of the request
  int mX = 0, mY = 0;   // last point in client coordinates
  bool mNeedsSeenPoint = false;
};

}  // namespace platform
