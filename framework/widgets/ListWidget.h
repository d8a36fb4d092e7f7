/*
 * Declares list, scroll bar and slider widgets that talk through small callback interfaces. A list
 * is itself a ScrollListener, so a bar can be given the list as its listener and report to
 * ScrollPosition; a bar is in turn a ButtonListener, so its arrow buttons can report to it. Input
 * arrives through the mouse handlers overridden from Widget. Listener pointers are raw, so a
 * listener must stay alive for as long as its widget may report to it.
 */
#pragma once
// A list of text lines with hilite, selection, sorting and linked columns;
// a scroll bar with arrow buttons, paging and thumb dragging; and a slider.

#include <memory>
#include <string>
#include <vector>

#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/Widget.h"

namespace Pax {

class Font;
class Image;

// The id tells apart several bars that share one listener. The protected, non-virtual destructor
// keeps code from deleting a listener through this interface.
class ScrollListener {
 public:
  virtual void ScrollPosition(int id, double position) = 0;

 protected:
  ~ScrollListener() = default;
};

// The callbacks have empty bodies, so an implementer overrides just the ones it needs.
class ListListener {
 public:
  virtual void LineClicked(int, int, int) {}
  virtual void ListClosed(int) {}
  virtual void HiliteChanged(int, int, int) {}

 protected:
  ~ListListener() = default;
};

class SliderListener {
 public:
  virtual void SliderValueChanged(int id, double value) = 0;

 protected:
  ~SliderListener() = default;
};

class ScrollbarWidget;

class ListWidget : public Widget, public ScrollListener {
 public:
  ListWidget(int id, std::shared_ptr<Font> font, ListListener* listener);

  void Draw(Graphics* g) override;
  void Resize(int x, int y, int width, int height) override;
  using Widget::Resize;
  void MouseMove(int x, int y) override;
  void MouseLeave() override;
  // This override hides the base's other MouseDown forms from name lookup; the using line below
  // brings back the three-argument form, which translates a click code and calls this one.
  void MouseDown(int x, int y, int button, int count) override;
  using Widget::MouseDown;
  void MouseWheel(int delta) override;
  void OnOrderChanged() override;
  // Can run more than once for a single removal: Widget::DetachFromManager calls it for a child,
  // and the parent's base version then calls it again. By then mWidgetManager is already null, so
  // an override has to work with the passed manager and tolerate repetition.
  void OnRemovedFromManager(WidgetManager* manager) override;
  void ScrollPosition(int id, double position) override;

  virtual std::wstring GetSortKey(int index);
  virtual void Sort(bool ascending);
  virtual std::wstring GetStringAt(int index);
  virtual int AddLine(const std::wstring& text, bool alphabetical);
  virtual void SetLine(int index, const std::wstring& text);
  virtual int GetLineCount();
  virtual int FindLine(const std::wstring& text);
  virtual void SetLineColor(const std::wstring& text, const Color& color);
  virtual void SetLineColor(int index, const Color& color);
  virtual void RemoveLine(int index);
  virtual void RemoveAll();
  virtual int GetOptimalWidth();
  virtual int GetOptimalHeight();
  virtual void SetSelection(int index);

  // The item height in use: the field, or the font's height for -1.
  int GetItemHeight();
  // The first list of the chain of linked columns.
  ListWidget* FirstColumn();

  int32_t mId;
  std::shared_ptr<Font> mFont;
  ScrollbarWidget* mScrollbar = nullptr;
  int32_t mJustify = 0;
  std::vector<std::wstring> mLines;
  std::vector<Color> mLineColors;
  double mPosition = 0;
  double mPageSize = 0;
  // -1 lies below the first index, so no line is hilited at the start; the same goes for
  // mSelectIdx.
  int32_t mHiliteIdx = -1;
  int32_t mSelectIdx = -1;
  ListListener* mListListener;
  ListWidget* mParentList = nullptr;
  ListWidget* mChildList = nullptr;
  bool mSortFromChild = false;
  bool mDrawOutline = true;
  int32_t mMaxNumericPlaces = 0;
  // -1 selects the font's height, see GetItemHeight. There is no initializer here, so the
  // constructor has to set it.
  int32_t mItemHeight;
  bool mDrawSelectWhenHilited = false;
  bool mDoFingerWhenHilited = true;
  // Room between the lines and the left and right edges.
  int32_t mTextInset = 4;

