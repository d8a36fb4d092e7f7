#include "game/board/CellView.h"

#include <stdexcept>

namespace corva {
namespace lumbrel {

CellView::CellView(Cell* cell, const CellSkin* skin) : cell_(cell), skin_(skin) {}

void CellView::set_alpha(float alpha) {
  alpha_ = alpha;
  if (alpha_ < 0.0f) alpha_ = 0.0f;
  if (alpha_ > 1.0f) alpha_ = 1.0f;
}

void CellView::set_scale(float scale) {
  scale_ = scale;
  if (scale_ < 0.0f) scale_ = 0.0f;
}

void CellView::set_position(int x, int y) {
  position_x_ = x;
  position_y_ = y;
  position_fx_ = static_cast<float>(x);
  position_fy_ = static_cast<float>(y);
  float_position_ = false;
}

void CellView::set_position_f(float x, float y) {
  position_fx_ = x;
  position_fy_ = y;
  position_x_ = static_cast<int>(x + 0.5);
  position_y_ = static_cast<int>(y + 0.5);
  float_position_ = true;
}

bool CellView::calculate(float) { return false; }

CellViewGrid::CellViewGrid(Board& board, const CellSkin* skin)
    : width_(board.width()), height_(board.height()) {
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      Cell& cell = board.cell(x, y);
      boost::shared_ptr<CellView> view(new CellView(&cell, skin));
      if (cell.flags() == place_none) view->add_busy();
      views_.push_back(view);
    }
  }
}

const boost::shared_ptr<CellView>& CellViewGrid::view(int32_t x, int32_t y) const {
  uint32_t index =
      static_cast<uint32_t>(x) + static_cast<uint32_t>(y) * static_cast<uint32_t>(width_);
  if (index >= views_.size()) throw std::out_of_range(invalid_subscript_text);
  return views_[index];
}

bool CellViewGrid::update(float dt) {
  bool changed = false;
  for (const boost::shared_ptr<CellView>& view : views_)
    if (view->calculate(dt)) changed = true;
  return changed;
}

}  // namespace lumbrel
}  // namespace corva
