/*
 * Passes the window's mouse and keyboard events to a tree of widgets, and updates and draws that
 * tree. Mouse events hit-test the tree under the current modal flags, then turn into enter, leave,
 * move, drag, press and release calls; key events go to the focused widget. The installed input
 * processor hears most events after the widgets. Three pointers carry the state between events:
 * the widget under the pointer, the one holding the mouse capture and the one with the focus.
 * Widget handlers can re-enter this code or delete widgets, so these pointers are usually changed
 * before a handler is called.
 */
#include "framework/widgets/WidgetManager.h"

#include <algorithm>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetsFaderEffect.h"

namespace Pax {

namespace {
// Maps a click code to its bit in the button masks: 3 gives 4, -1 and -2 give 2, 1 and 2 give 1. A
// double press (2) thus shares its bit with the plain release (1) that ends it.
int ButtonBit(int click) { return click == 3 ? 4 : click < 0 ? 2 : 1; }
namespace widget_manager_cpp {
constexpr int kTab = 9, kShift = 16, kCtrl = 17;
}  // namespace widget_manager_cpp
}  // namespace

// The root is its own manager, so it passes the same ownership test in SetFocus as the widgets it
// manages.
WidgetManager::WidgetManager(WidgetHost* app) : mApp(app) { mWidgetManager = this; }

WidgetManager::~WidgetManager() {
  mInputProcessor.reset();
  mPreModalInfoList.clear();
  mFaderEffect.reset();
}

// Works out the flags a tree walk starts with. An inactive window first alters the base flags, and
// the flags for widgets below the modal one are derived from that result, so both changes add up.
// The walk starts as "over" only when no modal widget is set.
void WidgetManager::GetModalFlags(ModalFlags& flags) {
  flags.mOverFlags = mHasFocus ? mWidgetFlags : mLostFocusFlagsMod.Apply(mWidgetFlags);
  flags.mUnderFlags = mBelowModalFlagsMod.Apply(flags.mOverFlags);
  flags.mIsOver = mBaseModalWidget == nullptr;
}

bool WidgetManager::UpdateFrame() {
  ModalFlags flags;
  GetModalFlags(flags);
  // The frame time is in milliseconds and the effect wants seconds: 20 becomes 0.02. Without a
  // host the effect gets zero.
  if (mFaderEffect) mFaderEffect->Update(static_cast<float>(mApp ? mApp->GetFrameTime() : 0) / 1000.0f);
  ++mUpdateCnt;
  mLastWMUpdateCount = mUpdateCnt;
  UpdateAll(&flags);
  return mDirty;
}

// Runs between full updates: neither the update count nor the fader effect advances here.
bool WidgetManager::UpdateFrameSmooth(float fraction) {
  ModalFlags flags;
  GetModalFlags(flags);
  UpdateSmoothAll(&flags, fraction);
  return mDirty;
}

void WidgetManager::MarkDirty() {
  WidgetContainer::MarkDirty();
  // Kept apart from mDirty, because DrawScreen clears this flag without touching the other.
  mDrawWanted = true;
}

bool WidgetManager::DrawScreen() {
  // Without an image the request stays set, so the draw is still due once an image is there.
  if (!mImage) return false;
  if (!mDrawWanted && mImage == mDrawnImage) return false;
  // Cleared first: a widget that marks itself while it is drawn is drawn
  // again next time.
  mDrawWanted = false;
  mDrawnImage = mImage;
  Graphics g(mImage);
  g.SetFastScaling(false);
  g.SetSmoothFiltering(true);
  DrawWidgetsTo(&g);
  return true;
}

void WidgetManager::DrawWidgetsTo(Graphics* g) {
  ModalFlags flags;
  GetModalFlags(flags);
  mCurG = g;
  // Must come before the first widget: it makes the effect collect again and start a new layer.
  // The effect also reads mCurG to choose the kind of layer, so that is set first.
  if (mFaderEffect) mFaderEffect->BeginFrame();
  for (Widget* w : mWidgets) {
    if (!w->mVisible) continue;
    // Each widget draws through its own copy, so its translation does not shift the next one.
    Graphics copy(*g);
    copy.Translate(w->mX, w->mY);
    w->RunActivation();
    w->DrawAll(&flags, &copy);
    w->mDirty = false;
  }
  mCurG = nullptr;
}

// ---------------------------------------------------------------------------
// Mouse-over tracking.

// A widget's mouse calls may reach a listener that deletes it: it is not touched afterwards.
void WidgetManager::EnterWidget(Widget* widget) {
  // The flag is shared, so it can still be read after the handler has deleted the widget.
  const std::shared_ptr<const bool> alive = widget->GetAliveFlag();
  widget->mIsOver = true;
  widget->MouseEnter();
  if (*alive && widget->mDoFinger) widget->ShowHandCursor(true);
}

void WidgetManager::LeaveWidget(Widget* widget) {
  const std::shared_ptr<const bool> alive = widget->GetAliveFlag();
  widget->mIsOver = false;
  widget->MouseLeave();
  if (*alive && widget->mDoFinger) widget->ShowHandCursor(false);
}

Widget* WidgetManager::GetWidgetAt(int x, int y, int* local_x, int* local_y) {
  ModalFlags flags;
  GetModalFlags(flags);
  Widget* w = FindWidgetAt(x, y, flags.mOverFlags, nullptr, local_x, local_y);
  // A disabled widget still hides what lies beneath it: the search has already stopped there and
  // is not repeated.
  return w && w->mDisabled ? nullptr : w;
}

// Moves the mouse-over state to whatever lies at this point. The old widget is left before the new
// one is entered, and mOverWidget is empty while the old one handles its leave call.
void WidgetManager::MousePosition(int x, int y) {
  const int old_x = mLastMouseX, old_y = mLastMouseY;
  mLastMouseX = x;
  mLastMouseY = y;
  int lx = 0, ly = 0;
  Widget* w = GetWidgetAt(x, y, &lx, &ly);
  if (w != mOverWidget) {
    Widget* old = mOverWidget;
    mOverWidget = nullptr;
    if (old) LeaveWidget(old);
    // Set before the enter call, so that a handler which ends in DisableWidget finds the widget
    // here and clears it.
    mOverWidget = w;
    if (w) {
      const std::shared_ptr<const bool> alive = w->GetAliveFlag();
      EnterWidget(w);
      if (*alive) w->MouseMove(lx, ly);
    }
  } else if (w && (x != old_x || y != old_y)) {
    // Sent only when the position changed, so a retest at the same point causes no false moves.
    w->MouseMove(lx, ly);
  }
}

// For use when the widgets may have changed under a resting pointer. During a capture it can only
// end the mouse-over state; otherwise it repeats the last position, provided the pointer is
// inside.
void WidgetManager::RetestMouseOver() {
  if (mLastDownWidget) {
    if (mOverWidget && GetWidgetAt(mLastMouseX, mLastMouseY, nullptr, nullptr) != mLastDownWidget) {
      Widget* old = mOverWidget;
      mOverWidget = nullptr;
      LeaveWidget(old);
    }
  } else if (mMouseIn) {
    MousePosition(mLastMouseX, mLastMouseY);
  }
}

// ---------------------------------------------------------------------------
// Mouse input.

bool WidgetManager::HandleMouseMove(int x, int y) {
  mLastInputUpdateCnt = mUpdateCnt;
  if (mDownButtons) {
    HandleMouseDrag(x, y);
  } else {
    mMouseIn = true;
    MousePosition(x, y);
  }
  if (mInputProcessor) mInputProcessor->MouseMove(x, y);
  return true;
}

void WidgetManager::HandleMouseDrag(int x, int y) {
  mMouseIn = true;
  mLastMouseX = x;
  mLastMouseY = y;
  if (mOverWidget && mOverWidget != mLastDownWidget) {
    Widget* old = mOverWidget;
    mOverWidget = nullptr;
    LeaveWidget(old);
  }
  if (!mLastDownWidget) return;
  Widget* capture = mLastDownWidget;
  const Point abs = capture->GetAbsolutePosition();
  // Relative to the capturing widget, and possibly outside it: with the widget at 100,40 and the
  // pointer at 90,50 it gets -10,10.
  capture->MouseDrag(x - abs.mX, y - abs.mY);
  // The drag may have dropped the capture.
  if (mLastDownWidget != capture) return;
  // Tested after the drag call, since that may have moved the widget. While captured, only the
  // capturing widget can be entered.
  Widget* hit = GetWidgetAt(x, y, nullptr, nullptr);
  if (hit == capture) {
    if (!mOverWidget) {
      mOverWidget = capture;
      EnterWidget(capture);
    }
  } else if (mOverWidget) {
    Widget* old = mOverWidget;
    mOverWidget = nullptr;
    LeaveWidget(old);
  }
}

bool WidgetManager::HandleMouseDown(int x, int y, int click) {
  mLastInputUpdateCnt = mUpdateCnt;
  const int bit = ButtonBit(click);
  mActualDownButtons |= bit;
  // Brings the mouse-over state up to date first, so a widget is entered before it is pressed.
  MousePosition(x, y);
  // A press outside the popup closes it. The hit test below runs afterwards, so the same press
  // reaches what is then at that point.
  if (mPopupWidget && !mPopupWidget->Contains(x, y)) {
    Widget* popup = mPopupWidget;
    mPopupWidget = nullptr;
    RemoveWidget(popup);
  }
  int lx = 0, ly = 0;
  Widget* hit = GetWidgetAt(x, y, &lx, &ly);
  // While one button holds a capture, a second button goes to the same widget, wherever the
  // pointer is.
  Widget* receiver = mLastDownWidget ? mLastDownWidget : hit;
  mDownButtons |= bit;
  mLastDownWidget = receiver;
  if (receiver) {
    if (receiver->WantsFocus()) SetFocus(receiver);
    receiver->mIsDown = true;
    // The hit test gave coordinates local to the widget it found; a different receiver needs its
    // own.
    if (receiver != hit) {
      const Point abs = receiver->GetAbsolutePosition();
      lx = x - abs.mX;
      ly = y - abs.mY;
    }
    receiver->MouseDown(lx, ly, click);
  }
  if (mInputProcessor) mInputProcessor->MouseDown(x, y, click);
  return true;
}

bool WidgetManager::HandleMouseUp(int x, int y, int click) {
  mLastInputUpdateCnt = mUpdateCnt;
  const int bit = ButtonBit(click);
  mActualDownButtons &= ~bit;
  // Only a button whose press was recorded is released to the widget.
  if (mLastDownWidget && (mDownButtons & bit)) {
    Widget* w = mLastDownWidget;
    mDownButtons &= ~bit;
    // The capture lasts until the last button is up: with left and right held (3), releasing left
    // leaves 2 and the capture stays.
    if (!mDownButtons) mLastDownWidget = nullptr;
    w->mIsDown = false;
    // The widget's own coordinates, as for the press (not its parent's).
    const Point abs = w->GetAbsolutePosition();
    w->MouseUp(x - abs.mX, y - abs.mY, click);
  } else {
    mDownButtons &= ~bit;
  }
  // After the release, so that with the capture gone the widget now under the pointer is entered.
  MousePosition(x, y);
  if (mInputProcessor) mInputProcessor->MouseUp(x, y, click);
  return true;
}

void WidgetManager::SendMouseUps(Widget* widget, int buttons) {
  // Pairs of mask bit and release code. A mask of 5 sends release 1 and then release 3.
  static const int kBits[3][2] = {{1, 1}, {2, -1}, {4, 3}};
  for (const auto& b : kBits) {
    if (!(buttons & b[0])) continue;
    widget->mIsDown = false;
    // In the widget's own coordinates, like every other mouse call.
    const Point abs = widget->GetAbsolutePosition();
    widget->MouseUp(mLastMouseX - abs.mX, mLastMouseY - abs.mY, b[1]);
  }
}

void WidgetManager::ReleaseMouseButtons() {
  if (mLastDownWidget && mDownButtons) SendMouseUps(mLastDownWidget, mDownButtons);
  mDownButtons = 0;
  mLastDownWidget = nullptr;
}

bool WidgetManager::HandleMouseWheel(int delta) {
  mLastInputUpdateCnt = mUpdateCnt;
  // The wheel follows the keyboard focus, not the pointer.
  if (mFocusWidget) mFocusWidget->MouseWheel(delta);
  if (mInputProcessor) mInputProcessor->MouseWheel(delta);
  return true;
}

bool WidgetManager::HandleMouseExit() {
  mLastInputUpdateCnt = mUpdateCnt;
  // Keeps RetestMouseOver from entering a widget at the old position after the pointer has gone.
  mMouseIn = false;
  if (mOverWidget) {
    Widget* old = mOverWidget;
    mOverWidget = nullptr;
    LeaveWidget(old);
  }
  return true;
}

bool WidgetManager::HandleMouseHover(int x, int y) {
  mLastInputUpdateCnt = mUpdateCnt;
  if (mInputProcessor) mInputProcessor->MouseHover(x, y);
  return true;
}

bool WidgetManager::HandleMouseLeaveWindow() {
  mLastInputUpdateCnt = mUpdateCnt;
  if (mInputProcessor) mInputProcessor->MouseLeave();
  return true;
}

// ---------------------------------------------------------------------------
// Keyboard.

bool WidgetManager::HandleKeyDown(int key) {
  mLastInputUpdateCnt = mUpdateCnt;
  // The table holds codes 0 to 254; others are not recorded but are still passed on.
  if (key >= 0 && key < 255) mKeyDown[key] = true;
  if (mFocusWidget) mFocusWidget->KeyDown(key);
  if (mInputProcessor) mInputProcessor->KeyDown(key);
  return true;
}

bool WidgetManager::HandleKeyUp(int key) {
  mLastInputUpdateCnt = mUpdateCnt;
  if (key >= 0 && key < 255) mKeyDown[key] = false;
  // Ctrl+Tab belongs to mDefaultTab, as in HandleKeyChar, so neither the focused widget nor the
  // processor sees this release.
  if (key == widget_manager_cpp::kTab && mKeyDown[widget_manager_cpp::kCtrl]) return true;
  if (mFocusWidget) mFocusWidget->KeyUp(key);
  if (mInputProcessor) mInputProcessor->KeyUp(key);
  return true;
}

bool WidgetManager::HandleKeyChar(uint16_t c) {
  mLastInputUpdateCnt = mUpdateCnt;
  if (c == widget_manager_cpp::kTab && mKeyDown[widget_manager_cpp::kCtrl]) {
    if (mDefaultTab) mDefaultTab->KeyChar(static_cast<wchar_t>(c));
    return true;
  }
  if (mFocusWidget) mFocusWidget->KeyChar(static_cast<wchar_t>(c));
  if (mInputProcessor) mInputProcessor->KeyChar(static_cast<wchar_t>(c));
  return true;
}

// ---------------------------------------------------------------------------
// Focus.

void WidgetManager::LostFocus() {
  if (!mHasFocus) return;
  mActualDownButtons = 0;
  // Held keys are released while the focused widget still counts as focused, as their real
  // releases may go to another window. Codes rise, so with Ctrl+Tab held, Tab (9) goes up before
  // Ctrl (17) and is swallowed by HandleKeyUp.
  for (int key = 0; key < 255; ++key)
    if (mKeyDown[key]) HandleKeyUp(key);
  mHasFocus = false;
  // The widget stays in mFocusWidget, so GotFocus can give it the focus back.
  if (mFocusWidget) mFocusWidget->LostFocus();
}

void WidgetManager::GotFocus() {
  if (mHasFocus) return;
  mHasFocus = true;
  if (mFocusWidget) mFocusWidget->GotFocus();
}

// A null widget, or one of another manager, just clears the focus. In an inactive window the new
// widget is only remembered; GotFocus tells it later.
void WidgetManager::SetFocus(Widget* widget) {
  if (widget == mFocusWidget) return;
  if (mFocusWidget) mFocusWidget->LostFocus();
  if (widget && widget->mWidgetManager == this) {
    mFocusWidget = widget;
    if (mHasFocus) widget->GotFocus();
  } else {
    mFocusWidget = nullptr;
  }
}

// Detaches a widget from the input state, ending its mouse-over, capture and focus with the
// matching calls. Each pointer is cleared before its call, so a handler no longer finds the widget
// there.
void WidgetManager::DisableWidget(Widget* widget) {
  if (!widget) return;
  if (widget == mOverWidget) {
    mOverWidget = nullptr;
    LeaveWidget(widget);
  }
  if (widget == mLastDownWidget) {
    mLastDownWidget = nullptr;
    SendMouseUps(widget, mDownButtons);
    mDownButtons = 0;
  }
  if (widget == mFocusWidget) {
    mFocusWidget = nullptr;
    widget->LostFocus();
  }
  if (widget == mBaseModalWidget) mBaseModalWidget = nullptr;
  if (widget == mFaderWidget) mFaderWidget = nullptr;
}

// ---------------------------------------------------------------------------
// Modality.

void WidgetManager::SetBaseModal(Widget* widget, const FlagsModifier& below) {
  // Replaces the modal widget without recording the old one; PushBaseModal does the recording.
  // Widgets below lose the mouse or the focus only if the modifier removes the matching flag.
  mBaseModalWidget = widget;
  mBelowModalFlagsMod = below;
  if (below.mRemoveFlags & WidgetFlags::ALLOW_MOUSE) {
    if (mOverWidget && IsBelow(mOverWidget, widget)) {
      Widget* old = mOverWidget;
      mOverWidget = nullptr;
      LeaveWidget(old);
    }
    if (mLastDownWidget && IsBelow(mLastDownWidget, widget)) {
      Widget* down = mLastDownWidget;
      // Copied before the mask is cleared, because the copy tells which releases to send.
      const int buttons = mDownButtons;
      mDownButtons = 0;
      mLastDownWidget = nullptr;
      SendMouseUps(down, buttons);
    }
  }
  if ((below.mRemoveFlags & WidgetFlags::ALLOW_FOCUS) && mFocusWidget && IsBelow(mFocusWidget, widget)) {
    Widget* old = mFocusWidget;
    mFocusWidget = nullptr;
    old->LostFocus();
  }
}

void WidgetManager::PushBaseModal(Widget* widget) { PushBaseModal(widget, mDefaultBelowModalFlagsMod); }

void WidgetManager::PushBaseModal(Widget* widget, const FlagsModifier& below) {
  PreModalInfo info;
  info.mBaseModalWidget = widget;
  info.mPrevBaseModalWidget = mBaseModalWidget;
  // Recorded before SetBaseModal, which may clear the focus and leave nothing to restore.
  info.mPrevFocusWidget = mFocusWidget;
  info.mPrevBelowModalFlagsMod = mBelowModalFlagsMod;
  mPreModalInfoList.push_back(info);
  SetBaseModal(widget, below);
}

void WidgetManager::PopBaseModal(Widget* widget) {
  bool first = true;
  while (!mPreModalInfoList.empty()) {
    PreModalInfo info = mPreModalInfoList.back();
    // Only the newest modal widget can be popped; any other request changes nothing.
    if (first && info.mBaseModalWidget != widget) return;
    first = false;
    // A record with no previous modal widget does not end the loop while older ones remain. If A
    // was pushed and then disabled, B is pushed over nothing; popping B also unwinds A's record,
    // back to the modifier from before A.
    const bool last = info.mPrevBaseModalWidget != nullptr || mPreModalInfoList.size() == 1;
    SetBaseModal(info.mPrevBaseModalWidget, info.mPrevBelowModalFlagsMod);
    // The earlier focus returns only if no widget has taken it meanwhile.
    if (!mFocusWidget) {
      mFocusWidget = info.mPrevFocusWidget;
      if (mFocusWidget) mFocusWidget->GotFocus();
    }
    mPreModalInfoList.pop_back();
    if (last) break;
  }
}

// ---------------------------------------------------------------------------
// Popup, hooks and mapping.

void WidgetManager::SetPopupWidget(Widget* widget) {
  mPopupWidget = widget;
  AddWidget(widget);
}

void WidgetManager::RemovePopupWidget() {
  if (!mPopupWidget) return;
  Widget* popup = mPopupWidget;
  mPopupWidget = nullptr;
  RemoveWidget(popup);
}

void WidgetManager::SetInputProcessor(std::shared_ptr<InputProcessorBase> processor) {
  mInputProcessor = std::move(processor);
}

void WidgetManager::SetFaderEffect(Widget* widget, std::shared_ptr<WidgetsFaderEffect> effect) {
  // A plain pointer, which DisableWidget clears when that widget is disabled.
  mFaderWidget = widget;
  mFaderEffect = std::move(effect);
}

void WidgetManager::SetScreenMapping(const MappingRect& virtual_rect, const MappingRect& physical_rect) {
  {
    std::lock_guard<std::mutex> l(mMappingLock);
    mVirtual = virtual_rect;
    mPhysical = physical_rect;
  }
  // The offset counts as a margin on both sides: x 80 and width 640 make a width of 800.
  mWidth = virtual_rect.width + 2 * virtual_rect.x;
  mHeight = virtual_rect.height + 2 * virtual_rect.y;
}

void WidgetManager::GetScreenMapping(MappingRect& virtual_rect, MappingRect& physical_rect) {
  std::lock_guard<std::mutex> l(mMappingLock);
  virtual_rect = mVirtual;
  physical_rect = mPhysical;
}

void WidgetManager::PhysicalToVirtual(int& x, int& y) {
  std::lock_guard<std::mutex> l(mMappingLock);
  // A mapping not yet set maps nothing rather than dividing by zero.
  if (mPhysical.width > 0 && mPhysical.height > 0) {
    // Multiplied in 64 bits before dividing, which avoids overflow and keeps precision. With
    // physical x 100 and width 1600 onto virtual x 0 and width 800, 500 becomes 400 * 800 / 1600 =
    // 200.
    x = static_cast<int>((int64_t(x) - mPhysical.x) * mVirtual.width / mPhysical.width) + mVirtual.x;
    y = static_cast<int>((int64_t(y) - mPhysical.y) * mVirtual.height / mPhysical.height) + mVirtual.y;
  }
  // The check keeps the upper bound from falling below zero, which std::clamp does not allow.
  if (mVirtual.width > 0) x = std::clamp(x, 0, mVirtual.width - 1);
  if (mVirtual.height > 0) y = std::clamp(y, 0, mVirtual.height - 1);
}

}  // namespace Pax
