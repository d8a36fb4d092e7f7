/*
 * Keeps the state of a movie widget consistent although no movie ever starts. Update drives it: it
 * pauses and resumes with the application's activity, turns a playing state into a finished one,
 * and marks the widget dirty while mFlashDirty is set. Pauses are counted, and the end of a movie
 * is reported only at a count of zero. The mouse handlers all lead to TakeControlCursor, and
 * MouseLeave then gives the cursor back to the host.
 */
#include "framework/widgets/FlashWidget.h"

#include <algorithm>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"

namespace Pax {

FlashWidget::FlashWidget(int id, FlashEventListener* listener) : mId(id), mFlashListener(listener) {}

bool FlashWidget::PlayMovie(const std::wstring&) {
  // No player: starting the movie fails, the state stays idle.
  return false;
}

// Pauses nest through the counter. A finished movie keeps its state, so a late pause does not turn
// it back to idle.
void FlashWidget::PauseMovie() {
  ++mPauseCount;
  if (mState != STATE_FINISHED) mState = STATE_IDLE;
}

void FlashWidget::ResumeMovie() {
  // The count has no floor, so each call must match an earlier PauseMovie. Below zero, Update
  // would no longer see 0 and would withhold MovieEnded.
  --mPauseCount;
  // Only a movie that played can resume; without a player none ever did.
}

void FlashWidget::Update() {
  WidgetHost* host = mWidgetManager ? mWidgetManager->mApp : nullptr;
  if (mPauseWhenInactive && host) {
    if (!host->IsAppActive()) {
      // mAutoPaused lets one inactive stretch add just one pause, however many updates it lasts.
      // An owner's own pause survives it: the count goes from 1 to 2 and back to 1.
      if (!mAutoPaused) {
        PauseMovie();
        mAutoPaused = true;
      }
      // While the application is inactive, neither the end of the movie nor a pending redraw is
      // handled.
      return;
    }
    if (mAutoPaused) {
      ResumeMovie();
      mAutoPaused = false;
    }
  }
  if (mState == STATE_PLAYING && !IsPlayerPlaying()) {
    // Set before the listener is called, so the listener sees the finished state and the next
    // update does not report the end again.
    mState = STATE_FINISHED;
    if (mFlashListener && mPauseCount == 0) {
      // The listener may delete the widget (the next screen replaces the movie).
      const std::shared_ptr<const bool> alive = GetAliveFlag();
      mFlashListener->MovieEnded(mId);
      if (!*alive) return;
    }
  }
  if (mFlashDirty) MarkDirty();
}

void FlashWidget::InvalidateRect(const Rect* rect) {
  if (!rect) {
    mDirtyRect = GetRect();
  } else if (mFlashDirty) {
    // Grows the pending rectangle to the smallest one holding both. Pending (10, 10, 20, 20) with
    // new (25, 5, 10, 10) gives left 10, top 5, right 35 and bottom 30, so (10, 5, 25, 25).
    const int left = std::min(mDirtyRect.mX, rect->mX), top = std::min(mDirtyRect.mY, rect->mY);
    const int right = std::max(mDirtyRect.mX + mDirtyRect.mWidth, rect->mX + rect->mWidth);
    const int bottom = std::max(mDirtyRect.mY + mDirtyRect.mHeight, rect->mY + rect->mHeight);
    mDirtyRect = Rect(left, top, right - left, bottom - top);
  } else {
    // With nothing pending, the old rectangle is stale and is replaced, not joined.
    mDirtyRect = *rect;
  }
  // Only a request is recorded here; the next Update that gets that far calls MarkDirty.
  mFlashDirty = true;
}

void FlashWidget::OnSystemColorsChanged() {
  mDirtyRect = GetRect();
  mFlashDirty = true;
  MarkDirty();
}

void FlashWidget::Resize(int x, int y, int width, int height) {
  Widget::Resize(x, y, width, height);
  // Has to follow the base call, so that GetRect gives the new bounds.
  mDirtyRect = GetRect();
}

void FlashWidget::TakeControlCursor() {
  // There is no control cursor: the arrow stays.
  mCOMCursor = false;
}

void FlashWidget::MouseMove(int, int) {
  if (mIsOver) TakeControlCursor();
}

void FlashWidget::MouseDown(int, int, int button, int) {
  if (button == 0) TakeControlCursor();
}

void FlashWidget::MouseUp(int, int, int button, int) {
  if (button == 0) TakeControlCursor();
}

void FlashWidget::MouseDrag(int, int) {
  if (mWidgetManager && (mWidgetManager->mActualDownButtons & 1)) TakeControlCursor();
}

void FlashWidget::MouseLeave() {
  // Runs before the cursor reset below, so that leaving the widget ends with cursor kind 0
  // whatever the move handler did.
  MouseMove(-1, -1);
  if (mWidgetManager && mWidgetManager->mApp) {
    mWidgetManager->mApp->ClearForeignCursor();
    mWidgetManager->mApp->SetCursorKind(0);
  }
}

void FlashWidget::DrawFlashBackground(Graphics* g) {
  // An alpha of 0 skips the fill, so what lies behind the widget stays visible around or through
  // the image.
  if (mBkgColor.mAlpha != 0) {
    g->SetColor(mBkgColor);
    g->FillRect(0, 0, mWidth, mHeight);
  }
  if (mImage) {
    // A source rectangle with no area stands for the whole image.
    if (mImageSrcRect.mWidth > 0 && mImageSrcRect.mHeight > 0)
      g->DrawImage(mImage, 0, 0, mImageSrcRect);
    else
      g->DrawImage(mImage, 0, 0);
  }
}

}  // namespace Pax
