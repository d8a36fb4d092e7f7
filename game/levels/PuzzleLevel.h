#pragma once
// The puzzle level: the board starts with the flowers of a sample picture
// shuffled, and the player turns them back until every place holds the
// flower the sample wants. Points go by the number of turns it took. Cells
// never age, fall ill or die here, no chain is gathered and the level is
// never failed.

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

#include "game/board/BoardIniter.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/levels/Level.h"

namespace corva {
namespace fw {
class ConfigTree;
}  // namespace fw

namespace lumbrel {

class PuzzleSampleControl;
class RemoveSpecCellsProgressControl;

// One step of the points scale: `points` for 0 turns into the group, falling
// evenly towards `lower_points` (the next group's points, 0 for the last)
// over `turns` turns.
struct PuzzlePointGroup {
  int32_t points = 0;
  int32_t lower_points = 0;
  int32_t turns = 0;
};
typedef std::vector<PuzzlePointGroup> PuzzlePointGroups;

// The groups "puzzle_points/group_1", "group_2" ... of a levels file, up to
// the first one missing its points. A group whose points or turns is not a
// whole number ends the list there, with a warning in the log.
PuzzlePointGroups read_puzzle_point_groups(const fw::ConfigTree& levels_file);

// The points for finishing after the turns: the group the turns fall into,
// its points lowered in proportion to the turns spent inside it, rounded;
// 0 past the last group.
int32_t puzzle_points_for_turns(const PuzzlePointGroups& groups, int32_t turns);

class PuzzleLevel : public Level {
 public:
  PuzzleLevel(Game* game, const LevelRecord& record);
  ~PuzzleLevel() override;

  // A turned cell only asks for the picture to be checked again.
  void on_cell_rotated(BoardManager& manager, const CellIndex& at) override;
  boost::shared_ptr<fw::BasicScreen> make_tutorial(GameSession* session) override;
  void init_board() override;
  // Compares the board with the sample once after every turn (and once after
  // the level is made or loaded); a match awards the points.
  bool is_level_complete() override;
  CellSkin* cell_skin() override { return &cell_skin_; }
  CellGenerator* cell_generator() override { return &generator_; }
  CellOperationRules* cell_operation_rules() override { return &rules_; }
  void create_dead_limit_control(fw::Control&) override {}
  void create_bouquets_control(fw::Control&) override {}
  void create_select_bonus_control(fw::Control&) override {}
  void release_dead_limit_control() override {}
  void release_bouquets_control() override {}
  void release_select_bonus_control() override {}
  // The sample picture and an empty progress bar.
  void create_level_controls(fw::Control& parent) override;
  void release_level_controls() override;
  // Drops the bar; the sample's flowers fly onto the board.
  void on_finish(fw::Control& parent, bool failed) override;
  bool update_finish(float dt) override;
  // The base block, then the generator.
  void save(io::OStream& stream) override;
  void load(io::IStream& stream) override;

  bool check_pending() const { return check_pending_; }
  const boost::shared_ptr<PuzzleSampleControl>& sample_control() const { return sample_control_; }
  const boost::shared_ptr<RemoveSpecCellsProgressControl>& progress_control() const { return progress_; }
  SimpleCellGenerator& generator() { return generator_; }

  // Whether every place of the board holds the flower the sample wants.
  static bool matches_sample(const Board& board, const std::vector<int>& sample);
  // The groups of the levels file, read at the first use that finds the list
  // empty and kept for the rest of the run.
  static const PuzzlePointGroups& point_groups();

 private:
  const PuzzleMapRecord& sample_;
  CellSkin cell_skin_;
  PuzzleCellOperationRules rules_;
  SimpleCellGenerator generator_;
  PuzzleBoardIniter filler_;
  bool check_pending_ = true;
  bool tutorial_decided_ = false;
  boost::shared_ptr<RemoveSpecCellsProgressControl> progress_;
  boost::shared_ptr<PuzzleSampleControl> sample_control_;
};

}  // namespace lumbrel
}  // namespace corva
