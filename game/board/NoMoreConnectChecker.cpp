#include "game/board/NoMoreConnectChecker.h"

#include "corva/Strings.h"
#include "corva/fw/gui/Skin.h"
#include "game/board/BoardLevel.h"
#include "game/board/BoardManager.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSelection.h"
#include "game/board/ChainSearch.h"

namespace corva {
namespace lumbrel {

const char* const no_connection_warning_path = "root/tooltips/@no_connection_warning";

namespace {

// A level whose rules gather no cell of the board (a puzzle) makes no chains,
// so it has no moves to miss.
bool gathers_any(const CellOperationRules& rules, const CellViewGrid& views, const Board& board) {
  for (int32_t y = 0; y < board.height(); ++y)
    for (int32_t x = 0; x < board.width(); ++x)
      if (rules.can_gather(views, CellIndex(x, y))) return true;
  return false;
}

// One step of the rotation, as the manager shifts records: the content moves
// one place forward along the group.
void rotate_step(Board& board, const std::vector<CellIndex>& group) {
  const std::size_t n = group.size();
  const Cell last = board.cell(group[n - 1]);
  for (std::size_t k = n - 1; k >= 1; --k) board.set_cell(group[k].x, group[k].y, board.cell(group[k - 1]));
  board.set_cell(group[0].x, group[0].y, last);
}

}  // namespace

NoMoreConnectChecker::~NoMoreConnectChecker() { groups_.clear(); }

void NoMoreConnectChecker::build_rotation_groups(const CellSelection& selection, Groups& groups) {
  groups.clear();
  const Board& board = selection.manager().board();
  std::vector<CellIndex> group;
  if (selection.large()) {
    for (int32_t y = 0; y < board.height(); ++y)
      for (int32_t x = 0; x < board.width(); ++x)
        if (ring_cells(board, x, y, group)) groups.push_back(group);
    return;
  }
  for (const SelectionEntry& entry : selection.entries()) {
    if (board.cell(entry.a).flags() == place_none || board.cell(entry.b).flags() == place_none ||
        board.cell(entry.c).flags() == place_none)
      continue;
    entry_cells(entry, group);
    groups.push_back(group);
  }
}

void NoMoreConnectChecker::on_board_stable(BoardManager& manager) {
  if (!built_) {
    // Before the board control is attached there is nothing to take the
    // groups from; a later rest builds them.
    const CellSelection* selection = manager.cell_selection();
    if (!selection) return;
    built_ = true;
    build_rotation_groups(*selection, groups_);
  }
  if (groups_.empty()) return;
  BoardLevel* level = manager.board_level();
  if (!level) return;
  const CellOperationRules& rules = level->cell_operation_rules();
  const CellViewGrid& views = manager.views();
  if (!gathers_any(rules, views, manager.board())) return;

  Board copy = manager.board();
  ChainLines lines;
  for (const std::vector<CellIndex>& group : groups_) {
    bool selectable = true;
    for (const CellIndex& at : group)
      if (!rules.can_select(views, at)) {
        selectable = false;
        break;
      }
    if (!selectable) continue;
    // After its n steps the group is back where it started.
    for (std::size_t step = 0; step < group.size(); ++step) {
      rotate_step(copy, group);
      ChainSearch search(copy);
      for (const CellIndex& at : group) search.add_start(at);
      if (search.find(lines)) return;
    }
  }
  if (level->has_warning()) return;
  fw::Skin* skin = fw::skin();
  level->show_warning(skin ? narrow(skin->text(no_connection_warning_path)) : std::string());
}

}  // namespace lumbrel
}  // namespace corva
