#pragma once
// The clear-web and clear-weed levels: some cells carry a cover (web or weed),
// and the level is won when every cover has been cleared and has flown into
// the progress bar. A cover goes when its cell is part of a submitted chain,
// when the cell dies, or when its place is emptied. Fewer than 15 covers left
// start the highlight of the remaining ones. The level is lost through the
// base's dead limit. The two kinds share this design and differ only in the
// cover, its pictures, sounds, texts and tutorial.

#include <boost/shared_ptr.hpp>

#include <memory>
#include <set>
#include <string>

#include "game/board/BoardIniter.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/levels/Level.h"

namespace corva {
namespace lumbrel {

class GatherEffectController;
class HighlightCellsControl;
class RemoveSpecCellsProgressControl;
class StarExplosionControl;

class ClearCoverLevel : public Level {
 public:
  ~ClearCoverLevel() override;

  // Clears the covers of the chain's places.
  void on_chain_submitted(BoardManager& manager, const std::set<CellIndex>& cells) override;
  // Clears the cover of an emptied place not cleared by a chain before.
  void on_cell_removed(BoardManager& manager, const CellIndex& at) override;
  // Clears the cover of the dead cell.
  void on_cell_died(BoardManager& manager, const CellIndex& at) override;
  // False for a cell with the kind's cover.
  bool is_plain_cell(const CellIndex& at) override;
  // The base's tutorials first, then once the kind's own.
  boost::shared_ptr<fw::BasicScreen> make_tutorial(GameSession* session) override;
  void attach_effect_layer(FlyFlowersEffectLayer* layer) override;
  // Fills the board and counts its covers.
  void init_board() override;
  // Every cover has arrived at the progress bar.
  bool is_level_complete() override { return remaining_ == 0; }
  CellSkin* cell_skin() override { return &cell_skin_; }
  CellGenerator* cell_generator() override { return &generator_; }
  CellOperationRules* cell_operation_rules() override { return &rules_; }
  // Steps the highlight and the arrival bursts.
  void on_update(float dt) override;
  void create_level_controls(fw::Control& parent) override;
  void release_level_controls() override;
  void on_finish(fw::Control& parent, bool failed) override;
  bool update_finish(float dt) override;
  // The base block, then remaining, total and the generator. Loading fails
  // the stream on counts that cannot hold for the loaded board.
  void save(io::OStream& stream) override;
  void load(io::IStream& stream) override;

  // The kind's cover (weed 1 or web 2), and the covers of that kind on the board.
  int32_t cover() const { return cover_; }
  int count_covers() const;
  int32_t remaining() const { return remaining_; }
  int32_t total() const { return total_; }
  bool tutorial_decided() const { return tutorial_decided_; }
  const std::set<CellIndex>& cleared_places() const { return cleared_places_; }
  SimpleCellGenerator& generator() { return generator_; }
  const boost::shared_ptr<GatherEffectController>& gather_effect() const { return gather_effect_; }
  const boost::shared_ptr<RemoveSpecCellsProgressControl>& progress_control() const { return progress_; }
  const boost::shared_ptr<HighlightCellsControl>& highlight() const { return highlight_; }
  const boost::shared_ptr<StarExplosionControl>& arrival_bursts() const { return arrival_bursts_; }
  const boost::shared_ptr<StarExplosionControl>& finishing_burst() const { return finishing_burst_; }
  // The picture the progress bar's tooltip shows beside its text.
  virtual boost::shared_ptr<Pax::Image> tooltip_icon() = 0;

 protected:
  // The filler puts the cover on its share of the board.
  ClearCoverLevel(Game* game, const LevelRecord& record, int32_t cover);

  // The cover's picture: it flies to the bar and is the bar's icon.
  CellSkin::ImagePtr cover_image() const;
  // Called for each cover cleared (the weed sound), and once after a chain
  // that cleared any (the web sound).
  virtual void on_cover_cleared() {}
  virtual void on_chain_cleared() {}
  virtual HighlightCellsControl* make_highlight(fw::Control& parent) = 0;
  virtual const char* tooltip_text() const = 0;
  virtual const std::string& tutorial_key() const = 0;
  virtual const char* tutorial_text() const = 0;
  // Cuts the windows of the kind's tutorial into the shaded picture.
  virtual void cut_tutorial_windows(Pax::MemoryImage& picture) = 0;

 private:
  // Clears the cover of the place; false when it had none of the kind.
  bool clear_cover(BoardManager& manager, const CellIndex& at);
  // A cover reached the progress bar.
  void on_cover_arrived();
  void build_tooltip();

  CellSkin cell_skin_;
  SimpleCellGenerator generator_;
  std::unique_ptr<BoardIniter> filler_;
  SimpleCellOperationRules rules_;
  int32_t cover_;
  boost::shared_ptr<GatherEffectController> gather_effect_;
  boost::shared_ptr<RemoveSpecCellsProgressControl> progress_;
  boost::shared_ptr<HighlightCellsControl> highlight_;
  boost::shared_ptr<StarExplosionControl> arrival_bursts_;
  boost::shared_ptr<StarExplosionControl> finishing_burst_;
  int32_t remaining_ = -1;
  int32_t total_ = -1;
  bool tutorial_decided_ = false;
  std::set<CellIndex> cleared_places_;
};

class ClearWebLevel : public ClearCoverLevel {
 public:
  ClearWebLevel(Game* game, const LevelRecord& record);
  ~ClearWebLevel() override;

  // The web picture over a dark backing of its size.
  boost::shared_ptr<Pax::Image> tooltip_icon() override;

 protected:
  void on_chain_cleared() override;
  HighlightCellsControl* make_highlight(fw::Control& parent) override;
  const char* tooltip_text() const override { return "root/tooltips/@clear_web_hint"; }
  const std::string& tutorial_key() const override;
  const char* tutorial_text() const override { return "root/tutorial/@clear_web"; }
  // The whole board control shows through.
  void cut_tutorial_windows(Pax::MemoryImage& picture) override;
};

class ClearWeedLevel : public ClearCoverLevel {
 public:
  ClearWeedLevel(Game* game, const LevelRecord& record);
  ~ClearWeedLevel() override;

  // The weed picture itself.
  boost::shared_ptr<Pax::Image> tooltip_icon() override { return cover_image(); }

 protected:
  void on_cover_cleared() override;
  HighlightCellsControl* make_highlight(fw::Control& parent) override;
  const char* tooltip_text() const override { return "root/tooltips/@clear_weed_hint"; }
  const std::string& tutorial_key() const override;
  const char* tutorial_text() const override { return "root/tutorial/@clear_weed"; }
  // Every weed-covered cell shows through.
  void cut_tutorial_windows(Pax::MemoryImage& picture) override;
};

}  // namespace lumbrel
}  // namespace corva
