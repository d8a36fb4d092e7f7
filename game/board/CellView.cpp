/*
 * Draws the cells of the board, each from a flower picture, an optional cover and an optional
 * animated bonus icon. The flower picture is fetched by refresh_image(), while the cover and the
 * bonus name are read from the cell on each visible draw. The view holds position, alpha and
 * scale, and draw() picks a blit to suit them. CellViewGrid creates one view per place in row
 * order, finds them by coordinates and advances their icons.
 */
#include "game/board/CellView.h"

#include <stdexcept>

#include <boost/bind/bind.hpp>

#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "game/board/CellSkin.h"

namespace corva {
namespace lumbrel {

namespace {

// The design area: the coloured blits go straight to the destination image
// and are clipped to it instead of to the context's clip.
const Pax::Rect design_area(0, 0, 800, 600);

// A null skin or a cell without one of these covers gives an empty picture, which draw() skips.
CellView::ImagePtr cover_image(const CellSkin* skin, int32_t cover) {
  if (!skin) return CellView::ImagePtr();
  switch (cover) {
    case cover_weed: return skin->weed_image();
    case cover_web: return skin->web_image();
    case cover_ice: return skin->ice_image();
    case cover_born_ice: return skin->born_ice_image();
    case cover_butterfly: return skin->butterfly_image();
    default: return CellView::ImagePtr();
  }
}

}  // namespace

// The cell is read here and again while drawing, so it has to outlive the view.
CellView::CellView(Cell* cell, const CellSkin* skin) : cell_(cell), skin_(skin) {
  refresh_image();
}

CellView::~CellView() = default;

// A change of the cell's type or state shows only after this is called, because draw() uses the
// stored picture.
void CellView::refresh_image() {
  image_ = skin_ ? skin_->cell_image(*cell_) : ImagePtr();
}

// Passes on the icon's own answer; a view without an icon reports no change.
bool CellView::calculate(float dt) { return bonus_icon_ ? bonus_icon_->calculate(dt) : false; }

void CellView::move_icon() {
  if (bonus_icon_)
    bonus_icon_->set_position(
        math::Point2<int>(position_x_ + icon_offset_.x, position_y_ + icon_offset_.y));
}

// Brings the icon in line with the cell's bonus name. The name is compared with the last one seen,
// so the animation starts once and not on each draw.
void CellView::update_bonus_icon() {
  const std::string& name = cell_->local_bonus();
  if (name.empty()) {
    bonus_name_.clear();
    icon_holder_.reset();
    bonus_icon_.reset();
    return;
  }
  if (name == bonus_name_) return;
  bonus_name_ = name;
  const std::string path = "root/bonuses/" + name;
  bonus_icon_.reset(new fw::AnimationSpot);
  fw::init_animation_spot(*bonus_icon_, path);
  bonus_icon_->play();
  // An edit of the offset moves the icon; it does not restart it.
  icon_holder_.reset();
  // The callback holds a bare pointer to this view, so the holder must not outlive it.
  icon_holder_.reset(new fw::FwPropertyHolder(path, false));
  icon_offset_ = icon_holder_->get_offset(
      "icon_offset", math::Vector2<int>(0, 0),
      properties::make_value_updater(icon_offset_,
                                     boost::function<void()>(boost::bind(&CellView::move_icon, this))));
  move_icon();
}

// Hands the running icon to the caller. The stored name is cleared too, so if the cell still has
// its bonus, the next visible draw creates a new icon.
CellView::IconPtr CellView::take_bonus_icon() {
  IconPtr icon = bonus_icon_;
  bonus_icon_.reset();
  icon_holder_.reset();
  bonus_name_.clear();
  return icon;
}

void CellView::draw(Pax::Graphics& g) {
  // An invisible view returns before the icon is updated, so a new bonus gets its icon at the
  // first visible draw.
  if (!image_ || alpha_ == 0.0f || scale_ == 0.0f) return;
  update_bonus_icon();

  // The array order is the drawing order: the cover goes on top of the flower.
  Pax::Image* pictures[2] = {image_.get(), nullptr};
  ImagePtr cover = cover_image(skin_, cell_->cover());
  pictures[1] = cover.get();

  const int w = image_->GetWidth();
  const int h = image_->GetHeight();
  const float s = scale_;
  const float a = alpha_;
  // Rounded to the nearest pixel: a width of 41 at scale 0.5 gives 21.
  const int dw = static_cast<int>(w * s + 0.5);
  const int dh = static_cast<int>(h * s + 0.5);
  const Pax::Color tint(255, 255, 255, static_cast<int>(a * 255 + 0.5));
  const Pax::Rect source(0, 0, w, h);
  Pax::Image* dest = g.GetDestImage();
  // The translated sub-pixel position, for the blits that bypass the context.
  const float tx = g.mTransX + position_fx_;
  const float ty = g.mTransY + position_fy_;

  for (Pax::Image* picture : pictures) {
    if (!picture) continue;
    // Opaque pictures go through the context. Translucent ones are tinted and go straight to the
    // destination image, so they need the translation added by hand and are skipped when there is
    // no such image.
    if (a == 1.0f && s == 1.0f) {
      if (float_position_)
        g.DrawImageAtFloat(picture, position_fx_, position_fy_);
      else
        g.DrawImage(picture, position_x_, position_y_);
    } else if (a == 1.0f) {
      // Half of the size difference is added, so the picture shrinks or grows around its centre:
      // 40 pixels at scale 0.5 are drawn 20 wide and 10 further right.
      g.DrawImage(picture, position_x_ + (w - dw) / 2, position_y_ + (h - dh) / 2, dw, dh);
    } else if (!dest) {
      continue;
    } else if (s != 1.0f) {
      dest->SetGraphics(&g);
      const Pax::Rect target(static_cast<int>((w - dw) * 0.5 + tx + 0.5),
                             static_cast<int>((h - dh) * 0.5 + ty + 0.5), dw, dh);
      dest->BltScaled(picture, target, source, design_area, tint, 0, false);
    } else if (float_position_) {
      dest->SetGraphics(&g);
      dest->BltAtFloat(picture, tx, ty, source, design_area, tint, 0);
    } else {
      dest->SetGraphics(&g);
      dest->Blt(picture, static_cast<int>(g.mTransX + position_x_),
                static_cast<int>(g.mTransY + position_y_), source, tint, 0);
    }
  }

  if (bonus_icon_) {
    if (float_position_)
      bonus_icon_->set_position_f(position_fx_ + icon_offset_.x, position_fy_ + icon_offset_.y);
    else
      move_icon();
    // While the view is arriving or being removed the icon still follows its position but is not
    // drawn.
    if (!arriving_ && !removing_) bonus_icon_->draw(&g);
  }
}

// Clamping gives exact 0 and 1 at the ends, which draw() compares for equality.
void CellView::set_alpha(float alpha) {
  alpha_ = alpha;
  if (alpha_ < 0.0f) alpha_ = 0.0f;
  if (alpha_ > 1.0f) alpha_ = 1.0f;
}

void CellView::set_scale(float scale) {
  scale_ = scale;
  // Only the lower end is limited, so a view may be drawn larger than its picture.
  if (scale_ < 0.0f) scale_ = 0.0f;
}

// Both forms of the position are kept in step; the flag tells draw() which one to use.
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
  // The whole-pixel form is rounded, so 10.6 becomes 11.
  position_x_ = static_cast<int>(x + 0.5);
  position_y_ = static_cast<int>(y + 0.5);
  float_position_ = true;
}


// Views point into the board's cells, so the board has to outlive the grid. A place that holds no
// cell starts with its view marked busy.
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
  // Only the flat index is checked, so x has to be within the row: on a grid 8 wide, (8, 0) is
  // index 8, the view of (0, 1).
  uint32_t index =
      static_cast<uint32_t>(x) + static_cast<uint32_t>(y) * static_cast<uint32_t>(width_);
  if (index >= views_.size()) throw std::out_of_range(invalid_subscript_text);
  return views_[index];
}

bool CellViewGrid::update(float dt) {
  bool changed = false;
  // Goes on after the first change, because each view's icon has to be advanced.
  for (const boost::shared_ptr<CellView>& view : views_)
    if (view->calculate(dt)) changed = true;
  return changed;
}

}  // namespace lumbrel
}  // namespace corva
