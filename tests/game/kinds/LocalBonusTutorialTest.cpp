// The balloons on bonus buttons and special cells: the first due explanation
// in the order cut, heal-all, whirl, then the cells row by row; each key once
// per user through the session's shown-tutorial set; while a balloon is open
// the selection and the menu button are off, and closing it brings the next.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corva/Strings.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/TextSpot.h"
#include "corva/fw/gui/Tooltip.h"
#include "game/board/CellSelection.h"
#include "game/board/LocalBonusTutorial.h"
#include "game/controls/BoardControl.h"
#include "game/controls/ImageWithTextControl.h"
#include "game/controls/TooltipWithDagger.h"
#include "game/levels/LevelSession.h"
#include "tests/game/gather/PanelsSkin.h"

namespace local_bonus_tutorial_test_cases {

using namespace corva::lumbrel;
using namespace panels_test;
using corva::math::Point2;

namespace {

// The session and game screen: the level, the user's shown-tutorial set and
// the menu button's switches.
struct Session : GameSession, WarningBalloon {
  Level* level() const override { return current; }
  bool tutorial_shown(const std::string& key) const override { return shown.count(key) != 0; }
  void insert_tutorial_shown(const std::string& key) override { shown.insert(key); }
  WarningBalloon* game_screen() const override { return const_cast<Session*>(this); }
  void show_warning(const std::string&) override {}
  bool has_warning() const override { return false; }
  void set_menu_button_enabled(bool enabled) override { menu.push_back(enabled); }

  Level* current = nullptr;
  std::set<std::string> shown;
  std::vector<bool> menu;
};

// A special cell put on the board.
struct Special {
  int x, y;
  const char* bonus;  // "" for none
  int cover;
};

struct Tutorial : PanelsSkin {
  void SetUp() override {
    PanelsSkin::SetUp();
    start_app();
    corva::fw::Skin* skin = corva::fw::skin();
    const struct {
      const char* path;
      const wchar_t* text;
    } texts[] = {
        {"root/tutorial/@select_bonus_cut", L"Cut"},
        {"root/tutorial/@select_bonus_heal_all", L"Heal all"},
        {"root/tutorial/@select_bonus_whirl", L"Whirl"},
        {"root/tutorial/@snow", L"Snow"},
        {"root/tutorial/@born_ice", L"Born ice"},
        {"root/tutorial/@bomb", L"Bomb"},
        {"root/tutorial/@sota", L"Sota"},
    };
    for (const auto& t : texts) skin->set_text(t.path, t.text);
    parent.set_dimensions(corva::math::Dimensions2<int>(800, 600));
  }
  void TearDown() override {
    drop();
    PanelsSkin::TearDown();
  }

  void drop() {
    if (panel && tutorial) panel->game.listeners().remove(tutorial.get());
    tutorial.reset();
    panel.reset();
  }

  // A 5 x 5 grass board with the special cells; the bonuses enabled before
  // the controls are made get buttons, those enabled after get none. A
  // listening tutorial checks when the board has shown.
  PanelLevel& make(const std::vector<Special>& cells, const std::vector<std::string>& with_buttons = {},
                   const std::vector<std::string>& without_buttons = {}, bool listening = true) {
    drop();
    panel.reset(new PanelLevel(cell_skin.get(), 10));
    for (const Special& s : cells) {
      panel->level->board().cell(s.x, s.y).set_local_bonus(s.bonus);
      panel->level->board().cell(s.x, s.y).set_cover(s.cover);
    }
    for (const std::string& b : with_buttons) panel->game.bonuses().enable(b);
    session.current = panel->level.get();
    tutorial.reset(new LocalBonusTutorial(&parent, &session));
    if (listening) panel->game.listeners().add(tutorial.get());
    panel->show(parent);
    for (const std::string& b : without_buttons) panel->game.bonuses().enable(b);
    return *panel;
  }

  // The centre of a place's picture: 40 x 30 cells spaced (2, -4), odd rows
  // half a cell to the right, the board at (200, 150).
  static Point2<int> centre(int x, int y) { return Point2<int>(200 + x * 42 + (y % 2 ? 20 : 0) + 20, 150 + y * 26 + 15); }

  std::string balloon_text() const {
    const ImageWithTextControl* content =
        dynamic_cast<const ImageWithTextControl*>(tutorial->balloon()->tooltip()->content());
    if (!content) return "(no content)";
    const corva::fw::TextSpot* text = dynamic_cast<const corva::fw::TextSpot*>(content->text_spot().get());
    return text ? corva::narrow(text->text()) : "(no text)";
  }

  // Where a balloon with the text, pointing at the point, is placed.
  static Point2<int> placed(const std::string& text, Point2<int> at) {
    boost::shared_ptr<TooltipWithDagger> reference = make_dagger_tooltip(text, [] {});
    place_tooltip_at(*reference->tooltip(), at.x, at.y, 15);
    return reference->tooltip()->position();
  }

