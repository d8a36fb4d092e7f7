// The widget tree: z order, removal during an update, dirty marking, hit
// testing, activation and the small helpers of a widget.

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "framework/graphics/MemoryImage.h"

namespace tree_test_cases {

using namespace widget_test;
using Pax::Widget;

namespace {

std::vector<int> ZOrders(const Pax::WidgetContainer& c) {
  std::vector<int> z;
  for (Widget* w : c.GetChildren()) z.push_back(w->mZOrder);
  return z;
}

std::vector<Widget*> Order(const Pax::WidgetContainer& c) { return {c.GetChildren().begin(), c.GetChildren().end()}; }

}  // namespace

TEST(Tree, AddingKeepsZOrderAndBringToFrontStaysBelowHigherOrder) {
  ManagerFixture f;
  LogWidget a("a"), b("b"), c("c");
  a.mZOrder = 0;
  b.mZOrder = 5;
  c.mZOrder = 0;
  f.wm.AddWidget(&a);
  f.wm.AddWidget(&b);
  f.wm.AddWidget(&c);
  // The list is kept sorted by mZOrder, and among equal orders a new widget goes on top of those
  // already there. So c, added last with order 0, lands above a but still below b with order 5.
  EXPECT_EQ(ZOrders(f.wm), (std::vector<int>{0, 0, 5}));
  EXPECT_EQ(Order(f.wm), (std::vector<Widget*>{&a, &c, &b}));
  // Moving to the front changes the place only within the widget's own order: a passes c, which
  // also has order 0, and stops below b.
  f.wm.BringToFront(&a);
  EXPECT_EQ(Order(f.wm), (std::vector<Widget*>{&c, &a, &b}));
}

TEST(Tree, ZOrderMovesFollowTheRequestWithinEqualOrders) {
  struct Case {
    const char* name;
    std::vector<int> z;   // z orders of widgets 0..n-1 added in order
    int move;             // widget moved
    int op;               // 0 front, 1 back, 2 behind ref, 3 in front of ref
    int ref;
    std::vector<int> expected;  // widget indices bottom to top
  };
  // The moves never break the sorting by z order. In the first case widget 3 goes to the back but
  // only passes widget 2, its equal in order 3, giving 0, 1, 3, 2. In the fifth, widget 0 has
  // order 1, so being put in front of widget 1 with order 0 still leaves it above widget 2.
  const Case cases[] = {
      {"back of a higher order stays above lower ones", {0, 0, 3, 3}, 3, 1, 0, {0, 1, 3, 2}},
      {"back among equals goes first", {0, 0, 0}, 2, 1, 0, {2, 0, 1}},
      {"behind a reference", {0, 0, 0}, 2, 2, 0, {2, 0, 1}},
      {"in front of a reference", {0, 0, 0}, 0, 3, 1, {1, 0, 2}},
      {"in front of a reference with a lower order", {1, 0, 0}, 0, 3, 1, {1, 2, 0}},
      {"reference not a child goes to the end of its order", {0, 0, 5}, 0, 3, -1, {1, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManagerFixture f;
    std::vector<std::unique_ptr<LogWidget>> ws;
    for (size_t i = 0; i < c.z.size(); ++i) {
      ws.push_back(std::make_unique<LogWidget>("w"));
      // The order is set before the widget is added, because adding is what places it by its
      // order.
      ws.back()->mZOrder = c.z[i];
      f.wm.AddWidget(ws.back().get());
    }
    LogWidget stranger("x");
    // A ref of -1 stands for a widget that was never added to this manager. Cases with op 0 or 1
    // leave ref unused.
    Widget* ref = c.ref >= 0 ? ws[c.ref].get() : &stranger;
    Widget* w = ws[c.move].get();
    switch (c.op) {
      case 0: f.wm.BringToFront(w); break;
      case 1: f.wm.BringToBack(w); break;
      case 2: f.wm.PutBehind(w, ref); break;
      case 3: f.wm.PutInFront(w, ref); break;
    }
    std::vector<Widget*> expected;
    for (int i : c.expected) expected.push_back(ws[i].get());
    EXPECT_EQ(Order(f.wm), expected);
    // The widgets are declared after the manager and so die before it, which is why it has to let
    // go of them first.
    f.wm.RemoveAllWidgets(false, false);
  }
}

TEST(Tree, RemovingTheVisitedWidgetFromItsOwnUpdateNeitherSkipsNorRevisits) {
  ManagerFixture f;
  std::vector<std::string> log;
  LogWidget a("a", &log), b("b", &log), c("c", &log);
  f.wm.AddWidget(&a);
  f.wm.AddWidget(&b);
  f.wm.AddWidget(&c);
  // LogWidget::Update runs this hook before it writes its own entry, so b still logs "update" in
  // the frame in which it removes itself.
  b.mOnUpdate = [&] { f.wm.RemoveWidget(&b); };
  f.wm.UpdateFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"a update", "b update", "c update"}));
  // A second frame with an empty log shows that the removal lasted: b is gone and the other two
  // still update in order.
  log.clear();
  f.wm.UpdateFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"a update", "c update"}));
  f.wm.RemoveAllWidgets(false, false);
}

