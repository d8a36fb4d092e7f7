/*
 * Lets widget tests run without a real application, window or font file. ManagerFixture ties a
 * WidgetManager to a FakeHost, which keeps what it is asked for in public fields that a test reads
 * afterwards or sets beforehand. LogWidgets append to a vector owned by the test, and several may
 * share one, so the log shows the order of calls across widgets. BoxFont makes text widths and
 * drawn pixels easy to work out by hand.
 */
#pragma once
// Shared pieces of the widget tests: a host that records what the widgets ask
// of the application, a fixed-metric font, and a widget that logs its calls.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"
#include "framework/widgets/WidgetsFaderEffect.h"

namespace widget_test {

class FakeHost : public Pax::WidgetHost, public Pax::DialogListener {
 public:
  int GetFrameTime() const override { return 10; }
  void SetCursorKind(int kind) override { cursor_kinds.push_back(kind); }
  void ClearForeignCursor() override { ++foreign_cleared; }
  // Counts the call, runs the test's hook with the new count, and only then compares, so the hook
  // can end a loop by lowering max_steps. With max_steps at 3 the calls return true, true, false.
  // The limit keeps a loop that waits on the result from running for ever.
  bool UpdateAppStep(bool* updated) override {
    if (updated) *updated = true;
    ++steps;
    if (step) step(steps);
    return steps < max_steps;
  }
  bool RemoveDialog(int id) override {
    removed_dialogs.push_back(id);
    return true;
  }
  // The host is its own listener, so button calls made through it end up in dialog_log.
  Pax::DialogListener* GetDialogListener() override { return this; }
  bool CopyToClipboard(const std::string& text) override {
    clipboard = text;
    return true;
  }
  std::string GetClipboard() override { return clipboard; }
  bool IsAppActive() const override { return active; }
  int GetAppWidth() const override { return width; }
  int GetAppHeight() const override { return height; }
  void OnDialogButtonPress(int dialog, int button) override {
    dialog_log.push_back("press " + std::to_string(dialog) + " " + std::to_string(button));
  }
  void OnDialogButtonDepress(int dialog, int button) override {
    dialog_log.push_back("depress " + std::to_string(dialog) + " " + std::to_string(button));
  }

  std::vector<int> cursor_kinds;
  int foreign_cleared = 0;
  int steps = 0, max_steps = 1000;
  std::function<void(int)> step;
  std::vector<int> removed_dialogs;
  std::vector<std::string> dialog_log;
  std::string clipboard;
  bool active = true;
  int width = 800, height = 600;
};

// Every character is `advance` pixels wide (a space too); characters listed
// in `zero_width` measure 0. Glyphs draw as filled boxes of the text colour
// from the ascent line to the baseline, one pixel narrower than the advance.
class BoxFont : public Pax::Font {
 public:
  // The copy is made with new and handed out as a bare pointer, so it is the caller's to delete.
  Pax::Font* Clone() override { return new BoxFont(*this); }
  explicit BoxFont(int advance = 8, int ascent = 10, int height = 14) : mAdvance(advance) {
    mAscent = ascent;
    mHeight = height;
  }
  int StringWidth(const std::wstring& s) override {
    int w = 0;
    for (wchar_t c : s) w += CharWidth(c);
    return w;
  }
  int CharWidth(wchar_t c) override { return mZeroWidth.find(c) != std::wstring::npos ? 0 : mAdvance; }
  // Fills boxes straight into the destination image, so it adds the graphics' translation itself
  // and cuts each box to the clip. The y given is the baseline: with y 30 and ascent 10, a box
  // covers rows 20 to 29.
  void DrawString(Pax::Graphics* g, int x, int y, const std::wstring& s, const Pax::Color& color,
                  const Pax::Rect& clip) override {
    int pen = x + static_cast<int>(g->mTransX);
    const int top = y + static_cast<int>(g->mTransY) - mAscent;
    for (wchar_t c : s) {
      const int w = CharWidth(c);
      if (w > 0 && c != L' ') {
        const Pax::Rect r = Pax::Rect(pen, top, w - 1, mAscent).Intersection(clip);
        if (r.mWidth > 0 && r.mHeight > 0) g->GetDestImage()->FillRect(r, color, g->GetDrawMode());
      }
      // The pen moves on for spaces and clipped characters too, so the drawn positions agree with
      // StringWidth.
      pen += w;
    }
  }
  int mAdvance;
  std::wstring mZeroWidth;
};

// Logs every input and focus call it gets, with its coordinates.
class LogWidget : public Pax::Widget {
 public:
  // Without a log the widget works as usual and records nothing.
  explicit LogWidget(std::string name, std::vector<std::string>* log = nullptr) : mName(std::move(name)), mLog(log) {}
  void Add(const std::string& s) {
    if (mLog) mLog->push_back(mName + " " + s);
  }
  void MouseEnter() override { Add("enter"); }
  void MouseLeave() override { Add("leave"); }
  void MouseMove(int x, int y) override { Add("move " + std::to_string(x) + "," + std::to_string(y)); }
  void MouseDown(int x, int y, int button, int count) override {
    Add("down " + std::to_string(x) + "," + std::to_string(y) + " b" + std::to_string(button) + " c" +
        std::to_string(count));
  }
  void MouseUp(int x, int y, int button, int count) override {
    Add("up " + std::to_string(x) + "," + std::to_string(y) + " b" + std::to_string(button) + " c" +
        std::to_string(count));
  }
  using Pax::Widget::MouseDown;
  using Pax::Widget::MouseUp;
  void MouseDrag(int x, int y) override { Add("drag " + std::to_string(x) + "," + std::to_string(y)); }
  void MouseWheel(int d) override { Add("wheel " + std::to_string(d)); }
  void KeyDown(int k) override { Add("keydown " + std::to_string(k)); Pax::Widget::KeyDown(k); }
  void KeyUp(int k) override { Add("keyup " + std::to_string(k)); }
  void KeyChar(wchar_t c) override { Add("char " + std::to_string(static_cast<int>(c))); }
  void GotFocus() override {
    // The base class runs first, so anything it logs on the way comes before this entry; KeyDown
    // does it the other way round.
    Pax::Widget::GotFocus();
    Add("gotfocus");
  }
  void LostFocus() override {
    Pax::Widget::LostFocus();
    Add("lostfocus");
  }
  void Update() override {
    Pax::Widget::Update();
    // The hook may remove this widget from its manager but must not destroy it, because the entry
    // written next still uses its members.
    if (mOnUpdate) mOnUpdate();
    Add("update");
  }
  void Draw(Pax::Graphics* g) override {
    // The default fill has alpha 0, so a widget draws nothing until a test gives it a colour.
    if (mFill.mAlpha == 0) return;
    g->SetColor(mFill);
    g->FillRect(0, 0, mWidth, mHeight);
  }

  std::string mName;
  std::vector<std::string>* mLog;
  std::function<void()> mOnUpdate;
  Pax::Color mFill = Pax::Color(0, 0, 0, 0);
};

// A manager over an 800x600 virtual screen with a fake host.
struct ManagerFixture {
  // The host is declared before wm, so it exists when the manager takes its address and outlives
  // it.
  ManagerFixture() : wm(&host) {
    // Both rectangles are the same, so mouse positions in the tests are widget coordinates without
    // scaling or offset.
    wm.SetScreenMapping({0, 0, 800, 600}, {0, 0, 800, 600});
  }
  FakeHost host;
  Pax::WidgetManager wm;
};

}  // namespace widget_test
