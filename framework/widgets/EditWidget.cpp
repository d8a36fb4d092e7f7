/*
 * Implements a single-line text field with selection, clipboard, one-step undo, optional masking
 * and limits on length and width. Keys and characters both end in ProcessKey, which edits the text
 * first, then applies the limits, scrolls, and lets the listener veto the result. mCursorPos and
 * mHilitePos are the two ends of the selection, with -1 in the latter meaning none, and mLeftPos
 * is the first character shown. Measuring, hit testing and drawing go through DisplayText, so a
 * masked field behaves according to what is on screen. Changes to the look call MarkDirty to get a
 * redraw.
 */
#include "framework/widgets/EditWidget.h"

#include <algorithm>

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/util/StringUtil.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"

namespace Pax {

namespace {

constexpr int kShift = 16, kCtrl = 17;

// The clipboard holds UTF-8; a malformed sequence gives U+FFFD for its first byte.
std::wstring Utf8ToWide(const std::string& s) {
  std::wstring out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many continuation bytes follow, and -1 marks a byte that can't start
    // a sequence. For C3 A9, extra is 1 and cp starts as 3, then becomes (3 << 6) | 0x29 = 0xE9.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool ok = extra >= 0 && i + extra < s.size() + (extra == 0 ? 1 : 0);
    if (ok) {
      for (int k = 1; k <= extra; ++k) {
        if (i + k >= s.size()) {
          ok = false;
          break;
        }
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        cp = (cp << 6) | (cc & 0x3F);
      }
    }
    if (!ok) {
      out += L'\xFFFD';
      // Only one byte is skipped, so decoding picks up again at the next valid lead byte.
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(cp);
    i += extra + 1;
  }
  return out;
}

}  // namespace

EditWidget::EditWidget(int id, EditListener* listener) : mId(id), mEditListener(listener) {
  // In the order Draw uses them: background, frame, text, selection fill, selected text.
  static const int kColors[][3] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}};
  SetColors(kColors, 5);
}

std::wstring& EditWidget::DisplayText() {
  if (mPasswordChar == 0) return mString;
  // Every mask character is the same, so the cached string needs rebuilding only when the length
  // differs.
  if (mPasswordDisplayString.size() != mString.size())
    mPasswordDisplayString.assign(mString.size(), mPasswordChar);
  return mPasswordDisplayString;
}

// Both ends are clamped to the text, and a reversed range measures 0, so callers may pass
// positions that are out of range.
int EditWidget::TextWidth(int from, int to) {
  if (!mFont) return 0;
  const std::wstring& text = DisplayText();
  from = std::clamp(from, 0, static_cast<int>(text.size()));
  to = std::clamp(to, from, static_cast<int>(text.size()));
  return mFont->StringWidth(text.substr(from, to - from));
}

void EditWidget::SetCursorKind(int kind) {
  if (mWidgetManager && mWidgetManager->mApp) mWidgetManager->mApp->SetCursorKind(kind);
}

void EditWidget::SetFont(const std::shared_ptr<Font>& font, const std::shared_ptr<Font>& width_check_font) {
  mFont = font;
  // Setting the font discards all earlier width checks, so AddWidthLimitFont has to be called
  // after this. The -1 below makes the check use mMaxPixels as its limit.
  mWidthCheckList.clear();
  if (width_check_font) AddWidthLimitFont(width_check_font, -1);
  MarkDirty();
}

void EditWidget::AddWidthLimitFont(const std::shared_ptr<Font>& font, int max_width) {
  mWidthCheckList.push_back(WidthCheck{font, max_width});
}

// Drops characters from the end until the text fits. With several check fonts, each pass shortens
// what the one before left, so the strictest limit wins. A limit of 0 or less means none.
void EditWidget::TrimToMaxWidth() {
  if (mWidthCheckList.empty()) {
    if (mMaxPixels > 0 && mFont)
      while (!mString.empty() && mFont->StringWidth(DisplayText()) > mMaxPixels) mString.pop_back();
    return;
  }
  for (const WidthCheck& check : mWidthCheckList) {
    if (!check.mFont) continue;
    const int limit = check.mWidth > 0 ? check.mWidth : mMaxPixels;
    if (limit <= 0) continue;
    while (!mString.empty() && check.mFont->StringWidth(DisplayText()) > limit) mString.pop_back();
  }
}

