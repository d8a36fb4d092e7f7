/*
 * Builds a level record from constants and a level class that plays on it. The record goes through
 * the constructor to the base Level, and init_board reads it back with record() to fill the board
 * from the level's own generator. That same generator is later handed out by pointer, as are the
 * rules.
 */
#pragma once
// A level kind for the frame benchmarks: a 12 x 12 board of random flowers of
// six types at (160, 140) in a 480 x 330 area, the simple rules, ill cells
// too far off to matter, a goal never reached and no controls of its own.

#include <cstddef>
#include <vector>

#include "corva/fw/gui/Control.h"
#include "corva/fw/properties/GuiTypes.h"
#include "game/board/BoardIniter.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/levels/Level.h"
#include "game/levels/LevelRecord.h"
#include "game/session/Game.h"

namespace bench_support {

const int frame_side = 12;
const corva::math::Point2<int> frame_board_origin(160, 140);
// From the origin (160, 140) the area reaches to (640, 470), inside the 800 x 600 window that
// BenchHost reports.
const corva::math::Dimensions2<int> frame_board_area(480, 330);

inline corva::lumbrel::LevelRecord frame_record() {
  corva::lumbrel::LevelRecord record;
  record.location = "meadow";
  record.index = 0;
  record.mode = "bench";
  // Matches the types 0 to 5 listed in FrameLevel's constructor; the two are set separately, so
  // change them together.
  record.flowers_count = 6;
  record.turns_to_ill = 1000000;
  record.board.width = frame_side;
  record.board.height = frame_side;
  record.board.position_x = frame_board_origin.x;
  record.board.position_y = frame_board_origin.y;
  record.board.dimensions_width = frame_board_area.width;
  record.board.dimensions_height = frame_board_area.height;
  // One entry per cell, 12 * 12 = 144, in step with the width and height above.
  record.board.cells.assign(std::size_t(frame_side * frame_side), corva::lumbrel::place_field);
  return record;
}

class FrameLevel : public corva::lumbrel::Level {
 public:
  // The base Level is constructed before skin_, generator_ and rules_, so its constructor cannot
  // use them.
  FrameLevel(corva::lumbrel::Game* game, const corva::lumbrel::LevelRecord& record,
             corva::lumbrel::CellSkin* skin)
      : Level(game, record),
        skin_(skin),
        generator_(std::vector<corva::lumbrel::CellType>{
            corva::lumbrel::CellType(0), corva::lumbrel::CellType(1), corva::lumbrel::CellType(2),
            corva::lumbrel::CellType(3), corva::lumbrel::CellType(4), corva::lumbrel::CellType(5)}) {}
  void init_board() override { corva::lumbrel::SimpleBoardIniter(record(), generator_).init(board()); }
  bool is_level_complete() override { return false; }
  corva::lumbrel::CellSkin* cell_skin() override { return skin_; }
  corva::lumbrel::CellGenerator* cell_generator() override { return &generator_; }
  corva::lumbrel::CellOperationRules* cell_operation_rules() override { return &rules_; }
  void create_level_controls(corva::fw::Control&) override {}
  void release_level_controls() override {}

 private:
  // Borrowed: the level does not free it, so it must outlive the level's use.
  corva::lumbrel::CellSkin* skin_;
  corva::lumbrel::SimpleCellGenerator generator_;
  corva::lumbrel::SimpleCellOperationRules rules_;
};

}  // namespace bench_support
