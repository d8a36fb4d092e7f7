/*
 * Keeps an image's pixels in one block, row after row without padding, and frees it only when
 * owns_pixels is set. lock merely computes an address, so unlock has nothing to undo.
 */
#include "c/g/ImageRow.h"

#include <cstddef>

#include "c/g/ImageContext.h"

namespace corva::g {

ImageRow::~ImageRow() {
  if (owns_pixels) delete[] pixels;
  pixels = nullptr;
  owns_pixels = false;
  color_key_enabled = 0;
}

// The caller owns the copy, whose own colour key stays disabled.
Image* ImageRow::create_compatible() {
  auto* copy = new ImageRow;
  copy->create(width, height, format);
  if (color_key_enabled && copy->pixels) {
    // Keyed pixels are not copied by assign: give them the key first so the
    // copy holds no undefined bytes.
    const int32_t size = pel_size_of(format.type);
    // Low byte first: key 0x112233 at three bytes per pixel writes 33, 22, 11.
    uint8_t* p = copy->pixels;
    for (int64_t i = 0, n = int64_t(width) * height; i < n; ++i)
      for (int32_t b = 0; b < size; ++b) *p++ = uint8_t(key_pixel >> (8 * b));
  }
  copy->assign(0, 0, this);
  return copy;
}

void ImageRow::allocate() {
  pitch = pel_size_of(format.type) * width;
  const int64_t bytes = int64_t(pitch) * height;
  // An empty image still gets a non-null, owned pointer.
  pixels = new uint8_t[bytes > 0 ? size_t(bytes) : 0];
  owns_pixels = true;
}

void ImageRow::deallocate() {
  if (owns_pixels) delete[] pixels;
  owns_pixels = false;
  color_key_enabled = 0;
  pixels = nullptr;
}

void ImageRow::lock(Lock& l, const Rect* rect, int32_t) {
  const Rect r = rect ? *rect : Rect{0, 0, width, height};
  l.rect = r;
  l.pitch = pitch;
  // With 2-byte pixels and pitch 200, left 3 and top 4 give offset 806. The rectangle is not
  // checked.
  l.pixels = pixels == nullptr ? nullptr : pixels + ptrdiff_t(pel_size_of(format.type)) * r.left + ptrdiff_t(pitch) * r.top;
}

void ImageRow::unlock(Lock&) {}

}  // namespace corva::g
