#include "framework/widgets/WidgetManager.h"

#include <algorithm>

#include "framework/graphics/AppHost.h"
#include "framework/graphics/Graphics.h"

namespace Pax {

void WidgetContainer::AddWidget(Widget* widget) {
  if (!widget || std::find(mWidgets.begin(), mWidgets.end(), widget) != mWidgets.end()) return;
  mWidgets.push_back(widget);
  widget->MarkDirty();
}

void WidgetContainer::RemoveWidget(Widget* widget) { mWidgets.remove(widget); }

void WidgetContainer::MarkAllDirty() {
  for (Widget* w : mWidgets) w->MarkDirty();
}

void WidgetContainer::OnSystemColorsChangedAll() {
  for (Widget* w : mWidgets) w->OnSystemColorsChanged();
}

WidgetManager::WidgetManager(AppHost* app) : mApp(app) {}

bool WidgetManager::UpdateFrame() {
  if (mScreenUpdateHook) mScreenUpdateHook(static_cast<float>(mApp ? mApp->GetUpdateDelta() : 0) / 1000.0f);
  bool dirty = false;
  for (Widget* w : mWidgets) {
    w->Update();
    dirty = dirty || w->mDirty;
  }
  return dirty;
}

void WidgetManager::UpdateFrameSmooth(float fraction) {
  for (Widget* w : mWidgets) w->UpdateSmooth(fraction);
}

bool WidgetManager::DrawScreen() {
  if (!mImage) return false;
  Graphics g(mImage);
  bool drew = false;
  for (Widget* w : mWidgets) {
    if (!w->mDirty) continue;
    w->Draw(&g);
    w->mDirty = false;
    drew = true;
  }
  return drew;
}

void WidgetManager::DrawWidgetsTo(Graphics* g) {
  for (Widget* w : mWidgets) w->Draw(g);
}

void WidgetManager::HandleMouseMove(int x, int y) {
  mLastMouseX = x;
  mLastMouseY = y;
  for (Widget* w : mWidgets) w->MouseMove(x, y);
}

namespace {
int button_bit(int click) { return click == 3 ? 4 : click < 0 ? 2 : 1; }
}  // namespace

void WidgetManager::HandleMouseDown(int x, int y, int click) {
  mLastMouseX = x;
  mLastMouseY = y;
  mDownButtons |= button_bit(click);
  for (Widget* w : mWidgets) w->MouseDown(x, y, click);
}

void WidgetManager::HandleMouseUp(int x, int y, int click) {
  mLastMouseX = x;
  mLastMouseY = y;
  mDownButtons &= ~button_bit(click);
  for (Widget* w : mWidgets) w->MouseUp(x, y, click);
}

void WidgetManager::HandleMouseWheel(int notches) {
  for (Widget* w : mWidgets) w->MouseWheel(notches);
}

void WidgetManager::HandleMouseHover(int x, int y) {
  mLastMouseX = x;
  mLastMouseY = y;
}

void WidgetManager::HandleMouseLeaveWindow() {}

void WidgetManager::HandleMouseExit(int x, int y) {
  mLastMouseX = x;
  mLastMouseY = y;
}

void WidgetManager::HandleKeyDown(int key) {
  if (key >= 0 && key < 255) mKeyDown[key] = true;
  for (Widget* w : mWidgets) w->KeyDown(key);
}

void WidgetManager::HandleKeyUp(int key) {
  if (key >= 0 && key < 255) mKeyDown[key] = false;
  for (Widget* w : mWidgets) w->KeyUp(key);
}

void WidgetManager::HandleKeyChar(uint16_t character) {
  for (Widget* w : mWidgets) w->KeyChar(character);
}

void WidgetManager::GotFocus() { mHasFocus = true; }

void WidgetManager::LostFocus() {
  mHasFocus = false;
  for (int key = 0; key < 255; ++key)
    if (mKeyDown[key]) HandleKeyUp(key);
}

void WidgetManager::ReleaseMouseButtons() {
  if (mDownButtons & 1) HandleMouseUp(mLastMouseX, mLastMouseY, 1);
  if (mDownButtons & 2) HandleMouseUp(mLastMouseX, mLastMouseY, -1);
  if (mDownButtons & 4) HandleMouseUp(mLastMouseX, mLastMouseY, 3);
}

void WidgetManager::PhysicalToVirtual(int& x, int& y) {
  std::lock_guard<std::mutex> l(mMappingLock);
  if (mPhysical.width > 0 && mPhysical.height > 0) {
    x = int((int64_t(x) - mPhysical.x) * mVirtual.width / mPhysical.width) + mVirtual.x;
    y = int((int64_t(y) - mPhysical.y) * mVirtual.height / mPhysical.height) + mVirtual.y;
  }
  if (mVirtual.width > 0) x = std::clamp(x, mVirtual.x, mVirtual.x + mVirtual.width - 1);
  if (mVirtual.height > 0) y = std::clamp(y, mVirtual.y, mVirtual.y + mVirtual.height - 1);
}

void WidgetManager::SetScreenMapping(const MappingRect& virtual_rect, const MappingRect& physical_rect) {
  std::lock_guard<std::mutex> l(mMappingLock);
  mVirtual = virtual_rect;
  mPhysical = physical_rect;
}

void WidgetManager::GetScreenMapping(MappingRect& virtual_rect, MappingRect& physical_rect) {
  std::lock_guard<std::mutex> l(mMappingLock);
  virtual_rect = mVirtual;
  physical_rect = mPhysical;
}

}  // namespace Pax
