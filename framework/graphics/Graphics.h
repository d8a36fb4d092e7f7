#pragma once
// The drawing context over one destination image (the least the application
// and the cursor drawers use: the target and solid fills).

#include <cstdint>

namespace Pax {

class MemoryImage;

class Graphics {
 public:
  explicit Graphics(MemoryImage* destination) : mDestination(destination) {}
  MemoryImage* GetDestImage() const { return mDestination; }
  // Fills the rectangle, clipped to the image, with an ARGB colour.
  void FillRect(int x, int y, int width, int height, uint32_t argb);
  // Draws the source with its top-left at (x, y), clipped; pixels of alpha 0 are skipped.
  void DrawImage(MemoryImage* source, int x, int y);

 private:
  MemoryImage* mDestination;
};

}  // namespace Pax
