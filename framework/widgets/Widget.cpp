/*
 * Runs a tree of rectangles: as the flags allow, a node updates and draws itself before its
 * children, and the pointer is looked up from the topmost child down. Children stay sorted by z
 * order in one list, so list order is drawing order. A traversal carries modal flags that a node
 * modifies on entry and puts back on leaving; meeting the base-modal widget switches to the over
 * flags. Dirty marks climb to the root, which works out the overlaps among its direct children.
 */
#include "framework/widgets/Widget.h"

#include <algorithm>
#include <cstdlib>

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"
#include "framework/widgets/WidgetsFaderEffect.h"

namespace Pax {

bool Widget::sWriteColoredString = true;

namespace {

// Restores the traversal's over and under flags when it leaves, also by an
// exception.
struct FlagsRestorer {
  // The initializers save the masks before the body modifies them: a modifier that adds 2 and
  // removes 4 turns 0x3D into 0x3B until the destructor runs. mIsOver is not restored, because
  // nodes visited after the base-modal widget must still count as over it.
  FlagsRestorer(ModalFlags* flags, const FlagsModifier& mod)
      : mFlags(flags), mOver(flags->mOverFlags), mUnder(flags->mUnderFlags) {
    flags->Modify(mod);
  }
  ~FlagsRestorer() {
    mFlags->mOverFlags = mOver;
    mFlags->mUnderFlags = mUnder;
  }
  ModalFlags* mFlags;
  int32_t mOver, mUnder;
};

}  // namespace

// ---------------------------------------------------------------------------
// Container.

WidgetContainer::~WidgetContainer() {
  if (mAlive) *mAlive = false;
}

std::shared_ptr<const bool> WidgetContainer::GetAliveFlag() {
  if (!mAlive) mAlive = std::make_shared<bool>(true);
  return mAlive;
}

Rect WidgetContainer::GetRect() { return Rect(mX, mY, mWidth, mHeight); }

bool WidgetContainer::Intersects(WidgetContainer* other) {
  return mX < other->mX + other->mWidth && other->mX < mX + mWidth && mY < other->mY + other->mHeight &&
         other->mY < mY + mHeight;
}

// Relies on the list being sorted already. With z orders 0, 0, 5, a new 0 asked for at the end
// goes just before the 5, on top of its equals; asked for at the front, it goes below them.
void WidgetContainer::InsertByZOrder(std::list<Widget*>::iterator where, Widget* widget) {
  const int z = widget->mZOrder;
  auto it = where;
  while (it != mWidgets.end() && (*it)->mZOrder < z) ++it;
  if (it != mWidgets.end() && (it == mWidgets.begin() || (*it)->mZOrder == z)) {
    mWidgets.insert(it, widget);
    return;
  }
  // Reached the end or a strictly greater z order: back to the nearest child
  // not above the new one and insert right after it.
  while (it != mWidgets.begin()) {
    auto prev = std::prev(it);
    if ((*prev)->mZOrder <= z) {
      mWidgets.insert(it, widget);
      return;
    }
    it = prev;
  }
  mWidgets.push_front(widget);
}

void WidgetContainer::AddWidget(Widget* widget) {
  if (!widget || HasWidget(widget)) return;
  InsertByZOrder(mWidgets.end(), widget);
  // Manager and parent are set before the hook runs, so that it can use both. Without a manager,
  // the hook waits until this container is attached itself.
  widget->mWidgetManager = mWidgetManager;
  widget->mParent = this;
  if (mWidgetManager) {
    widget->OnAddedToManager(mWidgetManager);
    widget->MarkDirtyOverlapping();
    mWidgetManager->RetestMouseOver();
  }
  MarkDirty();
}

void WidgetContainer::RemoveWidget(Widget* widget) {
  auto it = std::find(mWidgets.begin(), mWidgets.end(), widget);
  if (it == mWidgets.end()) return;
  // Detaching comes before mParent is cleared, because it marks the uncovered area dirty through
  // the parent.
  if (widget->mWidgetManager) widget->DetachFromManager();
  widget->mParent = nullptr;
  // The child being updated is leaving: with A, B, C and the walk at B, the iterator moves to C
  // and the flag tells UpdateAll not to advance again, which would skip C.
  if (it == mUpdateIterator) {
    mUpdateIterator = mWidgets.erase(it);
    mUpdateIteratorModified = true;
  } else {
    mWidgets.erase(it);
  }
}

bool WidgetContainer::HasWidget(Widget* widget) {
  return std::find(mWidgets.begin(), mWidgets.end(), widget) != mWidgets.end();
}

void WidgetContainer::DisableWidget(Widget*) {}

void WidgetContainer::RemoveAllWidgets(bool delete_children, bool recursive) {
  // Starts from the front anew each time, so hooks run by a removal may change the list. With
  // recursive false, a child's own children are left alone, even when the child is deleted.
  while (!mWidgets.empty()) {
    Widget* w = mWidgets.front();
    RemoveWidget(w);
    if (recursive) w->RemoveAllWidgets(delete_children, recursive);
    if (delete_children) delete w;
  }
}

void WidgetContainer::SetFocus(Widget*) {}

int WidgetContainer::FindFirst(Widget* a, Widget* b) {
  for (Widget* w : mWidgets) {
    if (w == a) return 1;
    if (w == b) return -1;
    const int r = w->FindFirst(a, b);
    if (r != 0) return r;
  }
  return 0;
}

// Pre-order is drawing order, so the one met first lies below, and a parent is below its
// descendants. If just one of the two is in the tree, the answer is true for a and false for b.
bool WidgetContainer::IsBelow(Widget* a, Widget* b) { return FindFirst(a, b) == 1; }

void WidgetContainer::MarkAllDirty() {
  MarkDirty();
  for (Widget* w : mWidgets) {
    // Set first so that the MarkDirty inside the recursive call finds the child dirty and returns
    // without climbing again.
    w->mDirty = true;
    w->MarkAllDirty();
  }
}

// where: 0 end, 1 front, 2 at the reference, 3 after the reference.
void WidgetContainer::MoveTo(Widget* widget, bool, Widget* reference, int where) {
  auto it = std::find(mWidgets.begin(), mWidgets.end(), widget);
  if (it == mWidgets.end()) return;
  if (it == mUpdateIterator) {
    mUpdateIterator = mWidgets.erase(it);
    mUpdateIteratorModified = true;
  } else {
    mWidgets.erase(it);
  }
  auto pos = mWidgets.end();
  if (where == 1) {
    pos = mWidgets.begin();
  } else if (where >= 2) {
    auto ref = std::find(mWidgets.begin(), mWidgets.end(), reference);
    if (ref != mWidgets.end()) pos = where == 2 ? ref : std::next(ref);
  }
  // The z order has the last word: the requested place holds only as far as the sorting allows.
  InsertByZOrder(pos, widget);
  widget->OnOrderChanged();
}

void WidgetContainer::BringToFront(Widget* widget) { MoveTo(widget, false, nullptr, 0); }
void WidgetContainer::BringToBack(Widget* widget) { MoveTo(widget, false, nullptr, 1); }
void WidgetContainer::PutBehind(Widget* widget, Widget* reference) { MoveTo(widget, false, reference, 2); }
void WidgetContainer::PutInFront(Widget* widget, Widget* reference) { MoveTo(widget, false, reference, 3); }

Point WidgetContainer::GetAbsolutePosition() {
  if (!mParent) return Point{mX, mY};
  Point p = mParent->GetAbsolutePosition();
  p.mX += mX;
  p.mY += mY;
  return p;
}

void WidgetContainer::MarkDirty() {
  if (mParent)
    mParent->MarkDirty(this);
  else
    mDirty = true;
}

void WidgetContainer::MarkDirtyOverlapping() {
  if (mParent)
    mParent->MarkDirtyOverlapping(this);
  else
    mDirty = true;
}

void WidgetContainer::MarkDirty(WidgetContainer* child) {
  // A child already dirty ends the climb. This also bounds the recursion over overlapping
  // siblings, because each is flagged before its own neighbours are examined.
  if (child->mDirty) return;
  MarkDirty();
  child->mDirty = true;
  // Overlap is worked out at the root alone, among its direct children.
  if (mParent) return;
  // What lies beneath shows through an alpha child, so it needs redrawing too, not just the
  // siblings above.
  if (child->mHasAlpha) {
    MarkDirtyOverlapping(child);
    return;
  }
  bool found = false;
  for (Widget* w : mWidgets) {
    if (w == child) {
      found = true;
    } else if (found && w->mVisible && w->Intersects(child)) {
      MarkDirty(w);
    }
  }
}

// Unlike MarkDirty(child), this does not stop at a child already dirty, because hiding or moving
// the child also uncovers what lay beneath.
void WidgetContainer::MarkDirtyOverlapping(WidgetContainer* child) {
  MarkDirty();
  child->mDirty = true;
  if (mParent) return;
  auto it = std::find(mWidgets.begin(), mWidgets.end(), static_cast<Widget*>(child));
  if (it == mWidgets.end()) return;
  const Rect area = child->GetRect().Intersection(Rect(0, 0, mWidth, mHeight));
  for (auto back = it; back != mWidgets.begin();) {
    --back;
    Widget* w = *back;
    if (!w->mVisible) continue;
    // An opaque widget holding both opposite corners covers the whole area, so nothing beneath it
    // can show and the walk down ends. An area at (10, 10) of 20 by 20 is tested at (10, 10) and
    // (29, 29).
    if (!w->mHasTransparencies && !w->mHasAlpha && w->Contains(area.mX, area.mY) &&
        w->Contains(area.mX + area.mWidth - 1, area.mY + area.mHeight - 1)) {
      w->MarkDirty();
      break;
    }
    if (w->Intersects(child)) MarkDirty(w);
  }
  for (; it != mWidgets.end(); ++it) {
    Widget* w = *it;
    if (w->mVisible && w->Intersects(child)) MarkDirty(w);
  }
}

void WidgetContainer::OnAddedToManager(WidgetManager* manager) {
  for (Widget* w : mWidgets) {
    w->mWidgetManager = manager;
    w->OnAddedToManager(manager);
    MarkDirty();
  }
}

void WidgetContainer::OnRemovedFromManager(WidgetManager* manager) {
  // Children that DetachFromManager has already detached pass through here again, so the calls
  // below must bear repetition.
  for (Widget* w : mWidgets) {
    manager->DisableWidget(w);
    w->OnRemovedFromManager(manager);
    w->mWidgetManager = nullptr;
  }
  if (manager->mPopupWidget == this) manager->mPopupWidget = nullptr;
}

void WidgetContainer::Update() { ++mUpdateCnt; }

void WidgetContainer::UpdateAll(ModalFlags* flags) {
  FlagsRestorer restore(flags, mWidgetFlagsMod);
  if (flags->GetFlags() & WidgetFlags::MARK_DIRTY) MarkDirty();
  if (!mWidgetManager) return;
  // An update may report to a listener that deletes this node or takes it out of the tree (a
  // panel closed from a handler): the walk ends there.
  const std::shared_ptr<const bool> alive = GetAliveFlag();
  // The count check gives a widget one Update per manager tick even when the walk meets it twice,
  // say after it brought itself to the front.
  if ((flags->GetFlags() & WidgetFlags::UPDATE) && mLastWMUpdateCount != mWidgetManager->mUpdateCnt) {
    mLastWMUpdateCount = mWidgetManager->mUpdateCnt;
    Update();
    // The flag is read first, since mWidgetManager is a member of a node that may be gone.
    if (!*alive || !mWidgetManager) return;
  }
  mUpdateIterator = mWidgets.begin();
  while (mUpdateIterator != mWidgets.end()) {
    mUpdateIteratorModified = false;
    Widget* w = *mUpdateIterator;
    if (w == mWidgetManager->mBaseModalWidget) flags->mIsOver = true;
    w->UpdateAll(flags);
    if (!*alive || !mWidgetManager) return;
    if (!mUpdateIteratorModified) ++mUpdateIterator;
  }
  // If this walk was nested inside another one on the same node, the iterator now stands at the
  // end; the set flag keeps the outer loop from advancing past it.
  mUpdateIteratorModified = true;
}

// The same walk as UpdateAll without the once-per-tick check, so repeated calls in one tick reach
// UpdateSmooth again. UpdateSmooth must leave its own node alive, as the walk goes on using it.
void WidgetContainer::UpdateSmoothAll(ModalFlags* flags, float fraction) {
  FlagsRestorer restore(flags, mWidgetFlagsMod);
  if (flags->GetFlags() & WidgetFlags::MARK_DIRTY) MarkDirty();
  if (!mWidgetManager) return;
  if (flags->GetFlags() & WidgetFlags::UPDATE) UpdateSmooth(fraction);
  mUpdateIterator = mWidgets.begin();
  while (mUpdateIterator != mWidgets.end()) {
    mUpdateIteratorModified = false;
    Widget* w = *mUpdateIterator;
    if (w == mWidgetManager->mBaseModalWidget) flags->mIsOver = true;
    w->UpdateSmoothAll(flags, fraction);
    if (!mUpdateIteratorModified) ++mUpdateIterator;
  }
  mUpdateIteratorModified = true;
}

void WidgetContainer::DrawAll(ModalFlags* flags, Graphics* g) {
  FlagsRestorer restore(flags, mWidgetFlagsMod);
  if (mClip && (flags->GetFlags() & WidgetFlags::CLIP)) g->ClipRect(0, 0, mWidth, mHeight);
  WidgetManager* wm = mWidgetManager;
  WidgetsFaderEffect* fader = wm ? wm->mFaderEffect.get() : nullptr;
  if (fader && fader->IsActive() && wm->mFaderWidget == this && static_cast<Widget*>(this)->mVisible) {
    g->PushState();
    fader->DrawLayer(g);
    g->PopState();
  }
  if (flags->GetFlags() & WidgetFlags::DRAW) {
    if (fader && fader->IsActive() && wm->mFaderWidget && wm->mFaderWidget->mVisible) {
      fader->DrawWidget(static_cast<Widget*>(this));
    } else if (!mWidgets.empty()) {
      // The children copy this context, so state changes made by Draw must be undone first. A leaf
      // can skip that, having no children to pass them to.
      g->PushState();
      Draw(g);
      g->PopState();
    } else {
      Draw(g);
    }
  }
  for (Widget* w : mWidgets) {
    if (!w->mVisible) continue;
    if (wm && w == wm->mBaseModalWidget) flags->mIsOver = true;
    Graphics copy(*g);
    copy.Translate(w->mX, w->mY);
    w->RunActivation();
    w->DrawAll(flags, &copy);
    w->mDirty = false;
  }
}

void WidgetContainer::OnSystemColorsChangedAll() {
  OnSystemColorsChanged();
  for (Widget* w : mWidgets) w->OnSystemColorsChangedAll();
}

Widget* WidgetContainer::FindWidgetAt(int x, int y, int32_t flags, bool* found, int* local_x, int* local_y) {
  flags = mWidgetFlagsMod.Apply(flags);
  bool below_modal = false;
  WidgetManager* wm = mWidgetManager;
  for (auto it = mWidgets.rbegin(); it != mWidgets.rend(); ++it) {
    Widget* w = *it;
    int32_t child_flags = w->mWidgetFlagsMod.Apply(flags);
    if (below_modal && wm) child_flags = wm->mBelowModalFlagsMod.Apply(child_flags);
    if ((child_flags & WidgetFlags::ALLOW_MOUSE) && w->mVisible) {
      bool inner_found = false;
      // The descent has no rectangle test, so a child reaching outside its parent can still be
      // hit, as can one whose parent has mMouseVisible off. A point (110, 60) becomes (10, 10) for
      // a child at (100, 50).
      Widget* hit = w->FindWidgetAt(x - w->mX, y - w->mY, child_flags, &inner_found, local_x, local_y);
      if (hit || inner_found) {
        if (found) *found = true;
        return hit;
      }
      if (w->mMouseVisible) {
        const Rect r = w->GetInsetRect();
        if (x >= r.mX && x < r.mX + r.mWidth && y >= r.mY && y < r.mY + r.mHeight) {
          if (found) *found = true;
          if (w->IsPointVisible(x - w->mX, y - w->mY)) {
            if (local_x) *local_x = x - w->mX;
            if (local_y) *local_y = y - w->mY;
            return w;
          }
        }
      }
    }
    // Set after the test, so the below-modal modifier applies to the siblings beneath and not to
    // the base-modal widget itself.
    if (wm && w == wm->mBaseModalWidget) below_modal = true;
  }
  if (found) *found = false;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Widget.

namespace {
const Color kDefaultColor(0, 0, 0, 255);
}

Widget::Widget() = default;
Widget::~Widget() = default;

void Widget::Update() {
  RunActivation();
  WidgetContainer::Update();
}

// This widget's own hook runs once until RunDeactivation, but the direct children's hooks run on
// every call, whatever their mActivated. Update and DrawAll both come here, so OnActivate must
// tolerate repetition.
void Widget::RunActivation() {
  if (!mActivated) {
    mActivated = true;
    OnActivate();
  }
  for (Widget* w : mWidgets) w->OnActivate();
}

void Widget::RunDeactivation() {
  if (mActivated) {
    mActivated = false;
    OnDeactivate();
  }
  for (Widget* w : mWidgets) w->OnDeactivate();
}

void Widget::DetachFromManager() {
  WidgetManager* wm = mWidgetManager;
  if (!wm) return;
  for (Widget* w : mWidgets) w->DetachFromManager();
  wm->DisableWidget(this);
  // The saved modal records must not keep a pointer to a widget that may be deleted after this.
  for (PreModalInfo& info : wm->mPreModalInfoList) {
    if (info.mPrevBaseModalWidget == this) info.mPrevBaseModalWidget = nullptr;
    if (info.mPrevFocusWidget == this) info.mPrevFocusWidget = nullptr;
  }
  OnRemovedFromManager(wm);
  MarkDirtyOverlapping();
  mWidgetManager = nullptr;
}

void Widget::SetVisible(bool visible) {
  if (mVisible == visible) return;
  mVisible = visible;
  if (visible)
    MarkDirty();
  else
    MarkDirtyOverlapping();
  if (mWidgetManager) mWidgetManager->RetestMouseOver();
}

void Widget::SetColors(const int colors[][4], int count) {
  mColors.clear();
  for (int i = 0; i < count; ++i) SetColor(i, Color(colors[i][0], colors[i][1], colors[i][2], colors[i][3]));
  MarkDirty();
}

void Widget::SetColors(const int colors[][3], int count) {
  mColors.clear();
  for (int i = 0; i < count; ++i) SetColor(i, Color(colors[i][0], colors[i][1], colors[i][2], 255));
  MarkDirty();
}

void Widget::SetColor(int index, const Color& color) {
  if (index < 0) return;
  // Setting index 3 on an empty list makes four entries, with 0 to 2 opaque black; from then on
  // GetColor no longer returns the caller's default for those.
  if (static_cast<size_t>(index) >= mColors.size()) mColors.resize(index + 1, kDefaultColor);
  mColors[index] = color;
  MarkDirty();
}

Color Widget::GetColor(int index, const Color& default_color) {
  if (index < 0 || static_cast<size_t>(index) >= mColors.size()) return default_color;
  return mColors[index];
}

// The reference may point into mColors, so it must not be kept across a change that grows or
// clears the list.
const Color& Widget::GetColor(int index) {
  if (index < 0 || static_cast<size_t>(index) >= mColors.size()) return kDefaultColor;
  return mColors[index];
}

void Widget::SetDisabled(bool disabled) {
  if (mDisabled == disabled) return;
  mDisabled = disabled;
  if (disabled && mWidgetManager) mWidgetManager->DisableWidget(this);
  MarkDirty();
  if (!disabled && mWidgetManager && Contains(mWidgetManager->mLastMouseX, mWidgetManager->mLastMouseY))
    mWidgetManager->MousePosition(mWidgetManager->mLastMouseX, mWidgetManager->mLastMouseY);
}

void Widget::ShowHandCursor(bool show) {
  if (mWidgetManager && mWidgetManager->mApp) mWidgetManager->mApp->SetCursorKind(show ? 1 : 0);
}

void Widget::Resize(const Rect& rect) { Resize(rect.mX, rect.mY, rect.mWidth, rect.mHeight); }

void Widget::Resize(int x, int y, int width, int height) {
  if (mX == x && mY == y && mWidth == width && mHeight == height) return;
  // Marked before the fields change, because the old rectangle decides what is uncovered.
  MarkDirtyOverlapping();
  mX = x;
  mY = y;
  mWidth = width;
  mHeight = height;
  MarkDirty();
  if (mWidgetManager) mWidgetManager->RetestMouseOver();
}

void Widget::Move(int x, int y) { Resize(x, y, mWidth, mHeight); }

bool Widget::WantsFocus() { return mWantsFocus; }

void Widget::DrawOverlay(Graphics* g, int) { DrawOverlay(g); }

void Widget::GotFocus() { mHasFocus = true; }
void Widget::LostFocus() { mHasFocus = false; }

void Widget::KeyDown(int key) {
  // Key 9 moves the focus along the tab links, backwards while key 16 is down; a null link leaves
  // it where it is.
  if (key != 9 || !mWidgetManager) return;
  Widget* next = mWidgetManager->IsKeyDown(16) ? mTabPrev : mTabNext;
  if (next) mWidgetManager->SetFocus(next);
}

namespace {
// Unpacks a click code: 2 is button 0 with count 2, -2 is button 1 with count 2, and 3 is button 2
// with count 1. A count of three on button 0 therefore cannot be expressed.
void MapClick(int click, int& button, int& count) {
  if (click == 3) {
    button = 2;
    count = 1;
  } else if (click < 0) {
    button = 1;
    count = -click;
  } else {
    button = 0;
    count = click;
  }
}
}  // namespace

void Widget::MouseDown(int x, int y, int click) {
  int button, count;
  MapClick(click, button, count);
  MouseDown(x, y, button, count);
}

void Widget::MouseUp(int x, int y, int click) {
  const std::shared_ptr<const bool> alive = GetAliveFlag();
  MouseUp(x, y);
  // The first form may have reported to a listener that deleted the widget.
  if (!*alive) return;
  int button, count;
  MapClick(click, button, count);
  MouseUp(x, y, button, count);
}

// y is the baseline, so the returned box starts one ascent above it. Text wider than the widget
// gets a negative x: 120 in a width of 100 starts at -10.
Rect Widget::DrawCenteredText(Graphics* g, int y, const std::wstring& text) {
  Font* font = g->GetFont().get();
  const int w = font ? font->StringWidth(text) : 0;
  const int x = (mWidth - w) / 2;
  g->DrawString(text, x, y);
  return Rect(x, y - (font ? font->GetAscent() : 0), w, font ? font->GetHeight() : 0);
}

Rect Widget::DrawCenteredTextShadowed(Graphics* g, int y, const std::wstring& text, const Color& text_color,
                                      const Color& shadow_color, int dx, int dy) {
  Font* font = g->GetFont().get();
  const int w = font ? font->StringWidth(text) : 0;
  const int x = (mWidth - w) / 2;
  g->SetColor(shadow_color);
  g->DrawString(text, x + dx, y + dy);
  g->SetColor(text_color);
  g->DrawString(text, x, y);
  const int ascent = font ? font->GetAscent() : 0, height = font ? font->GetHeight() : 0;
  return Rect(x + std::min(dx, 0), y + std::min(dy, 0) - ascent, w + std::abs(dx), height + std::abs(dy));
}

int Widget::DrawColorCodedString(Graphics* g, const std::wstring& text, int x, int y, int width,
                                 int justification) {
  const bool old = g->mWriteColoredString != 0;
  g->SetColorEscapes(sWriteColoredString);
  const int r = g->DrawColorCodedString(text, x, y, width, justification, true, 0, -1);
  g->SetColorEscapes(old);
  return r;
}

int Widget::DrawWrappedText(Graphics* g, const Rect& rect, const std::wstring& text, int line_spacing,
                            int justification) {
  const bool old = g->mWriteColoredString != 0;
  g->SetColorEscapes(sWriteColoredString);
  const int r = g->DrawWrappedText(rect, text, line_spacing, justification, nullptr, -1, nullptr);
  g->SetColorEscapes(old);
  return r;
}

int Widget::MeasureWrappedTextHeight(Graphics* g, int width, const std::wstring& text, int line_spacing) {
  return g->MeasureWrappedTextHeight(width, text, line_spacing, nullptr);
}

int Widget::CountDigits(int n) {
  int count = 1;
  // The power needs 64 bits: for 2147483647 it reaches 10000000000 before the loop ends. Zero and
  // negative numbers count as one digit, 99 as two and 100 as three.
  for (int64_t p = 10; p <= n; p *= 10) ++count;
  return count;
}

void Widget::DrawNumberFromDigitStrip(Graphics* g, int n, int x, int y, Image* strip, int spacing) {
  if (!strip) return;
  // The strip holds ten equal cells, 0 to 9 from the left. At width 200 a cell is 20, so for a 7
  // the strip is drawn 140 to the left and the clip shows just that cell.
  const int cell = strip->mWidth / 10;
  const std::wstring digits = std::to_wstring(n < 0 ? 0 : n);
  int offset = 0;
  for (wchar_t c : digits) {
    const int d = c - L'0';
    Graphics copy(*g);
    copy.ClipRect(x + offset, y, cell, strip->mHeight);
    copy.DrawImage(strip, x + offset - cell * d, y);
    offset += cell + spacing;
  }
}

bool Widget::Contains(int x, int y) { return x >= mX && x < mX + mWidth && y >= mY && y < mY + mHeight; }

// In parent coordinates, like mX and mY. At x 10 and width 100, insets of 5 left and 15 right give
// x 15 and width 80.
Rect Widget::GetInsetRect() {
  return Rect(mX + mMouseInsetLeft, mY + mMouseInsetTop, mWidth - mMouseInsetLeft - mMouseInsetRight,
              mHeight - mMouseInsetTop - mMouseInsetBottom);
}

}  // namespace Pax
