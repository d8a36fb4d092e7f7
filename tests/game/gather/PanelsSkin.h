#pragma once
// The skin of the side-panel tests: the level controls' generated skin with
// a goal fill 50 pixels high, the hint texts with their placeholders, the
// points text and the tutorial balloon's pictures, and a level of the test
// kind whose dead cells come from the real ill and dead rules.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corva/fw/gui/Skin.h"
#include "game/board/BoardManager.h"
#include "game/board/CellSkin.h"
#include "game/session/Game.h"
#include "tests/game/boardplay/TestLevel.h"
#include "tests/game/controls/LevelControlsFixture.h"

namespace panels_test {

using level_controls_test::near_argb;

const int goal_fill_w = 30, goal_fill_h = 50;
const uint32_t goal_fill_colour = 0xFFE060C0u;
const uint32_t mark_colour = 0xFFF0E020u;
const uint32_t dagger_colour = 0xFFC02020u;
const int mark_w = 16, mark_h = 20, dagger_w = 12, dagger_h = 10;

const wchar_t* const gather_hint = L"Gathered %gathered% of %max%";
const wchar_t* const dead_hint = L"Limit %total%, dead %current%, left %left%";
const wchar_t* const points_hint = L"Points: %points%";

// The cells of the test font: 8 x 12, the baseline 9 below the top. A glyph
// is a 6 x 8 frame at (1, 1) holding the character code's bits in a 4 x 6
// grid (the space is empty).
const int glyph_w = 8, glyph_h = 12;
inline bool glyph_pixel(wchar_t c, int x, int y) {
  if (c == L' ' || x < 1 || x > 6 || y < 1 || y > 8) return false;
  if (x == 1 || x == 6 || y == 1 || y == 8) return true;
  const int k = (x - 2) + (y - 2) * 4;
  return (unsigned(c) * 0x10101u) >> k & 1;
}

struct PanelsSkin : level_controls_test::ControlsSkin {
  void SetUp() override {
    level_controls_test::ControlsSkin::SetUp();
    add_level_pictures();
    corva::fw::Skin::set_design_size(800, 600);
    const std::string goal = "root/gathered_flowers_control";
    loaders->images[goal + "/fill"] =
        board_test::make_picture(goal_fill_w, goal_fill_h, goal_fill_colour, board_test::flat_pixel);
    loaders->images[goal + "/back"] = board_test::make_picture(
        goal_fill_w, goal_fill_h, level_controls_test::goal_back_colour, board_test::flat_pixel);
    set_open_animation(goal_fill_w, goal_fill_h);
    loaders->images["root/tutorial/exclamation_mark"] =
        board_test::make_picture(mark_w, mark_h, mark_colour, board_test::flat_pixel);
    for (const char* state : {"normal", "active", "selected", "disabled"})
      loaders->images[std::string("root/dagger/") + state] =
          board_test::make_picture(dagger_w, dagger_h, dagger_colour, board_test::flat_pixel);

    corva::fw::Skin* skin = corva::fw::skin();
    skin->set_text("root/tooltips/@gather_flowers_hint", gather_hint);
    skin->set_text("root/tooltips/@dead_limit_hint", dead_hint);
    skin->set_text("root/tooltips/@points_hint", points_hint);
    cell_skin.reset(new corva::lumbrel::CellSkin(board_test::flowers_set, board_test::size_set,
                                                 corva::math::Point2<int>(200, 150),
                                                 corva::math::Dimensions2<int>(400, 300)));
  }
  void TearDown() override {
    cell_skin.reset();
    level_controls_test::ControlsSkin::TearDown();
  }

  std::unique_ptr<corva::lumbrel::CellSkin> cell_skin;
};

// A 5 x 5 level of the test kind with its controls made, the board in
// place: ill cells put on it die as the level's rules say when they turn.
struct PanelLevel {
  // `adjust` changes the record before the level is made (combs for the
  // buyers, for example).
  PanelLevel(corva::lumbrel::CellSkin* skin, int dead_limit,
             const std::function<void(corva::lumbrel::LevelRecord&)>& adjust = {}) {
    record = corva::lumbrel::test_level_record(5, 5, 200, 150);
    record.dead_limit = dead_limit;
    record.turns_to_ill = 1;
    if (adjust) adjust(record);
    level.reset(new corva::lumbrel::TestLevel(&game, record, skin));
    level->init();
  }
  ~PanelLevel() {
    if (level) level->release_controls();
  }
  void put(int x, int y, int type, corva::lumbrel::CellState state, int moves) {
    corva::lumbrel::Cell cell(static_cast<corva::lumbrel::CellType>(type), state);
    cell.set_moves(moves);
    level->board().set_cell(x, y, cell);
  }
  void show(corva::fw::Control& parent) {
    level->disable_board_slide_in();
    level->create_controls(parent);
    level->start_board_arrival();
    for (int i = 0; i < 20 && level->board_arriving(); ++i) level->update(0.125f);
  }
  // Turns the three cells and lets the turn end.
  bool rotate(const std::vector<corva::lumbrel::CellIndex>& cells) {
    if (!level->board_manager()->rotate(cells)) return false;
    for (int i = 0; i < 40; ++i) level->update(0.125f);
    return true;
  }

  corva::lumbrel::Game game;
  corva::lumbrel::LevelRecord record;
  std::unique_ptr<corva::lumbrel::TestLevel> level;
};

}  // namespace panels_test