void EditWidget::SetText(const std::wstring& text, bool scroll_to_start) {
  mString = text;
  mCursorPos = static_cast<int>(mString.size());
  // With the cursor at the end, an anchor at 0 selects the whole text, so the next typed character
  // replaces it.
  mHilitePos = 0;
  if (scroll_to_start)
    mLeftPos = 0;
  else
    ScrollToCursor(true);
  MarkDirty();
}

bool EditWidget::IsWordChar(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_' ||
         (c >= 0x0410 && c <= 0x044F);
}

// Moves mLeftPos until the cursor is in view. A big jump goes ten characters at a time and so
// leaves some context: with mLeftPos 25 and the cursor at 12, it stops at 5, while single steps
// stop at 12.
void EditWidget::ScrollToCursor(bool big_jump) {
  const int step = big_jump ? 10 : 1;
  while (mCursorPos < mLeftPos) {
    mLeftPos = std::max(0, mLeftPos - step);
    MarkDirty();
  }
  // Without a font or a usable width nothing can be measured to fit, so the rightward scroll is
  // skipped.
  if (mFont && mWidth >= 9) {
    const int last = std::max(0, static_cast<int>(mString.size()) - 1);
    while (mLeftPos < last && TextWidth(0, mCursorPos) - TextWidth(0, mLeftPos) >= mWidth - 2 * mTextInset) {
      mLeftPos = std::min(last, mLeftPos + step);
      MarkDirty();
    }
  }
}

int EditWidget::GetCharAt(int x, int) {
  int result = 0;
  const int length = static_cast<int>(DisplayText().size());
  for (int i = mLeftPos; i < length; ++i) {
    const int lo = TextWidth(mLeftPos, i), hi = TextWidth(mLeftPos, i + 1);
    // The caret goes to whichever side of a character is nearer. With an inset of 4, 10-pixel
    // characters and mLeftPos 0, x from 10 to 19 gives position 1, and 20 gives 2.
    if (x >= (lo + hi) / 2 + mTextInset + 1) result = i + 1;
  }
  return result;
}

// Grows from the character at the cursor in both directions and leaves the cursor just past the
// word. In "ab cd" with the cursor at 4, the anchor moves to 3 and the cursor to 5. At the end of
// the text it does nothing.
void EditWidget::SelectWordAtCursor() {
  const int length = static_cast<int>(mString.size());
  if (mCursorPos >= length) return;
  mHilitePos = mCursorPos;
  while (mHilitePos > 0 && IsWordChar(mString[mHilitePos - 1])) --mHilitePos;
  while (mCursorPos < length - 1 && IsWordChar(mString[mCursorPos + 1])) ++mCursorPos;
  if (mCursorPos < length) ++mCursorPos;
}

void EditWidget::KeyDown(int key) {
  const bool letter = key >= 65 && key <= 90;
  // Letters are left to KeyChar. Passing them on here would clear the selection on the C of
  // Ctrl+C, before the copy character arrives.
  if (!letter && (!mEditListener || mEditListener->AcceptKey(mId, key))) ProcessKey(key, 0);
  // The key is compared before any member is read, which matters because Enter may have deleted
  // the widget inside ProcessKey.
  if (key == 9 && mWidgetManager) {
    Widget* next = mWidgetManager->IsKeyDown(kShift) ? mTabPrev : mTabNext;
    if (next) mWidgetManager->SetFocus(next);
  }
}

void EditWidget::KeyChar(wchar_t c) { ProcessKey(0, c); }

