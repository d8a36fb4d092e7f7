// Whole pictures to and from PNG files with libpng's simple interface, as
// 0xAARRGGBB words: the headless frames the window checks compare with, and
// the pictures they read back.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace corva_test {

inline bool read_png(const std::string& path, std::vector<uint32_t>& argb, int& w, int& h) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  argb.assign(size_t(w) * h, 0);
  return png_image_finish_read(&image, nullptr, argb.data(), w * 4, nullptr) != 0;
}

inline bool write_png(const std::string& path, const uint32_t* argb, int w, int h) {
  if (!argb || w <= 0 || h <= 0) return false;
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_BGRA;
  return png_image_write_to_file(&image, path.c_str(), 0, argb, w * 4, nullptr) != 0;
}

inline bool write_png(const std::string& path, const std::vector<uint32_t>& argb, int w, int h) {
  return argb.size() >= size_t(w > 0 ? w : 0) * size_t(h > 0 ? h : 0) && write_png(path, argb.data(), w, h);
}

}  // namespace corva_test
