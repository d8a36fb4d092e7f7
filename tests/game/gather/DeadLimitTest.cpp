// The dead-limit panel over a level of the test kind: cells die by the
// level's own ill and dead rules, the level's count is the one the panel
// shows, and the number and hint follow every change.

#include <gtest/gtest.h>

#include <boost/pointer_cast.hpp>
#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "corva/fw/gui/Tooltip.h"
#include "game/controls/DeadLimitControl.h"
#include "game/levels/Level.h"
#include "tests/game/gather/PanelsSkin.h"

namespace dead_limit_test_cases {

using namespace corva::lumbrel;
using namespace panels_test;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

const char* const kPath = "root/dead_limit_control";

struct DeadLimit : PanelsSkin {
  void SetUp() override {
    PanelsSkin::SetUp();
    add(lang(), kPath, "position", "20,30");
    add(lang(), kPath, "dimensions", "60,50");
    add(lang(), kPath, "numbers_pos", "25,14");
    add(lang(), kPath, "numbers_color", "255,255,0,255");
    add(lang(), kPath, "tooltip_pos", "5,6");
    add(lang(), kPath, "tooltip_dim", "40,30");
    parent.set_dimensions(Dimensions2<int>(800, 600));
  }
  void TearDown() override {
    play.reset();
    PanelsSkin::TearDown();
  }
  // A level of the limit whose first `ill` cells of the triangle (1, 1),
  // (2, 1), (1, 2) are about to die, shown with its controls.
  PanelLevel& make(int limit, int ill) {
    play.reset(new PanelLevel(cell_skin.get(), limit));
    for (int i = 0; i < 3; ++i)
      play->put(triangle[i].x, triangle[i].y, i, i < ill ? state_ill : state_normal, i < ill ? 1 : 0);
    play->show(parent);
    return *play;
  }
  DeadLimitControl& panel() { return *play->level->dead_limit_control(); }
  std::wstring hint() {
    boost::shared_ptr<corva::fw::TextTooltip> tip =
        boost::dynamic_pointer_cast<corva::fw::TextTooltip>(panel().tooltip_area()->tooltip());
    return tip ? tip->text() : L"(no text tooltip)";
  }

  const CellIndex triangle[3] = {CellIndex(1, 1), CellIndex(2, 1), CellIndex(1, 2)};
  corva::fw::Control parent;
  std::unique_ptr<PanelLevel> play;
};

TEST_F(DeadLimit, NumberAndHintFollowTheLevelsCount) {
  struct Case {
    const char* what;
    int limit, dying, healed;
    int level_count;
    const wchar_t* number;
    const wchar_t* hint;
    bool reached;
  } cases[] = {
      {"limit 5, two die", 5, 2, 0, 2, L"3", L"Limit 5, dead 2, left 3", false},
      {"limit 2, two die: at the limit", 2, 2, 0, 2, L"0", L"Limit 2, dead 2, left 0", true},
      {"limit 2, three die in one turn: shown at the limit", 2, 3, 0, 3, L"0",
       L"Limit 2, dead 2, left 0", true},
      {"limit 2, three die, one healed: still at the limit", 2, 3, 1, 2, L"0",
       L"Limit 2, dead 2, left 0", true},
      {"limit 3, two die, both healed", 3, 2, 2, 0, L"3", L"Limit 3, dead 0, left 3", false},
      {"limit 3, none die, one healed: below zero", 3, 0, 1, -1, L"4", L"Limit 3, dead -1, left 4",
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    PanelLevel& p = make(k.limit, k.dying);
    ASSERT_TRUE(play->level->dead_limit_control());
    EXPECT_EQ(std::to_wstring(k.limit - std::min(k.dying, 0)), panel().number().text()) << "before the turn";
    ASSERT_TRUE(p.rotate({triangle[0], triangle[1], triangle[2]}));
    for (int i = 0; i < k.healed; ++i) p.level->remove_dead_cell();
    EXPECT_EQ(k.level_count, p.level->dead_count());
    EXPECT_EQ(k.number, panel().number().text());
    EXPECT_EQ(k.hint, hint());
    EXPECT_EQ(k.reached, panel().is_limit_reached());
    EXPECT_EQ(k.reached, p.level->is_level_failed());
  }
}

// The number is drawn centred on "numbers_pos" in "numbers_color", sized to
// its text; the hover area is placed by "tooltip_pos" and "tooltip_dim".
TEST_F(DeadLimit, PlacesFromTheProperties) {
  make(5, 0);
  DeadLimitControl& c = panel();
  EXPECT_EQ(Point2<int>(20, 30), c.position());
  EXPECT_EQ(Dimensions2<int>(60, 50), c.dimensions());
  EXPECT_EQ(Point2<int>(5, 6), c.tooltip_area()->position());
  EXPECT_EQ(Dimensions2<int>(40, 30), c.tooltip_area()->dimensions());
  EXPECT_EQ(&c, c.tooltip_area()->parent());
  const corva::fw::StringSpot& n = c.number();
  EXPECT_TRUE(n.is_centered());
  EXPECT_EQ(Point2<int>(25, 14), Point2<int>(n.rect().left, n.rect().top));
  EXPECT_EQ(Dimensions2<int>(glyph_w + 20, font->GetHeight()), n.dimensions());
  EXPECT_TRUE(Pax::Color(255, 255, 0, 255) == n.color());
  EXPECT_EQ(font, n.font());
  EXPECT_EQ(L"Limit 5, dead 0, left 5", hint());
}

}  // namespace

}  // namespace dead_limit_test_cases
