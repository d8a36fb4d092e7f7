#pragma once
// A board manager over a generated cell skin for the selection, the
// no-more-moves check and the board control: cells 40 x 30 spaced (2, -4),
// the board's origin at (100, 50). The level is a small fake that records
// the warnings it is asked to show; grass fills the places a test does not
// care about, since it never forms a line.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/board/BoardLevel.h"
#include "game/board/BoardManager.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/board/GameEventsListener.h"
#include "game/effects/ControllerBoardAnimator.h"
#include "tests/game/board/CellSkinFixture.h"
#include "tests/game/boardplay/FakePlay.h"

namespace selection_test {

using namespace corva::lumbrel;

const int origin_x = 100, origin_y = 50;

// The top-left corner of a place on screen, worked out from the skin's sizes.
inline corva::math::Point2<int> place_corner(int x, int y) {
  return corva::math::Point2<int>(origin_x + x * 42 + (y % 2 ? 20 : 0), origin_y + y * 26);
}
// The reference point of the triangle with two places on row n from (x, n).
inline corva::math::Point2<int> down_point(int x, int n) {
  const corva::math::Point2<int> c = place_corner(x, n);
  return corva::math::Point2<int>(c.x + 39, c.y + 32);
}
// The reference point of the triangle with one place on a row, from its
// lower-left place (x, y).
inline corva::math::Point2<int> up_point(int x, int y) {
  const corva::math::Point2<int> c = place_corner(x, y);
  return corva::math::Point2<int>(c.x + 39, c.y);
}
// The centre of a place on screen.
inline corva::math::Point2<int> place_centre(int x, int y) {
  const corva::math::Point2<int> c = place_corner(x, y);
  return corva::math::Point2<int>(c.x + 20, c.y + 15);
}

struct Play : FakePlay {
  SimpleCellOperationRules simple_rules;
  PuzzleCellOperationRules puzzle_rules;
  const CellOperationRules* rules = &simple_rules;
  bool warning_up = false;
  std::vector<std::string> warnings;

  const CellOperationRules& cell_operation_rules() override { return *rules; }
  bool has_warning() const override { return warning_up; }
  void show_warning(const std::string& text) override { warnings.push_back(text); }
};

struct SelectionBoard : board_test::CellSkinScopes {
  void TearDown() override {
    manager.reset();
    skin.reset();
    board_test::CellSkinScopes::TearDown();
  }

  // Grass everywhere but the holes, positions without a place (no cell, a
  // view held busy for good); cells a test sets afterwards are seen by the
  // manager, which keeps the board by reference.
  void make_board(int w, int h, const std::vector<CellIndex>& holes = {}, bool with_skin = true) {
    board.resize(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) board.set_cell(x, y, Cell(cell_grass));
    for (const CellIndex& at : holes) {
      Cell none(cell_empty);
      none.set_flags(place_none);
      board.set_cell(at.x, at.y, none);
    }
    if (with_skin && !skin)
      skin.reset(new CellSkin(board_test::flowers_set, board_test::size_set,
                              corva::math::Point2<int>(origin_x, origin_y),
                              corva::math::Dimensions2<int>(400, 300)));
    manager.reset(new BoardManager(nullptr, board, with_skin ? skin.get() : nullptr, &play));
  }
  void step(int frames = 40) {
    for (int i = 0; i < frames; ++i) {
      update_controllers(play.controllers, 0.125f);
      manager->update();
    }
  }

  Board board;
  Play play;
  std::unique_ptr<CellSkin> skin;
  std::unique_ptr<BoardManager> manager;
};

}  // namespace selection_test
