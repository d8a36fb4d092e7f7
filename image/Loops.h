// Per-format loops of the image operations.
#pragma once

#include <algorithm>
#include <cstring>

#include "c/g/ImageContext.h"
#include "image/Internal.h"

namespace corva::g::detail {

// The locked pixels of a two-image operation: target block at the target
// rectangle's left and top, of the source rectangle's size.
struct Block {
  uint8_t* target;
  int32_t target_pitch;
  const uint8_t* source;
  int32_t source_pitch;
  int32_t width;
  int32_t height;
};

// Locks target (mode 0) then source (mode 1), runs rows(block), unlocks the
// source then the target (also when an exception passes).
template <class Rows>
void run_block(const BOp& op, Rows&& rows) {
  const Rect sr = *op.source_rect;
  const int32_t w = sr.width(), h = sr.height();
  if (w <= 0 || h <= 0) return;
  const int32_t x = op.rect->left, y = op.rect->top;
  const Rect tr{x, y, x + w, y + h};
  Image::Lock tl(op.target, lock_mode::read_write);
  op.target->lock(tl, &tr, lock_mode::read_write);
  Image::Lock sl(op.source, lock_mode::read_only);
  op.source->lock(sl, &sr, lock_mode::read_only);
  if (!tl.pixels || !sl.pixels) return;
  rows(Block{tl.pixels, tl.pitch, sl.pixels, sl.pitch, w, h});
}

// Source of pixel struct S.
template <class S>
struct DirectSource {
  using Format = S;
  static constexpr int bytes = S::bytes;
  uint32_t key;
  uint32_t read(const uint8_t* p) const { return load_pixel<S::bytes>(p); }
  // Key test of the copies and blends: every bit that carries a channel.
  bool is_key(uint32_t v) const { return ((v ^ key) & S::key_mask) == 0; }
  template <class T>
  uint32_t to(uint32_t v, uint32_t q) const {
    return convert_copy<T, S>(v, q);
  }
};

// Palettised source read through its entries converted to T (at least 256).
template <class T>
struct PaletteSource {
  using Format = void;
  static constexpr int bytes = 1;
  const uint8_t* entries;
  uint32_t key;
  uint32_t read(const uint8_t* p) const { return p[0]; }
  // The index against the whole key value: a key above 255 never matches.
  bool is_key(uint32_t v) const { return v == key; }
  template <class>
  uint32_t to(uint32_t v, uint32_t) const {
    return load_pixel<T::bytes>(entries + size_t(v) * T::bytes);
  }
};

// Calls row(target row, source row) for each row of the block, top to bottom.
template <class Row>
inline void for_each_row(const Block& b, Row&& row) {
  // Locals: stores through byte pointers could alias the block's fields.
  uint8_t* const target = b.target;
  const uint8_t* const source = b.source;
  const ptrdiff_t target_pitch = b.target_pitch, source_pitch = b.source_pitch;
  const int32_t height = b.height;
  for (int32_t y = 0; y < height; ++y) row(target + target_pitch * y, source + source_pitch * y);
}

// Converting copy of rows. Key pixels write the target pixel back unchanged,
// so the inner loop has no branch.
template <class T, class Src, bool Keyed>
void copy_rows(const Block& b, const Src& src) {
  const int32_t width = b.width;
  for_each_row(b, [&](uint8_t* t, const uint8_t* s) {
    if constexpr (!Keyed && !std::is_void_v<typename Src::Format>) {
      if constexpr (copies_whole<T, typename Src::Format>) {
        std::memmove(t, s, size_t(width) * T::bytes);
        return;
      }
    }
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* tp = t + ptrdiff_t(x) * T::bytes;
      const uint32_t v = src.read(s + ptrdiff_t(x) * Src::bytes);
      uint32_t q = 0;
      if constexpr (Keyed || T::x_mask != 0) q = load_pixel<T::bytes>(tp);
      uint32_t r = src.template to<T>(v, q);
      if constexpr (Keyed) r = src.is_key(v) ? q : r;
      store_pixel<T::bytes>(tp, r);
    }
  });
}

