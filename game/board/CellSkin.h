#pragma once
// The look and geometry of one level's board: where the board lies and how
// large it is, the size and spacing of cells, the picture of every flower in
// each state, the cover pictures, the selection outlines with their offsets
// and the bonus selection pictures, all taken from the skin when the level is
// made. Tinted overlays of ill and dead cells are made on first use and kept.

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

#include "corva/fw/properties/GuiTypes.h"

namespace Pax {
class Image;
}  // namespace Pax

namespace corva {
namespace lumbrel {

class Cell;

// The three selection shapes: three cells pointing up, three pointing down,
// and a cell with its six neighbours.
enum SelectionDir : int {
  selection_up = 0,
  selection_down = 1,
  selection_seven = 2,
};

class CellSkin {
 public:
  typedef boost::shared_ptr<Pax::Image> ImagePtr;

  // Loads every picture and size from the skin; a missing picture throws the
  // skin's error.
  CellSkin(const std::string& flowers_set, const std::string& skin_size_set,
           const math::Point2<int>& board_position,
           const math::Dimensions2<int>& board_dimensions);
  ~CellSkin();
  CellSkin(const CellSkin&) = delete;
  CellSkin& operator=(const CellSkin&) = delete;

  math::Vector2<int> origin() const;
  math::Vector2<int> board_size() const;
  math::Dimensions2<int> cell_size() const;
  math::Vector2<int> cell_spacing() const;
  int half_cell_width() const;
  // Top-left corner of the place relative to the origin; odd rows are shifted
  // by half a cell.
  math::Vector2<int> cell_position(int x, int y) const;

  // Empty when the pair was never loaded.
  ImagePtr image(int type, int state) const;
  ImagePtr cell_image(const Cell& cell) const;
  ImagePtr selection_image(int dir) const;
  // Throws "Unknown selection dir" for a direction other than 0, 1 or 2.
  math::Vector2<int> selection_offset(int dir) const;
  ImagePtr bonus_selection_image(int dir, const std::string& bonus) const;

  ImagePtr weed_image() const;
  ImagePtr web_image() const;
  ImagePtr ice_image() const;
  ImagePtr born_ice_image() const;
  ImagePtr butterfly_image() const;

  // A red silhouette at a third of the alpha for an ill cell, black at half
  // alpha for a dead one; empty for a normal cell or a missing picture.
  ImagePtr status_overlay(const Cell& cell) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumbrel
}  // namespace corva
