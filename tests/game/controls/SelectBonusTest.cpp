// The bonus panel: its buttons in name order, the red progress lines, the
// disabled look of a bonus the player does not own, arming and using a bonus,
// and the slide off the screen; the one-shot action controller.

#include <gtest/gtest.h>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/Tooltip.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Widget.h"
#include "game/board/BoardManager.h"
#include "game/controls/ActionController.h"
#include "game/controls/BoardControl.h"
#include "game/controls/SelectBonusControl.h"
#include "game/levels/Bonus.h"
#include "game/levels/BonusCounts.h"
#include "game/levels/BonusKinds.h"
#include "game/levels/Level.h"
#include "game/session/Game.h"
#include "tests/game/boardplay/TestLevel.h"
#include "tests/game/controls/LevelControlsFixture.h"

using namespace corva::lumbrel;
using level_controls_test::GameApp;
using corva::fw::Control;
using corva::math::Point2;
using corva::math::Vector2;

namespace {

class TestBonus : public Bonus {
 public:
  TestBonus(const std::string& name, bool instant) : Bonus(name), instant_(instant) {}
  bool is_instant() const override { return instant_; }
  int applied = 0;

 protected:
  void apply(BoardManager&, const std::vector<CellIndex>&) override { ++applied; }

 private:
  bool instant_;
};

const uint32_t kClear = 0xFF000000u;

struct Panel : level_controls_test::ControlsSkin {
  void SetUp() override {
    level_controls_test::ControlsSkin::SetUp();
    board.resize(3, 1);
    for (int x = 0; x < 3; ++x) board.set_cell(x, 0, Cell(CellType(x)));
    manager.reset(new BoardManager(&level, board, nullptr));
    board_control.reset(new BoardControl(manager.get()));
    // The selection's buzz of the cells lives in the level's list too; these
    // tests look only at what the panel adds there.
    level.controllers().clear();
    parent.set_dimensions(corva::math::Dimensions2<int>(800, 600));
  }
  void TearDown() override {
    panel.reset();
    board_control.reset();
    manager.reset();
    level_controls_test::ControlsSkin::TearDown();
  }

  boost::shared_ptr<TestBonus> entry(const std::string& name, int count, float progress = 0.0f,
                                     bool instant = false) {
    boost::shared_ptr<TestBonus> bonus(new TestBonus(name, instant));
    BonusCount& e = counts.counts()[name];
    e.count = count;
    e.progress = progress;
    e.prototype = bonus;
    return bonus;
  }
  SelectBonusControl& make_panel() {
    panel.reset(new SelectBonusControl(&parent, "root/select_bonus_control", &counts,
                                       board_control.get()));
    return *panel;
  }
  std::vector<Control*> buttons() {
    std::vector<Control*> out;
    for (Pax::Widget* w : panel->widget()->GetChildren()) out.push_back(Control::from_widget(w));
    return out;
  }
  Control& button(size_t i) {
    std::vector<Control*> all = buttons();
    EXPECT_LT(i, all.size());
    return *all.at(i);
  }

  corva::fw::EventHandled move(Control& c, Point2<int> p) {
    input.set_cursor(p.x, p.y);
    corva::fw::PositionEvent e(&input, Vector2<int>(0, 0));
    return c.process_event(e);
  }
  corva::fw::EventHandled click(Control& c, Point2<int> p, Control* taken_by = nullptr) {
    input.set_cursor(p.x, p.y);
    corva::fw::SelectPressEvent e(&input);
    if (taken_by) e.set_receiver(taken_by);
    return c.process_event(e);
  }

  // The button's own drawing into a 60 x 60 picture, its picture at (0, 0).
  std::vector<uint32_t> draw_button(Control& c) {
    Pax::MemoryImage picture(nullptr);
    picture.SetBits(std::vector<uint32_t>(60 * 60, kClear).data(), 60, 60, true);
    {
      Pax::Graphics g(&picture);
      c.on_draw(&g);
    }
    return std::vector<uint32_t>(picture.GetBits(), picture.GetBits() + 60 * 60);
  }

