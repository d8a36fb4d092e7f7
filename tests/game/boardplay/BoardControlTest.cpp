// The board control: pointer moves select, a left click turns the selected
// group, a right click turns it the other way, the rules and the rotation
// filter (asked only for a group holding an ill cell) can hold a rotation
// back, an armed bonus is used or cancelled, the selection can be disabled,
// the passive mode, the drawing order, and events are never claimed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Input.h"
#include "framework/graphics/Graphics.h"
#include "game/board/CellSelection.h"
#include "game/board/CellView.h"
#include "game/board/GameSound.h"
#include "game/controls/BoardControl.h"
#include "game/levels/Bonus.h"
#include "game/levels/GameIds.h"
#include "tests/game/board/RecordingImage.h"
#include "tests/game/boardplay/SelectionFixture.h"

namespace board_control_test_cases {

using namespace selection_test;
using corva::math::Point2;
using corva::math::Vector2;

namespace {

typedef std::vector<CellIndex> Cells;

class TestBonus : public Bonus {
 public:
  TestBonus() : Bonus("cut") {}
  std::vector<Cells> applied;

 protected:
  void apply(BoardManager&, const Cells& cells) override { applied.push_back(cells); }
};

struct Rotations : GameEventsListener {
  std::vector<Cells> finished;
  void on_rotation_finished(BoardManager&, const Cells& cells) override { finished.push_back(cells); }
};

struct BoardControlPlay : SelectionBoard {
  void SetUp() override {
    SelectionBoard::SetUp();
    set_game_sound_player([this](const std::string& path) { sounds.push_back(path); });
    play.list.add(&rotations);
  }
  void TearDown() override {
    control.reset();
    set_game_sound_player(GameSoundPlayer());
    SelectionBoard::TearDown();
  }
  // A 5 x 5 board of grass with flowers 0, 1 and 2 at (0, 0), (1, 0) and
  // (0, 1), the three places of the first triangle; no line can form.
  void make() {
    control.reset();
    make_board(5, 5);
    for (int i = 0; i < 3; ++i) {
      board.cell(group[i]).set_type(CellType(i));
      manager->views().view(group[i])->refresh_image();
    }
    control.reset(new BoardControl(manager.get()));
    control->set_position(Point2<int>(origin_x, origin_y));
    control->set_dimensions(corva::math::Dimensions2<int>(400, 300));
    manager->attach_control(control.get(), control->selection());
    rotations.finished.clear();
    sounds.clear();
  }
  corva::fw::EventHandled move(Point2<int> p, corva::fw::Control* taken_by = nullptr) {
    input.set_cursor(p.x, p.y);
    corva::fw::PositionEvent e(&input, Vector2<int>(0, 0));
    if (taken_by) e.set_receiver(taken_by);
    return control->process_event(e);
  }
  corva::fw::EventHandled left(corva::fw::Control* taken_by = nullptr) {
    corva::fw::SelectPressEvent e(&input);
    if (taken_by) e.set_receiver(taken_by);
    return control->process_event(e);
  }
  corva::fw::EventHandled right() {
    corva::fw::ContextPressEvent e(&input);
    return control->process_event(e);
  }
  std::vector<int> types() const {
    std::vector<int> out;
    for (const CellIndex& at : group) out.push_back(board.cell(at).type());
    return out;
  }