void EditWidget::ProcessKey(int key, wchar_t c) {
  // Backspace is handled as a key, so its character is ignored. Shift and Ctrl alone must not
  // reach the end of this method, where the selection may be dropped.
  if (c == 8 || key == kShift || key == kCtrl) return;
  const bool shift = mWidgetManager && mWidgetManager->IsKeyDown(kShift);
  const bool ctrl = mWidgetManager && mWidgetManager->IsKeyDown(kCtrl);
  // The first key pressed with Shift fixes the anchor at the current cursor, before any movement.
  if (shift && mHilitePos == -1) mHilitePos = mCursorPos;
  bool drop_selection = !shift;
  const std::wstring old_string = mString;
  const int old_cursor = mCursorPos, old_hilite = mHilitePos;
  bool changed = false;
  WidgetHost* host = mWidgetManager ? mWidgetManager->mApp : nullptr;
  auto remove_selection = [&]() {
    const int lo = std::min(mCursorPos, mHilitePos), hi = std::max(mCursorPos, mHilitePos);
    mString.erase(lo, hi - lo);
    mCursorPos = lo;
    mHilitePos = -1;
    changed = true;
  };
  const int length = static_cast<int>(mString.size());

  if (c == 3 || c == 24) {
    if (HasSelection()) {
      const int lo = std::min(mCursorPos, mHilitePos), hi = std::max(mCursorPos, mHilitePos);
      // Copies the displayed text, so a masked field yields only mask characters.
      if (host) host->CopyToClipboard(WStringToString(DisplayText().substr(lo, hi - lo)));
      if (c == 3)
        drop_selection = false;
      else
        remove_selection();
    }
  } else if (c == 22) {
    const std::wstring clip = host ? Utf8ToWide(host->GetClipboard()) : std::wstring();
    if (!clip.empty()) {
      std::wstring insert;
      for (wchar_t ch : clip) {
        // The field holds one line, so a paste ends at the first line break.
        if (ch == 13 || ch == 10) break;
        if (mFont && mFont->CharWidth(ch) == 0) continue;
        if (mEditListener && !mEditListener->AcceptChar(mId, ch)) continue;
        insert += ch;
      }
      if (HasSelection()) remove_selection();
      mString.insert(std::min<size_t>(mCursorPos, mString.size()), insert);
      mCursorPos += static_cast<int>(insert.size());
      changed = true;
    }
  } else if (c == 26) {
    // Swapping rather than copying makes a second undo bring the edit back. The changed flag stays
    // false so that the swapped state isn't overwritten below.
    std::swap(mString, mUndoString);
    std::swap(mCursorPos, mUndoCursor);
    std::swap(mHilitePos, mUndoHilitePos);
    mLastModifyIdx = -1;
    drop_selection = false;
  } else if (key == 37) {
    if (ctrl) {
      while (mCursorPos > 0 && !IsWordChar(mString[mCursorPos - 1])) --mCursorPos;
      while (mCursorPos > 0 && IsWordChar(mString[mCursorPos - 1])) --mCursorPos;
    } else if (!shift && mHilitePos != -1) {
      // A plain arrow with a selection only collapses it to the near end. Otherwise the cursor may
      // step to -1 here, and the clamp further down corrects it.
      mCursorPos = std::min(mCursorPos, mHilitePos);
    } else {
      --mCursorPos;
    }
  } else if (key == 39) {
    // Stops one short of the next word, and the shared increment below does the last step. In "ab
    // cd" from 0 the loops reach 2 and the cursor ends at 3.
    if (ctrl) {
      while (mCursorPos >= 0 && mCursorPos < length - 1 && IsWordChar(mString[mCursorPos + 1])) ++mCursorPos;
      while (mCursorPos >= 0 && mCursorPos < length - 1 && !IsWordChar(mString[mCursorPos + 1])) ++mCursorPos;
    }
    if (!shift && mHilitePos != -1) {
      mCursorPos = std::max(mCursorPos, mHilitePos);
    } else {
      ++mCursorPos;
    }
  } else if (key == 8) {
    if (length > 0) {
      if (HasSelection()) {
        remove_selection();
      } else if (mCursorPos > 0) {
        mString.erase(mCursorPos - 1, 1);
        --mCursorPos;
        mHilitePos = -1;
        // A run of backspaces is one undo step. Going from 8 to 7 takes a snapshot and stores 6,
        // so the next one, landing on 6, takes none.
        if (mCursorPos != mLastModifyIdx) changed = true;
        mLastModifyIdx = mCursorPos - 1;
      }
    }
  } else if (key == 46) {
    if (length > 0) {
      if (HasSelection()) {
        remove_selection();
      } else if (mCursorPos < length) {
        mString.erase(mCursorPos, 1);
        if (mCursorPos != mLastModifyIdx) changed = true;
        mLastModifyIdx = mCursorPos;
      }
    }
  } else if (key == 36) {
    mCursorPos = 0;
  } else if (key == 35) {
    mCursorPos = length;
  } else if (key == 13) {
    if (mEditListener) {
      // Entering the text may close what holds the widget and delete it.
      const std::shared_ptr<const bool> alive = GetAliveFlag();
      mEditListener->TextEntered(mId, mString);
      // Nothing of the widget may be touched after this if it is gone, so the limits and the
      // redraw are skipped too.
      if (!*alive) return;
    }
  } else if (c != 0) {
    // A character the font gives no width is refused, and the selection is kept.
    const bool narrow = mFont && mFont->CharWidth(c) < 1;
    if (narrow || (mEditListener && !mEditListener->AcceptChar(mId, c))) {
      drop_selection = false;
    } else {
      if (!HasSelection()) {
        mCursorPos = std::clamp(mCursorPos, 0, length);
        mString.insert(mCursorPos, 1, c);
        // Typing on from the last insertion adds to the same undo step. After an insertion at 5,
        // one at 6 takes no snapshot, but one at 9 does.
        if (mCursorPos != mLastModifyIdx + 1) changed = true;
        mLastModifyIdx = mCursorPos;
      } else {
        remove_selection();
        mString.insert(mCursorPos, 1, c);
      }
      ++mCursorPos;
      mHilitePos = -1;
      // Single steps bring the cursor into view first, so the ten-step scroll below normally finds
      // nothing to do and the text doesn't jump while typing.
      ScrollToCursor(false);
    }
  }

  // Both limits cut from the end, so inserting into a full field pushes out its last character:
  // with a maximum of 5, X at position 2 turns "abcde" into "abXcd". The cursor is clamped
  // afterwards because the cut may leave it past the end.
  if (mMaxChars != -1 && static_cast<int>(mString.size()) > mMaxChars) mString.resize(mMaxChars);
  TrimToMaxWidth();
  mCursorPos = std::clamp(mCursorPos, 0, static_cast<int>(mString.size()));
  if (mCursorPos != old_cursor) {
    mBlinkAcc = 0;
    mShowingCursor = true;
  }
  ScrollToCursor(true);
  if (drop_selection || mHilitePos == mCursorPos) mHilitePos = -1;
  // The listener judges the text after the limits have been applied. A refusal restores text,
  // cursor and selection and leaves the undo state alone.
  if (mEditListener && !mEditListener->AcceptText(mId, mString)) {
    mString = old_string;
    mCursorPos = old_cursor;
    mHilitePos = old_hilite;
  } else if (changed) {
    mUndoString = old_string;
    mUndoCursor = old_cursor;
    mUndoHilitePos = old_hilite;
  }
  MarkDirty();
}

