// The edit widget, driven through the manager's key and mouse handlers.

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "framework/widgets/EditWidget.h"

namespace edit_test_cases {

using namespace widget_test;

namespace {

// Can refuse a text by its length or a single character by its value, and keeps the text reported
// on Enter. A negative max_len means no limit.
struct Vetoes : Pax::EditListener {
  bool AcceptText(int, const std::wstring& t) override { return max_len < 0 || static_cast<int>(t.size()) <= max_len; }
  bool AcceptChar(int, wchar_t c) override { return c != refused; }
  void TextEntered(int, const std::wstring& t) override { entered = t; }
  int max_len = -1;
  wchar_t refused = 0;
  std::wstring entered;
};

// An edit with the id 3 that already has the focus, since the manager sends keys to the focused
// widget. With this font a character is 8 pixels wide, which the pixel checks below rely on.
struct EditFixture : ManagerFixture {
  EditFixture() : edit(3, &listener) {
    edit.Resize(10, 10, 200, 24);
    edit.SetFont(std::make_shared<BoxFont>(8, 10, 14));
    wm.AddWidget(&edit);
    wm.SetFocus(&edit);
  }
  // The edit is a member and dies before the manager, which must not keep a pointer to it.
  ~EditFixture() { wm.RemoveWidget(&edit); }
  // Sends characters without key codes. Control characters such as \x16 go the same way and act as
  // commands.
  void Type(const std::wstring& s) {
    for (wchar_t c : s) wm.HandleKeyChar(static_cast<uint16_t>(c));
  }
  void Key(int k) {
    wm.HandleKeyDown(k);
    wm.HandleKeyUp(k);
  }
  void WithKey(int held, int k) {
    wm.HandleKeyDown(held);
    Key(k);
    wm.HandleKeyUp(held);
  }
  // The selection runs between the cursor and mHilitePos, where -1 means none. Either may be the
  // left end: after selecting backwards over "llo" the cursor is 2 and the other end 5, which
  // gives substr(2, 3).
  std::wstring Selected() {
    if (edit.mHilitePos < 0) return L"";
    const int lo = std::min(edit.mCursorPos, edit.mHilitePos), hi = std::max(edit.mCursorPos, edit.mHilitePos);
    return edit.mString.substr(lo, hi - lo);
  }
  Vetoes listener;
  Pax::EditWidget edit;
};

}  // namespace

TEST(Edit, TypingIsOneUndoStepAndUndoSwaps) {
  EditFixture f;
  f.Type(L"abc");
  EXPECT_EQ(f.edit.mString, L"abc");
  // \x1A is Ctrl+Z. It takes back the three letters together, and a second one brings them back,
  // because undo swaps the current text with the saved one.
  f.Type(L"\x1A");
  EXPECT_EQ(f.edit.mString, L"");
  f.Type(L"\x1A");
  EXPECT_EQ(f.edit.mString, L"abc");
  EXPECT_EQ(f.edit.mCursorPos, 3);
}

TEST(Edit, PasteStopsAtTheLineBreakAndHonoursTheLimits) {
  struct Case {
    const char* clip;
    int max_chars;
    wchar_t refused;
    std::wstring expected;
  };
  // Pasting stops at the first line break or at mMaxChars, but a refused character is just skipped
  // and the rest still goes in.
  const Case cases[] = {
      {"ab\r\ncd", -1, 0, L"ab"},
      {"123456789", 5, 0, L"12345"},
      {"a-b-c", -1, L'-', L"abc"},
      {"\xD0\x96x", -1, 0, L"\x0416x"},  // UTF-8 on the clipboard
      {"", -1, 0, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    EditFixture f;
    f.host.clipboard = c.clip;
    f.edit.mMaxChars = c.max_chars;
    f.listener.refused = c.refused;
    // \x16 is Ctrl+V.
    f.Type(L"\x16");
    EXPECT_EQ(f.edit.mString, c.expected);
  }
}

TEST(Edit, ShiftArrowsSelectAndCopyCutUseTheClipboard) {
  EditFixture f;
  f.Type(L"hello");
  // 16 is Shift and 37 is Left. Three steps back from the end of "hello" select its last three
  // letters.
  for (int i = 0; i < 3; ++i) f.WithKey(16, 37);
  EXPECT_EQ(f.Selected(), L"llo");
  f.Type(L"\x03");
  EXPECT_EQ(f.host.clipboard, "llo");
  EXPECT_EQ(f.Selected(), L"llo");
  // Left without Shift drops the selection and leaves the cursor at its left end, 2, instead of
  // moving on to 1.
  f.Key(37);
  EXPECT_EQ(f.edit.mCursorPos, 2);
  EXPECT_EQ(f.edit.mHilitePos, -1);
  f.edit.mPasswordChar = L'*';
  // 35 is End; it brings the cursor back to 5 so that the same three letters can be selected
  // again.
  f.Key(35);
  for (int i = 0; i < 3; ++i) f.WithKey(16, 37);
  // \x18 cuts. With a password character set, the clipboard gets that character once per letter
  // and not the text, while the letters are still removed.
  f.Type(L"\x18");
  EXPECT_EQ(f.host.clipboard, "***");
  EXPECT_EQ(f.edit.mString, L"he");
}

TEST(Edit, EditingKeysTable) {
  struct Case {
    const char* name;
    std::wstring text;
    int cursor;
    int held;  // 0, 16 or 17
    int key;
    std::wstring expected_text;
    int expected_cursor;
  };
  // Keys at either end of the text change nothing. With Ctrl (17) an arrow goes to a word start:
  // in "ab cd" both directions stop at 3, the "c".
  const Case cases[] = {
      {"backspace at start", L"abc", 0, 0, 8, L"abc", 0},
      {"backspace", L"abc", 2, 0, 8, L"ac", 1},
      {"delete at end", L"abc", 3, 0, 46, L"abc", 3},
      {"delete", L"abc", 1, 0, 46, L"ac", 1},
      {"home", L"abc", 2, 0, 36, L"abc", 0},
      {"end", L"abc", 1, 0, 35, L"abc", 3},
      {"ctrl left from end", L"ab cd", 5, 17, 37, L"ab cd", 3},
      {"ctrl right from start", L"ab cd", 0, 17, 39, L"ab cd", 3},
      {"left at start stays", L"ab", 0, 0, 37, L"ab", 0},
      {"right at end stays", L"ab", 2, 0, 39, L"ab", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditFixture f;
    // Text and cursor are set directly, so the row starts from a known state and leaves no typing
    // behind it.
    f.edit.mString = c.text;
    f.edit.mCursorPos = c.cursor;
    if (c.held)
      f.WithKey(c.held, c.key);
    else
      f.Key(c.key);
    EXPECT_EQ(f.edit.mString, c.expected_text);
    EXPECT_EQ(f.edit.mCursorPos, c.expected_cursor);
  }
}

TEST(Edit, ListenerVetoesKeepTheText) {
  EditFixture f;
  f.listener.max_len = 3;
  // The fourth letter would make the text too long, so the listener refuses it and both text and
  // cursor stay as they were.
  f.Type(L"abcd");
  EXPECT_EQ(f.edit.mString, L"abc");
  EXPECT_EQ(f.edit.mCursorPos, 3);
  // 13 is Enter, which hands the text to the listener.
  f.Key(13);
  EXPECT_EQ(f.listener.entered, L"abc");
}

TEST(Edit, SetTextSelectsAllSoTypingReplacesIt) {
  EditFixture f;
  f.edit.SetText(L"word");
  f.Type(L"x");
  EXPECT_EQ(f.edit.mString, L"x");
}

TEST(Edit, ZeroWidthCharactersAreRefused) {
  EditFixture f;
  // Makes \x7F a character without width in this font; the edit drops it but keeps its neighbours.
  std::static_pointer_cast<BoxFont>(f.edit.mFont)->mZeroWidth = L"\x7F";
  // The literal is split because a hex escape takes in the hex digits that follow it, and "b" is
  // one.
  f.Type(L"a\x7F" L"b");
  EXPECT_EQ(f.edit.mString, L"ab");
}

TEST(Edit, MaxPixelsTrimsTheEnd) {
  EditFixture f;
  // Two characters take 16 pixels, a third would need 24.
  f.edit.mMaxPixels = 20;  // two 8-pixel characters fit
  f.Type(L"abcd");
  EXPECT_EQ(f.edit.mString, L"ab");
}

TEST(Edit, DoubleClickSelectsTheWordAndTheReleaseKeepsIt) {
  EditFixture f;
  f.edit.mString = L"one two";
  // Character i spans x 4 + 8i .. in the widget; the manager gives widget coordinates.
  const int x = 10 + 4 + 8 * 5;  // on "w"
  // x is 54, which is 44 inside the widget; less the 4 pixel margin that is 40, so 40 / 8 gives
  // character 5.
  f.wm.HandleMouseMove(x, 20);
  f.wm.HandleMouseDown(x, 20, 1);
  f.wm.HandleMouseUp(x, 20, 1);
  f.wm.HandleMouseDown(x, 20, 2);
  EXPECT_EQ(f.Selected(), L"two");
  // The release after a double click must not set the cursor again, as that would drop the
  // selected word.
  f.wm.HandleMouseUp(x, 20, 1);
  EXPECT_EQ(f.Selected(), L"two");
  EXPECT_EQ(f.host.cursor_kinds.front(), 3);
}

TEST(Edit, CaretBlinksEveryFortyOneUpdates) {
  EditFixture f;
  EXPECT_TRUE(f.edit.mShowingCursor);
  for (int i = 0; i < 40; ++i) f.wm.UpdateFrame();
  EXPECT_TRUE(f.edit.mShowingCursor);
  // Update 41 switches the caret off, and it takes another 41 to bring it back, so the count
  // starts again at each switch.
  f.wm.UpdateFrame();
  EXPECT_FALSE(f.edit.mShowingCursor);
  for (int i = 0; i < 41; ++i) f.wm.UpdateFrame();
  EXPECT_TRUE(f.edit.mShowingCursor);
}

TEST(Edit, LongTextScrollsToKeepTheCursorVisible) {
  EditFixture f;
  // The space for text is 42 pixels. With the first shown character at 5 the cursor is 5 * 8 = 40
  // pixels in, which fits; starting at 4 would put it at 48.
  f.edit.Resize(10, 10, 50, 24);  // room for (50 - 8) / 8 characters
  f.Type(L"abcdefghij");
  // Cursor 10 must lie less than 50 - 8 pixels right of the first shown character.
  EXPECT_EQ(f.edit.mLeftPos, 5);
  // 36 is Home; the text scrolls back with the cursor.
  f.Key(36);
  EXPECT_EQ(f.edit.mLeftPos, 0);
}

}  // namespace edit_test_cases
