#pragma once
// A level kind for tests: the board of its record filled from a list of cell
// types (grass once the list is spent), the simple operation rules, a cell
// skin the test may give, and a log of the kind's own slots.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/levels/Level.h"
#include "game/levels/LevelRecord.h"

namespace corva {
namespace lumbrel {

// Gives the listed types in order, then grass.
class ListGenerator : public CellGenerator {
 public:
  std::vector<CellType> types;
  std::size_t next = 0;

  void cell_types(std::vector<CellType>& out) const override { out = types; }
  Cell generate() override { return Cell(next < types.size() ? types[next++] : cell_grass); }
  void save(io::OStream&) const override {}
  void load(io::IStream&) override {}
};

// A record of a width x height board whose places all hold flag 1 (row 0
// receives new cells), shown at (position_x, position_y).
inline LevelRecord test_level_record(int width, int height, int position_x = 0, int position_y = 0) {
  LevelRecord record;
  record.location = "meadow";
  record.index = 0;
  record.mode = "test";
  record.board.width = width;
  record.board.height = height;
  record.board.position_x = position_x;
  record.board.position_y = position_y;
  record.board.dimensions_width = 400;
  record.board.dimensions_height = 300;
  record.board.cells.assign(static_cast<std::size_t>(width * height), place_field);
  return record;
}

class TestLevel : public Level {
 public:
  // The skin is not owned and may be null.
  TestLevel(Game* game, const LevelRecord& record, CellSkin* skin = nullptr)
      : Level(game, record), skin_(skin) {}

  ListGenerator generator;
  SimpleCellOperationRules rules;
  std::vector<std::string> log;
  bool complete = false;
  // update_finish answers true this many times, then false.
  int finishing_frames = 0;
  std::vector<math::Point2<int>> board_moves;

  // Each place of the record's board gets the next generated cell.
  void init_board() override {
    const BoardRecord& b = record().board;
    board().resize(b.width, b.height);
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x) {
        Cell cell = generator.generate();
        cell.set_flags(b.cells[static_cast<std::size_t>(x + y * b.width)]);
        board().set_cell(x, y, cell);
      }
  }
  bool is_level_complete() override { return complete; }
  CellSkin* cell_skin() override { return skin_; }
  CellGenerator* cell_generator() override { return &generator; }
  CellOperationRules* cell_operation_rules() override { return &rules; }
  void create_level_controls(fw::Control&) override { log.push_back("create_level_controls"); }
  void release_level_controls() override { log.push_back("release_level_controls"); }
  void on_finish(fw::Control&, bool failed) override {
    log.push_back(failed ? "on_finish failed" : "on_finish");
  }
  bool update_finish(float) override { return finishing_frames-- > 0; }
  void on_board_moved(const math::Point2<int>& at) override { board_moves.push_back(at); }

 private:
  CellSkin* skin_;
};

}  // namespace lumbrel
}  // namespace corva
