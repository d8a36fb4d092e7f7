// The widget manager: mouse-over and capture, click codes, the popup,
// modality, keyboard focus, application focus and coordinate mapping, all
// driven through its input handlers.

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"

namespace manager_test_cases {

using namespace widget_test;
using Pax::Widget;

namespace {

// Records what the input processor hears, apart from the widgets' own log. A click code is logged
// raw here, where a widget gets a button and a count.
struct RecordingProcessor : Pax::InputProcessorBase {
  void MouseMove(int x, int y) override { Add("move", x, y); }
  void MouseDown(int x, int y, int c) override { Add("down", x, y, c); }
  void MouseUp(int x, int y, int c) override { Add("up", x, y, c); }
  void MouseWheel(int d) override { log.push_back("wheel " + std::to_string(d)); }
  void MouseHover(int x, int y) override { Add("hover", x, y); }
  void MouseLeave() override { log.push_back("leave"); }
  void KeyUp(int k) override { log.push_back("keyup " + std::to_string(k)); }
  void KeyDown(int k) override { log.push_back("keydown " + std::to_string(k)); }
  void KeyChar(wchar_t c) override { log.push_back("char " + std::to_string(static_cast<int>(c))); }
  void Add(const char* what, int x, int y, int c = 0) {
    log.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y) +
                  (c ? " " + std::to_string(c) : ""));
  }
  std::vector<std::string> log;
};

// Two widgets side by side: A at (100,100) 100x100, B at (300,100) 100x100.
struct TwoWidgets : ManagerFixture {
  TwoWidgets() : a("A", &log), b("B", &log) {
    a.Resize(100, 100, 100, 100);
    b.Resize(300, 100, 100, 100);
    wm.AddWidget(&a);
    wm.AddWidget(&b);
  }
  // The widgets are members and not heap objects, so they leave the manager here, before they are
  // destroyed.
  ~TwoWidgets() { wm.RemoveAllWidgets(false, true); }
  std::vector<std::string> log;
  LogWidget a, b;
};

}  // namespace

TEST(Manager, DragOffAndBackKeepsTheCaptureAndNeverHoversTheOther) {
  TwoWidgets f;
  bool b_was_over = false;
  f.b.mOnUpdate = nullptr;
  f.wm.HandleMouseMove(150, 150);
  f.wm.HandleMouseDown(150, 150, 1);
  f.log.clear();
  // The points are the gap between the widgets, then B, then A again. A gets the drags in its own
  // coordinates, 250 - 100 = 150, each sent before the leave or enter of the same move.
  const std::pair<int, int> path[] = {{250, 150}, {350, 150}, {150, 160}};
  for (auto [x, y] : path) {
    f.wm.HandleMouseMove(x, y);
    b_was_over = b_was_over || f.wm.mOverWidget == &f.b || f.b.mIsOver;
  }
  EXPECT_EQ(f.log, (std::vector<std::string>{"A drag 150,50", "A leave", "A drag 250,50", "A drag 50,60",
                                              "A enter"}));
  EXPECT_FALSE(b_was_over);
  f.log.clear();
  f.wm.HandleMouseUp(150, 160, 1);
  EXPECT_EQ(f.log, (std::vector<std::string>{"A up 50,60 b0 c1"}));
}