void EditWidget::MouseDown(int x, int y, int, int count) {
  mHilitePos = -1;
  mCursorPos = GetCharAt(x, y);
  if (count > 1) {
    mHadDoubleClick = true;
    SelectWordAtCursor();
  }
  MarkDirty();
  ScrollToCursor(false);
}

void EditWidget::MouseDrag(int x, int y) {
  // The anchor stays where the press put the cursor, and later drag events move only the other
  // end.
  if (mHilitePos == -1) mHilitePos = mCursorPos;
  mCursorPos = GetCharAt(x, y);
  MarkDirty();
  ScrollToCursor(false);
}

void EditWidget::MouseUp(int x, int y, int, int) {
  if (mHilitePos == mCursorPos) mHilitePos = -1;
  // A drag may have altered the selection since the press, so the word is selected again at the
  // release point.
  if (mHadDoubleClick) {
    mHilitePos = -1;
    mCursorPos = GetCharAt(x, y);
    mHadDoubleClick = false;
    SelectWordAtCursor();
  }
  MarkDirty();
}

void EditWidget::MouseEnter() { SetCursorKind(3); }
void EditWidget::MouseLeave() { SetCursorKind(0); }

void EditWidget::GotFocus() {
  Widget::GotFocus();
  mShowingCursor = true;
  mBlinkAcc = 0;
  MarkDirty();
}

