#pragma once
// The survival level: endless play against a clock. It is never won; it is
// lost through the base's dead limit or when the clock reaches zero. The
// time left is saved, so a loaded game goes on where it stopped.

#include <boost/shared_ptr.hpp>

#include "game/board/BoardIniter.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/controls/TimeControl.h"
#include "game/levels/Level.h"

namespace corva {
namespace lumbrel {

class RemoveSpecCellsProgressControl;

class SurvivalLevel : public Level {
 public:
  SurvivalLevel(Game* game, const LevelRecord& record);
  ~SurvivalLevel() override;

  // Every cell a local bonus removes scores as a special one.
  bool is_plain_cell(const CellIndex&) override { return false; }
  bool has_time_limit() override { return true; }
  void init_board() override;
  bool is_level_complete() override { return false; }
  // The dead limit reached, or the clock at zero.
  bool is_level_failed() override;
  CellSkin* cell_skin() override { return &cell_skin_; }
  CellGenerator* cell_generator() override { return &generator_; }
  CellOperationRules* cell_operation_rules() override { return &rules_; }
  // Runs the clock until the time is up.
  void on_update(float dt) override;
  // No bonus choice in survival.
  void create_select_bonus_control(fw::Control&) override {}
  void create_level_controls(fw::Control& parent) override;
  void release_level_controls() override;
  void release_select_bonus_control() override {}
  // Stops and hides the clock.
  void on_finish(fw::Control& parent, bool failed) override;
  // The base block, the generator, the time left and a constant.
  void save(io::OStream& stream) override;
  void load(io::IStream& stream) override;

  float time_left() const { return time_left_; }
  TimeControl& clock() { return clock_; }
  const boost::shared_ptr<RemoveSpecCellsProgressControl>& progress_control() const { return progress_; }

 private:
  CellSkin cell_skin_;
  SimpleCellOperationRules rules_;
  SimpleCellGenerator generator_;
  SimpleBoardIniter filler_;
  TimeControl clock_;
  boost::shared_ptr<RemoveSpecCellsProgressControl> progress_;
  float time_left_;
  float constant_;
};

}  // namespace lumbrel
}  // namespace corva