  Board board;
  Game game;
  const LevelRecord record = test_level_record(1, 1);
  TestLevel level{&game, record};
  std::unique_ptr<BoardManager> manager;
  std::unique_ptr<BoardControl> board_control;
  BonusCounts counts;
  Control parent;
  std::unique_ptr<SelectBonusControl> panel;
  corva::fw::Input input;
};

const Point2<int> kTarget[3] = {Point2<int>(50, 130), Point2<int>(50, 210), Point2<int>(50, 290)};
const Point2<int> kAway(5, 5);

// One button per entry that has a bonus, b0, b1, b2 in name order whatever
// the order of insertion; an entry that only a spending made gets none.
TEST_F(Panel, ButtonsStandInNameOrder) {
  entry("whirl", 1);
  entry("cut", 0);
  entry("heal_all", 3);
  counts.counts()["bomb"].count = 2;  // no prototype
  make_panel();
  ASSERT_EQ(3u, buttons().size());
  for (int i = 0; i < 3; ++i) {
    Control& b = button(i);
    EXPECT_EQ(30, b.absolute_position().x) << i;
    EXPECT_EQ(110 + 80 * i, b.absolute_position().y) << i;
    EXPECT_EQ(level_controls_test::bonus_w, b.dimensions().width) << i;
    EXPECT_EQ(level_controls_test::bonus_h, b.dimensions().height) << i;
    // The corner, away from the number and the lines.
    const uint32_t want = i == 0 ? level_controls_test::disabled_colours[0] : level_controls_test::bonus_colours[i];
    EXPECT_EQ(want, draw_button(b)[2 * 60 + 2]) << level_controls_test::bonus_names[i];
    EXPECT_EQ(kTarget[i].x, panel->bonus_position(level_controls_test::bonus_names[i]).x);
    EXPECT_EQ(kTarget[i].y, panel->bonus_position(level_controls_test::bonus_names[i]).y);
  }
  EXPECT_EQ(0, panel->bonus_position("bomb").x);
  EXPECT_EQ(0, panel->bonus_position("bomb").y);
}

// k = 40 x progress + 0.5 rows from the bottom: two red lines at 40 - k and
// 40 - k + 1, from x 0 to the picture's width; progress 0 puts them just
// below the picture.
TEST_F(Panel, ProgressDrawsTwoRedLines) {
  struct Case {
    float progress;
    int first_row;
  } cases[] = {{0.0f, 40}, {1.0f, 0}, {0.5f, 20}, {0.25f, 30}, {0.99f, 0}, {0.01f, 40}};
  for (const Case& c : cases) {
    entry("cut", 1, c.progress);
    make_panel();
    const std::vector<uint32_t> bits = draw_button(button(0));
    for (int y = 0; y < 44; ++y) {
      const bool line = y == c.first_row || y == c.first_row + 1;
      const uint32_t below = y < 40 ? level_controls_test::bonus_colours[0] : kClear;
      for (int x : {0, 5, 35, 39, 40})
        EXPECT_EQ(line ? level_controls_test::red : (x < 40 ? below : kClear), bits[y * 60 + x])
            << "progress " << c.progress << " at " << x << ", " << y;
    }
    panel.reset();
  }
}

// A bonus the player owns sets the hand cursor while the pointer is in its
// target and arms itself on a click; one the player does not own shows its
// disabled picture, leaves the cursor alone and lets clicks through, yet
// shows its tooltip. A click another control took, or one outside the target,
// is not the button's.
TEST_F(Panel, CountZeroIsDisabledButKeepsItsTooltip) {
  GameApp& app = start_app();
  struct Case {
    int count;
    int cursor_inside, cursor_after;
    bool handled;
  } cases[] = {{0, 3, 3, false}, {1, 1, 0, true}, {4, 1, 0, true}};
  for (const Case& c : cases) {
    board_control->set_bonus(boost::shared_ptr<Bonus>(), boost::function<void()>());
    boost::shared_ptr<TestBonus> cut = entry("cut", c.count);
    make_panel();
    Control& b = button(0);
    app.SetCursorKind(3);
    EXPECT_FALSE(b.tooltip()) << c.count;
    EXPECT_FALSE(move(b, kTarget[0]).handled()) << c.count;
    EXPECT_EQ(c.cursor_inside, app.GetCursorKind()) << c.count;
    boost::shared_ptr<corva::fw::Tooltip> tip = b.tooltip();
    ASSERT_TRUE(tip) << c.count;
    EXPECT_TRUE(tip->content()) << c.count;
    EXPECT_NE(tip, b.tooltip()) << "a new tooltip on every call";

    EXPECT_FALSE(click(b, kTarget[0], &parent).handled()) << c.count;
    EXPECT_FALSE(click(b, Point2<int>(kTarget[0].x + 20, kTarget[0].y)).handled()) << c.count;
    EXPECT_FALSE(board_control->bonus()) << c.count;
    EXPECT_EQ(c.handled, click(b, kTarget[0]).handled()) << c.count;
    EXPECT_EQ(c.handled, board_control->bonus() == cut) << c.count;
    EXPECT_EQ(c.handled, !board_control->bonus_completion().empty()) << c.count;
    EXPECT_EQ(0, cut->applied) << "a bonus that is not instant waits for the board";

    EXPECT_FALSE(move(b, kAway).handled()) << c.count;
    EXPECT_EQ(c.cursor_after, app.GetCursorKind()) << c.count;
    EXPECT_FALSE(b.tooltip()) << c.count;
    panel.reset();
  }
}

// The panel itself: the plain pointer when the cursor leaves it.
TEST_F(Panel, LeavingThePanelRestoresThePointer) {
  GameApp& app = start_app();
  entry("cut", 1);
  make_panel();
  app.SetCursorKind(1);
  EXPECT_EQ(100, panel->dimensions().width);
  EXPECT_EQ(300, panel->dimensions().height);
  EXPECT_TRUE(panel->test_event(corva::fw::PositionEvent(&input, Vector2<int>(0, 0))).accepted());
  EXPECT_FALSE(panel->test_event(corva::fw::SelectPressEvent(&input)).accepted());
  EXPECT_FALSE(move(*panel, Point2<int>(60, 300)).handled());
  EXPECT_EQ(1, app.GetCursorKind());
  EXPECT_FALSE(move(*panel, kAway).handled());
  EXPECT_EQ(0, app.GetCursorKind());
  app.SetCursorKind(1);
  EXPECT_FALSE(move(*panel, Point2<int>(700, 5)).handled());
  EXPECT_EQ(1, app.GetCursorKind()) << "already outside: nothing changes";
}

// An armed bonus, once the board control reports it used, is taken from the
// counts; the rebuilt button stays, disabled, when none is left.
TEST_F(Panel, UsedBonusIsTakenAndTheButtonStays) {
  entry("cut", 1);
  entry("whirl", 2);
  make_panel();
  ASSERT_TRUE(click(button(0), kTarget[0]).handled());
  const boost::function<void()> used = board_control->bonus_completion();
  used();
  EXPECT_EQ(0, counts.counts()["cut"].count);
  EXPECT_EQ(2, counts.counts()["whirl"].count);
  ASSERT_EQ(2u, buttons().size());
  EXPECT_EQ(level_controls_test::disabled_colours[0], draw_button(button(0))[2 * 60 + 2]);
  EXPECT_FALSE(click(button(0), kTarget[0]).handled());
}

// A use that completes after the panel is gone (a failed level drops it at
// once) still takes the bonus, whether the board control or the level's list
// reports it.
TEST_F(Panel, UseCompletedAfterThePanelIsGoneStillTakesTheBonus) {
  entry("cut", 2);
  entry("heal_all", 1, 0.0f, true);
  make_panel();
  ASSERT_TRUE(click(button(0), kTarget[0]).handled());
  ASSERT_TRUE(click(button(1), kTarget[1]).handled());
  ASSERT_EQ(1u, level.controllers().size());
  panel.reset();
  board_control->bonus_completion()();
  EXPECT_EQ(1, counts.counts()["cut"].count);
  update_controllers(level.controllers(), 0.01f);
  EXPECT_EQ(0, counts.counts()["heal_all"].count);
}

// The completion of an armed bonus takes from that bonus, even when the
// counts gained an entry meanwhile and a used bonus rebuilt the buttons, so
// that the armed one stands at another place.
TEST_F(Panel, CompletionTakesFromItsOwnBonusAfterTheButtonsMoved) {
  boost::shared_ptr<TestBonus> heal = entry("heal_all", 1, 0.0f, true);
  entry("whirl", 2);
  make_panel();
  ASSERT_TRUE(click(button(1), kTarget[1]).handled());  // whirl armed
  const boost::function<void()> whirl_used = board_control->bonus_completion();
  ASSERT_TRUE(whirl_used);
  CutBonus cut;
  counts.set_progress(cut, 0.0f);  // "cut" comes first by name
  ASSERT_TRUE(click(button(0), kTarget[0]).handled());  // heal_all used
  ASSERT_EQ(1, heal->applied);
  update_controllers(level.controllers(), 0.01f);
  EXPECT_EQ(0, counts.counts()["heal_all"].count);
  ASSERT_EQ(3u, buttons().size());
  whirl_used();
  EXPECT_EQ(1, counts.counts()["whirl"].count);
  EXPECT_EQ(0, counts.counts()["heal_all"].count);
  EXPECT_EQ(0, counts.counts()["cut"].count);
}

// A completion that finds its bonus's count already at 0 leaves it at 0,
// with the panel there or gone; a count below 0 is not one the player owns.
TEST_F(Panel, CountsNeverFallBelowZero) {
  for (const bool gone : {false, true}) {
    counts.counts().clear();
    board_control->set_bonus(boost::shared_ptr<Bonus>(), boost::function<void()>());
    entry("cut", 1);
    make_panel();
    ASSERT_TRUE(click(button(0), kTarget[0]).handled()) << gone;
    counts.counts()["cut"].count = 0;
    if (gone) panel.reset();
    board_control->bonus_completion()();
    EXPECT_EQ(0, counts.counts()["cut"].count) << gone;
  }
  counts.counts()["cut"].count = -1;
  board_control->set_bonus(boost::shared_ptr<Bonus>(), boost::function<void()>());
  make_panel();
  EXPECT_FALSE(click(button(0), kTarget[0]).handled());
  EXPECT_FALSE(board_control->bonus());
}

// An instant bonus clicked while a flower's view is busy does nothing but the
// click is the button's; a busy empty place does not count. Clicked when the
// board is idle it is used at once, and one is taken on the next step of the
// level's controller list.
TEST_F(Panel, InstantBonusWaitsForIdleCells) {
  boost::shared_ptr<TestBonus> heal = entry("heal_all", 2, 0.0f, true);
  make_panel();
  manager->views().view(0, 0)->add_busy();
  EXPECT_TRUE(click(button(0), kTarget[0]).handled());
  EXPECT_EQ(0, heal->applied);
  EXPECT_TRUE(sounds.empty());
  EXPECT_TRUE(level.controllers().empty());
  EXPECT_FALSE(board_control->bonus());

  manager->views().view(0, 0)->release_busy();
  board.cell(1, 0).set_type(CellType(cell_empty));
  manager->views().view(1, 0)->add_busy();
  EXPECT_TRUE(click(button(0), kTarget[0]).handled());
  EXPECT_EQ(1, heal->applied);
  ASSERT_EQ(1u, sounds.size());
  EXPECT_EQ("data/sounds/bonuses/heal_all", sounds[0]);
  ASSERT_EQ(1u, level.controllers().size());
  EXPECT_EQ(2, counts.counts()["heal_all"].count) << "taken only when the use has completed";
  EXPECT_FALSE(board_control->bonus());

  update_controllers(level.controllers(), 0.01f);
  EXPECT_EQ(1, counts.counts()["heal_all"].count);
  update_controllers(level.controllers(), 0.01f);
  EXPECT_EQ(1, counts.counts()["heal_all"].count) << "the action runs once";
  EXPECT_TRUE(level.controllers().empty());
  ASSERT_EQ(1u, buttons().size());
  EXPECT_TRUE(click(button(0), kTarget[0]).handled());
  EXPECT_EQ(2, heal->applied);
}

// At dt 0.01 the panel moves 1 pixel an update (0.01 x 100 + 0.5 truncated)
// and reports closed in the update that starts at x 800 or more; the targets
// follow the buttons once drawn, and closing buttons take no input.
TEST_F(Panel, ClosingPanelSlidesOffToTheRight) {
  start_app();
  entry("cut", 1);
  make_panel();
  panel->update(0.01f);
  EXPECT_EQ(20, panel->position().x) << "no slide before close";
  panel->close();
  EXPECT_FALSE(click(button(0), kTarget[0]).handled());
  EXPECT_FALSE(move(button(0), kTarget[0]).handled());
  int updates = 0;
  while (!panel->is_closed() && updates < 2000) {
    const int before = panel->position().x;
    panel->update(0.01f);
    ++updates;
    ASSERT_EQ(before + 1, panel->position().x) << "update " << updates;
    ASSERT_EQ(100, panel->position().y);
    if (updates == 100) {
      Pax::MemoryImage picture(nullptr);
      picture.SetBits(std::vector<uint32_t>(800 * 600, kClear).data(), 800, 600, true);
      Pax::Graphics g(&picture);
      panel->draw_at(&g, panel->absolute_position().x, panel->absolute_position().y);
      EXPECT_EQ(150, panel->bonus_position("cut").x);
      EXPECT_EQ(130, panel->bonus_position("cut").y);
    }
  }
  EXPECT_EQ(781, updates) << "the update that starts at x 800";
  EXPECT_EQ(801, panel->position().x);
  panel->update(0.01f);
  EXPECT_EQ(801, panel->position().x) << "a closed panel stays";
  EXPECT_TRUE(panel->is_closed());
}

// The action runs once, on the next step of its list, and the entry goes on
// the step after; an empty action throws.
TEST(ActionController, RunsOnceOnTheNextStep) {
  int runs = 0;
  ControllerList list;
  list.push_back(boost::shared_ptr<Controller>(new ActionController([&runs] { ++runs; })));
  EXPECT_EQ(0, runs);
  update_controllers(list, 0.0f);
  EXPECT_EQ(1, runs);
  ASSERT_EQ(1u, list.size());
  EXPECT_TRUE(list.front()->is_done());
  update_controllers(list, 0.01f);
  EXPECT_EQ(1, runs);
  EXPECT_TRUE(list.empty());

  ActionController empty{boost::function<void()>()};
  EXPECT_THROW(empty.update(0.01f), boost::bad_function_call);
}

}  // namespace