TEST(Tree, RemovingAnEarlierSiblingDuringAnUpdateKeepsTheWalk) {
  ManagerFixture f;
  std::vector<std::string> log;
  LogWidget a("a", &log), b("b", &log), c("c", &log);
  f.wm.AddWidget(&a);
  f.wm.AddWidget(&b);
  f.wm.AddWidget(&c);
  // By now a has had its update. Its removal shortens the list before the current position, so c
  // moves up one place and must still be reached exactly once.
  b.mOnUpdate = [&] { f.wm.RemoveWidget(&a); };
  f.wm.UpdateFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"a update", "b update", "c update"}));
  f.wm.RemoveAllWidgets(false, false);
}

TEST(Tree, NodesUpdateOncePerManagerUpdate) {
  ManagerFixture f;
  std::vector<std::string> log;
  LogWidget parent("p", &log), child("k", &log);
  parent.AddWidget(&child);
  f.wm.AddWidget(&parent);
  f.wm.UpdateFrame();
  Pax::ModalFlags flags;
  f.wm.GetModalFlags(flags);
  parent.UpdateAll(&flags);  // a second walk in the same update count
  // One entry each, although the tree was walked twice: neither the parent nor the child below it
  // runs Update again until the manager starts another update.
  EXPECT_EQ(log, (std::vector<std::string>{"p update", "k update"}));
  f.wm.RemoveAllWidgets(false, true);
}

TEST(Tree, RemovingAContainerDropsFocusOverAndCaptureOfItsSubtree) {
  ManagerFixture f;
  std::vector<std::string> log;
  LogWidget parent("p", &log), child("k", &log);
  parent.Resize(100, 100, 200, 200);
  child.Resize(10, 10, 50, 50);
  child.mWantsFocus = true;
  parent.AddWidget(&child);
  f.wm.AddWidget(&parent);
  // The child covers 110 to 160 in both directions on the screen, as its 10,10 is relative to the
  // parent at 100,100. The point 120,120 is therefore 10,10 inside it.
  f.wm.HandleMouseMove(120, 120);
  f.wm.HandleMouseDown(120, 120, 1);
  ASSERT_EQ(f.wm.mFocusWidget, &child);
  ASSERT_EQ(f.wm.mLastDownWidget, &child);
  ASSERT_EQ(f.wm.mOverWidget, &child);
  LogWidget modal("m");
  f.wm.AddWidget(&modal);
  // Pushing the modal state stores the focused widget for later, which makes one more pointer to
  // the child that the removal has to clear.
  f.wm.PushBaseModal(&modal, Pax::FlagsModifier(0, 0));
  ASSERT_EQ(f.wm.mPreModalInfoList.back().mPrevFocusWidget, &child);
  // The child still has the focus, the pointer over it and the capture here, so emptying the log
  // leaves just the calls that the removal itself causes.
  log.clear();
  f.wm.RemoveWidget(&parent);
  EXPECT_EQ(f.wm.mFocusWidget, nullptr);
  EXPECT_EQ(f.wm.mLastDownWidget, nullptr);
  EXPECT_EQ(f.wm.mOverWidget, nullptr);
  EXPECT_EQ(f.wm.mPreModalInfoList.back().mPrevFocusWidget, nullptr);
  // The manager pointer is cleared through the whole subtree, not only in the widget that was
  // removed.
  EXPECT_EQ(child.mWidgetManager, nullptr);
  // The capture ends with a release at the last position, then focus goes.
  EXPECT_EQ(log, (std::vector<std::string>{"k leave", "k up 10,10 b0 c1", "k lostfocus"}));
  f.wm.RemoveAllWidgets(false, true);
}

