#pragma once
// One running level: the board being played, the managers that act on it,
// the running animations, the controls around the board and the counters
// behind the ill and dead rules. The common base of every level kind, which
// fills the board, decides the goal and adds its own controls through the
// virtual operations below.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "corva/fw/properties/GuiTypes.h"
#include "game/board/BornIceManager.h"
#include "game/board/ButterflyManager.h"
#include "game/board/Cell.h"
#include "game/board/GameEventsListener.h"
#include "game/controls/BouquetsControl.h"
#include "game/effects/Controller.h"
#include "game/effects/WhirlEffect.h"
#include "game/levels/CombsManager.h"
#include "game/levels/LevelRecord.h"
#include "game/stat/LevelStat.h"
#include "game/state/LevelStartScreen.h"

namespace Pax {
class MemoryImage;
}  // namespace Pax

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io
namespace fw {
class BasicScreen;
class Control;
}  // namespace fw

namespace lumbrel {

class BoardControl;
class BoardLevel;
class BoardManager;
class CellGenerator;
class CellOperationRules;
class CellSkin;
class CellViewGrid;
class DeadLimitControl;
class FlyCombController;
class FlyFlowersEffectLayer;
class Game;
class GameSession;
class GameStatControl;
class GetGoldEffectController;
class LevelCompleteEffectControl;
class SelectBonusControl;

class Level : public GameEventsListener {
 public:
  ~Level() override;
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;

  // Game events. The base ages a moved cell by the ill and dead rules, counts
  // a removed dead cell out, flies a submitted comb to its buyer and notes
  // where a butterfly arrived.
  void on_cell_rotated(BoardManager& manager, const CellIndex& at) override;
  void on_cell_removed(BoardManager& manager, const CellIndex& at) override;
  void on_comb_submitted(BoardManager& manager, const boost::shared_ptr<Comb>& comb,
                         const std::list<CellIndex>& cells) override;
  void on_butterfly_arrived(BoardManager& manager, const CellIndex& at) override;

  virtual bool is_plain_cell(const CellIndex&) { return true; }
  // Nothing to show in every kind: an empty holder.
  virtual LevelStartScreen make_start_screen(GameSession*);
  virtual boost::shared_ptr<fw::BasicScreen> make_tutorial(GameSession*);
  // Registers the level's flying effects with the game screen's layer.
  virtual void attach_effect_layer(FlyFlowersEffectLayer* layer);
  virtual bool is_cell_collecting(BoardManager&, const CellIndex&) { return false; }
  virtual bool has_time_limit() { return false; }
  virtual void init_board() = 0;
  virtual bool is_level_complete() = 0;
  // The dead-limit control exists and its limit is reached.
  virtual bool is_level_failed();
  virtual CellSkin* cell_skin() = 0;
  virtual CellGenerator* cell_generator() = 0;
  virtual CellOperationRules* cell_operation_rules() = 0;
  // New, or null for none.
  virtual fw::Control* create_back_board_control();
  virtual void on_update(float) {}
  virtual void create_dead_limit_control(fw::Control& parent);
  virtual void create_bouquets_control(fw::Control& parent);
  virtual void create_game_stat_control(fw::Control& parent);
  virtual void create_select_bonus_control(fw::Control& parent);
  virtual void release_dead_limit_control();
  virtual void release_bouquets_control();
  virtual void release_game_stat_control();
  virtual void release_select_bonus_control();
  virtual void create_level_controls(fw::Control& parent) = 0;
  virtual void release_level_controls() = 0;
  virtual void on_finish(fw::Control&, bool) {}
  // False once the kind's finishing effect is over (or it has none).
  virtual bool update_finish(float) { return false; }
  virtual void on_board_moved(const math::Point2<int>&) {}
  // The base block; each kind writes its version, this, then its own fields.
  virtual void save(io::OStream& stream);
  virtual void load(io::IStream& stream);

  // Fills the board and collects the born-ice sources of a new level.
  void init();
  // Builds the board manager and every control once, as children of parent.
  void create_controls(fw::Control& parent);
  // Undoes create_controls. The running animations go with the controls, so
  // none of them reaches a released manager or control; a later
  // create_controls starts afresh from the board.
  void release_controls();
  void update(float dt);
  void start_board_arrival();
  void finish(fw::Control& parent, const boost::function<void()>& callback, bool failed);
  void leave(const boost::function<void()>& callback);

  bool bouquets_finished() const { return !bouquets_control_; }
  // False without bonus buttons.
  bool bonus_button_position(const std::string& bonus, math::Point2<int>& out) const;
  // A dead cell was healed: one fewer counted.
  void remove_dead_cell();
  void start_whirl(const math::Point2<int>& centre);
  void disable_board_slide_in() { slide_board_in_ = false; }
  void disable_board_slide_out() { slide_board_out_ = false; }