  // The player clicks the balloon's content.
  void close_balloon() {
    corva::fw::Control* content = tutorial->balloon()->tooltip()->content();
    const Point2<int> at = content->absolute_position();
    input.set_cursor(at.x + 2, at.y + 2);
    corva::fw::SelectPressEvent press(&input);
    tutorial->balloon()->content_handler()->process_event(press);
  }

  bool selection_enabled() const { return panel->level->board_control()->selection()->enabled(); }

  corva::fw::Control parent;
  Session session;
  std::unique_ptr<PanelLevel> panel;
  std::unique_ptr<LocalBonusTutorial> tutorial;
  corva::fw::Input input;
};

// Three bomb cells: one balloon, at the first in row order, when the board
// shows; never again for that user, in this level or the next.
TEST_F(Tutorial, ThreeBombsShowTheBombBalloonOnceAtTheFirstInRowOrder) {
  const std::vector<Special> bombs = {{4, 4, "bomb", 0}, {3, 1, "bomb", 0}, {0, 3, "bomb", 0}};
  make(bombs);
  ASSERT_TRUE(tutorial->is_showing());
  EXPECT_EQ("Bomb", balloon_text());
  EXPECT_EQ(std::set<std::string>{"bonus_hint_bomb"}, session.shown);
  EXPECT_EQ(&parent, tutorial->balloon()->tooltip()->parent());
  EXPECT_EQ(placed("Bomb", centre(3, 1)), tutorial->balloon()->tooltip()->position());
  EXPECT_FALSE(selection_enabled());
  EXPECT_EQ(std::vector<bool>{false}, session.menu);

  // A frame before the player closes it changes nothing.
  tutorial->update(0.1f);
  EXPECT_TRUE(tutorial->is_showing());
  close_balloon();
  EXPECT_TRUE(tutorial->is_showing());
  tutorial->update(0.1f);
  EXPECT_FALSE(tutorial->is_showing());
  EXPECT_TRUE(selection_enabled());
  EXPECT_EQ((std::vector<bool>{false, true}), session.menu);

  tutorial->on_board_stable(*panel->level->board_manager());
  EXPECT_FALSE(tutorial->is_showing());
  // The next level with bombs, for the same user.
  make(bombs);
  EXPECT_FALSE(tutorial->is_showing());
  EXPECT_EQ(std::set<std::string>{"bonus_hint_bomb"}, session.shown);
}

// The bonus steps in the order cut, heal-all, whirl; only the first due one
// runs. A due cut on a level without buttons lets the cells be explained; a
// due heal-all or whirl there shows nothing and keeps its key unseen.
TEST_F(Tutorial, TheFirstDueBonusDecides) {
  struct Case {
    const char* what;
    std::vector<std::string> with_buttons, without_buttons;
    std::set<std::string> seen;
    std::string key;  // "" for no balloon
    std::string bonus;  // the button pointed at; "" for the bomb cell
    std::string text;
  } const cases[] = {
      {"cut with buttons", {"cut"}, {}, {}, "cut_bonus", "cut", "Cut"},
      {"cut without buttons", {}, {"cut"}, {}, "bonus_hint_bomb", "", "Bomb"},
      {"heal-all with buttons", {"heal_all"}, {}, {}, "heal_all_bonus", "heal_all", "Heal all"},
      {"heal-all without buttons", {}, {"heal_all"}, {}, "", "", ""},
      {"whirl with buttons", {"whirl"}, {}, {}, "whirl_bonus", "whirl", "Whirl"},
      {"whirl without buttons", {}, {"whirl"}, {}, "", "", ""},
      {"cut seen, heal-all without buttons", {}, {"cut", "heal_all"}, {"cut_bonus"}, "", "", ""},
      {"cut and heal-all seen", {"cut", "heal_all", "whirl"}, {}, {"cut_bonus", "heal_all_bonus"},
       "whirl_bonus", "whirl", "Whirl"},
      {"heal-all before whirl", {"whirl", "heal_all"}, {}, {}, "heal_all_bonus", "heal_all", "Heal all"},
      {"no bonus", {}, {}, {}, "bonus_hint_bomb", "", "Bomb"},
      {"everything seen", {"cut", "heal_all", "whirl"}, {},
       {"cut_bonus", "heal_all_bonus", "whirl_bonus", "bonus_hint_bomb"}, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session.shown = c.seen;
    session.menu.clear();
    make({{4, 2, "bomb", 0}}, c.with_buttons, c.without_buttons, false);
    tutorial->check();
    std::set<std::string> expected = c.seen;
    if (!c.key.empty()) expected.insert(c.key);
    EXPECT_EQ(expected, session.shown);
    ASSERT_EQ(!c.key.empty(), tutorial->is_showing());
    EXPECT_EQ(!c.key.empty(), !selection_enabled());
    if (c.key.empty()) {
      EXPECT_TRUE(session.menu.empty());
      continue;
    }
    EXPECT_EQ(c.text, balloon_text());
    Point2<int> at = centre(4, 2);
    if (!c.bonus.empty()) {
      ASSERT_TRUE(panel->level->bonus_button_position(c.bonus, at));
    }
    EXPECT_EQ(placed(c.text, at), tutorial->balloon()->tooltip()->position());
    EXPECT_EQ(std::vector<bool>{false}, session.menu);
  }
}

// Cells row by row, each with its bonus icon before its cover; closing one
// balloon brings the next at once, the switches going on and off again in
// the same frame.
TEST_F(Tutorial, ClosingABalloonBringsTheNextCellAtOnce) {
  struct Case {
    const char* what;
    std::vector<Special> cells;
    std::vector<std::string> keys;
    std::vector<Point2<int>> points;
  } const cases[] = {
      {"ice before sota", {{3, 2, "sota", 0}, {2, 1, "", cover_ice}},
       {"snow", "bonus_hint_sota"}, {centre(2, 1), centre(3, 2)}},
      {"sota before ice", {{2, 1, "sota", 0}, {3, 2, "", cover_ice}},
       {"bonus_hint_sota", "snow"}, {centre(2, 1), centre(3, 2)}},
      {"born ice, then a bomb, a second bomb never", {{2, 3, "", cover_born_ice}, {4, 3, "bomb", 0}, {0, 4, "bomb", 0}},
       {"born_ice", "bonus_hint_bomb"}, {centre(2, 3), centre(4, 3)}},
      {"a bomb under ice: the icon first", {{3, 2, "bomb", cover_ice}},
       {"bonus_hint_bomb", "snow"}, {centre(3, 2), centre(3, 2)}},
  };
  const std::string texts[] = {"snow", "Snow", "bonus_hint_sota", "Sota", "born_ice", "Born ice",
                               "bonus_hint_bomb", "Bomb"};
  auto text_of = [&texts](const std::string& key) {
    for (int i = 0; i < 8; i += 2)
      if (texts[i] == key) return texts[i + 1];
    return std::string();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session.shown.clear();
    session.menu.clear();
    make(c.cells);
    std::vector<bool> menu;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      ASSERT_TRUE(tutorial->is_showing()) << i;
      menu.push_back(false);
      EXPECT_EQ(menu, session.menu) << i;
      EXPECT_FALSE(selection_enabled()) << i;
      EXPECT_EQ(text_of(c.keys[i]), balloon_text()) << i;
      EXPECT_EQ(placed(text_of(c.keys[i]), c.points[i]), tutorial->balloon()->tooltip()->position()) << i;
      EXPECT_EQ(std::set<std::string>(c.keys.begin(), c.keys.begin() + std::ptrdiff_t(i) + 1), session.shown);
      close_balloon();
      tutorial->update(0.1f);
      menu.push_back(true);
    }
    EXPECT_FALSE(tutorial->is_showing());
    EXPECT_EQ(menu, session.menu);
    EXPECT_TRUE(selection_enabled());
  }
}

// Without a running level nothing is checked.
// The content moves a balloon's tip by the explanation's key; a balloon the
// window's top edge turns below its point takes the offset turned with it,
// so a tail aimed above a cell reaches as far below it.
TEST_F(Tutorial, TheContentsOffsetMovesTheTipAndTurnsWithTheBalloon) {
  add(lang(), "root/tutorial_baloons/bonus_hint_bomb", "offset", "0; -10");
  add(lang(), "root/tutorial_baloons/bonus_hint_sota", "offset", "0; -150");
  make({{3, 1, "bomb", 0}});
  ASSERT_TRUE(tutorial->is_showing());
  const Point2<int> bomb = centre(3, 1);
  EXPECT_EQ(placed("Bomb", Point2<int>(bomb.x, bomb.y - 10)), tutorial->balloon()->tooltip()->position());

  make({{1, 0, "sota", 0}});
  ASSERT_TRUE(tutorial->is_showing());
  const corva::fw::Tooltip& shown = *tutorial->balloon()->tooltip();
  EXPECT_TRUE(shown.is_flipped_vertical());
  boost::shared_ptr<TooltipWithDagger> below = make_dagger_tooltip("Sota", [] {});
  below->tooltip()->flip_vertical();
  const Point2<int> sota = centre(1, 0);
  place_tooltip_at(*below->tooltip(), sota.x, sota.y + 150, 15);
  EXPECT_EQ(below->tooltip()->position(), shown.position());
}

TEST_F(Tutorial, NoLevelNoBalloon) {
  make({{4, 2, "bomb", 0}}, {}, {}, false);
  session.current = nullptr;
  tutorial->check();
  EXPECT_FALSE(tutorial->is_showing());
  EXPECT_TRUE(session.shown.empty());
}

}  // namespace

}  // namespace local_bonus_tutorial_test_cases
