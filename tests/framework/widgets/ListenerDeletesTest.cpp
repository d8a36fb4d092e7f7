// Listeners that delete the widget reporting to them, as a game closes a dialog from its own button
// or a panel from its list: the widget stops where the report returns and nothing of it is read
// again (the sanitized build reports any such read).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WidgetTestSupport.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/EditWidget.h"
#include "framework/widgets/FlashWidget.h"
#include "framework/widgets/ListWidget.h"

namespace listener_deletes_test_cases {

using namespace widget_test;

namespace {

// Takes the victim out of the tree and deletes it at the chosen report.
struct Deleter : Pax::ButtonListener,
                 Pax::DialogListener,
                 Pax::ListListener,
                 Pax::ScrollListener,
                 Pax::SliderListener,
                 Pax::EditListener,
                 Pax::FlashEventListener {
  void Report(const std::string& what) {
    if (what != when || !victim || skip-- > 0) return;
    Pax::Widget* w = victim;
    victim = nullptr;
    if (w->mParent) w->mParent->RemoveWidget(w);
    delete w;
    ++deletes;
  }
  using Pax::ButtonListener::OnButtonPress;
  void OnButtonPress(int, int) override { Report("press"); }
  void OnButtonDepress(int) override { Report("depress"); }
  void OnButtonDownTick(int) override { Report("tick"); }
  void OnDialogButtonPress(int, int) override { Report("dialog press"); }
  void OnDialogButtonDepress(int, int) override { Report("dialog depress"); }
  void HiliteChanged(int, int, int to) override { Report(to == -1 ? "unhilite" : "hilite"); }
  void ScrollPosition(int, double) override { Report("scroll"); }
  void SliderValueChanged(int, double) override { Report("slide"); }
  void TextEntered(int, const std::wstring&) override { Report("enter"); }
  void MovieEnded(int) override { Report("ended"); }

  std::string when;
  int skip = 0;  // reports of that kind to let pass first
  Pax::Widget* victim = nullptr;
  int deletes = 0;
};

std::shared_ptr<Pax::MemoryImage> Image(int w, int h) {
  auto image = std::make_shared<Pax::MemoryImage>();
  image->Create(w, h);
  return image;
}

}  // namespace

TEST(Widgets, ListenersMayDeleteTheWidgetThatReports) {
  using Steps = std::function<void(Pax::WidgetManager&)>;
  struct Case {
    const char* name;
    const char* when;
    int skip;
    // Makes the victim, reporting to the deleter, and adds it to the manager.
    std::function<Pax::Widget*(Pax::WidgetManager&, Deleter&)> make;
    std::vector<Steps> steps;
  };
  auto button = [](Pax::WidgetManager& wm, Deleter& d) -> Pax::Widget* {
    auto* b = new Pax::ButtonWidget(1, &d);
    b->Resize(100, 100, 80, 30);
    wm.AddWidget(b);
    return b;
  };
  auto dialog = [](Pax::WidgetManager& wm, Deleter& d) -> Pax::Widget* {
    auto* dlg = new Pax::Dialog(nullptr, nullptr, 5, false, L"", L"", L"", 2);
    dlg->mDialogListener = &d;
    dlg->Resize(100, 100, 400, 200);
    wm.AddWidget(dlg);
    return dlg;
  };
  // Lines 20 high from y 104 of the list.
  auto list = [](Pax::WidgetManager& wm, Deleter& d) -> Pax::Widget* {
    auto* l = new Pax::ListWidget(2, std::make_shared<BoxFont>(8, 10, 20), &d);
    l->Resize(100, 100, 200, 100);
    l->AddLine(L"one", false);
    l->AddLine(L"two", false);
    wm.AddWidget(l);
    return l;
  };
  // A bar 20 wide at x 500, arrows 20 high, track from y 120 to 320.
  auto bar = [](Pax::WidgetManager& wm, Deleter& d) -> Pax::Widget* {
    auto* b = new Pax::ScrollbarWidget(3, &d);
    b->ResizeScrollbar(500, 100, 20, 240);
    b->SetMaxValue(100);
    b->SetPageSize(10);
    wm.AddWidget(b);
    return b;
  };
  // The thumb 20 wide rests at x 100 to 120 while the value is 0.
  auto slider = [](Pax::WidgetManager& wm, Deleter& d) -> Pax::Widget* {
    auto* s = new Pax::Slider(Image(30, 10), Image(20, 10), 4, &d);
    s->Resize(100, 100, 200, 20);
    wm.AddWidget(s);
    return s;
  };
  auto edit = [](Pax::WidgetManager& wm, Deleter& d) -> Pax::Widget* {
    auto* e = new Pax::EditWidget(6, &d);
    e->Resize(10, 10, 200, 24);
    wm.AddWidget(e);
    wm.SetFocus(e);
    return e;
  };
  auto flash = [](Pax::WidgetManager& wm, Deleter& d) -> Pax::Widget* {
    auto* f = new Pax::FlashWidget(7, &d);
    f->Resize(10, 10, 100, 100);
    wm.AddWidget(f);
    f->mState = Pax::FlashWidget::STATE_PLAYING;
    f->mFlashDirty = true;
    return f;
  };
  auto move = [](int x, int y) { return Steps([=](Pax::WidgetManager& wm) { wm.HandleMouseMove(x, y); }); };
  auto down = [](int x, int y) { return Steps([=](Pax::WidgetManager& wm) { wm.HandleMouseDown(x, y, 1); }); };
  auto up = [](int x, int y) { return Steps([=](Pax::WidgetManager& wm) { wm.HandleMouseUp(x, y, 1); }); };
  const Steps update = [](Pax::WidgetManager& wm) { wm.UpdateFrame(); };
  auto held = [](int updates) {
    return Steps([=](Pax::WidgetManager& wm) {
      for (int i = 0; i < updates; ++i) wm.UpdateFrame();
    });
  };
  const Steps enter = [](Pax::WidgetManager& wm) { wm.HandleKeyDown(13); };

  const Case cases[] = {
      {"button press", "press", 0, button, {move(120, 110), down(120, 110)}},
      {"button release", "depress", 0, button, {move(120, 110), down(120, 110), up(120, 110)}},
      {"button held", "tick", 0, button, {move(120, 110), down(120, 110), update}},
      // The yes button of a 400 by 200 dialog at (100, 100): x 124 to 264, y 252 to 276.
      {"dialog closed by its button's press", "dialog press", 0, dialog, {move(130, 260), down(130, 260)}},
      {"dialog closed by its button's release", "dialog depress", 0, dialog,
       {move(130, 260), down(130, 260), up(130, 260)}},
      {"list line hilited", "hilite", 0, list, {move(150, 110)}},
      {"list left", "unhilite", 0, list, {move(150, 110), move(600, 500)}},
      {"bar paged by a track click", "scroll", 0, bar, {move(510, 300), down(510, 300)}},
      {"bar moved by its arrow", "scroll", 0, bar, {move(510, 330), down(510, 330)}},
      // The press pages once; held, the bar pages again at its 25th update.
      {"bar paged while held", "scroll", 1, bar, {move(510, 300), down(510, 300), held(25)}},
      {"arrow held", "scroll", 1, bar, {move(510, 330), down(510, 330), held(25)}},
      {"slider dragged", "slide", 0, slider, {move(110, 110), down(110, 110), move(150, 110)}},
      {"slider released", "slide", 0, slider, {move(200, 110), down(200, 110), up(200, 110)}},
      {"edit entered", "enter", 0, edit, {enter}},
      {"movie ended", "ended", 0, flash, {update}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManagerFixture f;
    Deleter d;
    d.when = c.when;
    d.skip = c.skip;
    d.victim = c.make(f.wm, d);
    for (const Steps& step : c.steps) {
      if (!d.victim) break;
      step(f.wm);
    }
    EXPECT_EQ(d.deletes, 1);
    if (d.victim) {
      f.wm.RemoveWidget(d.victim);
      delete d.victim;
    }
  }
}

}  // namespace listener_deletes_test_cases