  const LevelRecord& record() const { return *record_; }
  Board& board() { return board_; }
  const Board& board() const { return board_; }
  ControllerList& controllers() { return controllers_; }
  Game* game() const { return game_; }
  LevelStat& level_stat() { return level_stat_; }
  const std::string& location_name() const { return location_name_; }
  int index() const { return index_; }
  const CombSet& comb_set() const { return comb_set_; }
  // The buyers take their comb kinds from it.
  CombSet& comb_set() { return comb_set_; }
  CombsManager& combs_manager() { return combs_manager_; }
  ButterflyManager& butterfly_manager() { return butterfly_manager_; }
  BornIceManager& born_ice_manager() { return born_ice_manager_; }
  WhirlEffect& whirl_effect() { return whirl_effect_; }
  const boost::shared_ptr<BoardManager>& board_manager() const { return board_manager_; }
  const boost::shared_ptr<BouquetsControl>& bouquets_control() const { return bouquets_control_; }
  const boost::shared_ptr<BoardControl>& board_control() const { return board_control_; }
  const boost::shared_ptr<fw::Control>& back_board_control() const { return back_board_control_; }
  const boost::shared_ptr<DeadLimitControl>& dead_limit_control() const { return dead_limit_control_; }
  const boost::shared_ptr<GameStatControl>& game_stat_control() const { return game_stat_control_; }
  const boost::shared_ptr<SelectBonusControl>& select_bonus_control() const {
    return select_bonus_control_;
  }
  const boost::shared_ptr<LevelCompleteEffectControl>& complete_effect() const {
    return complete_effect_;
  }
  const boost::shared_ptr<FlyCombController>& fly_comb_controller() const { return fly_comb_controller_; }
  const boost::shared_ptr<std::list<BouquetsControl::BuyerData>>& saved_buyers() const {
    return saved_buyers_;
  }
  int dead_count() const { return dead_count_; }
  int dead_limit() const { return dead_limit_; }
  int turns_to_ill() const { return turns_to_ill_; }
  int dec_turns() const { return dec_turns_; }
  int dec_turns_counter() const { return dec_turns_counter_; }
  bool controls_created() const { return controls_created_; }
  bool board_arriving() const { return board_arriving_; }
  bool board_gone() const { return board_gone_; }
  int bouquets_slide_speed() const { return bouquets_slide_speed_; }
  bool has_finish_callback() const { return !finish_callback_.empty(); }
  bool has_leave_callback() const { return !leave_callback_.empty(); }

  // Events waiting for their tutorial, and where they happened last.
  bool ill_appeared() const { return ill_appeared_; }
  bool cell_died() const { return cell_died_; }
  bool butterfly_appeared() const { return butterfly_appeared_; }
  const CellIndex& ill_cell() const { return ill_cell_; }
  const CellIndex& butterfly_cell() const { return butterfly_cell_; }
  const std::list<CellIndex>& last_comb_cells() const { return last_comb_cells_; }
  const boost::shared_ptr<Comb>& last_comb() const { return last_comb_; }

  // What the board manager asks of this level.
  BoardLevel& board_level();

 protected:
  // Only the kinds construct a level. The level joins the game's listener
  // list, and its born-ice manager right after it.
  Level(Game* game, const LevelRecord& record);

  // The one-time tests and waiting events of the level-start tutorials.
  bool first_screen_checked_ = false;
  bool buyers_order_checked_ = false;
  bool buyers_comb_checked_ = false;
  bool buyers_gold_checked_ = false;
  bool ill_appeared_ = false;
  bool butterfly_appeared_ = false;
  bool cell_died_ = false;

 private:
  // The controls every kind has, and the board manager, in release order.
  void release_base_controls();
  // Whether saved counters of the ill and dead rules could come from play on
  // the loaded board; the refused ones are reported.
  bool counters_in_range(int32_t dead_count, int32_t turns_to_ill, int32_t dec_turns_counter) const;
  class Play;
  void move_board(int dx);
  void place_board_at_origin();

  const LevelRecord* record_;
  Board board_;
  ControllerList controllers_;
  Game* game_;
  std::vector<std::vector<bool>> arrival_places_;
  LevelStat level_stat_;
  std::string location_name_;
  int index_;
  int turns_to_ill_;
  int dec_turns_;
  int dec_turns_counter_ = 0;
  int dead_limit_;
  int dead_count_ = 0;
  CombSet comb_set_;
  boost::function<void()> finish_callback_;
  boost::function<void()> leave_callback_;
  ButterflyManager butterfly_manager_;
  CombsManager combs_manager_;
  boost::shared_ptr<BoardManager> board_manager_;
  boost::shared_ptr<LevelCompleteEffectControl> complete_effect_;
  boost::shared_ptr<fw::Control> back_board_control_;
  boost::shared_ptr<BoardControl> board_control_;
  boost::shared_ptr<BouquetsControl> bouquets_control_;
  boost::shared_ptr<GameStatControl> game_stat_control_;
  boost::shared_ptr<DeadLimitControl> dead_limit_control_;
  boost::shared_ptr<SelectBonusControl> select_bonus_control_;
  boost::shared_ptr<std::list<BouquetsControl::BuyerData>> saved_buyers_;
  boost::shared_ptr<FlyCombController> fly_comb_controller_;
  boost::shared_ptr<GetGoldEffectController> gold_effect_controller_;
  boost::shared_ptr<WhirlVisualizer> whirl_visualizer_;
  bool board_arriving_ = false;
  bool board_gone_ = false;
  std::list<CellIndex> last_comb_cells_;
  boost::shared_ptr<Comb> last_comb_;
  CellIndex ill_cell_;
  CellIndex butterfly_cell_;
  BornIceManager born_ice_manager_;
  WhirlEffect whirl_effect_;
  bool controls_created_ = false;
  bool slide_board_in_ = true;
  bool slide_board_out_ = true;
  int bouquets_slide_speed_ = 0;
  std::unique_ptr<Play> play_;
};

// Cells of the board covered by web.
int count_web_cells(const Board& board);
// Cells of the board covered by weed.
int count_weed_cells(const Board& board);

// The picture of a submitted comb: each cell drawn with its skin picture at
// its view position less start, into an image of width and height (the
// comb's picture size divided by the scale, rounded).
boost::shared_ptr<Pax::MemoryImage> render_comb_image(const CellViewGrid& views, const CellSkin& skin,
                                                      const std::list<CellIndex>& cells,
                                                      const math::Point2<int>& start, int width,
                                                      int height, float scale);

}  // namespace lumbrel
}  // namespace corva
