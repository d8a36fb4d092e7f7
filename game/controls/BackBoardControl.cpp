/*
 * Paints the backdrop of a board once into a memory image, which on_draw then draws as it is. Each
 * existing place stamps a frame piece into the picture, and a back picture, cut to the shape of
 * the centre pieces, is drawn over them. The variants are picked at random. Stamping and cutting
 * work on raw 32-bit pixels with alpha in the top byte, so the skin's images are first copied into
 * memory images.
 */
#include "game/controls/BackBoardControl.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "corva/Rand.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/Skin.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/Cell.h"
#include "game/board/CellSkin.h"

namespace corva {
namespace lumbrel {

namespace {

namespace back_board_control_cpp {
fw::Skin& the_skin() { return fw::required_skin("The back board"); }
}  // namespace back_board_control_cpp

// A memory image holding the picture's own pixels, whatever kind of image
// holds them.
boost::shared_ptr<Pax::MemoryImage> memory_copy(Pax::Image& picture) {
  const int w = picture.GetWidth();
  const int h = picture.GetHeight();
  boost::shared_ptr<Pax::MemoryImage> copy(new Pax::MemoryImage);
  copy->Create(w, h);
  copy->Clear();
  uint32_t* bits = copy->GetBits();
  {
    Pax::Image::Lock lock(&picture, Pax::Rect(0, 0, w, h), 1);
    // The pitch counts bytes, so a row is found through a byte pointer, while the copy's rows lie
    // w pixels apart. Without locked pixels the copy stays cleared.
    if (lock.mFirstPixel)
      for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(
            reinterpret_cast<const uint8_t*>(lock.mFirstPixel) + ptrdiff_t(y) * lock.mPitch);
        std::copy(row, row + w, bits + ptrdiff_t(y) * w);
      }
  }
  copy->OnBitsChanged();
  return copy;
}

bool counts(const Board& board, int x, int y) { return board.cell(x, y).flags() != 0; }

}  // namespace

// Keeps, for each pixel, whichever of the two has the higher alpha, colour included, without
// blending; on a tie the target's pixel stays. Two overlapping shadows of alpha 0x40 therefore
// stay at 0x40 instead of adding up.
void stamp_max_alpha(Pax::MemoryImage& target, Pax::MemoryImage& piece, int x, int y) {
  const int tw = target.GetWidth(), th = target.GetHeight();
  const int pw = piece.GetWidth(), ph = piece.GetHeight();
  // The rows and columns of the piece that land on the target; 64-bit so a
  // far position cannot overflow.
  const int64_t c0 = std::max<int64_t>(0, -int64_t(x));
  const int64_t r0 = std::max<int64_t>(0, -int64_t(y));
  // With x = -5, a piece 40 wide and a target 800 wide, c0 is 5 and c1 is min(40, 805) = 40, so
  // columns 5 to 39 land on target columns 0 to 34.
  const int64_t c1 = std::min<int64_t>(pw, int64_t(tw) - x);
  const int64_t r1 = std::min<int64_t>(ph, int64_t(th) - y);
  if (c0 >= c1 || r0 >= r1) return;
  uint32_t* to = target.GetBits();
  const uint32_t* from = piece.GetBits();
  for (int64_t r = r0; r < r1; ++r) {
    uint32_t* row = to + (y + r) * tw + x;
    const uint32_t* source = from + r * pw;
    for (int64_t c = c0; c < c1; ++c)
      if ((row[c] >> 24) < (source[c] >> 24)) row[c] = source[c];
  }
  target.OnBitsChanged();
}

void mask_alpha(Pax::MemoryImage& image, Pax::MemoryImage& mask) {
  const int w = image.GetWidth(), h = image.GetHeight();
  const int mw = mask.GetWidth(), mh = mask.GetHeight();
  uint32_t* bits = image.GetBits();
  const uint32_t* m = mask.GetBits();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t& p = bits[ptrdiff_t(y) * w + x];
      // The OR fills the colour bits with ones, so the AND touches alpha alone: mask alpha 0xFF
      // keeps the pixel's alpha, 0 clears it, and 0x3C on 0xF0 leaves 0x30. Beyond the mask's edge
      // alpha becomes 0.
      const uint32_t keep = (x < mw && y < mh) ? (m[ptrdiff_t(y) * mw + x] | 0x00FFFFFFu) : 0x00FFFFFFu;
      p &= keep;
    }
  image.OnBitsChanged();
}

void build_back_board_picture(Pax::MemoryImage& picture, const Board& board, const CellSkin& cell_skin) {
  fw::Skin& skin = back_board_control_cpp::the_skin();
  // One number picks both pictures, so frame and centre carry the same index.
  const int k = corva::rand() % 4;
  const boost::shared_ptr<Pax::Image> frame = skin.image("root/border_and_shadow_" + std::to_string(k));
  const boost::shared_ptr<Pax::Image> centre = skin.image("root/center_" + std::to_string(k));
  const boost::shared_ptr<Pax::MemoryImage> frame_copy = memory_copy(*frame);

  picture.Clear();
  const math::Vector2<int> origin = cell_skin.origin();
  for (int y = 0; y < board.height(); ++y)
    for (int x = 0; x < board.width(); ++x) {
      if (!counts(board, x, y)) continue;
      const math::Vector2<int> p = cell_skin.cell_position(x, y);
      stamp_max_alpha(picture, *frame_copy, p.x + origin.x - 5, p.y + origin.y - 5);
    }

  const int j = corva::rand() % 2;
  const boost::shared_ptr<Pax::Image> back = skin.image("root/board_back_" + std::to_string(j));
  const boost::shared_ptr<Pax::MemoryImage> back_copy = memory_copy(*back);

  Pax::MemoryImage mask;
  mask.Create(back_copy->GetWidth(), back_copy->GetHeight());
  mask.Clear();
  {
    Pax::Graphics g(&mask);
    for (int y = 0; y < board.height(); ++y)
      for (int x = 0; x < board.width(); ++x) {
        if (!counts(board, x, y)) continue;
        const math::Vector2<int> p = cell_skin.cell_position(x, y);
        // The mask uses the back picture's own coordinates. With p.x = 40 and origin.x = 20 the
        // centre lands at 40 here and, once the back is drawn at 15, at 55 in the picture, where
        // the frame was stamped at 40 + 20 - 5.
        g.DrawImage(centre.get(), p.x, p.y);
      }
  }
  mask_alpha(*back_copy, mask);

  Pax::Graphics g(&picture);
  g.DrawImage(back_copy.get(), origin.x - 5, origin.y - 5);
}

BackBoardControl::BackBoardControl(const Board& board, const CellSkin& cell_skin,
                                   const std::string& skin_path)
    : fw::Control(skin_path, fw::names::lang_property_manager_id) {
  const math::Dimensions2<int> size = dimensions();
  picture_.reset(new Pax::MemoryImage);
  picture_->Create(std::max(0, size.width), std::max(0, size.height));
  // The board is read only here, so later changes to its places do not show in the picture.
  build_back_board_picture(*picture_, board, cell_skin);
}

BackBoardControl::~BackBoardControl() = default;

void BackBoardControl::on_draw(Pax::Graphics* g) { g->DrawImage(picture_.get(), 0, 0); }

}  // namespace lumbrel
}  // namespace corva
