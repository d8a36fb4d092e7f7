// The first tutorial over a level of "fairy_wood": its steps in order, the
// input it lets through to the board, the pause while the chain is shown,
// the id it stores at the very end and the saving it keeps off meanwhile.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/levels/GameIds.h"
#include "game/tutorials/GameTutorialScreens.h"
#include "game/tutorials/TutorialFirstScreen.h"
#include "tests/game/tutorials/TutorialScreensFixture.h"
#include "tests/support/WorkFolder.h"

namespace first_tutorial_test_cases {

using namespace tutorials_test;

namespace {

const float dt = 0.125f;  // exact in float: each fade takes 4 frames

const std::vector<CellIndex> rotate_1 = {CellIndex(4, 7), CellIndex(5, 7), CellIndex(5, 8)};
const std::vector<CellIndex> rotate_2 = {CellIndex(0, 6), CellIndex(1, 6), CellIndex(0, 7)};

struct FirstTutorial : TutorialScene {
  void SetUp() override {
    TutorialScene::SetUp();
    ASSERT_EQ(0, system_mkdirs());
    write_board_file("data/tutorial/board.dat", tutorial_board());
    set_step(dt);
  }
  void TearDown() override {
    screen.reset();
    TutorialScene::TearDown();
  }
  static int system_mkdirs() {
    ::mkdir("data", 0700);
    ::mkdir("data/tutorial", 0700);
    return 0;
  }

  // The level, then the tutorial pushed over its screen as the game screen
  // does, and the first frame.
  TutorialFirstScreen& open() {
    make_level();
    screen = boost::make_shared<TutorialFirstScreen>(session);
    system->push_popup(screen);
    frame(dt);
    return *screen;
  }
  // Frames until the mode is reached (at most `limit`); false when it never is.
  bool run_to(int mode, int limit = 200) {
    for (int i = 0; i < limit && screen->mode() != mode; ++i) frame(dt);
    return screen->mode() == mode;
  }
  std::set<CellIndex> group(const std::vector<CellIndex>& cells) {
    return std::set<CellIndex>(cells.begin(), cells.end());
  }
  // A triangle of the selection other than the group, holding the cell.
  std::vector<CellIndex> other_triangle(const std::vector<CellIndex>& not_this, const CellIndex& with) {
    for (const SelectionEntry& entry : board_control().selection()->entries()) {
      std::vector<CellIndex> cells;
      entry_cells(entry, cells);
      const std::set<CellIndex> s(cells.begin(), cells.end());
      if (s.count(with) && s != group(not_this)) return cells;
    }
    return {};
  }
  int type_at(int x, int y) { return level->board().cell(x, y).type(); }

