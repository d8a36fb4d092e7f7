// Dispatch entries of the image operations and their per-format loops.
#include <cmath>

#include "image/Loops.h"
#include "image/Vector.h"

namespace corva::g {

using namespace detail;

namespace {

// ---------------------------------------------------------------------------
// Second dispatch: the implementation for the target's type runs on the
// source (two-image operations) or on the target again (one-image ones).

// The source's own clip narrows the source rectangle, and the target block
// moves by the same amounts, so the block keeps the source rectangle's size
// and stays inside the target rectangle.
template <class Impl, class Base>
void run_on_source(Base& op) {
  Impl impl;
  static_cast<Base&>(impl) = op;
  Image& source = *op.source;
  Rect from = *op.source_rect;
  Rect to = *op.rect;
  if (source.clip_enabled) {
    const Rect& c = source.clip;
    const int32_t left = std::max(from.left, c.left), top = std::max(from.top, c.top);
    const int32_t right = std::min(from.right, c.right), bottom = std::min(from.bottom, c.bottom);
    if (right <= left || bottom <= top) return;
    // Differences of clamped values: never negative, never beyond the rectangle.
    to.left += left - from.left;
    to.top += top - from.top;
    from = Rect{left, top, right, bottom};
  }
  to.right = to.left + from.width();
  to.bottom = to.top + from.height();
  impl.rect = &to;
  impl.source_rect = &from;
  dispatch(source, impl);
}

template <class Impl, class Base>
void run_on_target(Base& op) {
  Impl impl;
  static_cast<Base&>(impl) = op;
  op.target->run_unary(impl);
}

// ---------------------------------------------------------------------------
// Index copy: palettised (or type 9) target from a type 9 source.

void index_copy(const BOp& op) {
  if (op.source->format.type != pel_type::indexed) return;
  const bool keyed = op.source->color_key_enabled != 0;
  const uint8_t key = uint8_t(op.source->key_pixel);
  run_block(op, [&](const Block& b) {
    const int32_t width = b.width;
    for_each_row(b, [&](uint8_t* t, const uint8_t* s) {
      if (!keyed) {
        std::memmove(t, s, size_t(width));
        return;
      }
      for (int32_t x = 0; x < width; ++x)
        if (s[x] != key) t[x] = s[x];
    });
  });
}

// ---------------------------------------------------------------------------
// Converting copy.

// The vector form on the leftmost columns where there is one, the plain loop
// on the rest.
template <class T, class S, bool Keyed>
void copy_block(const Block& b, const DirectSource<S>& src) {
  if constexpr (!Keyed && copies_whole<T, S>) {
    // Rows without gaps on both sides: one copy of the whole block, the same
    // bytes as the row by row copy when the two do not overlap.
    const int32_t row = b.width * T::bytes;
    if (b.target_pitch == row && b.source_pitch == row && disjoint(b, T::bytes, S::bytes)) {
      std::memcpy(b.target, b.source, size_t(row) * size_t(b.height));
      return;
    }
  }
  const int32_t done = copy_columns<T, S, Keyed>(b, src.key, vector_level());
  if (done < b.width) copy_rows<T, DirectSource<S>, Keyed>(rest_of(b, done, T::bytes, S::bytes), src);
}

template <class T, class S>
void copy_entry(const BOp& op) {
  const DirectSource<S> src{op.source->key_pixel};
  if (op.source->color_key_enabled)
    run_block(op, [&](const Block& b) { copy_block<T, S, true>(b, src); });
  else
    run_block(op, [&](const Block& b) { copy_block<T, S, false>(b, src); });
}

template <class T>
void copy_palette_entry(const BOp& op) {
  const uint8_t* entries = op.source->format.palette->converted(T::type);
  const PaletteSource<T> src{entries, op.source->key_pixel};
  if (op.source->color_key_enabled)
    run_block(op, [&](const Block& b) { copy_rows<T, PaletteSource<T>, true>(b, src); });
  else
    run_block(op, [&](const Block& b) { copy_rows<T, PaletteSource<T>, false>(b, src); });
}

// ---------------------------------------------------------------------------
// Draw of a source with alpha: each pixel blended by its own alpha.

template <class T, class S, bool Keyed>
void draw_block(const Block& b, uint32_t key) {
  const int32_t done = draw_columns<T, S, Keyed>(b, key, vector_level());
  if (done < b.width) draw_rows<T, S, Keyed>(rest_of(b, done, T::bytes, S::bytes), key);
}

template <class T, class S>
void draw_entry(const BOp& op) {
  const uint32_t key = op.source->key_pixel;
  if (op.source->color_key_enabled)
    run_block(op, [&](const Block& b) { draw_block<T, S, true>(b, key); });
  else
    run_block(op, [&](const Block& b) { draw_block<T, S, false>(b, key); });
}

// ---------------------------------------------------------------------------
// Blend with a constant alpha.

// Unkeyed blend between two 8888 types where every colour byte takes the
// weighted sum and the fourth byte stays: the same arithmetic byte by byte,
// in 16-bit products (255 x 256 fits), so that the loop runs in vectors.
void blend_bytes_8888(const Block& b, uint32_t a) {
  // Weights of 16 bytes (four pixels): the fourth byte of each takes
  // (q x 256 >> 8) + (p x 0 >> 8), that is q.
  uint16_t wp[16], wq[16];
  for (int k = 0; k < 16; ++k) {
    wp[k] = (k & 3) == 3 ? 0 : uint16_t(a);
    wq[k] = (k & 3) == 3 ? 256 : uint16_t(256 - a);
  }
  const int32_t bytes = b.width * 4;
  for_each_row(b, [&](uint8_t* t, const uint8_t* s) {
    int32_t i = 0;
    for (; i + 16 <= bytes; i += 16)
      for (int k = 0; k < 16; ++k)
        t[i + k] = uint8_t((uint16_t(t[i + k] * wq[k]) >> 8) + (uint16_t(s[i + k] * wp[k]) >> 8));
    for (; i < bytes; ++i)
      t[i] = uint8_t((uint16_t(t[i] * wq[i & 3]) >> 8) + (uint16_t(s[i] * wp[i & 3]) >> 8));
  });
}

template <class T, class Src, bool Keyed, Rule R>
void blend_block(const Block& b, const Src& src, uint32_t a) {
  int32_t done = 0;
  if constexpr (!std::is_void_v<typename Src::Format>)
    done = blend_columns<T, typename Src::Format, Keyed, R>(b, a, src.key, vector_level());
  if (done < b.width) blend_rows<T, Src, Keyed, R>(rest_of(b, done, T::bytes, Src::bytes), src, a);
}

template <class T, class Src, Rule R>
void blend_run(const BOp& op, const Src& src, uint32_t a) {
  if constexpr (!std::is_void_v<typename Src::Format>) {
    if constexpr (T::bytes == 4 && Src::Format::bytes == 4 && T::r_bits == 8 && Src::Format::r_bits == 8 &&
                  R != Rule::difference) {
      if (vector_level() >= VectorLevel::sse2) {
        if (op.source->color_key_enabled)
          run_block(op, [&](const Block& b) { blend_block<T, Src, true, R>(b, src, a); });
        else
          run_block(op, [&](const Block& b) { blend_block<T, Src, false, R>(b, src, a); });
        return;
      }
    }
  }
  if constexpr (T::bytes == 4 && T::r_bits == 8 && !std::is_void_v<typename Src::Format>) {
    if constexpr (Src::Format::bytes == 4 && Src::Format::r_bits == 8 && R != Rule::difference) {
      if (!op.source->color_key_enabled && (R == Rule::plain || a != 255)) {
        run_block(op, [&](const Block& b) { blend_bytes_8888(b, a); });
        return;
      }
    }
  }
  if (op.source->color_key_enabled)
    run_block(op, [&](const Block& b) { blend_rows<T, Src, true, R>(b, src, a); });
  else
    run_block(op, [&](const Block& b) { blend_rows<T, Src, false, R>(b, src, a); });
}

// Weights above 256 are clamped to 256 (the whole source).
uint32_t clamp_alpha(uint32_t alpha) { return alpha > 256 ? 256 : alpha; }

template <class T, class S>
void blend_entry(const BOpAlphaK& op) {
  const uint32_t a = clamp_alpha(op.alpha);
  if constexpr (!std::is_same_v<T, Rgbx8888> && !std::is_same_v<T, Rgb565>) {
    if (a == 0) return;  // the general rule leaves every pixel as it is
  }
  const DirectSource<S> src{op.source->key_pixel};
  if constexpr (std::is_same_v<T, Rgbx8888> && std::is_same_v<S, Rgbx8888>)
    blend_run<T, DirectSource<S>, Rule::plain>(op, src, a);
  else if constexpr (std::is_same_v<T, Rgb565> && std::is_same_v<S, Rgb565>)
    blend_run<T, DirectSource<S>, Rule::difference>(op, src, a);
  else
    blend_run<T, DirectSource<S>, Rule::general>(op, src, a);
}

template <class T>
void blend_palette_entry(const BOpAlphaK& op) {
  const uint32_t a = clamp_alpha(op.alpha);
  const uint8_t* entries = op.source->format.palette->converted(T::type);
  const PaletteSource<T> src{entries, op.source->key_pixel};
  if constexpr (std::is_same_v<T, Rgbx8888>)
    blend_run<T, PaletteSource<T>, Rule::plain>(op, src, a);
  else if constexpr (std::is_same_v<T, Rgb565>)
    blend_run<T, PaletteSource<T>, Rule::difference>(op, src, a);
  else if (a != 0)
    blend_run<T, PaletteSource<T>, Rule::general>(op, src, a);
}

// ---------------------------------------------------------------------------
// Fill.

template <int N>
void fill_rect(const Op& op, uint32_t value) {
  const Rect r = *op.rect;
  const int32_t w = r.width(), h = r.height();
  if (w <= 0 || h <= 0) return;
  Image::Lock l(op.target, lock_mode::read_write);
  op.target->lock(l, &r, lock_mode::read_write);
  if (!l.pixels) return;
  // The first row pixel by pixel, then doubled; the other rows copy it.
  uint8_t* first = l.pixels;
  const size_t row = size_t(w) * N;
  const size_t start = std::min<size_t>(row, 64 * N);
  for (size_t x = 0; x < start; x += N) store_pixel<N>(first + x, value);
  for (size_t done = start; done < row;) {
    const size_t n = std::min(done, row - done);
    std::memcpy(first + done, first, n);
    done += n;
  }
  for (int32_t y = 1; y < h; ++y) std::memcpy(l.pixels + ptrdiff_t(l.pitch) * y, first, row);
}

// ---------------------------------------------------------------------------
// Lines.

// Clips the segment (x1, y1)-(x2, y2) to the window [l, r) x [t, b); the
// edges are x = l, x = r - 1, y = t, y = b - 1. Integer or float.
template <class N>
bool clip_segment(N& x1, N& y1, N& x2, N& y2, N l, N t, N r, N b) {
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const N right = r - 1, bottom = b - 1;
  auto inside = [&](N x, N y) { return l <= x && x < r && t <= y && y < b; };
  const bool vertical = x1 == x2;
  const N m = vertical ? N(0) : (y2 - y1) / (x2 - x1);
  auto between = [](N e, N a, N c) { return (a <= e && e <= c) || (c <= e && e <= a); };
  // Meets the horizontal edge y = e.
  auto h_edge = [&](N e, N& x, N& y) {
    if (!between(e, y1, y2)) return false;
    N at;
    if (vertical) {
      at = x1;
    } else {
      if (m == N(0)) return false;
      at = x1 + (e - y1) / m;
    }
    if (at < l || at > right) return false;
    x = at;
    y = e;
    return true;
  };
  // Meets the vertical edge x = c.
  auto v_edge = [&](N c, N& x, N& y) {
    if (vertical || !between(c, x1, x2)) return false;
    const N at = y1 + m * (c - x1);
    if (at < t || at > bottom) return false;
    x = c;
    y = at;
    return true;
  };
  N sx = 0, sy = 0, ex = 0, ey = 0;
  bool start = false, end = false;
  if (inside(x1, y1)) {
    if (inside(x2, y2)) return true;
    sx = x1, sy = y1, start = true;
  }
  if (inside(x2, y2)) ex = x2, ey = y2, end = true;
  if (y1 < y2) {
    if (!start) start = h_edge(t, sx, sy) || v_edge(l, sx, sy);
    if (!end) end = h_edge(bottom, ex, ey) || v_edge(right, ex, ey);
  } else {
    if (!start) start = h_edge(bottom, sx, sy) || v_edge(l, sx, sy);
    if (!end) end = h_edge(t, ex, ey) || v_edge(right, ex, ey);
  }
  if (!start || !end) return false;
  x1 = sx, y1 = sy, x2 = ex, y2 = ey;
  return true;
}

// Horizontal (Vertical = false) or vertical line with a pattern.
template <int N, bool Vertical>
void axis_line(const Op& op, uint32_t colour, int32_t x, int32_t y, int32_t length, uint32_t pattern) {
  const Rect w = *op.rect;
  // The far end may lie beyond the 32-bit range: the segment is formed and
  // clipped in 64 bits, and the clipped ends lie inside the window.
  int64_t x1 = x, y1 = y, x2 = Vertical ? x : int64_t(x) + length, y2 = Vertical ? int64_t(y) + length : y;
  if (!clip_segment<int64_t>(x1, y1, x2, y2, w.left, w.top, w.right, w.bottom)) return;
  const int32_t left = int32_t(std::min(x1, x2)), top = int32_t(std::min(y1, y2));
  const Rect box{left, top, int32_t(left + std::abs(x2 - x1) + 1), int32_t(top + std::abs(y2 - y1) + 1)};
  Image::Lock l(op.target, lock_mode::read_write);
  op.target->lock(l, &box, lock_mode::read_write);
  if (!l.pixels) return;
  const int32_t first = Vertical ? box.top : box.left;
  const int32_t count = Vertical ? box.height() : box.width();
  const int32_t anchor = Vertical ? y : x;
  const ptrdiff_t step = Vertical ? l.pitch : N;
  // Modulo 32, which divides 2^32: the difference taken without overflow.
  const uint32_t bit = (uint32_t(first) - uint32_t(anchor)) & 31;
  // The pattern rotated so that its bit for the first pixel is bit 0.
  const uint32_t rotated = bit ? (pattern >> bit | pattern << (32 - bit)) : pattern;
  uint8_t* p = l.pixels;
  uint32_t k = 0;
  for (int32_t i = 0; i < count; ++i, p += step) {
    if (rotated >> k & 1) store_pixel<N>(p, colour);
    k = (k + 1) & 31;
  }
}

// General line between float end points; every pixel lands in the lock window.
template <int N>
void general_line(const Op& op, uint32_t colour, float x1, float y1, float x2, float y2) {
  // A NaN or infinite end point has no place in the window (its clipped ends
  // would not convert to pixel positions): nothing is drawn.
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  const Rect w = *op.rect;
  if (!clip_segment<float>(x1, y1, x2, y2, float(w.left), float(w.top), float(w.right),
                           float(w.bottom)))
    return;
  const float adx = std::fabs(x2 - x1), ady = std::fabs(y2 - y1);
  const float minx = std::min(x1, x2), miny = std::min(y1, y2);
  Rect box{int32_t(minx), int32_t(miny), int32_t(minx + adx + 1.0f), int32_t(miny + ady + 1.0f)};
  // Never beyond the window that the clip kept the segment in.
  box.left = std::max(box.left, w.left);
  box.top = std::max(box.top, w.top);
  box.right = std::min(box.right, w.right);
  box.bottom = std::min(box.bottom, w.bottom);
  if (box.right <= box.left || box.bottom <= box.top) return;
  Image::Lock l(op.target, lock_mode::read_write);
  op.target->lock(l, &box, lock_mode::read_write);
  if (!l.pixels) return;
  auto put = [&](int32_t c, int32_t r) {
    c = std::clamp(c, box.left, box.right - 1);
    r = std::clamp(r, box.top, box.bottom - 1);
    store_pixel<N>(l.pixels + ptrdiff_t(r - box.top) * l.pitch + ptrdiff_t(c - box.left) * N, colour);
  };
  const bool steep = int32_t(adx) < int32_t(ady);
  if (!steep) {
    if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
    put(int32_t(x1), int32_t(y1));
    if (x2 == x1) return;  // no extent to step along
    const float k = (y2 - y1) / (x2 - x1);
    const float c1 = std::ceil(x1);
    const int32_t last = int32_t(std::floor(x2));
    float v = (y1 + (c1 - x1) * k) - float(box.top);
    for (int32_t c = int32_t(c1); c <= last; ++c) {
      put(c, int32_t(std::floor(v)) + box.top);
      v = v + k;
    }
  } else {
    if (y2 < y1) std::swap(x1, x2), std::swap(y1, y2);
    put(int32_t(x1), int32_t(y1));
    if (y2 == y1) return;
    const float k = (x2 - x1) / (y2 - y1);
    const float r1 = std::ceil(y1);
    const int32_t last = int32_t(std::floor(y2));
    float v = (x1 + (r1 - y1) * k) - float(box.left);
    for (int32_t r = int32_t(r1); r <= last; ++r) {
      put(int32_t(std::floor(v)) + box.left, r);
      v = v + k;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// First-level entries.

// The eight pixel-type entries: the implementation for the entry's type runs
// on the image that Runner picks (the target again or the source).
#define CORVA_G_SECOND_DISPATCH(Class, Runner)                                                 \
  void Class::on_rgbx4444(int32_t) { Runner<Class##Implementation<Rgbx4444>, Class>(*this); }   \
  void Class::on_rgba4444(int32_t) { Runner<Class##Implementation<Rgba4444>, Class>(*this); }   \
  void Class::on_rgbx5551(int32_t) { Runner<Class##Implementation<Rgbx5551>, Class>(*this); }   \
  void Class::on_rgba5551(int32_t) { Runner<Class##Implementation<Rgba5551>, Class>(*this); }   \
  void Class::on_rgb565(int32_t) { Runner<Class##Implementation<Rgb565>, Class>(*this); }       \
  void Class::on_rgb888(int32_t) { Runner<Class##Implementation<Rgb888>, Class>(*this); }       \
  void Class::on_rgba8888(int32_t) { Runner<Class##Implementation<Rgba8888>, Class>(*this); }   \
  void Class::on_rgbx8888(int32_t) { Runner<Class##Implementation<Rgbx8888>, Class>(*this); }

#define CORVA_G_SPECIAL_ENTRIES(Class, Body)  \
  void Class::on_type12(int32_t) { Body; }    \
  void Class::on_indexed(int32_t) { Body; }   \
  void Class::on_type10(int32_t) { Body; }    \
  void Class::on_type11(int32_t) { Body; }

// Converting copy and draw: a palettised target takes indices from a type 9
// source; targets of types 10 to 12 take nothing.
#define CORVA_G_COPYING_OP(Class)                   \
  void Class::on_palette() { index_copy(*this); }   \
  void Class::on_indexed(int32_t) { index_copy(*this); } \
  void Class::on_type12(int32_t) {}                 \
  void Class::on_type10(int32_t) {}                 \
  void Class::on_type11(int32_t) {}                 \
  CORVA_G_SECOND_DISPATCH(Class, run_on_source)

// Operations that reject palettes and the special formats.
#define CORVA_G_REJECTING_OP(Class, Runner)               \
  void Class::on_palette() { not_implemented(); }          \
  CORVA_G_SPECIAL_ENTRIES(Class, not_implemented())        \
  CORVA_G_SECOND_DISPATCH(Class, Runner)

CORVA_G_COPYING_OP(OpAssignStd)
CORVA_G_COPYING_OP(OpDrawStd)
CORVA_G_REJECTING_OP(BOpAlphaK, run_on_source)
CORVA_G_REJECTING_OP(UOpFillStd, run_on_target)
CORVA_G_REJECTING_OP(UOpHLineStd, run_on_target)
CORVA_G_REJECTING_OP(UOpVLineStd, run_on_target)
CORVA_G_REJECTING_OP(UOpLineStd, run_on_target)

// ---------------------------------------------------------------------------
// Implementations. Entries chosen by the source's format for the two-image
// operations, by the image's format again for the one-image ones.

#define CORVA_G_TEMPLATE_PIXEL_ENTRIES(Class, Call)                                          \
  template <class T> void Class<T>::on_rgbx4444(int32_t) { Call(Rgbx4444); }                  \
  template <class T> void Class<T>::on_rgba4444(int32_t) { Call(Rgba4444); }                  \
  template <class T> void Class<T>::on_rgbx5551(int32_t) { Call(Rgbx5551); }                  \
  template <class T> void Class<T>::on_rgba5551(int32_t) { Call(Rgba5551); }                  \
  template <class T> void Class<T>::on_rgb565(int32_t) { Call(Rgb565); }                      \
  template <class T> void Class<T>::on_rgb888(int32_t) { Call(Rgb888); }                      \
  template <class T> void Class<T>::on_rgba8888(int32_t) { Call(Rgba8888); }                  \
  template <class T> void Class<T>::on_rgbx8888(int32_t) { Call(Rgbx8888); }

#define CORVA_G_TEMPLATE_SPECIAL_ENTRIES(Class)                                 \
  template <class T> void Class<T>::on_type12(int32_t) { not_implemented(); }   \
  template <class T> void Class<T>::on_indexed(int32_t) { not_implemented(); }  \
  template <class T> void Class<T>::on_type10(int32_t) { not_implemented(); }   \
  template <class T> void Class<T>::on_type11(int32_t) { not_implemented(); }

template <class T>
void OpAssignStdImplementation<T>::on_palette() {
  copy_palette_entry<T>(*this);
}
CORVA_G_TEMPLATE_SPECIAL_ENTRIES(OpAssignStdImplementation)
#define CALL(S) copy_entry<T, S>(*this)
CORVA_G_TEMPLATE_PIXEL_ENTRIES(OpAssignStdImplementation, CALL)
#undef CALL

// The draw: sources without alpha and palettes as the converting copy.
template <class T>
void OpDrawStdImplementation<T>::on_palette() {
  copy_palette_entry<T>(*this);
}
CORVA_G_TEMPLATE_SPECIAL_ENTRIES(OpDrawStdImplementation)
template <class T> void OpDrawStdImplementation<T>::on_rgbx4444(int32_t) { copy_entry<T, Rgbx4444>(*this); }
template <class T> void OpDrawStdImplementation<T>::on_rgba4444(int32_t) { draw_entry<T, Rgba4444>(*this); }
template <class T> void OpDrawStdImplementation<T>::on_rgbx5551(int32_t) { copy_entry<T, Rgbx5551>(*this); }
template <class T> void OpDrawStdImplementation<T>::on_rgba5551(int32_t) { draw_entry<T, Rgba5551>(*this); }
template <class T> void OpDrawStdImplementation<T>::on_rgb565(int32_t) { copy_entry<T, Rgb565>(*this); }
template <class T> void OpDrawStdImplementation<T>::on_rgb888(int32_t) { copy_entry<T, Rgb888>(*this); }
template <class T> void OpDrawStdImplementation<T>::on_rgba8888(int32_t) { draw_entry<T, Rgba8888>(*this); }
template <class T> void OpDrawStdImplementation<T>::on_rgbx8888(int32_t) { copy_entry<T, Rgbx8888>(*this); }

template <class T>
void BOpAlphaKImplementation<T>::on_palette() {
  blend_palette_entry<T>(*this);
}
CORVA_G_TEMPLATE_SPECIAL_ENTRIES(BOpAlphaKImplementation)
#define CALL(S) blend_entry<T, S>(*this)
CORVA_G_TEMPLATE_PIXEL_ENTRIES(BOpAlphaKImplementation, CALL)
#undef CALL

// One-image implementations: one body per pixel size.
#define CORVA_G_SIZED_ENTRIES(Class, Body)                                                   \
  template <class T> void Class<T>::on_palette() { not_implemented(); }                      \
  CORVA_G_TEMPLATE_SPECIAL_ENTRIES(Class)                                                    \
  template <class T> void Class<T>::on_rgbx4444(int32_t) { Body(2); }                         \
  template <class T> void Class<T>::on_rgba4444(int32_t) { Body(2); }                         \
  template <class T> void Class<T>::on_rgbx5551(int32_t) { Body(2); }                         \
  template <class T> void Class<T>::on_rgba5551(int32_t) { Body(2); }                         \
  template <class T> void Class<T>::on_rgb565(int32_t) { Body(2); }                           \
  template <class T> void Class<T>::on_rgb888(int32_t) { Body(3); }                           \
  template <class T> void Class<T>::on_rgba8888(int32_t) { Body(4); }                         \
  template <class T> void Class<T>::on_rgbx8888(int32_t) { Body(4); }

#define BODY(N) fill_rect<N>(*this, colour)
CORVA_G_SIZED_ENTRIES(UOpFillStdImplementation, BODY)
#undef BODY
#define BODY(N) axis_line<N, false>(*this, colour, x, y, length, pattern)
CORVA_G_SIZED_ENTRIES(UOpHLineStdImplementation, BODY)
#undef BODY
#define BODY(N) axis_line<N, true>(*this, colour, x, y, length, pattern)
CORVA_G_SIZED_ENTRIES(UOpVLineStdImplementation, BODY)
#undef BODY
#define BODY(N) general_line<N>(*this, colour, x1, y1, x2, y2)
CORVA_G_SIZED_ENTRIES(UOpLineStdImplementation, BODY)
#undef BODY

#define CORVA_G_INSTANTIATE(Class) \
  template struct Class<Rgbx8888>; \
  template struct Class<Rgba8888>; \
  template struct Class<Rgb888>;   \
  template struct Class<Rgb565>;   \
  template struct Class<Rgba5551>; \
  template struct Class<Rgbx5551>; \
  template struct Class<Rgba4444>; \
  template struct Class<Rgbx4444>;

CORVA_G_INSTANTIATE(OpAssignStdImplementation)
CORVA_G_INSTANTIATE(OpDrawStdImplementation)
CORVA_G_INSTANTIATE(BOpAlphaKImplementation)
CORVA_G_INSTANTIATE(UOpFillStdImplementation)
CORVA_G_INSTANTIATE(UOpHLineStdImplementation)
CORVA_G_INSTANTIATE(UOpVLineStdImplementation)
CORVA_G_INSTANTIATE(UOpLineStdImplementation)

}  // namespace corva::g
