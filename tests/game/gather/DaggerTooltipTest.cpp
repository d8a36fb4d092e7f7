// The balloon with a close button: the dagger widens the content and sits in
// its top right corner, a press on the content calls the action, and the
// balloon is placed by a point, pushed inside or turned at the screen edges.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <list>
#include <string>
#include <vector>

#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/ImageButtons.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/TextSpot.h"
#include "corva/fw/gui/Tooltip.h"
#include "game/controls/ImageWithTextControl.h"
#include "game/controls/TooltipWithDagger.h"
#include "tests/game/gather/PanelsSkin.h"

namespace dagger_tooltip_test_cases {

using namespace corva::lumbrel;
using namespace panels_test;
using corva::fw::Control;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

// The dispatch's order: children before their parent, the last child first;
// the first control that reports the event handled becomes its receiver.
void collect(Control* c, const corva::fw::events::Event& e, std::list<Control*>& out) {
  // A disabled or hidden control ends the walk here, so its whole subtree is left out too, even
  // children that are themselves enabled and visible.
  if (!c->is_enabled() || !c->is_visible()) return;
  const std::list<Pax::Widget*>& children = c->widget()->GetChildren();
  // The child list is copied before the recursion and walked from its end; a widget with no
  // control behind it is skipped together with whatever hangs below it.
  std::vector<Pax::Widget*> copy(children.begin(), children.end());
  for (auto it = copy.rbegin(); it != copy.rend(); ++it)
    if (Control* child = Control::from_widget(*it)) collect(child, e, out);
  // The control's own test comes after the recursion and does not guard it, so a child can be a
  // taker where its parent refuses the event, such as a child lying outside the parent's bounds.
  if (c->test_event(e).accepted()) out.push_back(c);
}
// Works in two passes: the takers are gathered first and processed afterwards, so a handler that
// changes the tree cannot disturb the walk.
void dispatch(Control* root, const corva::fw::events::Event& e) {
  std::list<Control*> takers;
  collect(root, e, takers);
  // Clears any receiver left from an earlier dispatch; otherwise the check below would never
  // record a new one.
  e.set_receiver(nullptr);
  // The loop does not stop at the first handler: later takers still get the event, but the
  // receiver is already set by then, and it is up to them to look at it.
  for (Control* c : takers)
    if (c->process_event(e).handled() && !e.receiver()) e.set_receiver(c);
}

struct Dagger : PanelsSkin {
  void SetUp() override {
    PanelsSkin::SetUp();
    start_app();
  }
  boost::shared_ptr<Control> content(int w, int h) {
    boost::shared_ptr<Control> c(new Control);
    c->set_dimensions(Dimensions2<int>(w, h));
    return c;
  }
  // Moves the one shared cursor and returns the input that events are built from. Events take its
  // address, so it is a fixture member that outlives them.
  corva::fw::Input& at(int x, int y) {
    input.set_cursor(x, y);
    return input;
  }
  int calls = 0;
  corva::fw::Input input;
};

TEST_F(Dagger, DaggerOnlyWithPathAndActionAndItWidensTheContent) {
  // Shared by the dagger and the content; the zero count at the end of the test shows that
  // building a balloon calls neither.
  const TooltipWithDagger::Action action = [this] { ++calls; };
  struct Case {
    const char* what;
    const char* dagger_path;
    bool dagger_action, content_action;
    bool dagger;
  } cases[] = {
      {"path and action", "root/dagger", true, true, true},
      {"path and action, content not clickable", "root/dagger", true, false, true},
      {"no path", "", true, true, false},
      {"no action", "root/dagger", false, true, false},
      {"neither", "", false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    boost::shared_ptr<Control> c = content(100, 30);
    // A default-constructed Action stands for no action. The dagger needs both a path and its own
    // action, while the content handler depends on the content action alone.
    TooltipWithDagger balloon("root/tooltips/baloon", c, k.dagger_path,
                              k.dagger_action ? action : TooltipWithDagger::Action(),
                              k.content_action ? action : TooltipWithDagger::Action());
    ASSERT_TRUE(balloon.tooltip());
    EXPECT_EQ(c.get(), balloon.tooltip()->content());
    EXPECT_EQ(k.dagger, bool(balloon.dagger()));
    EXPECT_EQ(k.content_action, bool(balloon.content_handler()));
    if (k.content_action) EXPECT_EQ(c.get(), balloon.content_handler()->parent());
    // Without a dagger the content must keep its size, and the checks further down would
    // dereference a null dagger, so the case ends here.
    if (!k.dagger) {
      EXPECT_EQ(Dimensions2<int>(100, 30), c->dimensions());
      continue;
    }
    // 100 + 12 + 5 wide, the dagger 12 x 10 in the top right corner.
    EXPECT_EQ(Dimensions2<int>(117, 30), c->dimensions());
    EXPECT_EQ(c.get(), balloon.dagger()->parent());
    EXPECT_EQ(Dimensions2<int>(dagger_w, dagger_h), balloon.dagger()->dimensions());
    // The position is relative to the content, the dagger's parent: 117 - 12 gives (105, 0), flush
    // with the right edge.
    EXPECT_EQ(Point2<int>(117 - dagger_w, 0), balloon.dagger()->position());
  }
  EXPECT_EQ(0, calls);
}

// The tutorial balloon: the mark beside the text, and the dagger.
TEST_F(Dagger, TutorialBalloonHoldsTheMarkTheTextAndTheDagger) {
  // The two escaped bytes are the UTF-8 form of one accented letter, so the wide text checked
  // below has six characters, not seven.
  boost::shared_ptr<TooltipWithDagger> balloon = make_dagger_tooltip("Bomb \xC3\xA9", [this] { ++calls; });
  ASSERT_TRUE(balloon);
  ImageWithTextControl* content = dynamic_cast<ImageWithTextControl*>(balloon->tooltip()->content());
  ASSERT_TRUE(content);
  corva::fw::TextSpot* text = dynamic_cast<corva::fw::TextSpot*>(content->text_spot().get());
  ASSERT_TRUE(text);
  EXPECT_EQ(std::wstring(L"Bomb \u00E9"), text->text());
  EXPECT_EQ(font, text->font());
  EXPECT_EQ(Dimensions2<int>(mark_w, mark_h), content->image_spot().dimensions());
  ASSERT_TRUE(balloon->dagger());
  ASSERT_TRUE(balloon->content_handler());
  // The mark, 5 pixels, the text, then the dagger's width and 5 more.
  const int text_w = text->dimensions().width;
  // The text width depends on the font, so it is measured from the spot instead of being written
  // as a number.
  EXPECT_EQ(mark_w + 5 + text_w + dagger_w + 5, content->dimensions().width);
  EXPECT_EQ(Point2<int>(content->dimensions().width - dagger_w, 0), balloon->dagger()->position());
}

TEST_F(Dagger, PressOnTheContentCallsTheActionOnceAndTakesTheEvent) {
  boost::shared_ptr<Control> c = content(100, 30);
  // With an empty path and no dagger action there is no dagger, so the content stays 100 x 30 and
  // no other handler of the balloon competes for the press.
  TooltipWithDagger balloon("root/tooltips/baloon", c, "", TooltipWithDagger::Action(), [this] { ++calls; });
  balloon.tooltip()->set_position(Point2<int>(200, 100));
  // Read after the balloon has been moved, because the steps below are offsets from the content's
  // top left corner on the screen.
  const Point2<int> inside = c->absolute_position();
  ASSERT_TRUE(c->hit_test(Point2<int>(inside.x + 50, inside.y + 15)));

  // The calls field is a running total over the steps, not a count per step, so their order
  // matters: the two presses on the content bring it to 1 and then 2.
  struct Step {
    const char* what;
    int x, y;
    bool press;
    int calls;
    bool handler_receives;
  } steps[] = {
      {"a move over the content", 50, 15, false, 0, false},
      {"a press beside the content", 150, 15, true, 0, false},
      {"a press above the content", 50, -5, true, 0, false},
      {"a press on the content", 50, 15, true, 1, true},
      {"another press on its corner", 0, 0, true, 2, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    corva::fw::Input& in = at(inside.x + s.x, inside.y + s.y);
    std::unique_ptr<corva::fw::events::Event> e;
    if (s.press)
      e.reset(new corva::fw::SelectPressEvent(&in));
    else
      e.reset(new corva::fw::PositionEvent(&in, corva::math::Vector2<int>(0, 0)));
    dispatch(balloon.tooltip().get(), *e);
    EXPECT_EQ(s.calls, calls);
    // The receiver is null when no taker handled the event, which is what the move and the two
    // presses outside the content must give.
    EXPECT_EQ(s.handler_receives ? static_cast<Control*>(balloon.content_handler().get()) : nullptr,
              e->receiver());
  }

  // A press another control took already is left alone.
  Control other;
  corva::fw::SelectPressEvent taken(&at(inside.x + 50, inside.y + 15));
  taken.set_receiver(&other);
  // The handler is called directly because dispatch would clear the receiver set above. The total
  // stays at the 2 left by the steps.
  EXPECT_FALSE(balloon.content_handler()->process_event(taken).handled());
  EXPECT_EQ(2, calls);
}

// Offset 15 on the 800 x 600 screen: above and to the left of the point,
// pushed back inside at the right and bottom, turned at the left and top.
TEST_F(Dagger, PlacementFlipsAtTheLeftAndTopAndIsPushedInsideAtTheRightAndBottom) {
  // The starting flips matter as much as the point: x 795 is pushed back to 800 - w when unturned,
  // since 795 + 15 passes 800, but gives 780 when already turned right.
  struct Case {
    const char* what;
    int x, y;
    bool flipped_h, flipped_v;  // before placing
    // Expected: 'L' x + 15 - w, 'R' x - 15, 'E' 800 - w; 'A' y - h, 'B' y, 'E' 600 - h.
    char px, py;
    bool now_h, now_v;
  } cases[] = {
      {"in the middle", 400, 300, false, false, 'L', 'A', false, false},
      {"near the left edge", 20, 300, false, false, 'R', 'A', true, false},
      {"near the top edge", 400, 10, false, false, 'L', 'B', false, true},
      {"near the top left corner", 20, 10, false, false, 'R', 'B', true, true},
      {"past the right edge", 795, 300, false, false, 'E', 'A', false, false},
      {"past the bottom edge", 400, 650, false, false, 'L', 'E', false, false},
      {"past the right edge near the top: pushed, not turned", 795, 10, false, false, 'E', 'A', false, false},
      {"already turned right, at the right edge: no test", 795, 300, true, false, 'R', 'A', true, false},
      {"already turned both ways", 400, 300, true, true, 'R', 'B', true, true},
      {"already turned below", 400, 300, false, true, 'L', 'B', false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    boost::shared_ptr<Control> c = content(100, 30);
    TooltipWithDagger balloon("root/tooltips/baloon", c, "", TooltipWithDagger::Action(), TooltipWithDagger::Action());
    corva::fw::Tooltip& tip = *balloon.tooltip();
    if (k.flipped_h) tip.flip_horizontal();
    if (k.flipped_v) tip.flip_vertical();
    // Taken from the balloon after the starting flips and before placing, so the expected position
    // rests on its real size and not on the 100 x 30 content.
    const int w = tip.dimensions().width, h = tip.dimensions().height;
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    place_tooltip_at(tip, k.x, k.y, 15);
    const int want_x = k.px == 'L' ? k.x + 15 - w : k.px == 'R' ? k.x - 15 : 800 - w;
    // In the case pushed at the right edge near the top, y stays 10 - h: the push in one direction
    // leaves the vertical turn undone. With x 400 the same y turns the balloon below the point, at
    // 10.
    const int want_y = k.py == 'A' ? k.y - h : k.py == 'B' ? k.y : 600 - h;
    EXPECT_EQ(Point2<int>(want_x, want_y), tip.position());
    EXPECT_EQ(k.now_h, tip.is_flipped_horizontal());
    EXPECT_EQ(k.now_v, tip.is_flipped_vertical());
  }
}

}  // namespace

}  // namespace dagger_tooltip_test_cases
