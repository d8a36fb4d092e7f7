#pragma once
// The backing under a level's board: a frame with its shadow following the
// outline of the board's places and a back texture seen only where there are
// places. The picture is composed once, from small skin pieces stamped at
// every place, and then only drawn.

#include <boost/shared_ptr.hpp>

#include <string>

#include "corva/fw/gui/Control.h"

namespace Pax {
class Graphics;
class MemoryImage;
}  // namespace Pax

namespace corva {
namespace lumbrel {

class Board;
class CellSkin;

class BackBoardControl : public fw::Control {
 public:
  // Throws the skin's error when a piece is missing; the control is not made.
  BackBoardControl(const Board& board, const CellSkin& cell_skin, const std::string& skin_path);
  ~BackBoardControl() override;

  void on_draw(Pax::Graphics* g) override;

  Pax::MemoryImage* picture() const { return picture_.get(); }

 private:
  boost::shared_ptr<Pax::MemoryImage> picture_;
};

// Composes the backing of the board into the picture (cleared first). A
// piece reaching past an edge of the picture, the mask or the texture is
// clipped there.
void build_back_board_picture(Pax::MemoryImage& picture, const Board& board, const CellSkin& cell_skin);

// Stamps the piece with its top-left at (x, y): a target pixel is replaced
// whole by the piece pixel when its alpha is lower, otherwise it stays.
// Only the part of the piece over the target is stamped.
void stamp_max_alpha(Pax::MemoryImage& target, Pax::MemoryImage& piece, int x, int y);

// The alpha of every pixel of the image becomes its own alpha AND the mask's
// alpha at the same place; colours stay. Pixels the mask does not cover keep
// no alpha.
void mask_alpha(Pax::MemoryImage& image, Pax::MemoryImage& mask);

}  // namespace lumbrel
}  // namespace corva
