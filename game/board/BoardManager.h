#pragma once
// The manager of a running level's board: the grid of cell views over the
// level's board, the rotations, removals, falls and arrivals of its cells,
// and the announcements of what changed to the game-event listeners.

#include <boost/shared_ptr.hpp>

#include <memory>
#include <set>
#include <vector>

#include "corva/fw/properties/GuiTypes.h"
#include "game/board/Cell.h"
#include "game/board/CellView.h"
#include "game/board/ChainSearch.h"

namespace Pax {
class Font;
class Graphics;
class MemoryImage;
}  // namespace Pax

namespace corva {
namespace fw {
class Control;
}
namespace lumbrel {

class BoardLevel;
class CellSelection;
class CellSkin;
class DefferedAddFloatPoints;
class FloatStringForSubmitController;
class NoMoreConnectChecker;
class StringForSubmitImageStarter;
class Level;

class BoardManager {
 public:
  typedef boost::shared_ptr<Pax::Font> FontPtr;
  typedef boost::shared_ptr<Pax::MemoryImage> ImagePtr;

  // One view per place of the board, put where the skin places it; the level
  // is not owned and may be null. Without a play interface the manager only
  // shows the board: no move starts. The float strings controller is made
  // here and handed to the level's controller list.
  BoardManager(Level* level, Board& board, const CellSkin* skin, BoardLevel* play = nullptr);
  ~BoardManager();
  BoardManager(const BoardManager&) = delete;
  BoardManager& operator=(const BoardManager&) = delete;

  Level* level() const { return level_; }
  Board& board() const { return *board_; }
  CellViewGrid& views() { return views_; }
  const CellViewGrid& views() const { return views_; }

  // Every place becomes a chain-search start, and empty places are refilled.
  // The selection is the board control's; the no-more-moves check takes its
  // rotation groups from it.
  void attach_control(fw::Control* control, const CellSelection* selection = nullptr);
  fw::Control* control() const { return control_; }
  fw::Control* board_control() const { return control_; }
  const CellSelection* cell_selection() const { return selection_; }
  // The level's play interface (null when the manager only shows the board)
  // and the cell skin (may be null).
  BoardLevel* board_level() const { return play_; }
  const CellSkin* cell_skin() const { return skin_; }

  // Starts the rotation of the places; their content moves one step forward
  // along the list. Refused (false, nothing changes) when a place cannot be
  // selected any more, as for a rotation confirmed after a warning while its
  // cells became busy or empty meanwhile.
  bool rotate(const std::vector<CellIndex>& cells);
  // Kinds: 0 fades the cell, 1 waits briefly, 2 removes it at once.
  bool remove_cells(int x, int y, int kind);
  bool fall_cell(int from_x, int from_y, int to_x, int to_y);
  void arrive_cell(int x, int y);
  // Plans falls and arrivals for every idle empty place.
  void refill();

  // Once a frame, after the level's controllers were stepped.
  void update();

  int avalanche() const { return avalanche_; }
  // Sets the chain counter, as a submission in progress would have it.
  void set_avalanche(int n) { avalanche_ = n; }
  int falls_pending() const { return falls_pending_; }
  int removals_pending() const { return removals_pending_; }
  int arrivals_pending() const { return arrivals_pending_; }
  int rotating_cells() const { return rotating_cells_; }
  bool is_stable() const { return stable_; }
  void set_arrival_limit(int limit) { arrival_limit_ = limit; }
  int arrival_limit() const { return arrival_limit_; }
  ChainSearch& chain_search() { return chain_search_; }

  // Points earned at a place, floated from the place's centre; the points of
  // one place within a frame float as one number.
  void add_float_points(int points, const CellIndex& at);
  // True while anything floats or plays over the board.
  bool has_running_effects() const;
  // Every view, older cells first (by serial), the newest on top; a selected
  // cell gets its ill or dead silhouette drawn over it.
  void draw_cells(Pax::Graphics* g);

  const boost::shared_ptr<FloatStringForSubmitController>& float_strings() const {
    return float_strings_;
  }
  const boost::shared_ptr<DefferedAddFloatPoints>& deferred_points() const {
    return deferred_points_;
  }
  // Null when the skin has no such font.
  const FontPtr& float_points_font() const { return float_points_font_; }
  const FontPtr& praise_font() const { return praise_font_; }

  // The float texts of the local bonuses, drawn on first use and kept; null
  // without the font.
  ImagePtr lightning_bolt_image();
  ImagePtr bomb_image();
  ImagePtr sota_image();

  // Completions of the animations.
  void on_rotated(const std::vector<CellIndex>& cells);
  void on_fallen(const CellIndex& from, const CellIndex& to);
  void on_removed(const CellIndex& at);
  void on_arrived(const CellIndex& at);

 private:
  void pull_down(int x, int y);
  void place_new_cell(const CellIndex& at);
  void put_back(const CellIndex& at);
  void submit();
  void fly_bonus_piece(const CellIndex& at);

  typedef std::set<CellIndex> Places;
  // The local bonuses of every chain found strike further cells.
  void lightning_bolt(const Places& comb_cells, const ChainLines& chains);
  void bomb(const Places& comb_cells, const ChainLines& chains);
  void sota(const Places& comb_cells, const ChainLines& chains);
  // A place outside the chains and the combs that may be struck.
  bool qualifies(const CellIndex& p, const Places& comb_cells, const ChainLines& chains) const;
  void strike(const CellIndex& p, int points_if_not_plain);
  // The screen centre of the picture a place's view shows.
  math::Point2<int> view_centre(const CellIndex& at) const;

  Level* level_;
  BoardLevel* play_;
  Board* board_;
  const CellSkin* skin_;
  fw::Control* control_ = nullptr;
  const CellSelection* selection_ = nullptr;
  CellViewGrid views_;
  ChainSearch chain_search_;
  int avalanche_ = 0;
  int falls_pending_ = 0;
  int removals_pending_ = 0;
  int arrivals_pending_ = 0;
  int rotating_cells_ = 0;
  bool stable_ = true;
  int arrival_limit_ = 0;
  FontPtr float_points_font_;
  FontPtr praise_font_;
  boost::shared_ptr<FloatStringForSubmitController> float_strings_;
  boost::shared_ptr<DefferedAddFloatPoints> deferred_points_;
  boost::shared_ptr<StringForSubmitImageStarter> praise_starter_;
  std::unique_ptr<NoMoreConnectChecker> no_more_moves_;
  ImagePtr lightning_bolt_image_;
  ImagePtr bomb_image_;
  ImagePtr sota_image_;
};

// True when no view of a cell that is not empty is busy: nothing on the board
// is moving, arriving or being removed. Empty places (type 9) do not count,
// so the places held busy for good (no place of the field) never block it.
bool cells_idle(const CellViewGrid& views);
bool cells_idle(const BoardManager& manager);

}  // namespace lumbrel
}  // namespace corva