TEST(Tree, HitTestingRespectsVisibilityMouseVisibilityInsetsAndShape) {
  // The leftmost ten columns do not count as part of the widget. It stands at x 300, so 305 is
  // column 5 and falls through, while 315 is column 15 and hits.
  struct Holed : LogWidget {
    Holed() : LogWidget("holed") {}
    bool IsPointVisible(int x, int) override { return x >= 10; }
  };
  ManagerFixture f;
  LogWidget below("below"), parent("parent"), child("child");
  Holed holed;
  below.Resize(0, 0, 400, 400);
  parent.Resize(100, 100, 100, 100);
  child.Resize(10, 10, 20, 20);
  holed.Resize(300, 0, 50, 50);
  parent.AddWidget(&child);
  f.wm.AddWidget(&below);
  f.wm.AddWidget(&parent);
  f.wm.AddWidget(&holed);
  // Gives the widget found together with the point in that widget's own coordinates; 115,115
  // becomes 5,5 in the child, after taking off 100 for the parent and 10 for the child.
  auto hit = [&](int x, int y) {
    int lx = -1, ly = -1;
    Widget* w = f.wm.FindWidgetAt(x, y, Pax::WidgetFlags::DEFAULT, nullptr, &lx, &ly);
    return std::make_tuple(w, lx, ly);
  };
  EXPECT_EQ(hit(115, 115), std::make_tuple(static_cast<Widget*>(&child), 5, 5));
  EXPECT_EQ(std::get<0>(hit(150, 150)), &parent);
  // Mouse visibility concerns the widget alone: the parent lets the point through, yet its child
  // is still found.
  parent.mMouseVisible = false;
  EXPECT_EQ(std::get<0>(hit(150, 150)), &below);
  EXPECT_EQ(std::get<0>(hit(115, 115)), &child);
  parent.mMouseVisible = true;
  // Visibility, in contrast, takes the whole subtree out of hit testing, so the point over the
  // child now reaches the widget below.
  parent.SetVisible(false);
  EXPECT_EQ(std::get<0>(hit(115, 115)), &below);
  parent.SetVisible(true);
  // The inset cuts a strip off the parent's left edge. With 20, x 105 is 5 pixels in and misses,
  // and x 125 is 25 pixels in and hits.
  parent.mMouseInsetLeft = 20;
  EXPECT_EQ(std::get<0>(hit(105, 150)), &below);
  EXPECT_EQ(std::get<0>(hit(125, 150)), &parent);
  EXPECT_EQ(std::get<0>(hit(305, 10)), &below);  // the hole lets it through
  EXPECT_EQ(std::get<0>(hit(315, 10)), &holed);
  f.wm.RemoveAllWidgets(false, true);
}

TEST(Tree, DirtyMarkingStopsAtAnOpaqueCoverAndSpreadsToWidgetsAbove) {
  ManagerFixture f;
  LogWidget back("back"), cover("cover"), middle("middle"), target("target"), above("above"), apart("apart");
  // The widgets are added from bottom to top in this order. The cover contains middle and target
  // whole, above overlaps target, middle lies inside the cover without touching target, and apart
  // touches neither cover nor target.
  back.Resize(0, 0, 800, 600);
  cover.Resize(100, 100, 300, 300);
  middle.Resize(150, 150, 20, 20);
  target.Resize(200, 200, 50, 50);
  above.Resize(220, 220, 100, 100);
  apart.Resize(600, 500, 10, 10);
  for (LogWidget* w : {&back, &cover, &middle, &target, &above, &apart}) f.wm.AddWidget(w);
  f.wm.MarkAllDirty();
  // The flags are cleared by hand so that whatever is set afterwards comes from the one call under
  // test.
  for (LogWidget* w : {&back, &cover, &middle, &target, &above, &apart}) w->mDirty = false;
  middle.mHasTransparencies = true;
  target.MarkDirtyOverlapping();
  EXPECT_TRUE(target.mDirty);
  EXPECT_TRUE(cover.mDirty);   // the opaque cover is redrawn and ends the walk
  EXPECT_FALSE(back.mDirty);   // below the cover: not reached
  EXPECT_TRUE(middle.mDirty);  // above the cover, so redrawn with it
  EXPECT_TRUE(above.mDirty);
  EXPECT_FALSE(apart.mDirty);
  for (LogWidget* w : {&back, &cover, &middle, &target, &above, &apart}) w->mDirty = false;
  // The plain call spreads only upwards: above overlaps the target and is marked, while the cover
  // beneath it stays as it was.
  target.MarkDirty();
  EXPECT_TRUE(target.mDirty);
  EXPECT_TRUE(above.mDirty);
  EXPECT_FALSE(cover.mDirty);
  EXPECT_TRUE(f.wm.mDirty);
  f.wm.RemoveAllWidgets(false, false);
}

