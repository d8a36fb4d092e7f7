/*
 * Draws the cursor image around a point, and nothing without a context or an image.
 */
#include "framework/graphics/CursorDrawer.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

namespace Pax {

void CursorImageDrawer::Draw(Graphics* g, int x, int y) {
  if (!g || !mImage) return;
  // Halves round down: a 33-pixel width starts 16 pixels left.
  g->DrawImage(mImage.get(), x - mImage->mWidth / 2, y - mImage->mHeight / 2);
}

}  // namespace Pax