// One colour channel of q moved towards p by a weight a (0-256).
template <class T>
inline uint32_t blend_channels(uint32_t q, uint32_t p, uint32_t a) {
  const uint32_t na = 256 - a;
  if constexpr (T::r_bits == 8 && T::r_shift == 16 && T::g_shift == 8 && T::b_shift == 0) {
    // Red and blue side by side in 16-bit lanes: each product is below 65536,
    // so the lanes never carry into each other.
    const uint32_t rb = (((q & 0x00FF00FFu) * na >> 8) & 0x00FF00FFu) + (((p & 0x00FF00FFu) * a >> 8) & 0x00FF00FFu);
    const uint32_t g = (((q >> 8) & 0xFFu) * na >> 8) + (((p >> 8) & 0xFFu) * a >> 8);
    return (q & 0xFF000000u) | rb | g << 8;
  }
  const uint32_t r = (((q >> T::r_shift) & T::r_max) * na >> 8) + (((p >> T::r_shift) & T::r_max) * a >> 8);
  const uint32_t g = (((q >> T::g_shift) & T::g_max) * na >> 8) + (((p >> T::g_shift) & T::g_max) * a >> 8);
  const uint32_t bl = (((q >> T::b_shift) & T::b_max) * na >> 8) + (((p >> T::b_shift) & T::b_max) * a >> 8);
  return (q & ~(T::r_mask | T::g_mask | T::b_mask)) | r << T::r_shift | g << T::g_shift | bl << T::b_shift;
}

// Draw of a source with alpha: each pixel blended by its own alpha.
template <class T, class S, bool Keyed>
void draw_rows(const Block& b, uint32_t key) {
  const int32_t width = b.width;
  for_each_row(b, [&](uint8_t* t, const uint8_t* s) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* tp = t + ptrdiff_t(x) * T::bytes;
      const uint32_t v = load_pixel<S::bytes>(s + ptrdiff_t(x) * S::bytes);
      const uint32_t q = load_pixel<T::bytes>(tp);
      const uint32_t a = convert_channel<S::a_bits, 8>(alpha_of<S>(v));
      const uint32_t p = convert_copy<T, S>(v, q);
      // Alpha 0 blends to q itself; alpha 255 takes the converted pixel whole.
      uint32_t r = blend_channels<T>(q, p, a);
      r = a == 255 ? p : r;
      if constexpr (Keyed) r = ((v ^ key) & S::value_mask) == 0 ? q : r;
      store_pixel<T::bytes>(tp, r);
    }
  });
}

// Blend with a constant alpha.
enum class Rule { general, plain, difference };

template <class T, class Src, bool Keyed, Rule R>
void blend_rows(const Block& b, const Src& src, uint32_t a) {
  const int32_t width = b.width;
  for_each_row(b, [&](uint8_t* t, const uint8_t* s) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* tp = t + ptrdiff_t(x) * T::bytes;
      const uint32_t v = src.read(s + ptrdiff_t(x) * Src::bytes);
      const uint32_t q = load_pixel<T::bytes>(tp);
      const uint32_t p = src.template to<T>(v, q);
      uint32_t r;
      if constexpr (R == Rule::plain) {
        r = blend_channels<T>(q, p, a);
      } else if constexpr (R == Rule::difference) {
        auto field = [&](uint32_t shift, uint32_t max) {
          const int32_t qc = int32_t((q >> shift) & max), pc = int32_t((p >> shift) & max);
          // Arithmetic shift: rounds towards minus infinity.
          return uint32_t(qc + ((pc - qc) * int32_t(a) >> 8)) << shift;
        };
        r = field(T::r_shift, T::r_max) | field(T::g_shift, T::g_max) | field(T::b_shift, T::b_max);
      } else {
        r = a == 255 ? p : blend_channels<T>(q, p, a);
      }
      if constexpr (Keyed) r = src.is_key(v) ? q : r;
      store_pixel<T::bytes>(tp, r);
    }
  });
}

}  // namespace corva::g::detail
