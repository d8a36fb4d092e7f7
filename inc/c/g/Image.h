// The abstract image: size, pixel format, colour key, clip, locks.
#pragma once

#include <cstdint>

#include "c/g/PelFmt.h"

namespace corva::g {

// Gives images one interface for pixel access and drawing, leaving storage to derived classes
// through the pure virtual allocate, deallocate, lock and unlock. Drawing goes through operation
// objects: run_unary and run_binary pick an operation's dispatch entry by the target's format,
// while Lock carries the pixel pointer and pitch. Rectangles are half-open, so left 10 and right
// 30 give width 20.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;   // exclusive
  int32_t bottom = 0;  // exclusive

  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool operator==(const Rect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const Rect& o) const { return !(*this == o); }
};

// Filter values of Image::resample.
enum ResampleFilter : int32_t {
  point = 0,
  box_clamp_clamp = 1,
  box_wrap_clamp = 2,
  box_clamp_wrap = 3,
  box_wrap_wrap = 4,
};

// Declared, not included: ImageContext.h includes this header, so including it back would be
// circular.
class ImageContext;
struct Op;
struct BOp;

// Lock modes.
namespace lock_mode {
constexpr int32_t read_write = 0;
constexpr int32_t read_only = 1;
constexpr int32_t write_discard = 3;
}  // namespace lock_mode

class Image {
public:
  struct Lock {
    Lock() = default;
    // Records the image and mode but takes no lock: pixels is still null and pitch 0 afterwards.
    Lock(Image* image, int32_t mode) : image(image), mode(mode) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    virtual ~Lock();

    Image* image = nullptr;
    Rect rect;
    int32_t mode = 0;
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
  };

  Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  virtual ~Image();

  virtual Image* create_compatible() = 0;
  virtual void allocate() = 0;
  virtual void deallocate() = 0;
  virtual void lock(Lock& lock, const Rect* rect, int32_t mode) = 0;
  virtual void unlock(Lock& lock) = 0;
  virtual void set_color_key(uint32_t pixel);
  virtual void clear_color_key();
  virtual uint32_t get_pixel(int32_t x, int32_t y);
  virtual Rect rect();
  virtual void key_bounds(Rect& out);
  virtual ImageContext& context();
  // Spare operations; no image class gives them a body.
  virtual void spare_0(uint32_t) {}
  virtual void spare_1(uint32_t) {}
  virtual void spare_2(uint32_t) {}
  virtual void spare_3(uint32_t) {}

  void create(int32_t width, int32_t height, const PelFmt& format);
  void set_color_key_colour(uint32_t colour);

  // Takes no rectangle, unlike run_binary: op.rect must be set beforehand, and null there means
  // the whole target.
  void run_unary(Op& op);
  void run_binary(const Rect& target_rect, Image* source, const Rect* source_rect, BOp& op);

  void fill(uint32_t value, const Rect* rect = nullptr);
  void assign(int32_t x, int32_t y, Image* source, const Rect* source_rect = nullptr);
  void resample(Image* source, int32_t width, int32_t height, int32_t filter);

  int32_t width = 0;
  int32_t height = 0;
  PelFmt format;
  // A separate flag is needed because every key_pixel value can be a real pixel; the default 0,
  // for instance, is black in Rgb565.
  uint32_t color_key_enabled = 0;
  uint32_t key_colour = 0;
  uint32_t key_pixel = 0;
  uint32_t clip_enabled = 0;
  Rect clip;
};

}  // namespace corva::g
