#include "game/levels/TutorialPictures.h"

#include <algorithm>
#include <cstdint>

#include "framework/graphics/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"

namespace corva {
namespace lumbrel {

void shade_image(Pax::MemoryImage& image) {
  image.Clear();
  const int64_t pixels = int64_t(image.GetWidth()) * image.GetHeight();
  if (pixels <= 0) return;
  // Every pixel is the same shade drawn over a cleared pixel: it is drawn
  // once, on a picture of one pixel, and copied everywhere.
  Pax::MemoryImage one;
  one.Create(1, 1);
  one.Clear();
  {
    Pax::Graphics g(&one);
    g.SetColor(Pax::Color(0, 0, 0, 125));
    g.FillRect(0, 0, 1, 1);
  }
  const uint32_t shade = one.GetBits()[0];
  uint32_t* bits = image.GetBits();
  std::fill(bits, bits + pixels, shade);
  image.OnBitsChanged();
}

void cut_out_image(Pax::MemoryImage& target, const math::Point2<int>& point, Pax::Image* mask) {
  if (!mask) return;
  const int w = mask->GetWidth(), h = mask->GetHeight();
  const int target_w = target.GetWidth(), target_h = target.GetHeight();
  // The part of the mask that lies over the target, in mask coordinates;
  // in 64 bits so that no placement overflows.
  const int64_t left = std::max<int64_t>(0, -int64_t(point.x));
  const int64_t top = std::max<int64_t>(0, -int64_t(point.y));
  const int64_t right = std::min<int64_t>(w, int64_t(target_w) - point.x);
  const int64_t bottom = std::min<int64_t>(h, int64_t(target_h) - point.y);
  if (left >= right || top >= bottom) return;

  // Drawn into a cleared picture, any mask becomes 32-bit ARGB.
  Pax::MemoryImage flat;
  flat.Create(w, h);
  flat.Clear();
  {
    Pax::Graphics g(&flat);
    g.DrawImage(mask, 0, 0);
  }
  const uint32_t* mask_bits = flat.GetBits();
  uint32_t* bits = target.GetBits();
  if (!mask_bits || !bits) return;
  for (int64_t j = top; j < bottom; ++j)
    for (int64_t i = left; i < right; ++i) {
      const uint32_t a = mask_bits[j * w + i] >> 24;
      const double f = double(255 - a) * 16777216.0 / 4278190080.0;
      uint32_t& pixel = bits[(point.y + j) * target_w + (point.x + i)];
      const uint32_t alpha = uint32_t(double(pixel >> 24) * f + 0.5);
      pixel = (alpha << 24) | (pixel & 0x00FFFFFFu);
    }
  target.OnBitsChanged();
}

void cut_out_cell(Pax::MemoryImage& target, const BoardManager& manager, const CellSkin& skin,
                  const CellIndex& cell) {
  const boost::shared_ptr<CellView>& view = manager.views().view(cell);
  if (!view) return;
  const CellView::ImagePtr picture = view->image();
  const math::Vector2<int> position = view->position();
  const math::Vector2<int> origin = skin.origin();
  cut_out_image(target, math::Point2<int>(position.x + origin.x, position.y + origin.y), picture.get());
}

}  // namespace lumbrel
}  // namespace corva
