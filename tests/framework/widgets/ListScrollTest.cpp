// Lists, scroll bars and sliders, including the degenerate sizes that
// must not divide by zero.

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/ListWidget.h"

namespace list_scroll_test_cases {

using namespace widget_test;

namespace {

// One object listens to a list, a bar and a slider. List reports become strings, so comparing the
// log also checks their order.
struct Log : Pax::ListListener, Pax::ScrollListener, Pax::SliderListener {
  void LineClicked(int id, int line, int count) override {
    log.push_back("click " + std::to_string(id) + " " + std::to_string(line) + " " + std::to_string(count));
  }
  void ListClosed(int id) override { log.push_back("closed " + std::to_string(id)); }
  void HiliteChanged(int id, int from, int to) override {
    log.push_back("hilite " + std::to_string(id) + " " + std::to_string(from) + ">" + std::to_string(to));
  }
  void ScrollPosition(int, double p) override { positions.push_back(p); }
  void SliderValueChanged(int, double v) override { values.push_back(v); }
  std::vector<std::string> log;
  std::vector<double> positions, values;
};

std::vector<std::wstring> Lines(const Pax::ListWidget& l) { return l.mLines; }

std::shared_ptr<Pax::MemoryImage> Image(int w, int h) {
  auto image = std::make_shared<Pax::MemoryImage>();
  image->Create(w, h);
  return image;
}

// A vertical bar 20 wide and 240 high: buttons 20, track 200.
struct BarFixture : ManagerFixture {
  BarFixture() : bar(9, &log) {
    bar.ResizeScrollbar(500, 100, 20, 240);
    wm.AddWidget(&bar);
  }
  // The bar is destroyed before the manager in the base class, so it has to leave the manager
  // here.
  ~BarFixture() { wm.RemoveWidget(&bar); }
  Log log;
  Pax::ScrollbarWidget bar;
};

}  // namespace

// Part of a row does not count: with rows 20 high, a height of 29 gives a page of 1. An item
// height of 0 also gives 1 instead of a division by zero.
TEST(List, PageSizeFromItemHeight) {
  struct Case {
    int item_height, height;
    double page;
  };
  const Case cases[] = {{20, 108, 5}, {20, 28, 1}, {20, 29, 1}, {0, 108, 1}};
  for (const Case& c : cases) {
    Pax::ListWidget list(1, nullptr, nullptr);
    list.mItemHeight = c.item_height;
    list.Resize(0, 0, 100, c.height);
    EXPECT_EQ(list.mPageSize, c.page) << c.item_height << " " << c.height;
  }
}

TEST(List, ItemHeightZeroHilitesNothing) {
  ManagerFixture f;
  Log log;
  Pax::ListWidget list(1, std::make_shared<BoxFont>(8, 0, 0), &log);  // a font that failed measures 0
  EXPECT_EQ(list.GetItemHeight(), 0);
  list.Resize(10, 10, 100, 100);
  list.AddLine(L"a", false);
  f.wm.AddWidget(&list);
  // The point lies inside the list, where finding its row would mean dividing by the item height
  // of 0.
  f.wm.HandleMouseMove(20, 30);
  EXPECT_EQ(list.mHiliteIdx, -1);
  // Checked before the removal, because a list leaving the manager reports ListClosed and would
  // fill the log.
  EXPECT_TRUE(log.log.empty());
  f.wm.RemoveWidget(&list);
}

TEST(List, SortWithKeyWidthAndStableOrder) {
  struct Case {
    std::vector<std::wstring> lines;
    int width;
    bool ascending;
    std::vector<std::wstring> expected;
  };
  // With width 3 numbers sort by value, as if padded to three places; with width 0 they sort as
  // text, so "100" comes before "9".
  const Case cases[] = {
      {{L"100", L"9", L"10"}, 3, true, {L"9", L"10", L"100"}},
      {{L"100", L"9", L"10"}, 0, true, {L"10", L"100", L"9"}},
      {{L"100", L"9", L"10"}, 3, false, {L"100", L"10", L"9"}},
      {{L"b", L"a", L"ab"}, 0, true, {L"a", L"ab", L"b"}},
  };
  for (const Case& c : cases) {
    Pax::ListWidget list(1, nullptr, nullptr);
    for (const auto& l : c.lines) list.AddLine(l, false);
    list.mMaxNumericPlaces = c.width;
    list.Sort(c.ascending);
    EXPECT_EQ(Lines(list), c.expected);
  }
  // Equal keys keep their order; the colours move with their lines.
  Pax::ListWidget list(1, nullptr, nullptr);
  list.AddLine(L"x", false);
  list.AddLine(L"a", false);
  list.AddLine(L"x", false);
  list.SetLineColor(0, Pax::Color(1, 1, 1));
  list.SetLineColor(2, Pax::Color(2, 2, 2));
  // The order becomes a, x, x. Only the colours tell the two x lines apart: the one from index 0
  // must land at 1, ahead of the one from index 2.
  list.Sort(true);
  EXPECT_TRUE(list.mLineColors[1] == Pax::Color(1, 1, 1));
  EXPECT_TRUE(list.mLineColors[2] == Pax::Color(2, 2, 2));
}

TEST(List, LinkedColumnsShareLinesHiliteAndScroll) {
  ManagerFixture f;
  Log l1, l2, l3;
  auto font = std::make_shared<BoxFont>(8, 10, 20);
  Pax::ListWidget a(1, font, &l1), b(2, font, &l2), c(3, font, nullptr);
  // The links go both ways and are made before any line is added, so that lines added to the first
  // column reach the others.
  a.mChildList = &b;
  b.mParentList = &a;
  b.mChildList = &c;
  c.mParentList = &b;
  a.Resize(0, 0, 100, 108);
  b.Resize(100, 0, 100, 108);
  c.Resize(200, 0, 100, 108);
  a.AddLine(L"b", false);
  a.AddLine(L"d", false);
  // The sorted insert returns the index it used, between "b" and "d". The linked columns get a "-"
  // for each line, which keeps the row numbers equal.
  EXPECT_EQ(a.AddLine(L"c", true), 1);
  EXPECT_EQ(Lines(a), (std::vector<std::wstring>{L"b", L"c", L"d"}));
  EXPECT_EQ(Lines(c), (std::vector<std::wstring>{L"-", L"-", L"-"}));
  for (auto* w : {&a, &b, &c}) f.wm.AddWidget(w);
  f.wm.HandleMouseMove(250, 4 + 20 + 5);  // row 1 of the third column
  EXPECT_EQ(a.mHiliteIdx, 1);
  EXPECT_EQ(b.mHiliteIdx, 1);
  EXPECT_EQ(c.mHiliteIdx, 1);
  EXPECT_EQ(l1.log, std::vector<std::string>{"hilite 1 -1>1"});
  EXPECT_EQ(l2.log, std::vector<std::string>{"hilite 2 -1>1"});
  EXPECT_EQ(f.host.cursor_kinds.back(), 1);
  f.wm.HandleMouseDown(250, 29, 1);
  f.wm.HandleMouseUp(250, 29, 1);
  EXPECT_TRUE(l1.log.size() == 1);  // the click goes to the third column, which has no listener
  // This is the call a scroll bar makes on its listener; made on the first column, it has to move
  // the third too.
  a.ScrollPosition(0, 2);
  EXPECT_EQ(c.mPosition, 2);
  a.RemoveLine(0);
  EXPECT_EQ(Lines(b), (std::vector<std::wstring>{L"-", L"-"}));
  f.wm.RemoveWidget(&a);
  EXPECT_EQ(l1.log.back(), "closed 1");
  f.wm.RemoveWidget(&b);
  f.wm.RemoveWidget(&c);
}

TEST(ScrollBar, ClampsAndKnowsTheBottom) {
  BarFixture f;
  f.bar.SetMaxValue(100);
  f.bar.SetPageSize(10);
  struct Case {
    double set, value;
    bool bottom;
  };
  // The highest value is 100 - 10 = 90, so 95 is cut to 90. The bottom counts as reached from 89,
  // one short of it, but not at 88.5.
  const Case cases[] = {{-5, 0, false}, {50, 50, false}, {88.5, 88.5, false}, {89, 89, true}, {95, 90, true}};
  for (const Case& c : cases) {
    f.bar.SetValue(c.set);
    EXPECT_EQ(f.bar.mValue, c.value) << c.set;
    EXPECT_EQ(f.bar.AtBottom(), c.bottom) << c.set;
  }
  EXPECT_FALSE(f.bar.mDisabled);
}

TEST(ScrollBar, NothingToScrollDisablesAndHides) {
  BarFixture f;
  EXPECT_TRUE(f.bar.mDisabled);  // new bars start disabled
  f.bar.SetMaxValue(5);
  f.bar.SetPageSize(10);
  EXPECT_TRUE(f.bar.mDisabled);
  EXPECT_TRUE(f.bar.mUpButton->mDisabled);
  EXPECT_TRUE(f.bar.mVisible);
  // Hiding takes effect at once. Raising the maximum to 50, above the page of 10, then shows and
  // enables the bar again.
  f.bar.SetHideWhenNoScroll(true);
  EXPECT_FALSE(f.bar.mVisible);
  EXPECT_FALSE(f.bar.mDownButton->mVisible);
  f.bar.SetMaxValue(50);
  EXPECT_TRUE(f.bar.mVisible);
  EXPECT_FALSE(f.bar.mDisabled);
}

TEST(ScrollBar, ThumbGeometryAndDegenerateSizes) {
  BarFixture f;
  f.bar.SetMaxValue(100);
  f.bar.SetPageSize(10);
  EXPECT_EQ(f.bar.GetTrackSize(), 200);
  // The track is 240 - 2 * 20 = 200 and the thumb 200 * 10 / 100 = 20, which leaves 180 of travel
  // for the values 0 to 90.
  EXPECT_EQ(f.bar.GetThumbSize(), 20);
  f.bar.SetValue(45);
  EXPECT_EQ(f.bar.GetThumbPosition(), 20 + 90);
  f.bar.SetThumbPosition(20 + 180);
  EXPECT_EQ(f.bar.mValue, 90);
  // Maximum equal to the page: thumb fills the track, nothing moves.
  f.bar.SetPageSize(100);
  EXPECT_EQ(f.bar.mValue, 0);
  EXPECT_EQ(f.bar.GetThumbSize(), 200);
  EXPECT_EQ(f.bar.GetThumbPosition(), 20);
  // Page and maximum are both 100, so the thumb has no travel, and turning a position into a value
  // must not divide by it.
  f.bar.SetThumbPosition(100);
  EXPECT_EQ(f.bar.mValue, 0);
  EXPECT_EQ(f.bar.GetThumbPosition(), 20);
}

TEST(ScrollBar, PagingRepeatsAfterTwentyFiveUpdatesThenEveryFive) {
  BarFixture f;
  f.bar.SetMaxValue(1000);
  f.bar.SetPageSize(10);
  // Press near the bottom of the track, after the thumb.
  f.wm.HandleMouseMove(510, 100 + 210);
  f.wm.HandleMouseDown(510, 100 + 210, 1);
  std::vector<int> pages_at;
  for (int u = 1; u <= 40; ++u) {
    const double before = f.bar.mValue;
    f.wm.UpdateFrame();
    if (f.bar.mValue != before) pages_at.push_back(u);
  }
  // The 1 is the page made by the press itself; the four repeats bring the value to 50.
  EXPECT_EQ(f.bar.mValue, 10 * (1 + pages_at.size()));
  EXPECT_EQ(pages_at, (std::vector<int>{25, 30, 35, 40}));
  f.wm.HandleMouseUp(510, 310, 1);
  EXPECT_EQ(f.bar.mUpdateMode, 0);
}

TEST(ScrollBar, PagingStopsWhenTheThumbReachesTheMouse) {
  BarFixture f;
  f.bar.SetMaxValue(100);
  f.bar.SetPageSize(10);  // thumb 20 long, position 20 + 2 * value
  f.wm.HandleMouseMove(510, 100 + 60);  // before the thumb once value >= 20
  f.bar.SetValue(60);                   // thumb at 140
  f.wm.HandleMouseDown(510, 160, 1);    // y 60 in the bar: before the thumb
  EXPECT_EQ(f.bar.mValue, 50);
  // Repeats take the value from 50 to 20, where the thumb spans y 60 to 80; the remaining updates
  // show that paging does not resume.
  for (int u = 0; u < 100; ++u) f.wm.UpdateFrame();
  // Pages stop once the thumb (20 + 2v) covers y 60: v = 20.
  EXPECT_EQ(f.bar.mValue, 20);
  EXPECT_EQ(f.bar.mUpdateMode, 0);
  f.wm.HandleMouseUp(510, 160, 1);
}

TEST(ScrollBar, ArrowRepeatsAfterTwentyFiveUpdatesThenEveryUpdate) {
  BarFixture f;
  f.bar.SetMaxValue(1000);
  f.bar.SetPageSize(10);
  // Down button at the bottom: (500, 320) .. 20x20.
  f.wm.HandleMouseMove(510, 330);
  f.wm.HandleMouseDown(510, 330, 1);
  EXPECT_EQ(f.bar.mValue, 1);
  std::vector<int> steps_at;
  for (int u = 1; u <= 28; ++u) {
    const double before = f.bar.mValue;
    f.wm.UpdateFrame();
    if (f.bar.mValue != before) steps_at.push_back(u);
  }
  EXPECT_EQ(steps_at, (std::vector<int>{25, 26, 27, 28}));
  f.wm.HandleMouseUp(510, 330, 1);
}

TEST(ScrollBar, ThumbDragAndListWheel) {
  BarFixture f;
  Pax::ListWidget list(1, std::make_shared<BoxFont>(8, 10, 20), nullptr);
  // Linked both ways: the list hands the bar its line count and page size, and the bar hands the
  // position back.
  list.mScrollbar = &f.bar;
  f.bar.mScrollListener = &list;
  list.Resize(300, 100, 200, 108);
  for (int i = 0; i < 100; ++i) list.AddLine(L"line", false);
  EXPECT_EQ(f.bar.mMaxValue, 100);
  EXPECT_EQ(f.bar.mPageSize, 5);
  f.wm.AddWidget(&list);
  f.wm.SetFocus(&list);
  f.wm.HandleMouseWheel(-1);
  EXPECT_EQ(list.mPosition, 5);
  // Thumb: size max(8, 200 * 5 / 100 = 10), at 20 + (190 * 5 / 95 + 0.5) = 30.
  f.wm.HandleMouseMove(510, 100 + 32);
  f.wm.HandleMouseDown(510, 132, 1);
  f.wm.HandleMouseMove(510, 132 + 95);
  // The thumb was grabbed 2 below its top at 30 and moved by 95, so its top is at 125: 95 * 105 /
  // 190 = 52.5.
  EXPECT_EQ(f.bar.mValue, 95.0 * (30 + 95 - 20) / 190);
  EXPECT_EQ(list.mPosition, f.bar.mValue);
  f.wm.HandleMouseUp(510, 227, 1);
  f.wm.RemoveWidget(&list);
}

TEST(Slider, TrackClickDragAndDegenerateThumb) {
  ManagerFixture f;
  Log log;
  Pax::Slider slider(Image(30, 10), Image(20, 10), 4, &log);
  slider.Resize(100, 100, 200, 20);
  f.wm.AddWidget(&slider);
  f.wm.HandleMouseMove(250, 110);
  f.wm.HandleMouseDown(250, 110, 1);  // on the track at x 150
  // A click on the track is measured over the whole width, 150 / 200, and the listener hears of it
  // at the release.
  EXPECT_DOUBLE_EQ(slider.mVal, 0.75);
  EXPECT_TRUE(log.values.empty());
  f.wm.HandleMouseUp(250, 110, 1);
  EXPECT_EQ(log.values, std::vector<double>{0.75});
  // Thumb at (200 - 20) * 0.75 = 135; grab it at 140 and drag 18 to the right.
  f.wm.HandleMouseMove(240, 110);
  f.wm.HandleMouseDown(240, 110, 1);
  EXPECT_TRUE(slider.mDragging);
  f.wm.HandleMouseMove(258, 110);
  f.wm.HandleMouseMove(258, 112);  // same value: no report
  // The grab point stays 5 inside the thumb, so its left edge goes from 135 to 153, out of 180 of
  // travel.
  EXPECT_EQ(log.values, (std::vector<double>{0.75, 153.0 / 180}));
  f.wm.HandleMouseUp(258, 112, 1);
  // The release reports once more, although the value has not changed since the drag.
  EXPECT_EQ(log.values.size(), 3u);
  // A thumb as wide as the track keeps its value when dragged.
  slider.Resize(100, 100, 20, 20);
  slider.SetValue(0.5);
  f.wm.HandleMouseMove(105, 110);
  f.wm.HandleMouseDown(105, 110, 1);
  // The thumb's travel is 20 - 20 = 0, so a drag has no new value to work out.
  f.wm.HandleMouseMove(150, 110);
  EXPECT_DOUBLE_EQ(slider.mVal, 0.5);
  f.wm.HandleMouseUp(150, 110, 1);
  f.wm.RemoveWidget(&slider);
}

}  // namespace list_scroll_test_cases
