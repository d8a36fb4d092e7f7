#pragma once
// The gather-flowers level: a target number of flowers of every type the
// generator draws. Each flower of a wanted, unfinished type that leaves the
// board in a chain flies as a star into the goal panel; the level is won when
// every wanted type is complete, and lost through the base's dead limit.

#include <boost/shared_ptr.hpp>

#include <map>

#include "corva/fw/properties/GuiTypes.h"
#include "game/board/BoardIniter.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/levels/Level.h"

namespace corva {
namespace lumbrel {

class GatherEffectController;
class GatheredFlowersControl;
class StarExplosionControl;

// Wanted flower type to the number of its flowers that have arrived.
typedef std::map<CellType, int32_t> WantedFlowers;

// The goal panel over the wanted map: every wanted type in ascending order,
// complete once its count reached the target, then every flower type the map
// lacks, complete from the start. New, owned by the caller.
GatheredFlowersControl* make_gathered_flowers_control(int target, const WantedFlowers& wanted,
                                                      CellSkin& skin);

class GatherFlowersLevel : public Level {
 public:
  GatherFlowersLevel(Game* game, const LevelRecord& record);
  ~GatherFlowersLevel() override;

  // Notes the chain's flowers of unfinished types as pending.
  void on_chain_submitted(BoardManager& manager, const std::set<CellIndex>& cells) override;
  // Sends a pending flower of the emptied place to the goal panel.
  void on_cell_removed(BoardManager& manager, const CellIndex& at) override;
  // False for a flower of a wanted, unfinished type.
  bool is_plain_cell(const CellIndex& at) override;
  void attach_effect_layer(FlyFlowersEffectLayer* layer) override;
  bool is_cell_collecting(BoardManager& manager, const CellIndex& at) override;
  void init_board() override;
  // The goal panel exists and every wanted type is complete.
  bool is_level_complete() override;
  CellSkin* cell_skin() override { return &cell_skin_; }
  CellGenerator* cell_generator() override { return &generator_; }
  CellOperationRules* cell_operation_rules() override { return &rules_; }
  void on_update(float dt) override;
  void create_level_controls(fw::Control& parent) override;
  void release_level_controls() override;
  void on_finish(fw::Control& parent, bool failed) override;
  bool update_finish(float dt) override;
  // The base block, then the wanted map and the generator.
  void save(io::OStream& stream) override;
  void load(io::IStream& stream) override;

  int target() const { return target_; }
  const WantedFlowers& wanted() const { return wanted_; }
  const std::map<CellIndex, CellType>& pending() const { return pending_; }
  const math::Point2<int>& last_slot_center() const { return last_slot_center_; }
  const boost::shared_ptr<GatheredFlowersControl>& gathered_flowers_control() const { return gathered_; }
  const boost::shared_ptr<StarExplosionControl>& arrival_bursts() const { return arrival_bursts_; }
  const boost::shared_ptr<StarExplosionControl>& finishing_burst() const { return finishing_burst_; }
  const boost::shared_ptr<GatherEffectController>& gather_effect() const { return gather_effect_; }
  SimpleCellGenerator& generator() { return generator_; }

 private:
  // A flower of the type reached its slot.
  void on_flower_arrived(CellType type);

  CellSkin cell_skin_;
  SimpleCellOperationRules rules_;
  SimpleCellGenerator generator_;
  SimpleBoardIniter filler_;
  int32_t target_;
  boost::shared_ptr<GatheredFlowersControl> gathered_;
  boost::shared_ptr<StarExplosionControl> arrival_bursts_;
  boost::shared_ptr<StarExplosionControl> finishing_burst_;
  math::Point2<int> last_slot_center_;
  WantedFlowers wanted_;
  boost::shared_ptr<GatherEffectController> gather_effect_;
  std::map<CellIndex, CellType> pending_;
};

}  // namespace lumbrel
}  // namespace corva