  const Cells group{{0, 0}, {1, 0}, {0, 1}};
  std::unique_ptr<BoardControl> control;
  corva::fw::Input input;
  Rotations rotations;
  std::vector<std::string> sounds;
};

// A left click moves each cell's content one step along the rotation order;
// a right click the other way round.
TEST_F(BoardControlPlay, LeftClickTurnsTheGroupRightClickTurnsItBack) {
  struct Case {
    const char* name;
    bool right;
    Cells order;
    std::vector<int> want;  // the types at (0, 0), (1, 0), (0, 1) afterwards
  } cases[] = {
      {"left", false, {{0, 0}, {1, 0}, {0, 1}}, {2, 0, 1}},
      {"right", true, {{0, 1}, {1, 0}, {0, 0}}, {1, 2, 0}},
  };
  for (const Case& c : cases) {
    make();
    move(down_point(0, 0));
    if (c.right)
      right();
    else
      left();
    EXPECT_EQ(std::vector<std::string>{std::string(sounds_folder) + "/board/rotate"}, sounds) << c.name;
    EXPECT_EQ(3, manager->rotating_cells()) << c.name;
    step();
    ASSERT_EQ(1u, rotations.finished.size()) << c.name;
    EXPECT_EQ(c.order, rotations.finished[0]) << c.name;
    EXPECT_EQ(c.want, types()) << c.name;
  }
}

// The rules first, in the group's order; the filter only for a group holding
// an ill cell, and its answer decides.
TEST_F(BoardControlPlay, FilterIsAskedOnlyForAGroupWithAnIllCell) {
  struct Case {
    const char* name;
    bool ill, covered, filter, answer;
    int want_asked;
    bool want_rotated;
  } cases[] = {
      {"no ill cell", false, false, true, false, 0, true},
      {"no ill cell, no filter", false, false, false, false, 0, true},
      {"ill cell, filter agrees", true, false, true, true, 1, true},
      {"ill cell, filter refuses", true, false, true, false, 1, false},
      {"ill cell, no filter", true, false, false, false, 0, true},
      {"ill cell, rules refuse", true, true, true, true, 0, false},
      {"rules refuse", false, true, true, true, 0, false},
  };
  for (const Case& c : cases) {
    make();
    if (c.ill) board.cell(1, 0).set_state(state_ill);
    if (c.covered) board.cell(0, 1).set_cover(cover_weed);
    int asked = 0;
    Cells asked_with;
    BoardManager* asked_manager = nullptr;
    if (c.filter)
      control->set_rotation_filter([&](BoardManager* m, const Cells& cells) {
        ++asked;
        asked_manager = m;
        asked_with = cells;
        return c.answer;
      });
    move(down_point(0, 0));
    left();
    EXPECT_EQ(c.want_asked, asked) << c.name;
    if (asked) {
      EXPECT_EQ(manager.get(), asked_manager) << c.name;
      EXPECT_EQ(group, asked_with) << c.name;
    }
    EXPECT_EQ(c.want_rotated ? 3 : 0, manager->rotating_cells()) << c.name;
    EXPECT_EQ(c.want_rotated ? 1u : 0u, sounds.size()) << c.name;
    step();
  }
}

TEST_F(BoardControlPlay, ArmedBonusIsUsedByALeftClickAndCancelledByARightClick) {
  struct Case {
    const char* name;
    bool right, busy;
    std::size_t want_applied;
    int want_completed;
    bool want_armed;
  } cases[] = {
      {"left click uses it", false, false, 1, 1, false},
      {"a failed use keeps it", false, true, 0, 0, true},
      {"right click cancels it", true, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    make();
    boost::shared_ptr<TestBonus> bonus(new TestBonus);
    int completed = 0;
    control->set_bonus(bonus, [&completed] { ++completed; });
    EXPECT_EQ("cut", control->selection()->bonus_name()) << c.name;
    if (c.busy) manager->views().view(1, 0)->add_busy();
    move(down_point(0, 0));
    if (c.right)
      right();
    else
      left();
    ASSERT_EQ(c.want_applied, bonus->applied.size()) << c.name;
    if (c.want_applied) EXPECT_EQ(group, bonus->applied[0]) << c.name;
    EXPECT_EQ(c.want_completed, completed) << c.name;
    EXPECT_EQ(c.want_armed, bool(control->bonus())) << c.name;
    EXPECT_EQ(c.want_armed ? "cut" : "", control->selection()->bonus_name()) << c.name;
    EXPECT_EQ(0, manager->rotating_cells()) << c.name;
    if (c.busy) manager->views().view(1, 0)->release_busy();
  }
}

// Leaving the board clears the selection, so a click there does nothing; a
// disabled selection follows nothing until it is enabled again.
TEST_F(BoardControlPlay, PointerOffTheBoardOrADisabledSelectionTurnsNothing) {
  make();
  move(down_point(0, 0));
  ASSERT_TRUE(control->selection()->has_current());
  move(Point2<int>(60, 20));
  EXPECT_FALSE(control->selection()->has_current());
  EXPECT_FALSE(board.cell(0, 0).selected());
  left();
  right();
  EXPECT_EQ(0, manager->rotating_cells());

  move(down_point(0, 0));
  control->disable_selection();
  EXPECT_FALSE(control->selection()->has_current());
  move(down_point(1, 1));
  left();
  EXPECT_EQ(0, manager->rotating_cells());
  control->enable_selection();
  move(down_point(0, 0));
  left();
  EXPECT_EQ(3, manager->rotating_cells());
}

// Every cursor event is tested in, none is ever claimed, and one that another
// control took already is left alone.
TEST_F(BoardControlPlay, EventsAreNeverClaimed) {
  make();
  corva::fw::events::Event plain;
  EXPECT_FALSE(control->test_event(plain).accepted());
  input.set_cursor(139, 82);
  corva::fw::PositionEvent position(&input, Vector2<int>(0, 0));
  EXPECT_TRUE(control->test_event(position).accepted());

  corva::fw::Control other;
  EXPECT_FALSE(move(down_point(0, 0), &other).handled());
  EXPECT_FALSE(control->selection()->has_current());
  EXPECT_FALSE(move(down_point(0, 0)).handled());
  EXPECT_TRUE(control->selection()->has_current());
  EXPECT_FALSE(left(&other).handled());
  EXPECT_EQ(0, manager->rotating_cells());
  EXPECT_FALSE(right().handled());
  EXPECT_EQ(3, manager->rotating_cells());
}

TEST_F(BoardControlPlay, PassiveControlDrawsNothingAndIgnoresClicksButRecordsThePointer) {
  make();
  control->set_passive_mode();
  EXPECT_FALSE(move(down_point(0, 0)).handled());
  EXPECT_EQ(down_point(0, 0), control->pointer());
  EXPECT_FALSE(control->selection()->has_current());
  left();
  right();
  EXPECT_EQ(0, manager->rotating_cells());
  board_test::RecordingImage dest;
  {
    Pax::Graphics g(&dest);
    control->on_draw(&g);
  }
  EXPECT_TRUE(dest.blits.empty());
}

// The views oldest cell first, a selected ill cell's silhouette right over
// its view, then the selection outline.
TEST_F(BoardControlPlay, DrawsCellsOldestFirstThenTheSelection) {
  control.reset();
  make_board(3, 2);
  // Newer cells than the rest: (0, 1), then (0, 0).
  board.set_cell(0, 1, Cell(CellType(2), state_ill));
  board.set_cell(0, 0, Cell(CellType(0)));
  for (const CellIndex& at : Cells{{0, 0}, {0, 1}}) manager->views().view(at)->refresh_image();
  control.reset(new BoardControl(manager.get()));
  control->set_position(Point2<int>(origin_x, origin_y));
  control->set_dimensions(corva::math::Dimensions2<int>(400, 300));
  move(down_point(0, 0));

  Pax::Image* grass = loaders->images["root/cell_skin/cell_type_grass"].get();
  struct Want {
    Pax::Image* source;
    int x, y;
  } want[] = {
      {grass, 42, 0},
      {grass, 84, 0},
      {grass, 62, 26},
      {grass, 104, 26},
      {loaders->images[board_test::flower_id(2, 1)].get(), 20, 26},
      {skin->status_overlay(board.cell(0, 1)).get(), 20, 26},
      {loaders->images[board_test::flower_id(0, 0)].get(), 0, 0},
      {loaders->images[board_test::size_id("selection_down")].get(), 39 - 4, 32 + 6},
  };
  board_test::RecordingImage dest;
  {
    Pax::Graphics g(&dest);
    control->on_draw(&g);
  }
  ASSERT_EQ(sizeof(want) / sizeof(want[0]), dest.blits.size());
  for (std::size_t i = 0; i < dest.blits.size(); ++i) {
    EXPECT_NE(nullptr, want[i].source) << i;
    EXPECT_EQ(want[i].source, dest.blits[i].source) << i;
    EXPECT_EQ(float(want[i].x), dest.blits[i].x) << i;
    EXPECT_EQ(float(want[i].y), dest.blits[i].y) << i;
  }
}

}  // namespace

}  // namespace board_control_test_cases
