#pragma once
// The widget tree: containers that hold their children in drawing order and
// run the update, draw and hit-test traversals, and the widget, the base of
// every drawable element that takes input.
//
// The tree holds raw pointers and owns nothing: whoever creates a widget adds
// it to a parent, removes it before destroying it, and deletes it.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Color.h"

namespace Pax {

class Graphics;
class Image;
class Widget;
class WidgetManager;

// Bits of a widget's effective flags during a traversal.
struct WidgetFlags {
  enum : int32_t {
    UPDATE = 1,       // Update (or UpdateSmooth) runs
    MARK_DIRTY = 2,   // the update traversal marks the widget dirty
    DRAW = 4,         // the draw traversal calls Draw
    CLIP = 8,         // drawing is clipped to the widget's rectangle
    ALLOW_MOUSE = 16, // the widget and its subtree are hit-tested
    ALLOW_FOCUS = 32, // focus may rest on it under a base-modal widget
    DEFAULT = 0x3D,
  };
};

struct FlagsModifier {
  FlagsModifier() = default;
  FlagsModifier(int32_t add, int32_t remove) : mAddFlags(add), mRemoveFlags(remove) {}
  int32_t Apply(int32_t flags) const { return (flags | mAddFlags) & ~mRemoveFlags; }
  int32_t mAddFlags = 0;
  int32_t mRemoveFlags = 0;
};

// The flags a traversal carries: the over flags hold from the base-modal
// widget upward (and everywhere when there is none), the under flags below it.
struct ModalFlags {
  int32_t GetFlags() const { return mIsOver ? mOverFlags : mUnderFlags; }
  void Modify(const FlagsModifier& m) {
    mOverFlags = m.Apply(mOverFlags);
    mUnderFlags = m.Apply(mUnderFlags);
  }
  int32_t mOverFlags = 0;
  int32_t mUnderFlags = 0;
  bool mIsOver = false;
};

struct Point {
  int mX = 0, mY = 0;
};

class WidgetContainer {
 public:
  WidgetContainer() = default;
  WidgetContainer(const WidgetContainer&) = delete;
  WidgetContainer& operator=(const WidgetContainer&) = delete;
  virtual ~WidgetContainer();

  virtual Rect GetRect();
  virtual bool Intersects(WidgetContainer* other);
  virtual void AddWidget(Widget* widget);
  virtual void RemoveWidget(Widget* widget);
  virtual bool HasWidget(Widget* widget);
  virtual void DisableWidget(Widget* widget);
  virtual void RemoveAllWidgets(bool delete_children, bool recursive);
  virtual void SetFocus(Widget* widget);
  virtual bool IsBelow(Widget* a, Widget* b);
  virtual void MarkAllDirty();
  virtual void BringToFront(Widget* widget);
  virtual void BringToBack(Widget* widget);
  virtual void PutBehind(Widget* widget, Widget* reference);
  virtual void PutInFront(Widget* widget, Widget* reference);
  virtual Point GetAbsolutePosition();
  virtual void MarkDirty(WidgetContainer* child);
  virtual void MarkDirty();
  virtual void MarkDirtyOverlapping(WidgetContainer* child);
  virtual void MarkDirtyOverlapping();
  virtual void OnAddedToManager(WidgetManager* manager);
  virtual void OnRemovedFromManager(WidgetManager* manager);
  virtual void Update();
  virtual void UpdateAll(ModalFlags* flags);
  virtual void UpdateSmooth(float) {}
  virtual void UpdateSmoothAll(ModalFlags* flags, float fraction);
  virtual void Draw(Graphics*) {}
  virtual void DrawAll(ModalFlags* flags, Graphics* g);
  virtual void OnSystemColorsChangedAll();
  virtual void OnSystemColorsChanged() {}

  // Inserts the widget at the requested place, moved as little as needed to
  // keep the children ascending by z order.
  void InsertByZOrder(std::list<Widget*>::iterator where, Widget* widget);
  // The topmost widget under (x, y), in this node's coordinates. found is set
  // when a widget took the point even if it let it fall through.
  Widget* FindWidgetAt(int x, int y, int32_t flags, bool* found, int* local_x, int* local_y);
  const std::list<Widget*>& GetChildren() const { return mWidgets; }
  // A flag that reads false once this node is destroyed. Code that calls out to a listener or an
  // update, which may delete the node (closing a dialog, rebuilding a list), holds it across the
  // call and touches the node afterwards only while it reads true.
  std::shared_ptr<const bool> GetAliveFlag();

