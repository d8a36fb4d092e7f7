#pragma once
// The group of cells under the pointer that a click rotates: a triangle of
// three mutually neighbouring places nearest to the pointer, or, in the large
// mode, the ring of six neighbours around the place nearest to the pointer.
// It marks the selected cells, buzzes the cells it leaves, draws its outline
// (and the armed bonus's outline over it), and gives the rotation groups to
// the no-more-moves check.

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

#include "corva/fw/properties/GuiTypes.h"
#include "game/board/Cell.h"

namespace Pax {
class Graphics;
class Image;
}  // namespace Pax

namespace corva {
namespace lumbrel {

class BoardManager;
class BuzzToSelController;

// One triangle of the board.
struct SelectionEntry {
  // 1: two places on a row and one below between them (the "down" outline);
  // 0: one place on a row and two below it (the "up" outline).
  int kind = 0;
  CellIndex a, b, c;
  // The reference point in screen coordinates: the nearest one to the
  // pointer is selected, and the outline is placed from it.
  math::Point2<int> position;
};

class CellSelection {
 public:
  typedef boost::shared_ptr<Pax::Image> ImagePtr;

  // Builds the triangles of the manager's board; the buzz of the cells runs
  // in the level's controller list.
  explicit CellSelection(BoardManager& manager);
  ~CellSelection();
  CellSelection(const CellSelection&) = delete;
  CellSelection& operator=(const CellSelection&) = delete;

  void set_large(bool large);
  bool large() const;

  // Follows the pointer; true when the board must be redrawn. While
  // disabled, true and nothing changes.
  bool select_at(const math::Point2<int>& p);
  // The selected cells in rotation order (clockwise on screen); false, with
  // the output untouched, when nothing is selected. In the large mode a ring
  // that leaves the board or holds no place gives an empty output.
  bool cells(std::vector<CellIndex>& out) const;
  bool has_current() const;
  void clear();
  void disable();
  void enable();
  bool enabled() const;
  // The armed bonus's name ("" for none): its outline is drawn over the
  // normal one.
  void set_bonus_name(const std::string& name);
  const std::string& bonus_name() const;

  // The outline at the image position (relative to the board's origin),
  // then the bonus outline at the same place.
  void draw(Pax::Graphics* g) const;

  BoardManager& manager() const;
  const std::vector<SelectionEntry>& entries() const;
  // The selected triangle, or the selected place's flat index in the large
  // mode; -1 for none.
  int current() const;
  const math::Point2<int>& image_position() const;
  const ImagePtr& selection_image() const;
  const ImagePtr& bonus_image() const;
  const boost::shared_ptr<BuzzToSelController>& buzz() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The three places of a triangle in rotation order: (a, b, c) for kind 1,
// (a, c, b) for kind 0. Any other kind throws "Unknown Selection Type".
void entry_cells(const SelectionEntry& entry, std::vector<CellIndex>& out);

// The six neighbours of (x, y) in rotation order, starting from the upper
// left one; false, with the output empty, when one of them lies outside the
// board or holds no place.
bool ring_cells(const Board& board, int x, int y, std::vector<CellIndex>& out);

// Whether the level's rules let the player select every cell (in the order
// given; the first refusal ends the test). False without a level.
bool can_rotate_cells(BoardManager& manager, const std::vector<CellIndex>& cells);

// The centre of the box around the cells' pictures on screen.
math::Point2<int> cells_centre(BoardManager& manager, const std::vector<CellIndex>& cells);

}  // namespace lumbrel
}  // namespace corva
