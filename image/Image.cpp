/*
 * Holds the storage-independent half of an image: the colour key, single pixel reads, and the
 * running of drawing operations under a clip. fill and assign get an operation from ImageContext,
 * and run_unary narrows its rectangle before detail::dispatch picks the entry for the image's
 * format. Two-image operations first pass run_binary, which moves the source rectangle along with
 * the clipped target. Memory is left to allocate, deallocate, lock and unlock, which ImageRow
 * supplies, so pixels are read here only through a Lock.
 */
#include "c/g/Image.h"

#include <algorithm>
#include <memory>

#include "c/g/ImageContext.h"
#include "image/Internal.h"

namespace corva::g {

Image::Lock::~Lock() {
  // A lock that yielded no pixels has nothing to give back.
  if (pixels && image) image->unlock(*this);
}

Image::~Image() = default;

void Image::set_color_key(uint32_t pixel) {
  color_key_enabled = 1;
  key_pixel = pixel;
  key_colour = format.decode(pixel, pel_type::rgbx8888);
}

void Image::clear_color_key() { color_key_enabled = 0; }

void Image::set_color_key_colour(uint32_t colour) {
  const uint32_t pixel = format.palette ? format.palette->nearest(colour) : format.encode(colour);
  set_color_key(pixel);
  // set_color_key has just stored the colour decoded from the pixel, which may have lost bits in a
  // narrow format, so the requested colour is put back.
  key_colour = colour;
}

// Locks a one-pixel rectangle, so the locked address is the pixel itself. The coordinates are not
// checked and must lie inside the image. A result of 0 can also mean that the lock gave no pixels
// or the type is not handled.
uint32_t Image::get_pixel(int32_t x, int32_t y) {
  Lock l(this, lock_mode::read_only);
  const Rect r{x, y, x + 1, y + 1};
  lock(l, &r, lock_mode::read_only);
  const uint8_t* p = l.pixels;
  if (!p) return 0;
  switch (format.type) {
    case pel_type::rgb888: return load_pixel<3>(p);
    case pel_type::rgbx8888: return load_pixel<4>(p) & 0x00FFFFFFu;
    case pel_type::rgba8888: return load_pixel<4>(p);
    case 4: case 5: case 6: case 7: case 8: return load_pixel<2>(p);
    case pel_type::indexed: return p[0];
    default: return 0;
  }
}

Rect Image::rect() { return Rect{0, 0, width, height}; }

ImageContext& Image::context() { return ImageContext::instance(); }

void Image::create(int32_t w, int32_t h, const PelFmt& fmt) {
  // The old pixels go before the new size and format are stored, and allocate comes after them
  // because it computes the block from those fields.
  deallocate();
  height = h;
  width = w;
  format = fmt;
  allocate();
  if (clip_enabled) clip = Rect{0, 0, w, h};
}

namespace {

// True when the pixel at p is not the key, by the rules of key_bounds.
bool is_non_key(int32_t type, const uint8_t* p, uint32_t key) {
  switch (type) {
    case 1: return load_pixel<3>(p) != (key & 0xFFFFFFu);
    // The fourth byte is ignored, so two pixels that differ only there count as equal.
    case 2: return ((load_pixel<4>(p) ^ key) & 0xFFFFFFu) != 0;
    // Here the key value is not consulted: a pixel counts as key when its fourth byte is 0.
    case 3: return p[3] != 0;
    case 4: case 6: case 8: case 10: case 12: return load_pixel<2>(p) != (key & 0xFFFFu);
    // Only the low 15 bits count: with key 0, pixel 0x8000 is still key.
    case 5: return ((load_pixel<2>(p) ^ key) & 0x7FFFu) != 0;
    case 7: return ((load_pixel<2>(p) ^ key) & 0x0FFFu) != 0;
    case 9: return p[0] != (key & 0xFFu);
    case 11: return load_pixel<4>(p) != key;
    default: return false;
  }
}

}  // namespace

// Finds the smallest rectangle holding all non-key pixels by scanning inwards from each edge. It
// uses key_pixel even when the key is disabled. An unknown type leaves out untouched; an image
// with no non-key pixel gives an empty rectangle at 0. Right and bottom are exclusive: non-key
// columns 2 to 5 give left 2, right 6.
void Image::key_bounds(Rect& out) {
  const int32_t type = format.type;
  if (type < 1 || type > 12) return;
  Lock l(this, lock_mode::read_only);
  lock(l, nullptr, lock_mode::read_only);
  out = Rect{0, 0, 0, 0};
  if (!l.pixels || width <= 0 || height <= 0) return;
  const int32_t size = pel_size[type];
  auto non_key = [&](int32_t x, int32_t y) {
    return is_non_key(type, l.pixels + ptrdiff_t(l.pitch) * y + ptrdiff_t(size) * x, key_pixel);
  };
  auto column_has = [&](int32_t x) {
    for (int32_t y = 0; y < height; ++y)
      if (non_key(x, y)) return true;
    return false;
  };
  auto row_has = [&](int32_t y) {
    for (int32_t x = 0; x < width; ++x)
      if (non_key(x, y)) return true;
    return false;
  };
  for (int32_t x = 0; x < width; ++x)
    if (column_has(x)) { out.left = x; break; }
  for (int32_t x = width - 1; x >= 0; --x)
    if (column_has(x)) { out.right = x + 1; break; }
  for (int32_t y = 0; y < height; ++y)
    if (row_has(y)) { out.top = y; break; }
  for (int32_t y = height - 1; y >= 0; --y)
    if (row_has(y)) { out.bottom = y + 1; break; }
}

void Image::run_unary(Op& op) {
  const Rect* given = op.rect;
  Rect r = given ? *given : Rect{0, 0, width, height};
  if (clip_enabled) {
    r.left = std::max(r.left, clip.left);
    r.top = std::max(r.top, clip.top);
    r.right = std::min(r.right, clip.right);
    r.bottom = std::min(r.bottom, clip.bottom);
    // Turns a miss into an empty rectangle instead of a negative one: 0 to 10 against a clip of 20
    // to 30 gives left 20, right 10, raised to 20, and nothing runs.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    if (r.right == r.left || r.bottom == r.top) return;
  }
  // The operation sees the rectangle for this run only.
  struct Restore {
    Op& op;
    const Rect* rect;
    // r is a local, so the caller's pointer must return even when an exception passes.
    ~Restore() { op.rect = rect; }
  } restore{op, given};
  op.rect = &r;
  detail::dispatch(*this, op);
}

namespace detail {

void dispatch(Image& image, Op& op) {
  // The palette decides before the type does. An unknown type without a palette runs nothing.
  if (image.format.palette) {
    op.on_palette();
    return;
  }
  switch (image.format.type) {
    case 1: op.on_rgb888(0); break;
    case 2: op.on_rgbx8888(0); break;
    case 3: op.on_rgba8888(0); break;
    case 4: op.on_rgb565(0); break;
    case 5: op.on_rgbx5551(0); break;
    case 6: op.on_rgba5551(0); break;
    case 7: op.on_rgbx4444(0); break;
    case 8: op.on_rgba4444(0); break;
    case 9: op.on_indexed(0); break;
    case 10: op.on_type10(0); break;
    case 11: op.on_type11(0); break;
    case 12: op.on_type12(0); break;
    default: break;
  }
}

}  // namespace detail

void Image::run_binary(const Rect& target_rect, Image* source, const Rect* source_rect, BOp& op) {
  Rect src = source_rect ? *source_rect : Rect{0, 0, source->width, source->height};
  const Rect dst = target_rect;
  if (clip_enabled) {
    int32_t left = std::max(dst.left, clip.left);
    int32_t top = std::max(dst.top, clip.top);
    int32_t right = std::min(dst.right, clip.right);
    int32_t bottom = std::min(dst.bottom, clip.bottom);
    right = std::max(right, left);
    bottom = std::max(bottom, top);
    const int32_t w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0) return;
    // The source skips what the clip cut off the target: target left 5 with clip left 8 moves the
    // source by 3.
    src.left += left - dst.left;
    src.top += top - dst.top;
    src.right = src.left + w;
    src.bottom = src.top + h;
  }
  // The unclipped target can be passed on, because run_unary cuts it by the same clip. Both
  // rectangles are locals, so Clear removes the pointers on the way out.
  op.rect = &dst;
  op.target = this;
  op.source = source;
  op.source_rect = &src;
  struct Clear {
    BOp& op;
    ~Clear() {
      op.rect = nullptr;
      op.source_rect = nullptr;
    }
  } clear{op};
  run_unary(op);
}

namespace {

struct Releaser {
  ImageContext& context;
  void operator()(Op* op) const { context.release(op); }
};

}  // namespace

void Image::fill(uint32_t value, const Rect* r) {
  ImageContext& c = context();
  std::unique_ptr<Op, Releaser> op(c.fill(value), Releaser{c});
  // Without memory for the operation nothing is drawn and no error is raised.
  if (!op) return;
  op->target = this;
  op->rect = r;
  run_unary(*op);
}

void Image::assign(int32_t x, int32_t y, Image* source, const Rect* source_rect) {
  ImageContext& c = context();
  OpAssignStd* raw = c.assign();
  std::unique_ptr<Op, Releaser> op(raw, Releaser{c});
  if (!raw) return;
  const Rect src = source_rect ? *source_rect : Rect{0, 0, source->width, source->height};
  // The target takes the source's size, so pixels are copied one to one.
  const Rect dst{x, y, x + src.width(), y + src.height()};
  run_binary(dst, source, &src, *raw);
}

}  // namespace corva::g
