/*
 * Checks how the application shows and removes dialogs through its widget manager: placement,
 * modality, focus and deferred deletion.
 */
#include "AppTestSupport.h"

using namespace apptest;

using AppDialogs = AppFixture;

namespace {
struct Clicks : Pax::Widget {
  // Overriding one overload hides the others of that name, hence the using declaration that
  // follows.
  void MouseDown(int, int, int, int) override { ++presses; }
  using Pax::Widget::MouseDown;
  int presses = 0;
};
}  // namespace

TEST_F(AppDialogs, AddPlacesModalDialogsAndRemovePopsThem) {
  TestApp app;
  Pax::WidgetManager* wm = app.mWidgetManager;
  // The expected rectangle follows from 640 by 480: width 640 / 2 = 320, left (640 - 320) / 2 =
  // 160, top 480 / 5 = 96.
  wm->SetScreenMapping({0, 0, 640, 480}, {0, 0, 640, 480});
  Clicks below;
  below.Resize(0, 0, 640, 480);
  below.mWantsFocus = true;
  wm->AddWidget(&below);
  wm->SetFocus(&below);

  auto* dialog = new Pax::Dialog(nullptr, nullptr, 7, true, L"", L"", L"", 2);
  app.AddDialog(7, dialog);
  // Half the window wide, centred, a fifth of the way down.
  EXPECT_EQ(dialog->GetRect(), Pax::Rect(160, 96, 320, dialog->GetPreferredHeight(320)));
  EXPECT_EQ(wm->mBaseModalWidget, dialog);
  EXPECT_EQ(wm->mFocusWidget, nullptr);
  EXPECT_EQ(app.GetDialogCount(), 1);
  // The point lies outside the dialog but inside the widget below, so only the modal state can
  // keep the press away.
  wm->HandleMouseMove(5, 5);
  wm->HandleMouseDown(5, 5, 1);
  wm->HandleMouseUp(5, 5, 1);
  EXPECT_EQ(below.presses, 0);

  EXPECT_FALSE(app.RemoveDialog(8));
  EXPECT_TRUE(app.RemoveDialog(7));
  EXPECT_EQ(wm->mBaseModalWidget, nullptr);
  EXPECT_EQ(wm->mFocusWidget, &below);
  EXPECT_FALSE(wm->HasWidget(dialog));
  EXPECT_EQ(app.GetDialogCount(), 0);
  // Removal only queues the dialog, so its pointer must not be used after this call.
  app.ProcessSafeDeleteList();  // deletes the dialog and its buttons (checked by the sanitizer)
  wm->HandleMouseDown(5, 5, 1);
  wm->HandleMouseUp(5, 5, 1);
  EXPECT_EQ(below.presses, 1);
  // The widget lives on the stack and is destroyed before app, so the manager must drop it first.
  wm->RemoveWidget(&below);
}

TEST_F(AppDialogs, AddingUnderAnUsedIdReplacesTheOldDialog) {
  TestApp app;
  auto* first = new Pax::Dialog(nullptr, nullptr, 3, false, L"", L"", L"", 0);
  auto* second = new Pax::Dialog(nullptr, nullptr, 3, false, L"", L"", L"", 0);
  first->Resize(10, 10, 100, 100);
  app.AddDialog(3, first);
  app.AddDialog(3, second);
  EXPECT_FALSE(app.mWidgetManager->HasWidget(first));
  EXPECT_TRUE(app.mWidgetManager->HasWidget(second));
  EXPECT_EQ(app.GetDialogCount(), 1);
  // The second stays shown; the application deletes it at the end.
}
