#pragma once
// The fairy level: a fairy held over the board by bound cells, covered with
// weed at the start. Weeds are cleared as on a clear-weed level and fly to a
// progress bar; the level is won when every bound cell has left the board,
// and lost through the base's dead limit or when the clock runs out.

#include <boost/shared_ptr.hpp>

#include <set>

#include "game/board/BoardIniter.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/controls/FairyControl.h"
#include "game/controls/TimeControl.h"
#include "game/levels/Level.h"

namespace corva {
namespace lumbrel {

class GatherEffectController;
class RemoveSpecCellsProgressControl;
class StarExplosionControl;

// Cells of the board on fairy-bound places.
int count_bound_cells(const Board& board);

class FairyLevel : public Level {
 public:
  FairyLevel(Game* game, const LevelRecord& record);
  ~FairyLevel() override;

  // Clears the weeds of the chain's places.
  void on_chain_submitted(BoardManager& manager, const std::set<CellIndex>& cells) override;
  // Counts a bound cell that left; clears a weed not cleared before.
  void on_cell_removed(BoardManager& manager, const CellIndex& at) override;
  // False for a weed-covered cell.
  bool is_plain_cell(const CellIndex& at) override;
  boost::shared_ptr<fw::BasicScreen> make_tutorial(GameSession* session) override;
  void attach_effect_layer(FlyFlowersEffectLayer* layer) override;
  bool has_time_limit() override { return true; }
  void init_board() override;
  bool is_level_complete() override { return bound_left_ == 0; }
  // The dead limit reached, or the clock at zero.
  bool is_level_failed() override;
  CellSkin* cell_skin() override { return &cell_skin_; }
  CellGenerator* cell_generator() override { return &generator_; }
  CellOperationRules* cell_operation_rules() override { return &rules_; }
  // The clock while bound cells remain, the fairy, the bursts.
  void on_update(float dt) override;
  void create_level_controls(fw::Control& parent) override;
  void release_level_controls() override;
  // Stops and hides the clock; a won level bursts at the progress bar.
  void on_finish(fw::Control& parent, bool failed) override;
  bool update_finish(float dt) override;
  // The fairy travels with the sliding board.
  void on_board_moved(const math::Point2<int>& board_position) override;
  // The base block, the counters, the time left, the generator and the
  // fairy. A load whose counters are negative or below the bound cells of
  // the loaded board, or whose time left is not a number of seconds from 0
  // up, fails.
  void save(io::OStream& stream) override;
  void load(io::IStream& stream) override;

  int bound_left() const { return bound_left_; }
  int weeds_left() const { return weeds_left_; }
  int total() const { return total_; }
  float time_left() const { return time_left_; }
  FairyControl& fairy() { return fairy_; }
  TimeControl& clock() { return clock_; }
  SimpleCellGenerator& generator() { return generator_; }
  const std::set<CellIndex>& cleared_places() const { return cleared_; }
  const boost::shared_ptr<RemoveSpecCellsProgressControl>& progress_control() const { return progress_; }
  const boost::shared_ptr<GatherEffectController>& gather_effect() const { return gather_effect_; }
  const boost::shared_ptr<StarExplosionControl>& arrival_bursts() const { return arrival_bursts_; }
  const boost::shared_ptr<StarExplosionControl>& finishing_burst() const { return finishing_burst_; }

 private:
  // Clears the weed of the place; false when it has none.
  bool clear_weed(BoardManager& manager, const CellIndex& at);
  // A weed reached the progress bar.
  void on_weed_arrived();
  void refresh_tooltip();

  CellSkin cell_skin_;
  SimpleCellGenerator generator_;
  FairyBoardIniter filler_;
  SimpleCellOperationRules rules_;
  FairyControl fairy_;
  int32_t bound_left_ = -1;
  boost::shared_ptr<GatherEffectController> gather_effect_;
  boost::shared_ptr<RemoveSpecCellsProgressControl> progress_;
  boost::shared_ptr<StarExplosionControl> arrival_bursts_;
  boost::shared_ptr<StarExplosionControl> finishing_burst_;
  TimeControl clock_;
  float time_left_;
  int32_t weeds_left_ = -1;
  int32_t total_ = -1;
  bool tutorial_decided_ = false;
  std::set<CellIndex> cleared_;
};

}  // namespace lumbrel
}  // namespace corva