TEST(Manager, ClickCodesReachWidgetsAsButtonAndCount) {
  struct Case {
    int code;
    const char* down;
    const char* up;
  };
  // The sign picks the button, 1 and 2 for b0 and -1 and -2 for b1, and the size is the click
  // count; 3 stands for b2 with one click.
  const Case cases[] = {
      {1, "A down 10,20 b0 c1", "A up 10,20 b0 c1"},
      {2, "A down 10,20 b0 c2", "A up 10,20 b0 c1"},
      {-1, "A down 10,20 b1 c1", "A up 10,20 b1 c1"},
      {-2, "A down 10,20 b1 c2", "A up 10,20 b1 c1"},
      {3, "A down 10,20 b2 c1", "A up 10,20 b2 c1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TwoWidgets f;
    f.wm.HandleMouseMove(110, 120);
    f.log.clear();
    f.wm.HandleMouseDown(110, 120, c.code);
    // A double press is released with the single code of its button: 2 ends with 1, and -2 with
    // -1.
    const int release = c.code == 3 ? 3 : c.code < 0 ? -1 : 1;
    f.wm.HandleMouseUp(110, 120, release);
    EXPECT_EQ(f.log, (std::vector<std::string>{c.down, c.up}));
    EXPECT_EQ(f.wm.mLastDownWidget, nullptr);
  }
}

TEST(Manager, ReleaseOfANestedWidgetIsInItsOwnCoordinates) {
  ManagerFixture f;
  std::vector<std::string> log;
  LogWidget parent("P", &log), child("C", &log);
  parent.Resize(100, 100, 200, 200);
  child.Resize(50, 40, 60, 60);
  parent.AddWidget(&child);
  f.wm.AddWidget(&parent);
  f.wm.HandleMouseMove(160, 150);
  log.clear();
  f.wm.HandleMouseDown(160, 150, 1);
  f.wm.HandleMouseUp(165, 155, 1);
  // The child starts at (150, 140) on the screen, so 160,150 is 10,10 inside it. The release is
  // followed by a move at the same point.
  EXPECT_EQ(log, (std::vector<std::string>{"C down 10,10 b0 c1", "C up 15,15 b0 c1", "C move 15,15"}));
  f.wm.RemoveAllWidgets(false, true);
}

TEST(Manager, SecondButtonGoesToTheCapturingWidget) {
  TwoWidgets f;
  f.wm.HandleMouseMove(150, 150);
  f.wm.HandleMouseDown(150, 150, 1);
  f.wm.HandleMouseMove(350, 150);
  f.log.clear();
  f.wm.HandleMouseDown(350, 150, -1);
  f.wm.HandleMouseUp(350, 150, 1);
  // A keeps the capture while the second button is down; the release of the last one frees it.
  EXPECT_EQ(f.wm.mLastDownWidget, &f.a);
  f.wm.HandleMouseUp(350, 150, -1);
  EXPECT_EQ(f.wm.mLastDownWidget, nullptr);
  // The press re-tests the mouse-over first, so B is entered then; the
  // buttons still go to A.
  EXPECT_EQ(f.log, (std::vector<std::string>{"B enter", "B move 50,50", "A down 250,50 b1 c1", "A up 250,50 b0 c1",
                                              "A up 250,50 b1 c1"}));
}

TEST(Manager, PressOutsideThePopupRemovesItBeforeTheHitTest) {
  TwoWidgets f;
  LogWidget popup("Pop", &f.log);
  popup.Resize(120, 120, 300, 50);  // over parts of A and B
  f.wm.SetPopupWidget(&popup);
  f.wm.HandleMouseMove(130, 130);
  f.log.clear();
  f.wm.HandleMouseDown(130, 130, 1);
  f.wm.HandleMouseUp(130, 130, 1);
  EXPECT_EQ(f.log, (std::vector<std::string>{"Pop down 10,10 b0 c1", "Pop up 10,10 b0 c1"}));
  // A press inside the popup goes to it, not to A beneath, and leaves it open.
  EXPECT_EQ(f.wm.mPopupWidget, &popup);
  f.log.clear();
  f.wm.HandleMouseMove(110, 180);
  f.log.clear();
  f.wm.HandleMouseDown(110, 180, 1);  // below the popup, on A
  // The press that closes the popup is not used up by doing so: A gets the same press.
  EXPECT_EQ(f.wm.mPopupWidget, nullptr);
  EXPECT_FALSE(f.wm.HasWidget(&popup));
  EXPECT_EQ(f.log, (std::vector<std::string>{"A down 10,80 b0 c1"}));
  f.wm.HandleMouseUp(110, 180, 1);
}

TEST(Manager, BaseModalShutsOutWidgetsBelowAndThePopRestoresFocus) {
  TwoWidgets f;
  f.a.mWantsFocus = true;
  f.b.mWantsFocus = true;
  f.wm.HandleMouseMove(150, 150);
  f.wm.HandleMouseDown(150, 150, 1);
  LogWidget modal("M", &f.log);
  modal.Resize(500, 400, 100, 100);
  modal.mWantsFocus = true;
  f.wm.AddWidget(&modal);
  ASSERT_EQ(f.wm.mFocusWidget, &f.a);
  f.log.clear();
  f.wm.PushBaseModal(&modal);
  // At the push A loses mouse-over, capture and focus.
  EXPECT_EQ(f.log, (std::vector<std::string>{"A leave", "A up 50,50 b0 c1", "A lostfocus"}));
  f.log.clear();
  // A has already been sent its release by the push, so the real one must not reach it again.
  f.wm.HandleMouseUp(150, 150, 1);
  f.wm.HandleMouseMove(350, 150);
  f.wm.HandleMouseDown(350, 150, 1);
  f.wm.HandleMouseUp(350, 150, 1);
  // The message is built only on failure, so front() is not called on the empty log.
  EXPECT_TRUE(f.log.empty()) << f.log.front();
  EXPECT_EQ(f.wm.mFocusWidget, nullptr);
  EXPECT_EQ(f.wm.mOverWidget, nullptr);
  // Focus comes and goes inside the modal; the pop must still give it back to A, which held it at
  // the push.
  f.wm.SetFocus(&modal);
  f.wm.SetFocus(nullptr);
  f.log.clear();
  f.wm.PopBaseModal(&modal);
  EXPECT_EQ(f.log, (std::vector<std::string>{"A gotfocus"}));
  EXPECT_EQ(f.wm.mFocusWidget, &f.a);
  EXPECT_EQ(f.wm.mBaseModalWidget, nullptr);
  f.wm.HandleMouseMove(351, 150);
  EXPECT_EQ(f.wm.mOverWidget, &f.b);
  f.wm.RemoveWidget(&modal);
}

TEST(Manager, PopOfAWidgetNotOnTopChangesNothingAndNestedPopsUnwind) {
  TwoWidgets f;
  LogWidget m1("M1"), m2("M2");
  f.wm.AddWidget(&m1);
  f.wm.AddWidget(&m2);
  f.wm.PushBaseModal(&m1);
  f.wm.PushBaseModal(&m2);
  f.wm.PopBaseModal(&m1);
  EXPECT_EQ(f.wm.mBaseModalWidget, &m2);
  EXPECT_EQ(f.wm.mPreModalInfoList.size(), 2u);
  f.wm.PopBaseModal(&m2);
  EXPECT_EQ(f.wm.mBaseModalWidget, &m1);
  EXPECT_EQ(f.wm.mPreModalInfoList.size(), 1u);
  // Removing the base-modal widget leaves an entry whose pop unwinds to none.
  f.wm.RemoveWidget(&m1);
  EXPECT_EQ(f.wm.mBaseModalWidget, nullptr);
  // mBaseModalWidget is already null, yet the saved entry for M1 remains until this pop takes it
  // out.
  f.wm.PopBaseModal(&m1);
  EXPECT_TRUE(f.wm.mPreModalInfoList.empty());
  f.wm.RemoveWidget(&m2);
}

TEST(Manager, LostFocusSendsKeyUpsBeforeTheWidgetHearsIt) {
  TwoWidgets f;
  RecordingProcessor* proc = new RecordingProcessor;
  // The shared pointer owns the processor; the raw pointer is kept to read its log and is good
  // while the manager holds the object.
  f.wm.SetInputProcessor(std::shared_ptr<Pax::InputProcessorBase>(proc));
  f.wm.SetFocus(&f.a);
  f.wm.HandleKeyDown(65);
  f.wm.HandleKeyDown(300);  // passed on, not recorded
  f.wm.HandleKeyDown(17);
  f.wm.HandleKeyDown(9);
  f.log.clear();
  proc->log.clear();
  // Key 65 went down first but 17 is released first, so the releases follow the key codes, not the
  // presses. Key 300 gets no release because it was not recorded.
  f.wm.LostFocus();
  // Tab while Ctrl is held is not reported.
  EXPECT_EQ(f.log, (std::vector<std::string>{"A keyup 17", "A keyup 65", "A lostfocus"}));
  EXPECT_EQ(proc->log, (std::vector<std::string>{"keyup 17", "keyup 65"}));
  EXPECT_FALSE(f.wm.IsKeyDown(9));
  f.log.clear();
  // A second loss in a row is silent, and the return of focus is told once.
  f.wm.LostFocus();
  f.wm.GotFocus();
  EXPECT_EQ(f.log, (std::vector<std::string>{"A gotfocus"}));
}

TEST(Manager, KeyboardDispatchAndCtrlTab) {
  TwoWidgets f;
  RecordingProcessor* proc = new RecordingProcessor;
  f.wm.SetInputProcessor(std::shared_ptr<Pax::InputProcessorBase>(proc));
  f.wm.SetFocus(&f.a);
  // With Ctrl held, the tab character goes to this widget instead of the focused one, and the
  // processor does not hear of it. The release of Tab reaches neither widget nor processor.
  f.wm.mDefaultTab = &f.b;
  f.log.clear();
  f.wm.HandleKeyChar('x');
  f.wm.HandleKeyDown(17);
  f.wm.HandleKeyChar(9);
  f.wm.HandleKeyUp(9);
  f.wm.HandleKeyUp(17);
  EXPECT_EQ(f.log, (std::vector<std::string>{"A char 120", "A keydown 17", "B char 9", "A keyup 17"}));
  EXPECT_EQ(proc->log, (std::vector<std::string>{"char 120", "keydown 17", "keyup 17"}));
}

TEST(Manager, TabMovesFocusToTheNeighbours) {
  TwoWidgets f;
  LogWidget c("C", &f.log);
  f.wm.AddWidget(&c);
  f.a.mTabNext = &f.b;
  f.a.mTabPrev = &c;
  f.wm.SetFocus(&f.a);
  f.wm.HandleKeyDown(9);
  EXPECT_EQ(f.wm.mFocusWidget, &f.b);
  f.wm.SetFocus(&f.a);
  // Key 16 held down turns Tab round, from mTabNext to mTabPrev.
  f.wm.HandleKeyDown(16);
  f.wm.HandleKeyDown(9);
  EXPECT_EQ(f.wm.mFocusWidget, &c);
  f.wm.RemoveWidget(&c);
}

TEST(Manager, WheelGoesToTheFocusWidgetAndOthersOnlyToTheProcessor) {
  TwoWidgets f;
  RecordingProcessor* proc = new RecordingProcessor;
  f.wm.SetInputProcessor(std::shared_ptr<Pax::InputProcessorBase>(proc));
  f.wm.HandleMouseWheel(-2);
  f.wm.HandleMouseMove(350, 150);
  // The mouse is over B while A has the focus, so the log shows which of them decides where the
  // wheel goes. The earlier wheel, with no focus set, reached the processor alone.
  f.wm.SetFocus(&f.a);
  f.log.clear();
  f.wm.HandleMouseWheel(3);
  f.wm.HandleMouseHover(5, 6);
  f.wm.HandleMouseLeaveWindow();
  f.wm.HandleMouseExit();
  // Two leave calls were made, yet each log holds a single leave; the hover goes to the processor
  // alone.
  EXPECT_EQ(f.log, (std::vector<std::string>{"A wheel 3", "B leave"}));
  EXPECT_EQ(proc->log, (std::vector<std::string>{"wheel -2", "move 350,150", "wheel 3", "hover 5,6", "leave"}));
}

TEST(Manager, DisablingAndEnablingUpdatesFocusAndMouseOver) {
  TwoWidgets f;
  f.wm.SetFocus(&f.a);
  f.wm.HandleMouseMove(150, 150);
  f.a.SetDisabled(true);
  EXPECT_EQ(f.wm.mFocusWidget, nullptr);
  EXPECT_EQ(f.wm.mOverWidget, nullptr);
  f.wm.HandleMouseMove(151, 150);
  EXPECT_EQ(f.wm.mOverWidget, nullptr);
  // Enabling tests the mouse position again, so A is under the mouse without a new move.
  f.a.SetDisabled(false);
  EXPECT_EQ(f.wm.mOverWidget, &f.a);
}

TEST(Manager, HandCursorFollowsTheMouseOver) {
  TwoWidgets f;
  f.a.mDoFinger = true;
  f.wm.HandleMouseMove(150, 150);
  f.wm.HandleMouseMove(350, 150);
  // The cursor kind is 1 over a widget with mDoFinger and goes back to 0 over one without it.
  EXPECT_EQ(f.host.cursor_kinds, (std::vector<int>{1, 0}));
}

TEST(Manager, PhysicalToVirtualScalesAndClamps) {
  struct Case {
    int x, y, vx, vy;
  };
  // Physical sizes are twice the virtual ones and halves are dropped, so 1599 becomes 799 and 801
  // becomes 400. Results stay within the virtual screen: 5000 becomes 799 and -5 becomes 0.
  const Case cases[] = {{1599, 1199, 799, 599}, {-5, 0, 0, 0}, {0, 0, 0, 0}, {801, 3, 400, 1}, {5000, -9, 799, 0}};
  ManagerFixture f;
  f.wm.SetScreenMapping({0, 0, 800, 600}, {0, 0, 1600, 1200});
  for (const Case& c : cases) {
    int x = c.x, y = c.y;
    f.wm.PhysicalToVirtual(x, y);
    EXPECT_EQ(x, c.vx) << c.x << "," << c.y;
    EXPECT_EQ(y, c.vy) << c.x << "," << c.y;
  }
  f.wm.SetScreenMapping({10, 20, 800, 600}, {0, 0, 800, 600});
  // The offset counts on both sides: 800 + 2 * 10 and 600 + 2 * 20.
  EXPECT_EQ(f.wm.mWidth, 820);
  EXPECT_EQ(f.wm.mHeight, 640);
}

TEST(Manager, UpdateFrameReportsDirtAndFeedsTheFaderSeconds) {
  struct Fader : Pax::WidgetsFaderEffect {
    bool IsActive() override { return false; }
    void DrawLayer(Pax::Graphics*) override {}
    void DrawWidget(Pax::Widget*) override {}
    void BeginFrame() override {}
    void Update(float s) override { seconds = s; }
    float seconds = -1;
  };
  ManagerFixture f;
  auto fader = std::make_shared<Fader>();
  f.wm.SetFaderEffect(nullptr, fader);
  EXPECT_FALSE(f.wm.UpdateFrame());
  // The manager counts in updates and the fader in seconds; one update is 0.01.
  EXPECT_FLOAT_EQ(fader->seconds, 0.01f);
  LogWidget a("a");
  f.wm.AddWidget(&a);
  // A newly added widget makes the frame dirty, while the empty manager above had nothing to
  // redraw.
  EXPECT_TRUE(f.wm.UpdateFrame());
  f.wm.RemoveWidget(&a);
}

}  // namespace manager_test_cases