 private:
  bool SetHilite(int index);
};

class ScrollbuttonWidget : public ButtonWidget {
 public:
  ScrollbuttonWidget(int id, ButtonListener* listener, int type);
  void Draw(Graphics* g) override;

  bool mHorizontal = false;
  int32_t mType;
};

class ScrollbarWidget : public Widget, public ButtonListener {
 public:
  ScrollbarWidget(int id, ScrollListener* listener);
  ~ScrollbarWidget() override;

  void Update() override;
  void Draw(Graphics* g) override;
  void MouseDown(int x, int y, int button, int count) override;
  void MouseUp(int x, int y, int button, int count) override;
  using Widget::MouseDown;
  using Widget::MouseUp;
  void MouseDrag(int x, int y) override;
  void OnButtonPress(int id) override;
  using ButtonListener::OnButtonPress;
  void OnButtonDownTick(int id) override;

  virtual void SetHideWhenNoScroll(bool hide);
  virtual void SetMaxValue(double value);
  virtual void SetPageSize(double size);
  virtual void SetValue(double value);
  virtual void SetHorizontal(bool horizontal);
  virtual void ResizeScrollbar(int x, int y, int width, int height);
  virtual bool AtBottom();
  virtual void GoToBottom();
  virtual void DrawThumb(Graphics* g, int x, int y, int width, int height);
  virtual int GetTrackSize();
  virtual int GetThumbSize();
  virtual int GetThumbPosition();
  virtual void ClampValue();
  virtual void SetThumbPosition(int position);
  virtual int CompareToThumb(int x, int y);

  // The bar owns its two arrow buttons: its destructor deletes them, so they must not be deleted
  // elsewhere, for instance by RemoveAllWidgets with delete_children set.
  ScrollbuttonWidget* mUpButton;
  ScrollbuttonWidget* mDownButton;
  bool mInvisIfNoScroll = false;
  int32_t mId;
  double mValue = 0;
  double mMaxValue = 0;
  double mPageSize = 0;
  bool mHorizontal = false;
  bool mPressedOnThumb = false;
  int32_t mMouseDownThumbPos = 0;
  int32_t mMouseDownX = 0, mMouseDownY = 0;
  int32_t mUpdateMode = 0;
  int32_t mUpdateAcc = 0;
  int32_t mButtonAcc = 0;
  int32_t mLastMouseX = 0, mLastMouseY = 0;
  ScrollListener* mScrollListener;

 protected:
  // For bars that make arrow buttons of their own: mUpButton and mDownButton
  // start null and the derived bar puts its buttons there (as children) before
  // using the bar; the destructor deletes them as it does its own pair.
  struct NoArrowButtons {};
  ScrollbarWidget(int id, ScrollListener* listener, NoArrowButtons);
};

class Slider : public Widget {
 public:
  Slider(std::shared_ptr<Image> track, std::shared_ptr<Image> thumb, int id, SliderListener* listener);

  void Draw(Graphics* g) override;
  void MouseMove(int x, int y) override;
  void MouseLeave() override;
  // Replaces the base form that maps a click code to button and count, so the four-argument
  // MouseDown is not reached unless the override calls it.
  void MouseDown(int x, int y, int click) override;
  using Widget::MouseDown;
  // The base three-argument MouseUp calls this form first and then the four-argument one.
  void MouseUp(int x, int y) override;
  using Widget::MouseUp;
  void MouseDrag(int x, int y) override;

  virtual void SetValue(double value);
  virtual bool HasTransparencies() { return true; }

  SliderListener* mListener;
  double mVal = 0;
  int32_t mId;
  std::shared_ptr<Image> mTrackImage, mThumbImage;
  bool mDragging = false;
  int32_t mRelX = 0, mRelY = 0;
  bool mHorizontal = true;

 private:
  bool OnThumb(int x, int y);
  void SetCursorKind(int kind);
};

}  // namespace Pax