  boost::shared_ptr<TutorialFirstScreen> screen;
};

// The tutorial's board replaces the level's, and the rotate-1 step starts
// when the board is in place: the shade fades in over 0.5 s, then the
// balloon and the highlight come and the three cells show through.
TEST_F(FirstTutorial, FadesInTheFirstStepOverTheTutorialBoard) {
  TutorialFirstScreen& s = open();
  EXPECT_EQ(1, type_at(3, 8));
  EXPECT_EQ(2, type_at(4, 7));
  EXPECT_EQ(cell_grass, type_at(0, 0));
  EXPECT_EQ(1, s.mode());
  EXPECT_EQ(0.0f, s.shade_alpha());
  const float alphas[] = {0.25f, 0.5f, 0.75f};
  for (float a : alphas) {
    frame(dt);
    EXPECT_EQ(a, s.shade_alpha());
    EXPECT_EQ(1, s.mode());
    EXPECT_FALSE(s.balloon());
  }
  frame(dt);
  EXPECT_EQ(1.0f, s.shade_alpha());
  EXPECT_EQ(2, s.mode());
  ASSERT_TRUE(s.balloon());
  EXPECT_TRUE(app->mWidgetManager->HasWidget(s.balloon()->widget()));
  EXPECT_TRUE(s.has_highlight());
  // The middle of a cut-out cell is clear, the shade elsewhere 125.
  const Pax::MemoryImage& shade = s.shade();
  const Point2<int> hole = centre_of({CellIndex(4, 7)});
  EXPECT_EQ(0u, const_cast<Pax::MemoryImage&>(shade).GetBits()[hole.y * 800 + hole.x] >> 24);
  EXPECT_EQ(125u, const_cast<Pax::MemoryImage&>(shade).GetBits()[10 * 800 + 10] >> 24);
}

// In the rotate-1 step a left click turns the board only when exactly the
// three taught cells are selected; a right click never does.
TEST_F(FirstTutorial, LeftClickTurnsOnlyTheTaughtGroup) {
  struct Case {
    const char* what;
    bool left;      // the button
    int selection;  // 0 the taught group, 1 another triangle, 2 outside the board
    bool turns;
  } cases[] = {
      {"left on the group", true, 0, true},
      {"left on a triangle beside it", true, 1, false},
      {"left outside the board", true, 2, false},
      {"right on the group", false, 0, false},
  };
  for (const Case& c : cases) {
    if (level) level->release_controls();
    screen.reset();
    system->clear();
    TutorialFirstScreen& s = open();
    ASSERT_TRUE(run_to(2)) << c.what;
    std::vector<CellIndex> cells = c.selection == 0 ? rotate_1 : other_triangle(rotate_1, CellIndex(5, 8));
    const Point2<int> at = c.selection == 2 ? Point2<int>(20, 20) : centre_of(cells);
    move_to(at);
    EXPECT_EQ(c.selection == 2 ? std::set<CellIndex>() : group(cells), selected()) << c.what;
    if (c.left)
      left_click(at);
    else
      right_click(at);
    for (int i = 0; i < 20; ++i) frame(dt);
    EXPECT_EQ(c.turns ? 3 : 2, s.mode()) << c.what;
    // The flower of (5,7) reached (5,8) only after the turn.
    EXPECT_EQ(c.turns ? 1 : 3, type_at(5, 8)) << c.what;
  }
}

// The rotate-1 balloon's dagger turns the group itself, wherever the
// selection is.
TEST_F(FirstTutorial, DaggerTurnsTheGroupItself) {
  TutorialFirstScreen& s = open();
  ASSERT_TRUE(run_to(2));
  move_to(Point2<int>(20, 20));
  EXPECT_EQ(std::set<CellIndex>(), selected());
  const corva::fw::Control* content = s.balloon()->content();
  const Point2<int> at = content->absolute_position();
  const Point2<int> dagger(at.x + content->dimensions().width - panels_test::dagger_w / 2, at.y + 2);
  left_click(dagger);
  left_release(dagger);
  for (int i = 0; i < 20; ++i) frame(dt);
  EXPECT_EQ(3, s.mode());
  EXPECT_EQ(1, type_at(5, 8));
}

// The whole tutorial: the turn pauses the game with the chain on the board;
// the chain's balloon resumes it; the gathered-flowers step; the right turn
// back; the fade-out stores "first_screen" as it ends and pops the screen.
// Saving stays off until the screen is gone.
TEST_F(FirstTutorial, RunsToItsEndAndStoresItsIdLast) {
  TutorialFirstScreen& s = open();
  EXPECT_FALSE(game->saving_enabled());
  ASSERT_TRUE(run_to(2));
  left_click(centre_of(rotate_1));
  // Each frame: the id only once it is over, saving off, the game paused
  // from the turn's end until the chain's balloon is clicked.
  const auto check = [&](const char* when) {
    EXPECT_EQ(s.mode() == 10, session.shown.count(tutorial_first_screen) == 1) << when << " " << s.mode();
    EXPECT_FALSE(game->saving_enabled()) << when;
    EXPECT_EQ(s.mode() == 3, game->is_paused()) << when << " " << s.mode();
  };
  for (int i = 0; i < 40 && s.mode() == 2; ++i) {
    frame(dt);
    check("turning");
  }
  ASSERT_EQ(3, s.mode());
  EXPECT_EQ(0, s.rotated_cells());
  EXPECT_FALSE(s.has_highlight());
  EXPECT_TRUE(game->is_paused());
  // Paused: the chain stays, and the board takes no input.
  for (int i = 0; i < 10; ++i) {
    frame(dt);
    check("paused");
  }
  EXPECT_EQ(1, type_at(3, 8));
  EXPECT_EQ(1, type_at(4, 8));
  EXPECT_EQ(1, type_at(5, 8));
  move_to(centre_of(rotate_1));
  EXPECT_EQ(std::set<CellIndex>(), selected());
  // A click beside the balloon changes nothing; one on it goes on.
  ASSERT_TRUE(s.balloon());
  left_click(Point2<int>(5, 595));
  frame(dt);
  EXPECT_EQ(3, s.mode());
  left_click(content_centre(*s.balloon()));
  EXPECT_EQ(4, s.mode());
  EXPECT_FALSE(game->is_paused());
  EXPECT_FALSE(s.balloon());
  for (int i = 0; i < 200 && s.mode() != 7; ++i) {
    frame(dt);
    check("gathering");
  }
  ASSERT_EQ(7, s.mode());
  // The chain is gone.
  EXPECT_NE(1, type_at(4, 8));
  ASSERT_TRUE(s.balloon());
  EXPECT_TRUE(s.balloon()->is_flipped_horizontal());
  left_click(content_centre(*s.balloon()));
  EXPECT_EQ(8, s.mode());
  EXPECT_TRUE(s.has_highlight());
  // Only a right click on the second group turns it.
  left_click(centre_of(rotate_2));
  for (int i = 0; i < 20; ++i) frame(dt);
  EXPECT_EQ(8, s.mode());
  EXPECT_EQ(4, type_at(0, 6));
  right_click(centre_of(rotate_2));
  for (int i = 0; i < 60 && s.mode() != 10; ++i) {
    frame(dt);
    check("ending");
  }
  ASSERT_EQ(10, s.mode());
  EXPECT_EQ(std::vector<std::string>{tutorial_first_screen}, session.inserted);
  EXPECT_NE(4, type_at(0, 6));
  // Popped: the game screen is on top again; once let go, saving is back.
  frame(dt);
  EXPECT_NE(screen, system->top_screen());
  EXPECT_FALSE(game->saving_enabled());
  screen.reset();
  EXPECT_TRUE(game->saving_enabled());
}

// A step outside the table stops the tutorial with the exact text, as a
// standard exception.
TEST_F(FirstTutorial, UnknownModeThrowsItsText) {
  TutorialFirstScreen& s = open();
  s.set_mode(11);
  try {
    frame(dt);
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ("Unknown tutorial mode", e.what());
  }
}

// The session's tutorial screens make the first tutorial, which sets itself
// over the whole window without the modal fader.
TEST_F(FirstTutorial, SessionScreensMakeIt) {
  make_level();
  GameTutorialScreens screens;
  EXPECT_FALSE(screens.first_screen(nullptr));
  const boost::shared_ptr<corva::fw::BasicScreen> made = screens.first_screen(&session);
  ASSERT_TRUE(made);
  EXPECT_TRUE(dynamic_cast<TutorialFirstScreen*>(made.get()));
  EXPECT_EQ(Dimensions2<int>(800, 600), made->control()->dimensions());
  EXPECT_FALSE(made->control()->is_modal());
}

}  // namespace

}  // namespace first_tutorial_test_cases
