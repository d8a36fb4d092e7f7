// Buttons and dialogs: hover fading, the press and release reports, dialog
// layout, colours, dragging and waiting for an answer.

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "framework/graphics/MemoryImage.h"

namespace button_dialog_test_cases {

using namespace widget_test;

namespace {

// Writes the reports as text in the order they arrive, so a test can compare the whole sequence
// with one list. "press 7 2" means button 7 with a click count of 2.
struct LogButtonListener : Pax::ButtonListener {
  void OnButtonPress(int id, int count) override {
    log.push_back("press " + std::to_string(id) + " " + std::to_string(count));
  }
  void OnButtonDepress(int id) override { log.push_back("depress " + std::to_string(id)); }
  void OnButtonDownTick(int id) override { log.push_back("tick " + std::to_string(id)); }
  void OnButtonMouseEnter(int id) override { log.push_back("enter " + std::to_string(id)); }
  void OnButtonMouseLeave(int id) override { log.push_back("leave " + std::to_string(id)); }
  std::vector<std::string> log;
};

// Puts one button with id 7 under the manager, covering x 100 to 179 and y 100 to 129. The
// listener is declared before the button, so it is built first and destroyed last.
struct ButtonFixture : ManagerFixture {
  ButtonFixture() : button(7, &listener) {
    button.Resize(100, 100, 80, 30);
    wm.AddWidget(&button);
  }
  // The manager holds a pointer to the button, which is a member here and is destroyed before the
  // base class with the manager, so it has to be taken out first.
  ~ButtonFixture() { wm.RemoveAllWidgets(false, false); }
  LogButtonListener listener;
  Pax::ButtonWidget button;
};

std::shared_ptr<Pax::MemoryImage> SolidImage(int w, int h, uint32_t argb) {
  auto image = std::make_shared<Pax::MemoryImage>();
  image->Create(w, h);
  uint32_t* bits = image->GetBits();
  for (int i = 0; i < w * h; ++i) bits[i] = argb;
  // The pixels were written directly through the pointer, so the image has to be told that they
  // changed.
  image->OnBitsChanged();
  return image;
}

}  // namespace

TEST(Button, FadeOutStepsDownFromOneAtTheLeave) {
  struct Case {
    double speed;
    std::vector<double> expected;  // over alpha after the leave, then after each update
  };
  // Speed 0 means no fade: the overlay is gone at the leave. With 0.4 the values are 1, 0.6, 0.2
  // and then 0, because the step that would reach -0.2 is held at 0.
  const Case cases[] = {{0.25, {1, 0.75, 0.5, 0.25, 0, 0}}, {0, {0, 0, 0}}, {0.4, {1, 0.6, 0.2, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    ButtonFixture f;
    f.button.mOverAlphaSpeed = c.speed;
    f.wm.HandleMouseMove(120, 110);
    // Moving on to the button and off again starts the fade, and the value right after the leave
    // is still the full 1.
    f.wm.HandleMouseMove(500, 500);
    std::vector<double> seen{f.button.mOverAlpha};
    while (seen.size() < c.expected.size()) {
      // The flag is cleared before the update, so a redraw request seen afterwards comes from this
      // update.
      f.button.mDirty = false;
      f.wm.UpdateFrame();
      seen.push_back(f.button.mOverAlpha);
      if (seen.back() != seen[seen.size() - 2]) EXPECT_TRUE(f.button.mDirty) << "redrawn while fading";
    }
    ASSERT_EQ(seen.size(), c.expected.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], c.expected[i], 1e-9) << i;
  }
}

TEST(Button, FadeInRisesWhileOverAndStopsAtOne) {
  ButtonFixture f;
  // Four steps of 0.3 would make 1.2; the value is held at 1.0 instead.
  f.button.mOverAlphaFadeInSpeed = 0.3;
  f.wm.HandleMouseMove(120, 110);
  std::vector<double> seen;
  for (int i = 0; i < 5; ++i) {
    f.wm.UpdateFrame();
    seen.push_back(f.button.mOverAlpha);
  }
  const double expected[] = {0.3, 0.6, 0.9, 1.0, 1.0};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(seen[i], expected[i], 1e-9) << i;
}

TEST(Button, PressReleaseReportsFollowWhereTheMouseIs) {
  struct Case {
    const char* name;
    int release_x;
    bool app_focus;
    std::vector<std::string> expected;
  };
  // A release counts only while the mouse is over the button. At x 300 it is past the right edge
  // at 180, so the leave is reported and no depress follows.
  const Case cases[] = {
      {"release over", 120, true, {"enter 7", "press 7 1", "depress 7"}},
      {"moved off", 300, true, {"enter 7", "press 7 1", "leave 7"}},
      {"no app focus", 120, false, {"enter 7", "press 7 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ButtonFixture f;
    f.wm.HandleMouseMove(120, 110);
    f.wm.HandleMouseDown(120, 110, 1);
    // Losing the focus between press and release cancels the press without a report: neither a
    // depress nor a leave arrives.
    if (!c.app_focus) f.wm.LostFocus();
    f.wm.HandleMouseMove(c.release_x, 110);
    f.wm.HandleMouseUp(c.release_x, 110, 1);
    EXPECT_EQ(f.listener.log, c.expected);
  }
}

TEST(Button, DoubleClickReportsCountTwoAndTicksWhileHeld) {
  ButtonFixture f;
  f.wm.HandleMouseMove(120, 110);
  f.wm.HandleMouseDown(120, 110, 1);
  f.wm.HandleMouseUp(120, 110, 1);
  // The last argument of a press is the click count and is passed on to the listener. Ticks come
  // from frame updates while the button is held, so the first click, with no update in between,
  // has none.
  f.wm.HandleMouseDown(120, 110, 2);
  f.wm.UpdateFrame();
  f.wm.UpdateFrame();
  f.wm.HandleMouseUp(120, 110, 1);
  EXPECT_EQ(f.listener.log, (std::vector<std::string>{"enter 7", "press 7 1", "depress 7", "press 7 2", "tick 7",
                                                      "tick 7", "depress 7"}));
}

TEST(Button, ProceduralLookBevelsAndInvertedSwapsIt) {
  // Released: light top-left edge (colour 3), dark bottom-right (colour 2).
  // Pressed (or inverted at rest): dark top-left.
  for (bool inverted : {false, true}) {
    SCOPED_TRACE(inverted);
    Pax::MemoryImage image;
    image.Create(40, 20);
    Pax::ButtonWidget b(1, nullptr);
    b.Resize(0, 0, 40, 20);
    b.mInverted = inverted;
    {
      // The inner block ends the life of the Graphics object before the pixels are read.
      Pax::Graphics g(&image);
      b.Draw(&g);
    }
    const uint32_t* bits = image.GetBits();
    const uint32_t light = 0xFFFFFFFF, dark = 0xFF000000;
    EXPECT_EQ(bits[5], inverted ? dark : light);                    // top row
    EXPECT_EQ(bits[19 * 40 + 5], inverted ? light : dark);          // bottom row
    // Pixels are stored row by row, so 10 * 40 + 20 is the middle of the button. The face colour
    // is the same whether the bevel is inverted or not.
    EXPECT_EQ(bits[10 * 40 + 20], 0xFFD4D4D4u);                     // face, colour 5
  }
}

TEST(Button, DownImageWithoutButtonImageDrawsOnlyTheLabelAtRest) {
  Pax::MemoryImage image;
  image.Create(40, 20);
  Pax::ButtonWidget b(1, nullptr);
  b.Resize(0, 0, 40, 20);
  // The red image belongs to the pressed state and must not show here, but having it also turns
  // off the procedural frame.
  b.mDownImage = SolidImage(40, 20, 0xFFFF0000);
  b.mFont = std::make_shared<BoxFont>(8, 10, 14);
  b.mLabel = L"A";
  {
    Pax::Graphics g(&image);
    b.Draw(&g);
  }
  const uint32_t* bits = image.GetBits();
  EXPECT_EQ(bits[0], 0u);  // no frame, no image
  // Label: x = (40 - 8) / 2 = 16, baseline y = (10 + 20 - 1 - 1) / 2 = 14, box rows 4..13.
  EXPECT_EQ(bits[8 * 40 + 18], 0xFF000000u);
  // x 30 is to the right of the label, which ends at 23, so the background is still untouched
  // there.
  EXPECT_EQ(bits[8 * 40 + 30], 0u);
}

TEST(Dialog, ColourDefaultsArePerDialog) {
  auto button_image = SolidImage(30, 30, 0xFF808080);
  Pax::Dialog plain(nullptr, nullptr, 1, false, L"", L"", L"", 2);
  // Both dialogs exist before anything is checked, so defaults shared between them would show up
  // as a wrong colour in one of the two.
  Pax::Dialog later(nullptr, button_image, 2, false, L"", L"", L"", 2);
  EXPECT_TRUE(plain.GetColor(3) == Pax::Color(0, 0, 0));
  EXPECT_TRUE(plain.mYesButton->GetColor(0) == Pax::Color(0, 0, 0));
  EXPECT_TRUE(plain.mNoButton->GetColor(1) == Pax::Color(0, 0, 0));
  // A dialog made afterwards with a button image keeps white labels.
  EXPECT_TRUE(later.GetColor(3) == Pax::Color(255, 255, 255));
  EXPECT_TRUE(later.mYesButton->GetColor(0) == Pax::Color(255, 255, 255));
  // The button height comes from the image, 30 here, and is 24 without one.
  EXPECT_EQ(later.mButtonHeight, 30);
  EXPECT_EQ(plain.mButtonHeight, 24);
  // A later change reaches buttons that already exist: the dialog's colour 4 is colour 1 of a
  // button.
  later.SetColor(4, Pax::Color(1, 2, 3));
  EXPECT_TRUE(later.mNoButton->GetColor(1) == Pax::Color(1, 2, 3));
}

TEST(Dialog, ButtonModesAndLayout) {
  struct Case {
    int mode;
    std::vector<std::wstring> labels;
  };
  // Mode 0 makes no buttons and modes 1 and 2 make two with fixed labels. Mode 3 makes a single
  // one that takes its label from the last text argument.
  const Case cases[] = {{0, {}}, {1, {L"YES", L"NO"}}, {2, {L"OK", L"CANCEL"}}, {3, {L"Go on"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Pax::Dialog d(nullptr, nullptr, 1, false, L"H", L"body", L"Go on", c.mode);
    std::vector<std::wstring> labels;
    // A button that the mode doesn't use is a null pointer.
    if (d.mYesButton) labels.push_back(d.mYesButton->mLabel);
    if (d.mNoButton) labels.push_back(d.mNoButton->mLabel);
    EXPECT_EQ(labels, c.labels);
    d.Resize(50, 60, 400, 200);
    if (c.mode == 1 || c.mode == 2) {
      // (400 - 24 - 24 - 8) / 2 = 172 wide; the no button 8 to the right.
      EXPECT_EQ(d.mYesButton->GetRect(), Pax::Rect(74, 60 + 200 - 24 - 24, 172, 24));
      EXPECT_EQ(d.mNoButton->GetRect(), Pax::Rect(74 + 8 + 172, 212, 172, 24));
    } else if (c.mode == 3) {
      // The single button fills the width between the insets: 400 - 24 - 24 = 352.
      EXPECT_EQ(d.mYesButton->GetRect(), Pax::Rect(74, 212, 352, 24));
    }
  }
}

TEST(Dialog, ButtonsAreManagerSiblingsAndReportToTheApplication) {
  ManagerFixture f;
  Pax::Dialog d(nullptr, nullptr, 42, true, L"", L"", L"", 2);
  d.Resize(100, 100, 400, 200);
  // Adding the dialog also adds its buttons, as widgets next to it in the manager and not as its
  // children.
  f.wm.AddWidget(&d);
  EXPECT_TRUE(f.wm.HasWidget(d.mYesButton));
  EXPECT_TRUE(f.wm.HasWidget(d.mNoButton));
  LogWidget other("o");
  f.wm.AddWidget(&other);
  f.wm.BringToFront(&d);
  // The buttons follow the dialog to the top.
  const auto& kids = f.wm.GetChildren();
  EXPECT_EQ(std::vector<Pax::Widget*>(kids.begin(), kids.end()),
            (std::vector<Pax::Widget*>{&other, &d, d.mNoButton, d.mYesButton}));
  const Pax::Rect yes = d.mYesButton->GetRect();
  f.wm.HandleMouseMove(yes.mX + 5, yes.mY + 5);
  // The yes button has the id 1000. The application hears of it together with the dialog's id 42,
  // and the release stores the button id as the dialog's result.
  f.wm.HandleMouseDown(yes.mX + 5, yes.mY + 5, 1);
  f.wm.HandleMouseUp(yes.mX + 5, yes.mY + 5, 1);
  EXPECT_EQ(f.host.dialog_log, (std::vector<std::string>{"press 42 1000", "depress 42 1000"}));
  EXPECT_EQ(d.mResult, 1000);
  // Taking the dialog out takes its buttons along.
  f.wm.RemoveWidget(&d);
  EXPECT_FALSE(f.wm.HasWidget(d.mYesButton));
  f.wm.RemoveWidget(&other);
}

TEST(Dialog, WaitForResultAnswersTheButtonOrNoResult) {
  for (bool answer : {true, false}) {
    SCOPED_TRACE(answer);
    ManagerFixture f;
    Pax::Dialog d(nullptr, nullptr, 5, true, L"", L"", L"", 1);
    d.Resize(100, 100, 400, 200);
    f.wm.AddWidget(&d);
    const Pax::Rect yes = d.mYesButton->GetRect();
    // WaitForResult keeps running steps of the host, which calls this function with the step
    // number. The third step either clicks the yes button or removes the dialog, and both must end
    // the wait at once, with no fourth step.
    f.host.step = [&](int n) {
      if (n != 3) return;
      if (answer) {
        f.wm.HandleMouseMove(yes.mX + 1, yes.mY + 1);
        f.wm.HandleMouseDown(yes.mX + 1, yes.mY + 1, 1);
        f.wm.HandleMouseUp(yes.mX + 1, yes.mY + 1, 1);
      } else {
        f.wm.RemoveWidget(&d);
      }
    };
    // 2147483647 stands for "no result", so it can't be confused with the button ids 1000 and
    // 1001.
    EXPECT_EQ(d.WaitForResult(true), answer ? 1000 : 2147483647);
    EXPECT_EQ(f.host.steps, 3);
    EXPECT_EQ(f.host.removed_dialogs, std::vector<int>{5});
    f.wm.RemoveWidget(&d);
  }
}

TEST(Dialog, WaitForResultSurvivesTheDialogBeingDeletedInAStep) {
  for (bool answer : {true, false}) {
    SCOPED_TRACE(answer);
    ManagerFixture f;
    // Made with new because the step below deletes it while WaitForResult is still running.
    auto* d = new Pax::Dialog(nullptr, nullptr, 5, true, L"", L"", L"", 1);
    d->Resize(100, 100, 400, 200);
    f.wm.AddWidget(d);
    f.host.step = [&](int n) {
      if (n != 2) return;
      // Calls the report directly instead of moving the mouse. The answer has to outlive the
      // dialog: 1001 is expected although the object that received it is gone when the wait ends.
      if (answer) d->OnButtonDepress(1001);
      f.wm.RemoveWidget(d);
      delete d;  // as a safe-delete list run inside the nested step would
    };
    EXPECT_EQ(d->WaitForResult(false), answer ? 1001 : 2147483647);
    EXPECT_EQ(f.host.steps, 2);
  }
}

TEST(Dialog, DraggingStopsEightPixelsOutsideTheScreen) {
  ManagerFixture f;
  // Mode 0 leaves out the buttons, so the press lands on the dialog itself and starts a drag.
  Pax::Dialog d(nullptr, nullptr, 1, false, L"", L"", L"", 0);
  d.Resize(100, 100, 200, 100);
  f.wm.AddWidget(&d);
  f.wm.HandleMouseMove(150, 150);
  f.wm.HandleMouseDown(150, 150, 1);
  EXPECT_EQ(f.host.cursor_kinds.back(), 2);
  // The dialog was grabbed 50 pixels from its left edge, so it would follow to -350, but it stops
  // at -8 and keeps its y.
  f.wm.HandleMouseMove(-300, 150);
  EXPECT_EQ(d.mX, -8);
  EXPECT_EQ(d.mY, 100);
  // When the dialog stops, the grab point moves with the mouse but stays between 8 and width - 9,
  // here 191, so it remains inside the dialog.
  EXPECT_GE(d.mDragMouseX, 8);
  EXPECT_LE(d.mDragMouseX, d.mWidth - 9);
  f.wm.HandleMouseMove(5000, 5000);
  // The far sides allow the same 8 pixels: the dialog stops at 608 and 508 on the 800 by 600
  // screen.
  EXPECT_EQ(d.mX, 800 - 200 + 8);
  EXPECT_EQ(d.mY, 600 - 100 + 8);
  EXPECT_LE(d.mDragMouseY, d.mHeight - 9);
  f.wm.HandleMouseUp(5000, 5000, 1);
  EXPECT_EQ(f.host.cursor_kinds.back(), 0);
  EXPECT_FALSE(d.mDragging);
  f.wm.RemoveWidget(&d);
}

TEST(Dialog, PreferredHeightAddsTheParts) {
  Pax::Dialog d(nullptr, nullptr, 1, false, L"Head", L"abc", L"Foot", 2);
  d.SetHeaderFont(std::make_shared<BoxFont>(8, 10, 14));
  // The line heights differ, 14 for the header font and 12 for the body, so the expected sum of
  // 146 also shows which font measures which part.
  d.SetLinesFont(std::make_shared<BoxFont>(8, 9, 12));
  // top and bottom insets 24 + 24, header 14, gap 10, one body line 12,
  // footer 8 + 14, buttons 8 + 24 + 8
  EXPECT_EQ(d.GetPreferredHeight(400), 48 + 14 + 10 + 12 + 8 + 14 + 8 + 24 + 8);
}

}  // namespace button_dialog_test_cases
