#include "platform/window/Hover.h"

namespace platform {

void HoverTracker::arm(WindowId window, int hover_ms, uint32_t now) {
  mWindow = window;
  mHoverMs = hover_ms < 0 ? kDefaultHoverMs : hover_ms;
  mSince = now;
  // A point seen in another window does not belong to this one.
  if (mLastWindow != window) {
    mX = 0;
    mY = 0;
  }
}

void HoverTracker::motion(WindowId window, int x, int y, uint32_t now) {
  mLastWindow = window;
  mX = x;
  mY = y;
  if (window == mWindow) mSince = now;
}

void HoverTracker::leave(WindowId window) {
  if (window == mWindow) mWindow = 0;
  if (window == mLastWindow) mLastWindow = 0;
}

bool HoverTracker::poll(uint32_t now, Message& out) {
  if (mWindow == 0) return false;
  if (mNeedsSeenPoint && mLastWindow != mWindow) return false;
  // Wrapping subtraction: the clock may pass 2^32 while waiting.
  if (now - mSince < static_cast<uint32_t>(mHoverMs)) return false;
  out = Message{mWindow, Msg::mouse_hover, 0, pack_point(mX, mY)};
  mWindow = 0;
  return true;
}

}  // namespace platform
