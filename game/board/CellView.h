#pragma once
// The shown state of one place of the board, and the grid of these views that
// the board manager keeps. A busy view locks its place against every board
// operation; the chain search and the cell operation rules see a place's cell
// through its view.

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
namespace fw {
class AnimationSpot;
class FwPropertyHolder;
}  // namespace fw
}  // namespace corva

namespace corva {
namespace lumbrel {

class CellSkin;

class CellView {
 public:
  typedef boost::shared_ptr<Pax::Image> ImagePtr;
  typedef boost::shared_ptr<fw::AnimationSpot> IconPtr;

  // Shows the skin's picture of the cell; a null skin shows nothing.
  CellView(Cell* cell, const CellSkin* skin);
  ~CellView();
  CellView(const CellView&) = delete;
  CellView& operator=(const CellView&) = delete;

  Cell& cell() const { return *cell_; }
  const CellSkin* skin() const { return skin_; }

  void add_busy() { ++busy_; }
  void release_busy() { --busy_; }
  bool is_busy() const { return busy_ > 0; }
  int busy() const { return busy_; }

  void set_leaving(bool leaving) { leaving_ = leaving; }
  bool leaving() const { return leaving_; }
  void set_arriving(bool arriving) { arriving_ = arriving; }
  bool arriving() const { return arriving_; }
  void set_removing(bool removing) { removing_ = removing; }
  bool removing() const { return removing_; }

  void set_alpha(float alpha);
  float alpha() const { return alpha_; }
  void set_scale(float scale);
  float scale() const { return scale_; }

  // Whole-pixel position; also stored as floats.
  void set_position(int x, int y);
  void set_position(const math::Vector2<int>& p) { set_position(p.x, p.y); }
  math::Vector2<int> position() const { return math::Vector2<int>(position_x_, position_y_); }
  int position_x() const { return position_x_; }
  int position_y() const { return position_y_; }
  // Sub-pixel position; the whole-pixel copy is rounded half up.
  void set_position_f(float x, float y);
  void set_position_f(const math::Vector2<float>& p) { set_position_f(p.x, p.y); }
  math::Vector2<float> position_f() const { return math::Vector2<float>(position_fx_, position_fy_); }
  float position_fx() const { return position_fx_; }
  float position_fy() const { return position_fy_; }
  bool float_position() const { return float_position_; }

  // A shared copy of the picture drawn; empty draws nothing.
  ImagePtr image() const { return image_; }
  // Takes the skin's picture of the cell's current type and state.
  void refresh_image();

  // Steps the local-bonus icon; false without one.
  bool calculate(float dt);
  // Brings the icon in line with the cell's local bonus: a new icon only when
  // the bonus changes, none when it is cleared.
  void update_bonus_icon();
  // Hands the icon over and leaves the view without one.
  IconPtr take_bonus_icon();
  const IconPtr& bonus_icon() const { return bonus_icon_; }
  const std::string& bonus_name() const { return bonus_name_; }
  math::Vector2<int> icon_offset() const { return icon_offset_; }

  // The picture, the cover and the icon; the view's position is in the
  // context's coordinates.
  void draw(Pax::Graphics& g);

 private:
  void move_icon();

  Cell* cell_;
  const CellSkin* skin_;
  int position_x_ = 0;
  int position_y_ = 0;
  float position_fx_ = 0.0f;
  float position_fy_ = 0.0f;
  float alpha_ = 1.0f;
  float scale_ = 1.0f;
  int busy_ = 0;
  bool leaving_ = false;
  bool arriving_ = false;
  bool removing_ = false;
  bool float_position_ = false;
  ImagePtr image_;
  IconPtr bonus_icon_;
  math::Vector2<int> icon_offset_;
  std::string bonus_name_;
  // The icon's property holder; it goes with the icon, taking its updater along.
  std::unique_ptr<fw::FwPropertyHolder> icon_holder_;
};

class CellViewGrid {
 public:
  CellViewGrid() = default;
  // One view per place of the board, row by row; a view whose cell is not a
  // place of the field (flags 0) is held busy for good.
  CellViewGrid(Board& board, const CellSkin* skin);

  // The view at x + y * width; only the flat index is checked.
  const boost::shared_ptr<CellView>& view(int32_t x, int32_t y) const;
  const boost::shared_ptr<CellView>& view(const CellIndex& at) const { return view(at.x, at.y); }

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const std::vector<boost::shared_ptr<CellView>>& views() const { return views_; }

  // Steps every view; true when any of them reports a change.
  bool update(float dt);

 private:
  std::vector<boost::shared_ptr<CellView>> views_;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

}  // namespace lumbrel
}  // namespace corva
