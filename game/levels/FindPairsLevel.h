#pragma once
// The find-pairs level: a memory game on cards instead of the board. The
// cards of the record's "board_dim" are dealt in pairs of the kinds 0 to 7
// (and again from 0); the level is won when every card has been found and is
// never lost. The play itself is the cards' rules and the find-pairs
// control; the level deals, builds the controls and shows a one-time hint.

#include <boost/shared_ptr.hpp>

#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/board/FindPairs.h"
#include "game/board/FindPairsSkin.h"
#include "game/levels/Level.h"

namespace corva {
namespace lumbrel {

class FindPairsControl;
class RemoveSpecCellsProgressControl;

class FindPairsLevel : public Level {
 public:
  FindPairsLevel(Game* game, const LevelRecord& record);
  ~FindPairsLevel() override;

  // The ordinary board is not used.
  void init_board() override {}
  bool is_level_complete() override;
  bool is_level_failed() override { return false; }
  CellSkin* cell_skin() override { return &cell_skin_; }
  CellGenerator* cell_generator() override { return &generator_; }
  CellOperationRules* cell_operation_rules() override { return &rules_; }
  fw::Control* create_back_board_control() override { return nullptr; }
  // Steps the cards, then shows the hint once per user.
  void on_update(float dt) override;
  void create_dead_limit_control(fw::Control&) override {}
  void create_select_bonus_control(fw::Control&) override {}
  void release_dead_limit_control() override {}
  void release_select_bonus_control() override {}
  // The board control goes passive; an empty progress bar and the cards'
  // control over the board.
  void create_level_controls(fw::Control& parent) override;
  void release_level_controls() override;
  void on_finish(fw::Control& parent, bool failed) override;
  // The base block, the generator, the cards and their rules. A card grid
  // of another size than the record's "board_dim" fails the load.
  void save(io::OStream& stream) override;
  void load(io::IStream& stream) override;

  FindPairsBoard& spots() { return spots_; }
  FindPairsLogic& logic() { return logic_; }
  FindPairsSkin& find_pairs_skin() { return skin_; }
  FindPairsDragObjects& drag_objects() { return drag_objects_; }
  SimpleCellGenerator& generator() { return generator_; }
  const boost::shared_ptr<FindPairsControl>& find_pairs_control() const { return control_; }
  const boost::shared_ptr<RemoveSpecCellsProgressControl>& progress_control() const { return progress_; }

 private:
  // One drag object per card, at its grid place.
  void make_drag_objects();

  CellSkin cell_skin_;
  SimpleCellOperationRules rules_;
  SimpleCellGenerator generator_;
  FindPairsBoard spots_;
  FindPairsLogic logic_;
  FindPairsSkin skin_;
  boost::shared_ptr<RemoveSpecCellsProgressControl> progress_;
  FindPairsDragObjects drag_objects_;
  // Last, so it goes first: it takes its callbacks out of the rules.
  boost::shared_ptr<FindPairsControl> control_;
};

}  // namespace lumbrel
}  // namespace corva
