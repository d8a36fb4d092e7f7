/*
 * Implements the four bonus kinds on top of the shared use sequence. Cutting acts at once on the
 * picked cells, while the whirl and the two heals only start something that the level then runs
 * over time. A heal adds a buzz controller, and its handler heals a cell when the buzz there
 * completes. The two heals share this path and differ only in whether dead cells are revived.
 */
#include "game/levels/BonusKinds.h"

#include <set>

#include "corva/Factory.h"
#include "corva/io/Stream.h"
#include "game/board/BoardLevel.h"
#include "game/board/BoardManager.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSelection.h"
#include "game/board/CellView.h"
#include "game/board/GameEventsListener.h"
#include "game/effects/BuzzAllController.h"
#include "game/effects/EffectsBoard.h"
#include "game/levels/Level.h"

namespace corva {
namespace lumbrel {

namespace {

// Nothing refers to these objects afterwards; constructing each with its class's type name is
// their whole purpose, so a new kind needs its own line here.
Factory<CutBonus> cut_bonus_factory(type_name<CutBonus>());
Factory<WhirlBonus> whirl_bonus_factory(type_name<WhirlBonus>());
Factory<HealAllBonus> heal_all_bonus_factory(type_name<HealAllBonus>());
Factory<HealAllIllBonus> heal_all_ill_bonus_factory(type_name<HealAllIllBonus>());

// The qualified call bypasses virtual dispatch. A plain bonus.save would land in the kind's
// override, which calls this function again without end. The stream thus holds the kind's version,
// then the bonus's version and name.
void save_kind(const Bonus& bonus, io::OStream& stream) {
  stream.write_4(static_cast<int32_t>(0));
  bonus.Bonus::save(stream);
}

void load_kind(Bonus& bonus, io::IStream& stream) {
  int32_t version = 0;
  if (stream.read_4(version)) bonus.Bonus::load(stream);
}

// Heals the cell under each calmed buzz. It is also the buzz's way to the
// manager's views and control, so the controller that holds it keeps both.
class HealBuzzCompleteHandler : public BuzzCompleteHandler, public EffectsBoard {
 public:
  explicit HealBuzzCompleteHandler(BoardManager& manager) : manager_(&manager) {}
  CellViewGrid& cell_views() override { return manager_->views(); }
  fw::Control* board_control() override { return manager_->board_control(); }

  // Runs once for each place whose buzz has completed. A normal cell just gets its move counter
  // reset; ill and dead ones also change state and image.
  void on_buzz_complete(EffectsBoard&, const CellIndex& at) override {
    Cell& cell = manager_->board().cell(at);
    // The buzz also shakes empty places; an emptied place still holds the
    // state of the cell that left it, whose death the level already counted
    // out. Only cells are healed.
    if (cell.type() == cell_empty) return;
    switch (cell.state()) {
      case state_normal:
        cell.set_moves(0);
        break;
      case state_ill:
        heal(cell, at);
        break;
      case state_dead:
        if (!heals_dead()) break;
        heal(cell, at);
        // Reviving a cell must lower the level's dead count too, or the level would go on counting
        // a cell that lives again. Without a level the cell is still healed.
        if (Level* level = manager_->level()) level->remove_dead_cell();
        break;
    }
  }

 protected:
  virtual bool heals_dead() const = 0;

 private:
  // The image is refreshed last, so that it is chosen for the state just set.
  void heal(Cell& cell, const CellIndex& at) {
    cell.set_moves(0);
    cell.set_state(state_normal);
    manager_->views().view(at)->refresh_image();
  }

  BoardManager* manager_;
};

class HealAllBuzzCompleteHandler : public HealBuzzCompleteHandler {
 public:
  using HealBuzzCompleteHandler::HealBuzzCompleteHandler;

 protected:
  bool heals_dead() const override { return true; }
};

class HealIllBuzzCompleteHandler : public HealBuzzCompleteHandler {
 public:
  using HealBuzzCompleteHandler::HealBuzzCompleteHandler;

 protected:
  bool heals_dead() const override { return false; }
};

template <class Handler>
void start_heal_buzz(BoardManager& manager) {
  // The handler is passed twice: by reference as the board to work on, and as the shared pointer
  // that keeps that reference valid while the controller lives.
  boost::shared_ptr<Handler> handler(new Handler(manager));
  boost::shared_ptr<Controller> buzz(new BuzzAllController(*handler, handler));
  if (BoardLevel* play = manager.board_level())
    play->add_controller(buzz);
  else if (Level* level = manager.level())
    level->controllers().push_back(buzz);
}

}  // namespace

void CutBonus::save(io::OStream& stream) const { save_kind(*this, stream); }
void CutBonus::load(io::IStream& stream) { load_kind(*this, stream); }
boost::shared_ptr<Bonus> CutBonus::clone() const { return boost::shared_ptr<Bonus>(new CutBonus); }

// The hit rule is asked inside the loop, so each cell is judged on the board as earlier removals
// left it. Listeners hear of the chain before the removal starts, while the cell is still in its
// place.
void CutBonus::apply(BoardManager& manager, const std::vector<CellIndex>& cells) {
  BoardLevel* play = manager.board_level();
  if (!play) return;
  for (const CellIndex& at : cells) {
    // Only a cell whose removal starts is paid as a gathered chain of one.
    if (!play->cell_operation_rules().can_hit(manager.views(), at)) continue;
    play->listeners().chain_submitted(manager, std::set<CellIndex>{at});
    manager.remove_cells(at.x, at.y, 0);
  }
}

void WhirlBonus::save(io::OStream& stream) const { save_kind(*this, stream); }
void WhirlBonus::load(io::IStream& stream) { load_kind(*this, stream); }
boost::shared_ptr<Bonus> WhirlBonus::clone() const { return boost::shared_ptr<Bonus>(new WhirlBonus); }

// The picked cells only fix the starting point and are not removed here; the whirl takes cells as
// it passes them.
void WhirlBonus::apply(BoardManager& manager, const std::vector<CellIndex>& cells) {
  if (Level* level = manager.level()) level->start_whirl(cells_centre(manager, cells));
}

void HealAllBonus::save(io::OStream& stream) const { save_kind(*this, stream); }
void HealAllBonus::load(io::IStream& stream) { load_kind(*this, stream); }
boost::shared_ptr<Bonus> HealAllBonus::clone() const { return boost::shared_ptr<Bonus>(new HealAllBonus); }

// Returns as soon as the buzz is handed over; cells are healed later, as their buzzes complete.
// The cell list is ignored, since the whole board is buzzed.
void HealAllBonus::apply(BoardManager& manager, const std::vector<CellIndex>&) {
  start_heal_buzz<HealAllBuzzCompleteHandler>(manager);
}

void HealAllIllBonus::save(io::OStream& stream) const { save_kind(*this, stream); }
void HealAllIllBonus::load(io::IStream& stream) { load_kind(*this, stream); }
boost::shared_ptr<Bonus> HealAllIllBonus::clone() const {
  return boost::shared_ptr<Bonus>(new HealAllIllBonus);
}

void HealAllIllBonus::apply(BoardManager& manager, const std::vector<CellIndex>&) {
  start_heal_buzz<HealIllBuzzCompleteHandler>(manager);
}

}  // namespace lumbrel
}  // namespace corva
