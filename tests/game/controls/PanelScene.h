#pragma once
// The three level controls of the golden pictures, made as a level makes
// them: the bonus panel (counts 0, 1, 3; progress 0, 0.5, 1) over a one-place
// test level's board control, the clock at 2:05 and the goal progress at 1
// of 3 with its icon. Needs the level controls' skin (LevelControlsFixture.h).

#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "game/board/BoardManager.h"
#include "game/controls/BoardControl.h"
#include "game/controls/RemovedSpecialCellsProgressControl.h"
#include "game/controls/SelectBonusControl.h"
#include "game/controls/TimeControl.h"
#include "game/levels/Bonus.h"
#include "game/levels/BonusCounts.h"
#include "game/session/Game.h"
#include "tests/game/board/CellSkinFixture.h"
#include "tests/game/boardplay/TestLevel.h"
#include "tests/game/controls/LevelControlsFixture.h"

namespace level_controls_test {

// A bonus whose use changes nothing.
class PlainBonus : public corva::lumbrel::Bonus {
 public:
  explicit PlainBonus(const std::string& name) : Bonus(name) {}

 protected:
  void apply(corva::lumbrel::BoardManager&, const std::vector<corva::lumbrel::CellIndex>&) override {}
};

inline corva::lumbrel::BonusCounts panel_counts() {
  corva::lumbrel::BonusCounts counts;
  const int owned[3] = {0, 1, 3};
  const float progress[3] = {0.0f, 0.5f, 1.0f};
  for (int i = 0; i < 3; ++i) {
    corva::lumbrel::BonusCount& e = counts.counts()[bonus_names[i]];
    e.count = owned[i];
    e.progress = progress[i];
    e.prototype.reset(new PlainBonus(bonus_names[i]));
  }
  return counts;
}

struct PanelScene {
  PanelScene() {
    board.resize(1, 1);
    clock.set_time(125.7f);
    goal.set_total(3);
    goal.set_removed(1);
    goal.set_icon(board_test::make_picture(8, 8, icon_colour, board_test::flat_pixel));
  }
  // Each control at its own place on the screen.
  void draw(Pax::Graphics& g) {
    for (corva::fw::Control* c : {static_cast<corva::fw::Control*>(&panel), static_cast<corva::fw::Control*>(&clock),
                                  static_cast<corva::fw::Control*>(&goal)})
      c->draw_at(&g, c->absolute_position().x, c->absolute_position().y);
  }

  corva::lumbrel::Board board;
  corva::lumbrel::Game game;
  const corva::lumbrel::LevelRecord record = corva::lumbrel::test_level_record(1, 1);
  corva::lumbrel::TestLevel level{&game, record};
  corva::lumbrel::BoardManager manager{&level, board, nullptr};
  corva::lumbrel::BoardControl board_control{&manager};
  corva::lumbrel::BonusCounts counts = panel_counts();
  corva::fw::Control parent;
  corva::lumbrel::SelectBonusControl panel{&parent, "root/select_bonus_control", &counts, &board_control};
  corva::lumbrel::TimeControl clock{"root/levels/test/time"};
  corva::lumbrel::RemoveSpecCellsProgressControl goal{"root/remove_spec_cell_progress"};
};

}  // namespace level_controls_test
