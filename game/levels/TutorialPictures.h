#pragma once
// Drawing helpers of the tutorial screens: a shade over the whole window and
// holes cut into it where a picture (a cell, a control) should show through.
// Everything is clipped to the shade: a picture reaching beyond it, or lying
// wholly outside, changes only the pixels inside.

#include "corva/fw/properties/GuiTypes.h"
#include "game/board/Cell.h"

namespace Pax {
class Image;
class MemoryImage;
}  // namespace Pax

namespace corva {
namespace lumbrel {

class BoardManager;
class CellSkin;

// Clears the image, then covers it with black at alpha 125.
void shade_image(Pax::MemoryImage& image);
// Lowers the target's alpha under the mask placed at the point: each covered
// pixel keeps its colour and its alpha becomes alpha * (255 - mask alpha) /
// 255, rounded to the nearest, halves up. Any image kind serves as a mask.
void cut_out_image(Pax::MemoryImage& target, const math::Point2<int>& point, Pax::Image* mask);
// Cuts out the current picture of the cell's view at its window position
// (the view's position plus the board origin); a view without a picture
// cuts nothing.
void cut_out_cell(Pax::MemoryImage& target, const BoardManager& manager, const CellSkin& skin,
                  const CellIndex& cell);

}  // namespace lumbrel
}  // namespace corva
