#pragma once
// Whenever the board comes to rest, checks on a copy of the board whether any
// rotation the player can make with the current selection mode gives a
// chain, and warns through the level's warning balloon when none does. It
// changes nothing on the board.

#include <list>
#include <vector>

#include "game/board/Cell.h"
#include "game/board/GameEventsListener.h"

namespace corva {
namespace lumbrel {

class CellSelection;

class NoMoreConnectChecker : public GameEventsListener {
 public:
  typedef std::list<std::vector<CellIndex>> Groups;

  NoMoreConnectChecker() = default;
  ~NoMoreConnectChecker() override;

  // The groups come from the manager's cell selection at the first rest at
  // which the manager has one, and stay for the manager's life.
  void on_board_stable(BoardManager& manager) override;

  // Every group the selection's mode offers, in rotation order: the
  // triangles whose three places exist, or the rings of six places that lie
  // on the board and exist.
  static void build_rotation_groups(const CellSelection& selection, Groups& groups);

  const Groups& groups() const { return groups_; }
  bool built() const { return built_; }

 private:
  Groups groups_;
  bool built_ = false;
};

// The text of the warning.
extern const char* const no_connection_warning_path;

}  // namespace lumbrel
}  // namespace corva