void EditWidget::LostFocus() {
  Widget::LostFocus();
  mShowingCursor = false;
  MarkDirty();
}

void EditWidget::Update() {
  Widget::Update();
  // Only a focused field counts. The caret flips every mBlinkDelay + 1 updates.
  if (mHasFocus && ++mBlinkAcc > mBlinkDelay) {
    mShowingCursor = !mShowingCursor;
    mBlinkAcc = 0;
    MarkDirty();
  }
}

void EditWidget::MarkDirty() {
  if (!mParent) {
    mDirty = true;
    return;
  }
  // A background that isn't fully opaque lets what lies behind show through, so the overlapping
  // widgets need redrawing as well.
  if (GetColor(0).mAlpha == 255)
    mParent->MarkDirty(this);
  else
    mParent->MarkDirtyOverlapping(this);
}

void EditWidget::Resize(int x, int y, int width, int height) {
  Widget::Resize(x, y, width, height);
  ScrollToCursor(false);
}

void EditWidget::Draw(Graphics* g) {
  if (!mFont) mFont = MakeWidgetFont(L"Arial Unicode MS", 10, 0);
  g->SetColor(GetColor(0));
  g->FillRect(0, 0, mWidth, mHeight);
  if (mFont) {
    // The clamp matters because substr throws when its start lies past the end.
    const std::wstring shown = DisplayText().substr(std::min<size_t>(mLeftPos, DisplayText().size()));
    const int font_height = mFont->GetHeight();
    const int text_y = mFont->GetAscent() + (mHeight - font_height) / 2;
    {
      Graphics copy(*g);
      copy.SetFont(mFont);
      copy.ClipRect(mTextInset, 0, mWidth - 2 * mTextInset, mHeight);
      copy.SetColor(GetColor(2));
      copy.DrawString(shown, mTextInset, text_y);
    }
    {
      Graphics copy(*g);
      copy.SetFont(mFont);
      int caret_x = TextWidth(0, mCursorPos) - TextWidth(0, mLeftPos);
      // Caret and selection share one drawing path, a caret being a selection two pixels wide. At
      // 30 it spans 30 to 32. In the hidden phase caret_x becomes 32 as well, and the strip is
      // empty.
      int sel_x = HasSelection() ? TextWidth(0, mHilitePos) - TextWidth(0, mLeftPos) : caret_x + 2;
      if (!mShowingCursor) caret_x += 2;
      caret_x = std::clamp(caret_x, 0, std::max(0, mWidth - 2 * mTextInset));
      sel_x = std::clamp(sel_x, 0, std::max(0, mWidth - 2 * mTextInset));
      copy.ClipRect(std::min(caret_x, sel_x) + mTextInset, (mHeight - font_height) / 2, std::abs(sel_x - caret_x),
                    font_height);
      if (mHasFocus || mDrawSelOverride) {
        copy.SetColor(GetColor(3));
        // The clip confines this fill and the second DrawString to the strip, so the same text
        // reappears there in the selection colors.
        copy.FillRect(0, 0, mWidth, mHeight);
        copy.SetColor(GetColor(4));
      } else {
        copy.SetColor(GetColor(2));
      }
      copy.DrawString(shown, mTextInset, text_y);
    }
  }
  g->SetColor(GetColor(1));
  g->DrawRect(0, 0, mWidth - 1, mHeight - 1);
}

}  // namespace Pax
