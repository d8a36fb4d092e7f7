/*
 * Draws a puzzle's flowers as a small sample, then flies them to the board. Until the flight the
 * drawing works straight from the cell values; start_fly turns them into pieces with fixed start
 * and end points, and update moves progress_ from 0 to 1, which on_draw uses to blend place and
 * size. The cell skin is a plain pointer used throughout and must outlive the control.
 */
#include "game/controls/PuzzleSampleControl.h"

#include "corva/fw/gui/GuiConstants.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/Widget.h"
#include "game/board/Cell.h"
#include "game/board/CellSkin.h"

namespace corva {
namespace lumbrel {

using math::Dimensions2;
using math::Point2;

PuzzleSampleControl::PuzzleSampleControl(const std::string& skin_path, int width, int height,
                                         const std::vector<int>& cells, const CellSkin* cell_skin)
    : fw::Control(skin_path, fw::names::lang_property_manager_id),
      width_(width),
      height_(height),
      cells_(cells),
      cell_skin_(cell_skin) {
  const Dimensions2<int> size = dimensions();
  const Dimensions2<int> cell = cell_skin_->cell_size();
  // Taken once, from the size the skin path gives: 20 over a cell of 50 is 0.4. start_fly enlarges
  // the control later without touching the scales.
  scale_x_ = float(size.width) / float(cell.width);
  scale_y_ = float(size.height) / float(cell.height);
  // The control is as large as one place of the sample, which reaches over
  // the whole scaled board from there: its drawing is not clipped to it.
  if (Pax::Widget* own = widget()) own->mClip = false;
}

PuzzleSampleControl::~PuzzleSampleControl() = default;

boost::shared_ptr<Pax::Image> PuzzleSampleControl::flower_image(int value) const {
  // Value 1 is cell type 0, hence the shift by one; the empty result makes callers skip the place.
  if (value < 1 || value > cell_type_count) return boost::shared_ptr<Pax::Image>();
  return cell_skin_->image(value - 1, state_normal);
}

// The origin is 0 while the control sits at its sample place and its old position once it covers
// the screen, so a flower keeps its spot. Cell position 100 at scale 0.4 with origin 600 gives
// 640.
Point2<int> PuzzleSampleControl::sample_place(int x, int y) const {
  const math::Vector2<int> p = cell_skin_->cell_position(x, y);
  return Point2<int>(int(p.x * scale_x_ + 0.5f) + origin_x_, int(p.y * scale_y_ + 0.5f) + origin_y_);
}

// Expects the control still at its sample place: its position is saved as the origin before the
// control moves to (0, 0), and sample_place needs that origin for the pieces.
void PuzzleSampleControl::start_fly() {
  flying_ = true;
  const Point2<int> at = position();
  origin_x_ = at.x;
  origin_y_ = at.y;
  set_position(Point2<int>(0, 0));
  set_dimensions(Dimensions2<int>(800, 600));
  progress_ = 0.0f;
  pieces_.clear();
  const math::Vector2<int> board = cell_skin_->origin();
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      const size_t i = size_t(y) * size_t(width_) + size_t(x);
      // A cell list shorter than width x height leaves the remaining places empty.
      if (i >= cells_.size()) continue;
      Piece piece;
      piece.image = flower_image(cells_[i]);
      if (!piece.image) continue;
      const Point2<int> from = sample_place(x, y);
      const math::Vector2<int> to = cell_skin_->cell_position(x, y);
      piece.from_x = from.x;
      piece.from_y = from.y;
      piece.to_x = to.x + board.x;
      piece.to_y = to.y + board.y;
      pieces_.push_back(piece);
    }
}

bool PuzzleSampleControl::update(float dt) {
  if (!flying_) return false;
  // Marked before the end is tested, so the last step is redrawn too, although it already returns
  // false.
  mark_dirty();
  progress_ += dt;
  if (progress_ < 1.0f) return true;
  progress_ = 1.0f;
  flying_ = false;
  return false;
}

void PuzzleSampleControl::on_draw(Pax::Graphics* g) {
  // Progress is exactly 0 before a flight and until its first step. Afterwards it stays at 1, so
  // the pieces remain drawn full size on the board.
  if (progress_ == 0.0f) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        const size_t i = size_t(y) * size_t(width_) + size_t(x);
        if (i >= cells_.size()) continue;
        const boost::shared_ptr<Pax::Image> image = flower_image(cells_[i]);
        if (!image) continue;
        const Point2<int> at = sample_place(x, y);
        const int w = image->GetWidth(), h = image->GetHeight();
        g->DrawImage(image.get(), Pax::Rect(at.x, at.y, int(w * scale_x_ + 0.5f), int(h * scale_y_ + 0.5f)),
                     Pax::Rect(0, 0, w, h));
      }
    return;
  }
  // Place and scale change linearly together. Halfway, a piece going from x 640 to 300 is at 470,
  // and a scale of 0.4 has grown to 0.7, so a picture 50 wide is drawn 35 wide.
  const float t = progress_;
  for (const Piece& piece : pieces_) {
    const int x = int(piece.from_x + (piece.to_x - piece.from_x) * t + 0.5f);
    const int y = int(piece.from_y + (piece.to_y - piece.from_y) * t + 0.5f);
    const int w = piece.image->GetWidth(), h = piece.image->GetHeight();
    g->DrawImage(piece.image.get(),
                 Pax::Rect(x, y, int(w * (scale_x_ + (1.0f - scale_x_) * t) + 0.5f),
                           int(h * (scale_y_ + (1.0f - scale_y_) * t) + 0.5f)),
                 Pax::Rect(0, 0, w, h));
  }
}

}  // namespace lumbrel
}  // namespace corva