TEST(Tree, IsBelowFollowsDrawingOrderThroughSubtrees) {
  ManagerFixture f;
  LogWidget a("a"), a1("a1"), b("b");
  a.AddWidget(&a1);
  f.wm.AddWidget(&a);
  f.wm.AddWidget(&b);
  EXPECT_TRUE(f.wm.IsBelow(&a1, &b));
  EXPECT_FALSE(f.wm.IsBelow(&b, &a1));
  LogWidget stranger("s");
  // Widgets outside the tree are never below anything, not even when both arguments are the same
  // widget.
  EXPECT_FALSE(f.wm.IsBelow(&stranger, &stranger));
  EXPECT_EQ(a1.GetAbsolutePosition().mX, 0);
  a.Move(30, 40);
  a1.Move(5, 6);
  // The absolute position sums the offsets up the tree: 30 + 5 across and 40 + 6 down.
  EXPECT_EQ(a1.GetAbsolutePosition().mX, 35);
  EXPECT_EQ(a1.GetAbsolutePosition().mY, 46);
  f.wm.RemoveAllWidgets(false, true);
}

TEST(Tree, ActivationRunsOnceForTheWidgetAndEveryPassForItsChildren) {
  struct Counting : Widget {
    void OnActivate() override { ++activations; }
    int activations = 0;
  };
  ManagerFixture f;
  Counting parent, child;
  parent.AddWidget(&child);
  f.wm.AddWidget(&parent);
  // It takes two frames to tell "once" from "every pass", since after one frame the parent's count
  // would be 1 either way.
  f.wm.UpdateFrame();
  f.wm.UpdateFrame();
  EXPECT_EQ(parent.activations, 1);
  // The child hears every pass of its parent and its own first update.
  EXPECT_EQ(child.activations, 2 + 1);
  f.wm.RemoveAllWidgets(false, true);
}

TEST(Tree, ColourTableGrowsWithOpaqueBlackAndAnswersDefaults) {
  Widget w;
  const int three[][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  w.SetColors(three, 3);
  // Index 7 lies past the three colours set, so the answer is opaque black, or the caller's own
  // default where one is given.
  EXPECT_TRUE(w.GetColor(7) == Pax::Color(0, 0, 0, 255));
  EXPECT_TRUE(w.GetColor(7, Pax::Color(9, 9, 9, 9)) == Pax::Color(9, 9, 9, 9));
  w.SetColor(7, Pax::Color(10, 20, 30, 40));
  // Setting index 7 grows the table to 7 + 1 entries, and the gap at 3 to 6 is filled with opaque
  // black.
  ASSERT_EQ(w.mColors.size(), 8u);
  for (int i = 3; i < 7; ++i) EXPECT_TRUE(w.GetColor(i) == Pax::Color(0, 0, 0, 255)) << i;
  EXPECT_TRUE(w.GetColor(1) == Pax::Color(4, 5, 6, 255));
}

TEST(Tree, CountDigits) {
  // Zero counts as one digit, and the minus sign is not counted, so -5 gives 1.
  const std::pair<int, int> cases[] = {{0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {-5, 1}, {2147483647, 10}};
  Widget w;
  for (auto [n, digits] : cases) EXPECT_EQ(w.CountDigits(n), digits) << n;
}

TEST(Tree, DigitStripShowsOneCellPerDigit) {
  // Ten 3-pixel cells, cell d filled with grey level 10*d + 5.
  Pax::MemoryImage strip;
  strip.Create(30, 2);
  uint32_t* bits = strip.GetBits();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 30; ++x) {
      // For example x 13 lies in cell 4 and gets grey level 45, so a pixel's level tells which
      // digit it was copied from.
      const uint32_t v = (x / 3) * 10 + 5;
      bits[y * 30 + x] = 0xFF000000u | (v << 16) | (v << 8) | v;
    }
  // The pixels were written straight through the pointer, so the image is told of the change
  // before it is drawn from.
  strip.OnBitsChanged();
  Pax::MemoryImage dest;
  dest.Create(20, 2);
  Pax::Graphics g(&dest);
  Widget w;
  // The number starts at x 1 with a spacing of 1, so each digit begins 3 + 1 = 4 pixels after the
  // one before.
  w.DrawNumberFromDigitStrip(&g, 407, 1, 0, &strip, 1);
  g.EndDraw();
  const uint32_t* out = dest.GetBits();
  // Digits at x 1..3, 5..7, 9..11; gaps untouched.
  const int digits[] = {4, 0, 7};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(int(out[1 + k * 4 + i] & 0xFF), digits[k] * 10 + 5, 1) << k << " " << i;
  EXPECT_EQ(out[4], 0u);
  EXPECT_EQ(out[12], 0u);
}

}  // namespace tree_test_cases
