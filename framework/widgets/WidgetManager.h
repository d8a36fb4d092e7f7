#pragma once
// The widget tree and the manager that updates it, draws it onto the screen
// image and feeds it the window's input.

#include <functional>
#include <list>
#include <mutex>

namespace Pax {

class AppHost;
class Graphics;
class MemoryImage;
class WidgetManager;

class Widget {
 public:
  virtual ~Widget() = default;
  virtual void Update() {}
  virtual void UpdateSmooth(float) {}
  virtual void Draw(Graphics*) {}
  virtual void OnSystemColorsChanged() {}
  virtual void MouseMove(int, int) {}
  virtual void MouseDown(int, int, int) {}
  virtual void MouseUp(int, int, int) {}
  virtual void MouseWheel(int) {}
  virtual void KeyDown(int) {}
  virtual void KeyUp(int) {}
  virtual void KeyChar(uint16_t) {}
  void MarkDirty() { mDirty = true; }

  bool mDirty = true;
  WidgetManager* mWidgetManager = nullptr;
};

class WidgetContainer {
 public:
  virtual ~WidgetContainer() = default;
  void AddWidget(Widget* widget);
  void RemoveWidget(Widget* widget);
  void MarkAllDirty();
  void OnSystemColorsChangedAll();
  const std::list<Widget*>& Widgets() const { return mWidgets; }

 protected:
  std::list<Widget*> mWidgets;  // not owned
};

struct MappingRect {
  int x = 0, y = 0, width = 0, height = 0;
};

class WidgetManager : public WidgetContainer {
 public:
  explicit WidgetManager(AppHost* app);

  // One update: the screen hook gets the update delta in seconds, then the
  // tree updates. True when something became dirty.
  bool UpdateFrame();
  void UpdateFrameSmooth(float fraction);
  // Draws the dirty widgets onto the screen image; true when it drew anything.
  bool DrawScreen();
  void DrawWidgetsTo(Graphics* g);

  // Raw input, live or replayed. Click codes: 1 left, 2 left double, -1
  // right, -2 right double, 3 middle.
  void HandleMouseMove(int x, int y);
  void HandleMouseDown(int x, int y, int click);
  void HandleMouseUp(int x, int y, int click);
  void HandleMouseWheel(int notches);
  void HandleMouseHover(int x, int y);
  void HandleMouseLeaveWindow();
  void HandleMouseExit(int x, int y);
  void HandleKeyDown(int key);
  void HandleKeyUp(int key);
  void HandleKeyChar(uint16_t character);
  // Focus of the application; losing it sends key-ups for held keys.
  void GotFocus();
  void LostFocus();
  // Mouse-ups for the held buttons.
  void ReleaseMouseButtons();

  // Window coordinates to virtual-screen coordinates, clamped to the virtual
  // size. May be called from the cursor thread.
  void PhysicalToVirtual(int& x, int& y);
  void SetScreenMapping(const MappingRect& virtual_rect, const MappingRect& physical_rect);
  void GetScreenMapping(MappingRect& virtual_rect, MappingRect& physical_rect);

  void PushBaseModal(Widget* widget) { mBaseModal.push_back(widget); }
  void PopBaseModal(Widget* widget) { mBaseModal.remove(widget); }

  std::function<void(float)> mScreenUpdateHook;  // called with the update delta in seconds
  bool mKeyDown[255] = {};
  int mDownButtons = 0;  // left 1, right 2, middle 4
  int mLastMouseX = 0, mLastMouseY = 0;
  bool mHasFocus = true;
  MemoryImage* mImage = nullptr;  // the screen image it draws to
  AppHost* mApp;

 private:
  std::mutex mMappingLock;
  MappingRect mVirtual, mPhysical;
  std::list<Widget*> mBaseModal;
};

}  // namespace Pax