  std::list<Widget*> mWidgets;  // bottom first; not owned
  WidgetManager* mWidgetManager = nullptr;
  WidgetContainer* mParent = nullptr;
  bool mUpdateIteratorModified = false;
  std::list<Widget*>::iterator mUpdateIterator = mWidgets.end();
  int32_t mLastWMUpdateCount = 0;
  int32_t mUpdateCnt = 0;
  bool mDirty = false;
  int32_t mX = 0, mY = 0, mWidth = 0, mHeight = 0;
  bool mHasAlpha = false;
  bool mClip = true;
  FlagsModifier mWidgetFlagsMod;
  int32_t mPriority = 0;
  int32_t mZOrder = 0;

 private:
  // Walks in pre-order; 1 when a is met first, -1 for b, 0 for neither.
  int FindFirst(Widget* a, Widget* b);
  std::shared_ptr<bool> mAlive;  // made by the first GetAliveFlag
  void MoveTo(Widget* widget, bool before_reference, Widget* reference, int where);
};

class Widget : public WidgetContainer {
 public:
  Widget();
  ~Widget() override;

  void Update() override;

  virtual void OnOrderChanged() {}
  virtual void SetVisible(bool visible);
  virtual void SetColors(const int colors[][4], int count);
  virtual void SetColors(const int colors[][3], int count);
  virtual void SetColor(int index, const Color& color);
  virtual Color GetColor(int index, const Color& default_color);
  virtual const Color& GetColor(int index);
  virtual void SetDisabled(bool disabled);
  virtual void ShowHandCursor(bool show);
  virtual void Resize(const Rect& rect);
  virtual void Resize(int x, int y, int width, int height);
  virtual void Move(int x, int y);
  virtual bool WantsFocus();
  virtual void DrawOverlay(Graphics* g, int priority);
  virtual void DrawOverlay(Graphics*) {}
  virtual void GotFocus();
  virtual void LostFocus();
  virtual void KeyChar(wchar_t) {}
  virtual void KeyDown(int key);
  virtual void KeyUp(int) {}
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  virtual void MouseMove(int, int) {}
  virtual void MouseDown(int, int, int, int) {}
  virtual void MouseDown(int x, int y, int click);
  virtual void MouseUp(int, int, int, int) {}
  virtual void MouseUp(int x, int y, int click);
  virtual void MouseUp(int, int) {}
  virtual void MouseDrag(int, int) {}
  virtual void MouseWheel(int) {}
  virtual bool IsPointVisible(int, int) { return true; }
  virtual Rect DrawCenteredTextShadowed(Graphics* g, int y, const std::wstring& text, const Color& text_color,
                                        const Color& shadow_color, int dx, int dy);
  virtual Rect DrawCenteredText(Graphics* g, int y, const std::wstring& text);
  virtual int DrawColorCodedString(Graphics* g, const std::wstring& text, int x, int y, int width,
                                   int justification);
  virtual int DrawWrappedText(Graphics* g, const Rect& rect, const std::wstring& text, int line_spacing,
                              int justification);
  virtual int MeasureWrappedTextHeight(Graphics* g, int width, const std::wstring& text, int line_spacing);
  virtual int CountDigits(int n);
  virtual void DrawNumberFromDigitStrip(Graphics* g, int n, int x, int y, Image* strip, int spacing);
  virtual bool Contains(int x, int y);
  virtual Rect GetInsetRect();
  virtual void OnActivate() {}
  virtual void OnDeactivate() {}

  void RunActivation();
  void RunDeactivation();
  // Clears every reference the manager holds to this subtree.
  void DetachFromManager();

  bool mVisible = true;
  bool mMouseVisible = true;
  bool mDisabled = false;
  bool mHasFocus = false;
  bool mIsDown = false;
  bool mIsOver = false;
  bool mHasTransparencies = false;
  std::vector<Color> mColors;
  int32_t mMouseInsetLeft = 0, mMouseInsetTop = 0, mMouseInsetRight = 0, mMouseInsetBottom = 0;
  bool mDoFinger = false;  // show the hand cursor over it
  bool mWantsFocus = false;
  Widget* mTabPrev = nullptr;
  Widget* mTabNext = nullptr;
  bool mActivated = false;

  // The colour-escape switch handed to the drawing context by the text functions.
  static bool sWriteColoredString;
};

}  // namespace Pax
