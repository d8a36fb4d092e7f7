// An image whose pixels live in one block of memory, rows without gaps.
#pragma once

#include "c/g/Image.h"

namespace corva::g {

class ImageRow : public Image {
public:
  ImageRow() = default;
  ~ImageRow() override;

  Image* create_compatible() override;
  void allocate() override;
  void deallocate() override;
  void lock(Lock& lock, const Rect* rect, int32_t mode) override;
  void unlock(Lock& lock) override;

  uint8_t* pixels = nullptr;
  int32_t pitch = 0;
  bool owns_pixels = false;
};

}  // namespace corva::g
