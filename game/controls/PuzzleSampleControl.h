#pragma once
// The sample picture of a puzzle level: the flowers of the puzzle map drawn
// small, which fly onto their places on the board and grow to full size in
// one second when the level is won.

#include <boost/shared_ptr.hpp>

#include <list>
#include <string>
#include <vector>

#include "corva/fw/gui/Control.h"

namespace Pax {
class Image;
}  // namespace Pax

namespace corva {
namespace lumbrel {

class CellSkin;

class PuzzleSampleControl : public fw::Control {
 public:
  struct Piece {
    boost::shared_ptr<Pax::Image> image;
    int from_x = 0, from_y = 0;
    int to_x = 0, to_y = 0;
  };

  // The puzzle map is width x height values, row by row; values 1 to 8 are
  // flowers (the cell types 0 to 7), every other value an empty place. The
  // scales are the control's size over the cell size.
  PuzzleSampleControl(const std::string& skin_path, int width, int height,
                      const std::vector<int>& cells, const CellSkin* cell_skin);
  ~PuzzleSampleControl() override;

  // Covers the screen (800 x 600 from (0, 0)) and makes one piece per flower
  // from its place in the sample to its place on the board.
  void start_fly();
  // Advances the flight; false once it is over or when none runs.
  bool update(float dt);

  float scale_x() const { return scale_x_; }
  float scale_y() const { return scale_y_; }
  float progress() const { return progress_; }
  bool is_flying() const { return flying_; }
  const std::list<Piece>& pieces() const { return pieces_; }

  void on_draw(Pax::Graphics* g) override;

 private:
  // The flower picture of a sample value, or empty for another value.
  boost::shared_ptr<Pax::Image> flower_image(int value) const;
  math::Point2<int> sample_place(int x, int y) const;

  int width_, height_;
  std::vector<int> cells_;
  const CellSkin* cell_skin_;
  float scale_x_ = 1.0f, scale_y_ = 1.0f;
  int origin_x_ = 0, origin_y_ = 0;
  bool flying_ = false;
  std::list<Piece> pieces_;
  float progress_ = 0.0f;
};

}  // namespace lumbrel
}  // namespace corva
