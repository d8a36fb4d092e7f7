/*
 * Writes solid fills and unscaled image copies straight into the 32-bit pixels of one destination
 * image. Both methods clip to that image, find a pixel at row * width + column, and call
 * OnBitsChanged once after their writes.
 */
#include "framework/graphics/Graphics.h"

#include <algorithm>

#include "framework/graphics/MemoryImage.h"

namespace Pax {

void Graphics::FillRect(int x, int y, int width, int height, uint32_t argb) {
  if (!mDestination) return;
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  // The sum is 64-bit so that a large width cannot wrap before the clip. With x = -5 and width 20,
  // columns 0 to 14 are filled.
  const int x1 = std::min<int64_t>(int64_t(x) + width, mDestination->mWidth);
  const int y1 = std::min<int64_t>(int64_t(y) + height, mDestination->mHeight);
  if (x0 >= x1 || y0 >= y1) return;
  uint32_t* bits = mDestination->GetBits();
  for (int row = y0; row < y1; ++row) std::fill(bits + size_t(row) * mDestination->mWidth + x0,
                                                bits + size_t(row) * mDestination->mWidth + x1, argb);
  mDestination->OnBitsChanged();
}

void Graphics::DrawImage(MemoryImage* source, int x, int y) {
  if (!mDestination || !source || source->mWidth <= 0 || source->mHeight <= 0) return;
  const uint32_t* src = source->GetBits();
  uint32_t* dst = mDestination->GetBits();
  for (int sy = 0; sy < source->mHeight; ++sy) {
    const int dy = y + sy;
    if (dy < 0 || dy >= mDestination->mHeight) continue;
    for (int sx = 0; sx < source->mWidth; ++sx) {
      const int dx = x + sx;
      if (dx < 0 || dx >= mDestination->mWidth) continue;
      const uint32_t p = src[size_t(sy) * source->mWidth + sx];
      // No blending: a pixel of alpha 1 replaces the destination as fully as one of alpha 255,
      // alpha byte included.
      if (p >> 24) dst[size_t(dy) * mDestination->mWidth + dx] = p;
    }
  }
  mDestination->OnBitsChanged();
}

}  // namespace Pax
