/*
 * Declares a text field that takes input through overridden key, mouse and focus handlers and
 * keeps its editing state as integer positions beside the text. The cursor and a second position,
 * the selection anchor, together define the selection, so code that moves one has to consider the
 * other. A listener held by raw pointer can be consulted through hooks that accept everything
 * unless overridden.
 */
#pragma once
// Single-line text entry: cursor, selection, horizontal scrolling, password
// mask, length and pixel limits, clipboard, one level of undo and a listener
// that may veto keys, characters and whole texts.

#include <list>
#include <memory>
#include <string>

#include "framework/widgets/Widget.h"

namespace Pax {

class Font;

class EditListener {
 public:
  virtual void TextEntered(int, const std::wstring&) {}
  // The three Accept hooks answer true by default, so a listener that overrides one of them does
  // not block input through the others.
  virtual bool AcceptKey(int, int) { return true; }
  virtual bool AcceptChar(int, wchar_t) { return true; }
  virtual bool AcceptText(int, const std::wstring&) { return true; }

 protected:
  // Protected and non-virtual: a listener cannot be deleted through an EditListener pointer, so
  // its lifetime stays with whoever holds it by its own type.
  ~EditListener() = default;
};

class EditWidget : public Widget {
 public:
  EditWidget(int id, EditListener* listener);

  void Update() override;
  void Draw(Graphics* g) override;
  void Resize(int x, int y, int width, int height) override;
  using Widget::Resize;
  void MarkDirty() override;
  using Widget::MarkDirty;
  void GotFocus() override;
  void LostFocus() override;
  void KeyChar(wchar_t c) override;
  void KeyDown(int key) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseDown(int x, int y, int button, int count) override;
  void MouseUp(int x, int y, int button, int count) override;
  using Widget::MouseDown;
  using Widget::MouseUp;
  void MouseDrag(int x, int y) override;
  bool WantsFocus() override { return true; }

  virtual void ProcessKey(int key, wchar_t c);
  virtual void SelectWordAtCursor();
  virtual void SetFont(const std::shared_ptr<Font>& font, const std::shared_ptr<Font>& width_check_font = nullptr);
  virtual void SetText(const std::wstring& text, bool scroll_to_start = true);
  virtual bool IsWordChar(wchar_t c);
  virtual int GetCharAt(int x, int y);
  virtual void ScrollToCursor(bool big_jump);

  std::wstring& DisplayText();
  void AddWidthLimitFont(const std::shared_ptr<Font>& font, int max_width);
  void TrimToMaxWidth();

  struct WidthCheck {
    // Shared ownership keeps the font alive as long as this entry exists, even if the caller drops
    // its own pointer.
    std::shared_ptr<Font> mFont;
    int32_t mWidth;
  };

  int32_t mId;
  std::wstring mString;
  std::wstring mPasswordDisplayString;
  std::shared_ptr<Font> mFont;
  std::list<WidthCheck> mWidthCheckList;
  EditListener* mEditListener;
  bool mShowingCursor = false;
  bool mDrawSelOverride = false;
  bool mHadDoubleClick = false;
  int32_t mCursorPos = 0;
  int32_t mHilitePos = -1;
  int32_t mBlinkAcc = 0;
  int32_t mBlinkDelay = 40;
  int32_t mLeftPos = 0;
  int32_t mMaxChars = -1;
  int32_t mMaxPixels = -1;
  wchar_t mPasswordChar = 0;
  std::wstring mUndoString;
  int32_t mUndoCursor = 0;
  int32_t mUndoHilitePos = 0;
  int32_t mLastModifyIdx = 0;
  // Room between the text and the left and right edges.
  int32_t mTextInset = 4;

 private:
  // An anchor of -1 or one equal to the cursor counts as no selection. Anchor 3 with cursor 3 is
  // empty, while 3 with 7 and 7 with 3 both select, so the anchor may lie on either side of the
  // cursor.
  bool HasSelection() const { return mHilitePos != -1 && mHilitePos != mCursorPos; }
  // Width of the display text between two indices.
  int TextWidth(int from, int to);
  void SetCursorKind(int kind);
};

}  // namespace Pax
