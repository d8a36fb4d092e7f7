/*
 * Implements a list of text lines with linked columns, the scroll bar that moves it, and a
 * separate slider. Columns form a chain through mParentList and mChildList, and operations on rows
 * walk it from FirstColumn so that one index means the same row in each column. The list gives its
 * bar the line count and page size; the bar clamps its value and reports it to its listener, and a
 * list in that role passes the position down to its child columns. Listeners may delete the widget
 * that calls them, so code that goes on after a report first checks the flag from GetAliveFlag.
 * The slider keeps a value from 0 to 1 and reports changes made with the mouse.
 */
#include "framework/widgets/ListWidget.h"

#include <algorithm>
#include <numeric>

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"

namespace Pax {

namespace {
// Does nothing for a widget that has no manager, or whose manager has no host yet.
void SetAppCursor(Widget* w, int kind) {
  if (w->mWidgetManager && w->mWidgetManager->mApp) w->mWidgetManager->mApp->SetCursorKind(kind);
}
}  // namespace

// ---------------------------------------------------------------------------
// List.

ListWidget::ListWidget(int id, std::shared_ptr<Font> font, ListListener* listener)
    : mId(id), mFont(std::move(font)), mListListener(listener) {
  mItemHeight = mFont ? mFont->GetHeight() : -1;
  // Draw reads these by index: 0 background, 1 outline, 2 text, 3 hilited text, 4 bar behind a
  // selected line, 5 selected text.
  static const int kColors[][3] = {{255, 255, 255}, {255, 255, 255}, {0, 0, 0},
                                   {0, 192, 0},     {0, 0, 128},     {255, 255, 255}};
  SetColors(kColors, 6);
}

// A stored height of -1 means the font decides. Without a font the answer is 0, which callers that
// divide by it must check for.
int ListWidget::GetItemHeight() {
  if (mItemHeight != -1) return mItemHeight;
  return mFont ? mFont->GetHeight() : 0;
}

// Lets an operation called on any column reach the whole chain, not just the columns below it.
ListWidget* ListWidget::FirstColumn() {
  ListWidget* first = this;
  while (first->mParentList) first = first->mParentList;
  return first;
}

void ListWidget::Resize(int x, int y, int width, int height) {
  Widget::Resize(x, y, width, height);
  // The 8 below is the 4-pixel margin at top and bottom. A list 108 high with 20-pixel lines shows
  // (108 - 8) / 20 = 5 lines.
  const int item = GetItemHeight();
  // An item height of 0 (a font that failed to load) fits one line.
  mPageSize = item > 0 && item + 8 < mHeight ? (mHeight - 8) / item : 1;
  if (mScrollbar) mScrollbar->SetPageSize(mPageSize);
}

int ListWidget::GetOptimalWidth() {
  int widest = 0;
  if (mFont)
    for (const std::wstring& line : mLines) widest = std::max(widest, mFont->StringWidth(line));
  return widest + 2 * mTextInset + 8;
}

// Adds the same 8 pixels that Resize takes off, so 5 lines of 20 ask for 108 and get a page of 5.
int ListWidget::GetOptimalHeight() { return GetItemHeight() * static_cast<int>(mLines.size()) + 8; }

void ListWidget::Draw(Graphics* g) {
  g->SetColor(GetColor(0));
  g->FillRect(0, 0, mWidth, mHeight);
  // Text and line backgrounds each draw through a copy with its own clip: text stops at the inset,
  // backgrounds run the full width. The caller's g stays unclipped for the outline at the end.
  Graphics text(*g);
  text.ClipRect(mTextInset, 4, mWidth - 2 * mTextInset, mHeight - 8);
  text.SetFont(mFont);
  Graphics back(*g);
  back.ClipRect(0, 4, mWidth, mHeight - 8);
  const int item = GetItemHeight();
  const int count = static_cast<int>(mLines.size());
  const int first = static_cast<int>(mPosition);
  const int last = std::min(first + static_cast<int>(mPageSize) + 1, count - 1);
  // Centres the text in a line taller than its font: height 24 with a 16-pixel font moves it down
  // by 4. A height taken from the font leaves nothing to split.
  const int text_offset = mItemHeight == -1 || !mFont ? 0 : (mItemHeight - mFont->GetHeight()) / 2;
  for (int i = std::max(first, 0); i <= last; ++i) {
    const int y = static_cast<int>((i - mPosition) * item);
    if (i == mSelectIdx || (i == mHiliteIdx && mDrawSelectWhenHilited)) {
      back.SetColor(GetColor(4));
      back.FillRect(0, y + 4, mWidth, item);
    }
    // The hilite colour wins over the selection colour when one line is both.
    if (i == mHiliteIdx)
      text.SetColor(GetColor(3));
    else if (i == mSelectIdx && mColors.size() > 5)
      text.SetColor(GetColor(5));
    else
      text.SetColor(static_cast<size_t>(i) < mLineColors.size() ? mLineColors[i] : GetColor(2));
    const int w = mFont ? mFont->StringWidth(mLines[i]) : 0;
    // Justify 0 is left, 1 is centred and other values are right. A 60-pixel text in a 200-pixel
    // list is centred at (200 - 60) / 2 = 70.
    const int x = mJustify == 0 ? mTextInset : mJustify == 1 ? (mWidth - w) / 2 : mWidth - w - mTextInset;
    text.DrawString(mLines[i], x, (mFont ? mFont->GetAscent() : 0) + y + 4 + text_offset);
  }
  if (mDrawOutline) {
    g->SetColor(GetColor(1));
    g->DrawRect(0, 0, mWidth - 1, mHeight - 1);
  }
}

void ListWidget::MouseMove(int, int y) {
  const int item = GetItemHeight();
  const int count = static_cast<int>(mLines.size());
  int index = -1;
  // With no item height no line can be hit.
  if (item > 0) {
    index = static_cast<int>((y - 4) / item + mPosition);
    if (index < 0 || index >= count) index = -1;
  }
  // False from SetHilite means a listener deleted this list, so no member may be touched after it.
  if (index != mHiliteIdx && !SetHilite(index)) return;
  SetAppCursor(this, mHiliteIdx != -1 && mDoFingerWhenHilited ? 1 : 0);
}

void ListWidget::MouseLeave() {
  if (!SetHilite(-1)) return;
  SetAppCursor(this, 0);
}

// Every column takes the hilite and tells its listener of a change; a listener may delete this
// list or a column, which ends the walk. False when this list is gone.
bool ListWidget::SetHilite(int index) {
  const std::shared_ptr<const bool> alive = GetAliveFlag();
  for (ListWidget* l = FirstColumn(); l; l = l->mChildList) {
    const int old = l->mHiliteIdx;
    // Stored before the report, so a listener that looks at this column finds the new index.
    l->mHiliteIdx = index;
    if (l->mListListener && old != index) {
      const std::shared_ptr<const bool> column_alive = l->GetAliveFlag();
      l->mListListener->HiliteChanged(l->mId, old, index);
      if (!*alive) return false;
      if (!*column_alive) return true;
    }
    l->MarkDirty();
  }
  return true;
}

// Uses the line hilited by the last mouse move, not the click position. A click with no line
// hilited is not reported.
void ListWidget::MouseDown(int, int, int, int count) {
  if (mHiliteIdx != -1 && mListListener) mListListener->LineClicked(mId, mHiliteIdx, count);
}

void ListWidget::MouseWheel(int delta) {
  if (!mScrollbar || delta == 0) return;
  // Each call moves by 5 lines whatever the size of delta, up for a positive one. SetValue keeps
  // the result in range.
  mScrollbar->SetValue(mScrollbar->mValue + (delta > 0 ? -5 : 5));
}

// Passes the position down the chain only. For all columns to scroll together, the bar has to
// report to the first one.
void ListWidget::ScrollPosition(int id, double position) {
  if (mChildList) mChildList->ScrollPosition(id, position);
  mPosition = position;
  MarkDirty();
}

// Brings the child column and the bar back above this list after its place in the drawing order
// has changed.
void ListWidget::OnOrderChanged() {
  if (!mWidgetManager) return;
  if (mChildList) mWidgetManager->PutInFront(mChildList, this);
  if (mScrollbar) mWidgetManager->PutInFront(mScrollbar, this);
}

void ListWidget::OnRemovedFromManager(WidgetManager* manager) {
  Widget::OnRemovedFromManager(manager);
  // The report comes last, as nothing here needs the list after the listener has run.
  if (mListListener) mListListener->ListClosed(mId);
}

int ListWidget::AddLine(const std::wstring& text, bool alphabetical) {
  int index = static_cast<int>(mLines.size());
  // Inserts before the first greater line, so a text equal to others lands after them. With "a",
  // "c", "c", adding "b" gives index 1 and adding "c" gives 3. This puts the line in order only if
  // the lines are already sorted.
  if (alphabetical) {
    for (size_t i = 0; i < mLines.size(); ++i) {
      if (mLines[i].compare(text) > 0) {
        index = static_cast<int>(i);
        break;
      }
    }
  }
  const Color color = GetColor(2);
  // The other columns get "-" in the same row, which keeps rows aligned until their own text is
  // set with SetLine at the returned index. A column with fewer lines takes the row at its end.
  for (ListWidget* l = FirstColumn(); l; l = l->mChildList) {
    const size_t at = std::min<size_t>(index, l->mLines.size());
    l->mLines.insert(l->mLines.begin() + at, l == this ? text : std::wstring(L"-"));
    l->mLineColors.insert(l->mLineColors.begin() + std::min<size_t>(at, l->mLineColors.size()), color);
    l->MarkDirty();
  }
  // Follows the walk because a new maximum can make the bar report to its listener, which should
  // find the row in all columns.
  if (mScrollbar) mScrollbar->SetMaxValue(static_cast<double>(mLines.size()));
  return index;
}

// The index is not checked and must name an existing line. Only this column changes.
void ListWidget::SetLine(int index, const std::wstring& text) {
  mLines[index] = text;
  MarkDirty();
}

std::wstring ListWidget::GetStringAt(int index) { return mLines[index]; }

int ListWidget::GetLineCount() { return static_cast<int>(mLines.size()); }

// Compares whole texts exactly and returns the first match among duplicates, or -1 for none.
int ListWidget::FindLine(const std::wstring& text) {
  for (size_t i = 0; i < mLines.size(); ++i)
    if (mLines[i] == text) return static_cast<int>(i);
  return -1;
}

// An unknown text becomes index -1, which the other overload ignores.
void ListWidget::SetLineColor(const std::wstring& text, const Color& color) { SetLineColor(FindLine(text), color); }

void ListWidget::SetLineColor(int index, const Color& color) {
  if (index < 0 || index >= static_cast<int>(mLines.size())) return;
  for (ListWidget* l = FirstColumn(); l; l = l->mChildList) {
    if (static_cast<size_t>(index) < l->mLineColors.size()) l->mLineColors[index] = color;
    l->MarkDirty();
  }
}

void ListWidget::RemoveLine(int index) {
  // Lets the -1 of a failed FindLine pass through without effect.
  if (index < 0) return;
  for (ListWidget* l = FirstColumn(); l; l = l->mChildList) {
    if (static_cast<size_t>(index) < l->mLines.size()) l->mLines.erase(l->mLines.begin() + index);
    if (static_cast<size_t>(index) < l->mLineColors.size()) l->mLineColors.erase(l->mLineColors.begin() + index);
    l->MarkDirty();
  }
  // A smaller maximum can pull the bar back. With 10 lines, a page of 5 and value 5, removing a
  // line lowers the limit to 9 - 5 = 4, and the bar reports 4.
  if (mScrollbar) mScrollbar->SetMaxValue(static_cast<double>(mLines.size()));
}

void ListWidget::RemoveAll() {
  for (ListWidget* l = FirstColumn(); l; l = l->mChildList) {
    l->mLines.clear();
    l->mLineColors.clear();
    // Both indices are cleared with the lines, or they would mark whatever lines are added next.
    l->mHiliteIdx = -1;
    l->mSelectIdx = -1;
    l->MarkDirty();
  }
  if (mScrollbar) mScrollbar->SetMaxValue(0);
}

// No range check is needed: Draw only compares the index with the lines it draws, so -1 or one
// past the end marks nothing. No listener is told.
void ListWidget::SetSelection(int index) {
  for (ListWidget* l = FirstColumn(); l; l = l->mChildList) {
    l->mSelectIdx = index;
    l->MarkDirty();
  }
}

std::wstring ListWidget::GetSortKey(int index) {
  std::wstring key = mLines[index];
  // Leading zeros make a text comparison order numbers by value. With 3 places, "7" becomes "007"
  // and sorts before "012", whereas plain "12" would come before "7". Any shorter text is padded,
  // not just digits.
  if (static_cast<int>(key.size()) < mMaxNumericPlaces) key.insert(0, mMaxNumericPlaces - key.size(), L'0');
  // The child columns' keys join this one, so they settle ties, or lead when mSortFromChild is
  // set. Each child column must have a line at this index.
  if (mChildList) {
    const std::wstring next = mChildList->GetSortKey(index);
    key = mSortFromChild ? next + key : key + next;
  }
  return key;
}

// Sorts row numbers by keys built once, then applies that one order to all columns, so rows stay
// whole. Keys "b", "a", "c" give the ascending order 1, 0, 2.
void ListWidget::Sort(bool ascending) {
  const int count = static_cast<int>(mLines.size());
  std::vector<std::wstring> keys(count);
  for (int i = 0; i < count; ++i) keys[i] = GetSortKey(i);
  std::vector<int> order(count);
  std::iota(order.begin(), order.end(), 0);
  // A bubble sort swaps only neighbours out of order, so equal keys keep theirs.
  for (int pass = 0; pass < count; ++pass) {
    bool swapped = false;
    // Each pass carries the last key in sort order to the end, so the next can stop one pair
    // earlier: 4 lines take 3 comparisons, then 2, then 1.
    for (int i = 0; i + 1 < count - pass; ++i) {
      const int c = keys[order[i]].compare(keys[order[i + 1]]);
      if (ascending ? c > 0 : c < 0) {
        std::swap(order[i], order[i + 1]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
  for (ListWidget* l = FirstColumn(); l; l = l->mChildList) {
    std::vector<std::wstring> lines;
    std::vector<Color> colors;
    for (int i : order) {
      // A column may have fewer lines or colours than the one sorted; rows it lacks are skipped.
      if (static_cast<size_t>(i) < l->mLines.size()) lines.push_back(l->mLines[i]);
      if (static_cast<size_t>(i) < l->mLineColors.size()) colors.push_back(l->mLineColors[i]);
    }
    l->mLines.swap(lines);
    l->mLineColors.swap(colors);
    l->MarkDirty();
  }
}

// ---------------------------------------------------------------------------
// Scroll bar.

ScrollbuttonWidget::ScrollbuttonWidget(int id, ButtonListener* listener, int type)
    : ButtonWidget(id, listener), mType(type) {}

ScrollbarWidget::ScrollbarWidget(int id, ScrollListener* listener) : mId(id), mScrollListener(listener) {
  // The ids 0 and 1 give the direction: OnButtonPress and OnButtonDownTick add 1 for id 1 and
  // subtract 1 otherwise. Everything starts disabled until ClampValue finds something to scroll.
  mUpButton = new ScrollbuttonWidget(0, this, 0);
  mDownButton = new ScrollbuttonWidget(1, this, 0);
  mUpButton->SetDisabled(true);
  mDownButton->SetDisabled(true);
  AddWidget(mUpButton);
  AddWidget(mDownButton);
  mDisabled = true;
}

// Leaves both buttons null. ClampValue, GetTrackSize and Draw use them without a check, so they
// have to be set before any of these runs.
ScrollbarWidget::ScrollbarWidget(int id, ScrollListener* listener, NoArrowButtons)
    : mUpButton(nullptr), mDownButton(nullptr), mId(id), mScrollListener(listener) {
  mDisabled = true;
}

ScrollbarWidget::~ScrollbarWidget() {
  // The buttons are taken out of the child list before they are deleted, so the base class is not
  // left with dangling pointers.
  RemoveAllWidgets(false, false);
  delete mUpButton;
  delete mDownButton;
}

void ScrollbarWidget::SetHideWhenNoScroll(bool hide) {
  mInvisIfNoScroll = hide;
  // Hides the bar at once; ClampValue shows it again when the maximum exceeds the page. Passing
  // false leaves the present visibility as it is.
  if (hide) {
    SetVisible(false);
    mDownButton->SetVisible(false);
    mUpButton->SetVisible(false);
  }
}

// The scroll listener may delete the bar: after each report the bar goes on only while it lives.
void ScrollbarWidget::SetMaxValue(double value) {
  const std::shared_ptr<const bool> alive = GetAliveFlag();
  mMaxValue = value;
  ClampValue();
  if (*alive) MarkDirty();
}

void ScrollbarWidget::SetPageSize(double size) {
  const std::shared_ptr<const bool> alive = GetAliveFlag();
  mPageSize = size;
  ClampValue();
  if (*alive) MarkDirty();
}

// Reports the value even if it did not change. A value out of range is reported twice with the
// same clamped figure, first by ClampValue and then here, so listeners must accept repeats.
void ScrollbarWidget::SetValue(double value) {
  const std::shared_ptr<const bool> alive = GetAliveFlag();
  mValue = value;
  ClampValue();
  if (!*alive) return;
  if (mScrollListener) mScrollListener->ScrollPosition(mId, mValue);
  if (*alive) MarkDirty();
}

void ScrollbarWidget::SetHorizontal(bool horizontal) {
  mHorizontal = horizontal;
  mUpButton->mHorizontal = horizontal;
  mDownButton->mHorizontal = horizontal;
}

void ScrollbarWidget::ResizeScrollbar(int x, int y, int width, int height) {
  Resize(x, y, width, height);
  // Each button is a square as wide as the bar is thick. A vertical bar of 16 by 200 has them at 0
  // and 184, with a track of 168 between.
  if (mHorizontal) {
    mUpButton->Resize(0, 0, height, height);
    mDownButton->Resize(width - height, 0, height, height);
  } else {
    mUpButton->Resize(0, 0, width, width);
    mDownButton->Resize(0, height - width, width, width);
  }
}

// Counts as bottom within one line of the end: maximum 20, page 5 and value 14 leave 1, which is
// enough.
bool ScrollbarWidget::AtBottom() { return mMaxValue - mPageSize - mValue <= 1.0; }

void ScrollbarWidget::GoToBottom() {
  mValue = mMaxValue - mPageSize;
  ClampValue();
  SetValue(mValue);
}

// The buttons are square, so their width serves for both directions.
int ScrollbarWidget::GetTrackSize() { return (mHorizontal ? mWidth : mHeight) - 2 * mUpButton->mWidth; }

int ScrollbarWidget::GetThumbSize() {
  if (mMaxValue < mPageSize || mMaxValue <= 0) return 0;
  // The thumb covers the visible share of the track: 168 * 5 / 20 = 42 pixels for a page of 5 out
  // of 20. The lower limit of 8 keeps it large enough to grab in long lists.
  return std::max(8, static_cast<int>(GetTrackSize() * mPageSize / mMaxValue + 0.5));
}

int ScrollbarWidget::GetThumbPosition() {
  const int button = mUpButton->mWidth;
  // Nothing to scroll (maximum at or below the page): the thumb rests at the top.
  if (mMaxValue <= mPageSize) return button;
  // Maps the value onto the room the thumb has. With track 168, thumb 42, maximum 20, page 5 and
  // value 10, that is 126 * 10 / 15 = 84, plus the 16-pixel button, so 100.
  return static_cast<int>((GetTrackSize() - GetThumbSize()) * mValue / (mMaxValue - mPageSize) + 0.5) + button;
}

void ScrollbarWidget::SetThumbPosition(int position) {
  const int room = GetTrackSize() - GetThumbSize();
  // A thumb that fills the track has nowhere to go: the value stays.
  if (room == 0) return;
  // The reverse of GetThumbPosition: position 100 gives 15 * (100 - 16) / 126 = 10. Positions
  // beyond the track are clamped by SetValue.
  SetValue((mMaxValue - mPageSize) * (position - mUpButton->mWidth) / room);
}

// Answers -1 before the thumb, 0 on it and 1 after it. A thumb at 100 with size 42 covers 100 to
// 141; 142 is already after.
int ScrollbarWidget::CompareToThumb(int x, int y) {
  const int p = mHorizontal ? x : y;
  const int pos = GetThumbPosition();
  if (p < pos) return -1;
  if (p >= pos + GetThumbSize()) return 1;
  return 0;
}

void ScrollbarWidget::ClampValue() {
  const double old = mValue;
  // The upper limit has to come first. With maximum 3 and page 5 it gives -2, which the next line
  // raises to 0; the other way round, -2 would remain.
  if (mValue > mMaxValue - mPageSize) mValue = mMaxValue - mPageSize;
  if (mValue < 0) mValue = 0;
  const bool nothing = mMaxValue <= mPageSize;
  SetDisabled(nothing);
  mUpButton->SetDisabled(nothing);
  mDownButton->SetDisabled(nothing);
  if (mInvisIfNoScroll) {
    SetVisible(!nothing);
    mDownButton->SetVisible(!nothing);
    mUpButton->SetVisible(!nothing);
  }
  // Reports only a value that clamping changed. It stays the last step because the listener may
  // delete the bar.
  if (mValue != old && mScrollListener) mScrollListener->ScrollPosition(mId, mValue);
}

void ScrollbarWidget::MouseDown(int x, int y, int, int) {
  const std::shared_ptr<const bool> alive = GetAliveFlag();
  if (!mDisabled) {
    const int c = CompareToThumb(x, y);
    if (c < 0) {
      SetValue(mValue - mPageSize);
      if (!*alive) return;
      // Mode 1 pages back and mode 2 forward while the button is held; Update does the repeating.
      mUpdateMode = 1;
      mUpdateAcc = 0;
    } else if (c == 0) {
      mPressedOnThumb = true;
      // The thumb and mouse positions at the press are the fixed base for the drag.
      mMouseDownThumbPos = GetThumbPosition();
      mMouseDownX = x;
      mMouseDownY = y;
    } else {
      SetValue(mValue + mPageSize);
      if (!*alive) return;
      mUpdateMode = 2;
      mUpdateAcc = 0;
    }
  }
  mLastMouseX = x;
  mLastMouseY = y;
}

void ScrollbarWidget::MouseDrag(int x, int y) {
  if (mPressedOnThumb) {
    const std::shared_ptr<const bool> alive = GetAliveFlag();
    // Measures from the press, not from the last move, so rounding does not build up. Pressed at
    // 110 with the thumb at 100, a mouse at 120 puts the thumb at 110.
    SetThumbPosition(mMouseDownThumbPos + (mHorizontal ? x - mMouseDownX : y - mMouseDownY));
    if (!*alive) return;
  }
  mLastMouseX = x;
  mLastMouseY = y;
}

void ScrollbarWidget::MouseUp(int, int, int, int) {
  mUpdateMode = 0;
  mPressedOnThumb = false;
  MarkDirty();
}

void ScrollbarWidget::Update() {
  Widget::Update();
  if (mUpdateMode == 0) return;
  const int want = mUpdateMode == 1 ? -1 : 1;
  // Paging goes on only while the thumb has not reached the mouse; once it has, the mode ends and
  // the track loses its dark colour.
  if (CompareToThumb(mLastMouseX, mLastMouseY) == want) {
    if (++mUpdateAcc >= 25) {
      const std::shared_ptr<const bool> alive = GetAliveFlag();
      SetValue(mValue + want * mPageSize);
      if (!*alive) return;
      // The first repeat takes 25 updates; restarting from 20 makes the later ones come every 5.
      mUpdateAcc = 20;
    }
  } else {
    mUpdateMode = 0;
    MarkDirty();
  }
}

void ScrollbarWidget::OnButtonPress(int id) {
  mButtonAcc = 0;
  SetValue(mValue + (id == 1 ? 1 : -1));
}

void ScrollbarWidget::OnButtonDownTick(int id) {
  if (++mButtonAcc >= 25) {
    const std::shared_ptr<const bool> alive = GetAliveFlag();
    SetValue(mValue + (id == 1 ? 1 : -1));
    if (!*alive) return;
    // After the first 25 ticks the counter stays one short of the limit, so the value moves on
    // every further tick. OnButtonPress sets it back to 0.
    mButtonAcc = 24;
  }
}

void ScrollbarWidget::DrawThumb(Graphics* g, int x, int y, int w, int h) {
  g->SetColor(Color(212, 212, 212));
  g->FillRect(x, y, w, h);
  g->SetColor(Color(255, 255, 255));
  g->FillRect(x + 1, y + 1, w - 2, 1);
  g->FillRect(x + 1, y + 1, 1, h - 2);
  g->SetColor(Color(0, 0, 0));
  g->FillRect(x, y + h - 1, w, 1);
  g->FillRect(x + w - 1, y, 1, h);
  g->SetColor(Color(132, 132, 132));
  g->FillRect(x + 1, y + h - 2, w - 2, 1);
  g->FillRect(x + w - 2, y + 1, 1, h - 2);
}

void ScrollbarWidget::Draw(Graphics* g) {
  const int button = mUpButton->mWidth;
  const int pos = GetThumbPosition(), size = GetThumbSize();
  const int length = mHorizontal ? mWidth : mHeight;
  const Color dark(48, 48, 48), light(232, 232, 232);
  auto fill = [&](int from, int to) {
    if (to <= from) return;
    if (mHorizontal)
      g->FillRect(from, 0, to - from, mHeight);
    else
      g->FillRect(0, from, mWidth, to - from);
  };
  // The part of the track being paged through is drawn dark.
  g->SetColor(mUpdateMode == 1 ? dark : light);
  fill(button, pos);
  if (size > 0) {
    if (mHorizontal)
      DrawThumb(g, pos, 0, size, mHeight);
    else
      DrawThumb(g, 0, pos, mWidth, size);
  }
  g->SetColor(mUpdateMode == 2 ? dark : light);
  // With no thumb, size is 0 and pos is the end of the first button, so this fill covers the whole
  // track.
  fill(pos + size, length - button);
}

void ScrollbuttonWidget::Draw(Graphics* g) {
  g->SetColor(Color(212, 212, 212));
  g->FillRect(0, 0, mWidth, mHeight);
  int offset = 0;
  if (mIsDown && mIsOver && !mDisabled) {
    g->SetColor(Color(132, 132, 132));
    g->DrawRect(0, 0, mWidth - 1, mHeight - 1);
    // Moves the arrow one pixel right and down, so that the button looks pressed.
    offset = 1;
  } else {
    g->SetColor(Color(212, 212, 212));
    g->FillRect(0, 0, mWidth, mHeight);
    g->SetColor(Color(255, 255, 255));
    g->FillRect(1, 1, mWidth - 2, 1);
    g->FillRect(1, 1, 1, mHeight - 2);
    g->SetColor(Color(0, 0, 0));
    g->FillRect(0, mHeight - 1, mWidth, 1);
    g->FillRect(mWidth - 1, 0, 1, mHeight);
    g->SetColor(Color(132, 132, 132));
    g->FillRect(1, mHeight - 2, mWidth - 2, 1);
    g->FillRect(mWidth - 2, 1, 1, mHeight - 2);
  }
  g->SetColor(mDisabled ? Color(132, 132, 132) : Color(0, 0, 0));
  // Types 3 and 4 get a sideways arrow even when mHorizontal is not set.
  const bool vertical = !mHorizontal && mType != 3 && mType != 4;
  for (int i = 0; i < 4; ++i) {
    // Builds the arrow from four strips, 1, 3, 5 and 7 pixels long. On a 16-pixel button the first
    // starts at x 7 and the last at 4. The up arrow places them downward from its tip, the down
    // arrow upward.
    if (vertical) {
      const int x = mWidth / 2 - i - 1 + offset;
      const bool up = mId == 0 || mType == 1;
      const int y = up ? (mHeight - 4) / 2 + i + offset : (mHeight - 4) / 2 - i + 3 + offset;
      g->FillRect(x, y, 2 * i + 1, 1);
    } else {
      const int y = mHeight / 2 - i - 1 + offset;
      const bool left = mId == 0 || mType == 3;
      const int x = left ? (mWidth - 4) / 2 + i + offset : (mWidth - 4) / 2 - i + 3 + offset;
      g->FillRect(x, y, 1, 2 * i + 1);
    }
  }
}

// ---------------------------------------------------------------------------
// Slider.

Slider::Slider(std::shared_ptr<Image> track, std::shared_ptr<Image> thumb, int id, SliderListener* listener)
    : mListener(listener), mId(id), mTrackImage(std::move(track)), mThumbImage(std::move(thumb)) {}

void Slider::SetCursorKind(int kind) { SetAppCursor(this, kind); }

// Unlike a drag, setting the value from code does not call the listener.
void Slider::SetValue(double value) {
  mVal = std::clamp(value, 0.0, 1.0);
  MarkDirtyOverlapping();
}

bool Slider::OnThumb(int x, int y) {
  if (!mThumbImage) return false;
  if (mHorizontal) {
    // Draw uses the same formula, so the hit area matches the picture. With width 200, thumb 20
    // and value 0.5, the thumb covers 90 to 109. Only the position along the slider counts.
    const int tx = static_cast<int>((mWidth - mThumbImage->mWidth) * mVal);
    return x >= tx && x < tx + mThumbImage->mWidth;
  }
  const int ty = static_cast<int>((mHeight - mThumbImage->mHeight) * mVal);
  return y >= ty && y < ty + mThumbImage->mHeight;
}

void Slider::MouseDown(int x, int y, int) {
  if (OnThumb(x, y)) {
    SetCursorKind(2);
    // Remembers where on the thumb it was grabbed, so it does not jump under the mouse: a press at
    // 95 on a thumb at 90 stores 5.
    if (mHorizontal)
      mRelX = x - static_cast<int>((mWidth - mThumbImage->mWidth) * mVal);
    else
      mRelY = y - static_cast<int>((mHeight - mThumbImage->mHeight) * mVal);
    mDragging = true;
  } else {
    const int length = mHorizontal ? mWidth : mHeight;
    // A click beside the thumb jumps there without starting a drag: 50 of 200 gives 0.25. The
    // listener learns of it in MouseUp.
    if (length > 0) SetValue(static_cast<double>(mHorizontal ? x : y) / length);
  }
}

void Slider::MouseDrag(int x, int y) {
  if (!mDragging || !mThumbImage) return;
  const int room = mHorizontal ? mWidth - mThumbImage->mWidth : mHeight - mThumbImage->mHeight;
  // A thumb as long as the track cannot move: the value stays.
  if (room == 0) return;
  const double old = mVal;
  // Takes the grab offset off before dividing by the room: mouse 140, offset 5 and room 180 give
  // 135 / 180 = 0.75. Moves past an end are clamped on the next line.
  const double v = mHorizontal ? static_cast<double>(x - mRelX) / room : static_cast<double>(y - mRelY) / room;
  mVal = std::clamp(v, 0.0, 1.0);
  if (mVal != old) {
    // The listener may delete the slider.
    const std::shared_ptr<const bool> alive = GetAliveFlag();
    if (mListener) mListener->SliderValueChanged(mId, mVal);
    if (*alive) MarkDirtyOverlapping();
  }
}

void Slider::MouseUp(int, int) {
  mDragging = false;
  SetCursorKind(0);
  // Reports on each release, changed or not, which also covers a jump made by clicking the track.
  // It comes last, so a listener that deletes the slider does no harm here.
  if (mListener) mListener->SliderValueChanged(mId, mVal);
}

void Slider::MouseMove(int x, int y) { SetCursorKind(OnThumb(x, y) ? 2 : 0); }

void Slider::MouseLeave() {
  // During a drag the cursor keeps its kind even when the mouse leaves the slider.
  if (!mDragging) SetCursorKind(0);
}

void Slider::Draw(Graphics* g) {
  if (mTrackImage) {
    Image* track = mTrackImage.get();
    if (mHorizontal) {
      // The image holds three equal parts: two ends and a middle that is repeated between them. A
      // 30-pixel image on a 95-pixel slider has parts of 10, and n is 84 / 10 = 8. The tiles reach
      // 90, and the clip cuts them at 85, where the right end begins.
      const int cw = track->mWidth / 3, ch = track->mHeight;
      const int y = (mHeight - ch) / 2;
      g->DrawImage(track, 0, y, Rect(0, 0, cw, ch));
      const int n = cw > 0 ? (mWidth - cw - 1) / cw : 0;
      if (n > 0) {
        Graphics clip(*g);
        clip.ClipRect(cw, y, mWidth - 2 * cw, ch);
        for (int k = 1; k <= n; ++k) clip.DrawImage(track, cw * k, y, Rect(cw, 0, cw, ch));
      }
      g->DrawImage(track, mWidth - cw, y, Rect(2 * cw, 0, cw, ch));
    } else {
      const int cw = track->mWidth, ch = track->mHeight / 3;
      g->DrawImage(track, 0, 0, Rect(0, 0, cw, ch));
      const int n = ch > 0 ? (mHeight - ch - 1) / ch : 0;
      if (n > 0) {
        Graphics clip(*g);
        clip.ClipRect(0, ch, cw, mHeight - 2 * ch);
        for (int k = 1; k <= n; ++k) clip.DrawImage(track, 0, ch * k, Rect(0, ch, cw, ch));
      }
      g->DrawImage(track, 0, mHeight - ch, Rect(0, 2 * ch, cw, ch));
    }
  }
  // Drawn after the track so that it lies on top, and centred across the slider.
  if (mThumbImage) {
    Image* thumb = mThumbImage.get();
    if (mHorizontal)
      g->DrawImage(thumb, static_cast<int>((mWidth - thumb->mWidth) * mVal), (mHeight - thumb->mHeight) / 2);
    else
      g->DrawImage(thumb, (mWidth - thumb->mWidth) / 2, static_cast<int>((mHeight - thumb->mHeight) * mVal));
  }
}

}  // namespace Pax
