#pragma once
// The root of the widget tree: updates and draws it, routes the window's
// input to it (mouse-over tracking, capture, keyboard focus, modality, one
// popup) and then to an installed input processor.

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "framework/widgets/Widget.h"

namespace Pax {

class Graphics;
class Image;
class WidgetHost;
class WidgetsFaderEffect;

// Raw input after the widgets; coordinates are virtual-screen coordinates.
class InputProcessorBase {
 public:
  virtual ~InputProcessorBase() = default;
  virtual void MouseMove(int x, int y) = 0;
  virtual void MouseDown(int x, int y, int click) = 0;
  virtual void MouseUp(int x, int y, int click) = 0;
  virtual void MouseWheel(int delta) = 0;
  virtual void MouseHover(int x, int y) = 0;
  virtual void MouseLeave() = 0;
  virtual void KeyUp(int key) = 0;
  virtual void KeyDown(int key) = 0;
  virtual void KeyChar(wchar_t c) = 0;
};

struct MappingRect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct PreModalInfo {
  Widget* mBaseModalWidget = nullptr;
  Widget* mPrevBaseModalWidget = nullptr;
  Widget* mPrevFocusWidget = nullptr;
  FlagsModifier mPrevBelowModalFlagsMod;
};

class WidgetManager : public WidgetContainer {
 public:
  explicit WidgetManager(WidgetHost* app);
  ~WidgetManager() override;

  // One update; returns the manager's dirty flag.
  bool UpdateFrame();
  bool UpdateFrameSmooth(float fraction);
  // Draws every visible widget into the screen image when anything in the
  // tree was marked dirty since the last such draw (or the screen image is
  // new); true when it drew, false when nothing changed.
  bool DrawScreen();
  // Every dirty marking of the tree reaches the manager's own: it also asks
  // DrawScreen for the next draw.
  using WidgetContainer::MarkDirty;
  void MarkDirty() override;
  void DrawWidgetsTo(Graphics* g);

  // Input, in virtual-screen coordinates. Click codes: 1 left, 2 left double,
  // -1 right, -2 right double, 3 middle; releases 1, -1, 3.
  bool HandleMouseMove(int x, int y);
  bool HandleMouseDown(int x, int y, int click);
  bool HandleMouseUp(int x, int y, int click);
  bool HandleMouseWheel(int delta);
  bool HandleMouseExit();
  bool HandleMouseHover(int x, int y);
  bool HandleMouseLeaveWindow();
  bool HandleKeyDown(int key);
  bool HandleKeyUp(int key);
  bool HandleKeyChar(uint16_t c);

  void SetFocus(Widget* widget) override;
  void GotFocus();
  void LostFocus();
  void MousePosition(int x, int y);
  void RetestMouseOver();
  void ReleaseMouseButtons();
  void DisableWidget(Widget* widget) override;

  void PushBaseModal(Widget* widget);
  void PushBaseModal(Widget* widget, const FlagsModifier& below);
  void PopBaseModal(Widget* widget);
  void SetBaseModal(Widget* widget, const FlagsModifier& below);
  void GetModalFlags(ModalFlags& flags);

  void SetPopupWidget(Widget* widget);
  void RemovePopupWidget();
  void SetInputProcessor(std::shared_ptr<InputProcessorBase> processor);
  void SetFaderEffect(Widget* widget, std::shared_ptr<WidgetsFaderEffect> effect);

  // Window coordinates to virtual ones, clamped to the virtual size. The
  // cursor thread calls it too, so the mapping is guarded.
  void SetScreenMapping(const MappingRect& virtual_rect, const MappingRect& physical_rect);
  void GetScreenMapping(MappingRect& virtual_rect, MappingRect& physical_rect);
  void PhysicalToVirtual(int& x, int& y);

  bool IsKeyDown(int key) const { return key >= 0 && key < 255 && mKeyDown[key]; }
  WidgetHost* GetHost() const { return mApp; }

  Widget* mDefaultTab = nullptr;
  Graphics* mCurG = nullptr;
  WidgetHost* mApp;
  Image* mImage = nullptr;  // the screen image DrawScreen draws into
  // Something was marked dirty since DrawScreen last drew, and the image it
  // drew into.
  bool mDrawWanted = true;
  Image* mDrawnImage = nullptr;
  Widget* mPopupWidget = nullptr;
  bool mHasFocus = true;
  Widget* mFocusWidget = nullptr;
  Widget* mLastDownWidget = nullptr;
  Widget* mOverWidget = nullptr;
  Widget* mBaseModalWidget = nullptr;
  Widget* mFaderWidget = nullptr;
  std::shared_ptr<WidgetsFaderEffect> mFaderEffect;
  FlagsModifier mLostFocusFlagsMod;
  FlagsModifier mBelowModalFlagsMod;
  FlagsModifier mDefaultBelowModalFlagsMod{0, WidgetFlags::ALLOW_MOUSE | WidgetFlags::ALLOW_FOCUS};
  std::list<PreModalInfo> mPreModalInfoList;
  bool mMouseIn = false;
  int mLastMouseX = 0, mLastMouseY = 0;
  int mDownButtons = 0;        // left 1, right 2, middle 4, under the capture
  int mActualDownButtons = 0;  // physically held
  int mLastInputUpdateCnt = 0;
  bool mKeyDown[255] = {};
  int32_t mWidgetFlags = WidgetFlags::DEFAULT;
  std::shared_ptr<InputProcessorBase> mInputProcessor;

 private:
  void EnterWidget(Widget* widget);
  void LeaveWidget(Widget* widget);
  void SendMouseUps(Widget* widget, int buttons);
  void HandleMouseDrag(int x, int y);
  // Hit test with the over flags; a disabled widget counts as none.
  Widget* GetWidgetAt(int x, int y, int* local_x, int* local_y);

  std::mutex mMappingLock;
  MappingRect mVirtual, mPhysical;
};

}  // namespace Pax
