#pragma once
// The shoot-flowers level: flowers rain over the screen and the player shoots
// them instead of turning cells. A shot flower of a wanted, unfinished type
// flies into the goal panel; the level is won when every wanted type reached
// its target and lost when the clock runs out. The wanted types are a random
// choice of the record's "shoot" types among the generator's.

#include <boost/shared_ptr.hpp>

#include <list>
#include <map>
#include <set>

#include "corva/fw/gui/Control.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/controls/TimeControl.h"
#include "game/levels/GatherFlowersLevel.h"
#include "game/levels/Level.h"

namespace corva {
namespace lumbrel {

class GatherShootedFlowerController;
class GatheredFlowersControl;
class ShootFlowersFader;

class ShootFlowersLevel : public Level {
 public:
  // Draws the flights of shot flowers over the level; the flights redraw it.
  class ShootedCellsVisualizer : public fw::Control {
   public:
    typedef std::list<boost::shared_ptr<GatherShootedFlowerController>> Flights;

    ShootedCellsVisualizer(fw::Control* parent, ShootFlowersLevel* level);
    ~ShootedCellsVisualizer() override;

    void add_flight(const boost::shared_ptr<GatherShootedFlowerController>& flight);
    // Counts each flight once when it arrives and forgets the finished ones.
    void count_arrivals();
    // The flights still flying or bursting.
    void on_draw(Pax::Graphics* g) override;

    const Flights& flights() const { return flights_; }

   private:
    ShootFlowersLevel* level_;
    Flights flights_;
    std::set<const GatherShootedFlowerController*> arrived_;
  };

  ShootFlowersLevel(Game* game, const LevelRecord& record);
  ~ShootFlowersLevel() override;

  // Starts the flight of a shot flower that can still be gathered.
  void on_shot(BoardManager& manager, const boost::shared_ptr<CellView>& view,
               const boost::shared_ptr<Cell>& flower) override;
  bool has_time_limit() override { return true; }
  // The flowers fly in: the board stays empty.
  void init_board() override {}
  // The goal panel exists and every wanted type is complete.
  bool is_level_complete() override;
  // The clock ran out; dead cells play no part.
  bool is_level_failed() override;
  CellSkin* cell_skin() override { return &cell_skin_; }
  CellGenerator* cell_generator() override { return &generator_; }
  CellOperationRules* cell_operation_rules() override { return &rules_; }
  fw::Control* create_back_board_control() override { return nullptr; }
  // Counts arrived flights, runs the clock and the goal panel, and gives the
  // one-time hint.
  void on_update(float dt) override;
  void create_dead_limit_control(fw::Control&) override {}
  void create_select_bonus_control(fw::Control&) override {}
  void release_dead_limit_control() override {}
  void release_select_bonus_control() override {}
  void create_level_controls(fw::Control& parent) override;
  void release_level_controls() override;
  // Stops and hides the clock, stops the rain and fades its flowers out.
  void on_finish(fw::Control& parent, bool failed) override;
  bool update_finish(float dt) override;
  // The base block, both maps, the time left and the generator.
  void save(io::OStream& stream) override;
  void load(io::IStream& stream) override;

  // The board control's filter: whether a shot flower of the type is gathered.
  bool can_gather_shot(int type) const;

  const WantedFlowers& wanted() const { return wanted_; }
  // Type to shot flowers of the type on their way to the goal panel.
  const std::map<CellType, int32_t>& shots_in_flight() const { return shots_in_flight_; }
  float time_left() const { return time_left_; }
  TimeControl& clock() { return clock_; }
  const boost::shared_ptr<GatheredFlowersControl>& gathered_flowers_control() const { return gathered_; }
  const boost::shared_ptr<ShootedCellsVisualizer>& visualizer() const { return visualizer_; }
  const boost::shared_ptr<ShootFlowersFader>& finishing_effect() const { return finishing_effect_; }
  SimpleCellGenerator& generator() { return generator_; }

 private:
  // A flight reached its slot.
  void on_flight_arrived(CellType type);

  CellSkin cell_skin_;
  SimpleCellOperationRules rules_;
  SimpleCellGenerator generator_;
  boost::shared_ptr<GatheredFlowersControl> gathered_;
  boost::shared_ptr<ShootedCellsVisualizer> visualizer_;
  WantedFlowers wanted_;
  boost::shared_ptr<ShootFlowersFader> finishing_effect_;
  std::map<CellType, int32_t> shots_in_flight_;
  TimeControl clock_;
  float time_left_;
};

}  // namespace lumbrel
}  // namespace corva
