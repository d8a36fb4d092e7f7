// Colour collectors (fixed-point averages of samples) and the samplers that
// feed them from a source at fractional positions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "c/g/PelFmt.h"

namespace corva::g {

namespace detail {

// Sums of the colour channels (and alpha when Alpha) of pixel struct F, each
// in 16.16 fixed point at the channel's own width.
template <class F, bool Alpha>
struct CollectorSums {
  int64_t red = 0;
  int64_t green = 0;
  int64_t blue = 0;
  int64_t alpha = 0;  // used by the RGBA classes only
  uint32_t count = 0;

  void add_whole(uint32_t p) {
    red += int64_t(red_of<F>(p)) << 16;
    green += int64_t(green_of<F>(p)) << 16;
    blue += int64_t(blue_of<F>(p)) << 16;
    if constexpr (Alpha) alpha += int64_t(alpha_of<F>(p)) << 16;
    ++count;
  }

  void add_pair(uint32_t p0, uint32_t p1, uint32_t t) {
    const uint32_t u = 65536 - t;
    red += red_of<F>(p0) * u + red_of<F>(p1) * t;
    green += green_of<F>(p0) * u + green_of<F>(p1) * t;
    blue += blue_of<F>(p0) * u + blue_of<F>(p1) * t;
    if constexpr (Alpha) alpha += alpha_of<F>(p0) * u + alpha_of<F>(p1) * t;
    ++count;
  }

  // Top pair weighted by tx_top, bottom pair by tx_bottom, rows by ty.
  void add_quad(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t tx_top,
                uint32_t tx_bottom, uint32_t ty) {
    auto mix = [&](uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11) {
      const uint64_t top = uint64_t(c00) * (65536 - tx_top) + uint64_t(c10) * tx_top;
      const uint64_t bottom = uint64_t(c01) * (65536 - tx_bottom) + uint64_t(c11) * tx_bottom;
      return int64_t((top * (65536 - ty) + bottom * ty) >> 16);
    };
    red += mix(red_of<F>(p00), red_of<F>(p10), red_of<F>(p01), red_of<F>(p11));
    green += mix(green_of<F>(p00), green_of<F>(p10), green_of<F>(p01), green_of<F>(p11));
    blue += mix(blue_of<F>(p00), blue_of<F>(p10), blue_of<F>(p01), blue_of<F>(p11));
    if constexpr (Alpha) alpha += mix(alpha_of<F>(p00), alpha_of<F>(p10), alpha_of<F>(p01), alpha_of<F>(p11));
    ++count;
  }

  // The mean as a pixel of F (x bits zero); resets the sums. No samples: 0.
  uint32_t take() {
    uint32_t out = 0;
    if (count != 0) {
      const int64_t n = count;
      out = uint32_t((red / n) >> 16) << F::r_shift | uint32_t((green / n) >> 16) << F::g_shift |
            uint32_t((blue / n) >> 16) << F::b_shift;
      if constexpr (Alpha) out |= uint32_t((alpha / n) >> 16) << F::a_shift;
    }
    red = green = blue = alpha = 0;
    count = 0;
    return out;
  }
};

}  // namespace detail

// Averages every sample.
template <class F, bool Alpha>
class PlainCollector {
public:
  virtual ~PlainCollector() = default;

  void add(uint32_t p) { sums.add_whole(p); }
  void add_linear(uint32_t p0, uint32_t p1, uint32_t t) { sums.add_pair(p0, p1, t); }
  void add_bilinear(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t tx, uint32_t ty) {
    sums.add_quad(p00, p10, p01, p11, tx, tx, ty);
  }
  // Writes the mean and resets.
  uint32_t average() { return sums.take(); }
  uint32_t count() const { return sums.count; }

  detail::CollectorSums<F, Alpha> sums;
};

// Leaves out the void colour; answers it when nothing else came.
template <class F, bool Alpha>
class VoidCollector {
public:
  explicit VoidCollector(uint32_t void_colour) : void_colour(void_colour & F::value_mask) {}
  virtual ~VoidCollector() = default;

  bool is_void(uint32_t p) const { return ((p ^ void_colour) & F::key_mask) == 0; }

  void add(uint32_t p) {
    if (!is_void(p)) sums.add_whole(p);
  }
  void add_linear(uint32_t p0, uint32_t p1, uint32_t t) {
    const bool v0 = is_void(p0), v1 = is_void(p1);
    if (v0 && v1) return;
    sums.add_pair(p0, p1, v0 ? 65536 : v1 ? 0 : t);
  }
  void add_bilinear(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t tx, uint32_t ty) {
    const bool v00 = is_void(p00), v10 = is_void(p10), v01 = is_void(p01), v11 = is_void(p11);
    uint32_t top = tx, bottom = tx;
    bool top_gone = false;
    if (v00 && v10) {
      ty = 65536;
      top_gone = true;
    } else if (v00) {
      top = 65536;
    } else if (v10) {
      top = 0;
    }
    if (v01 && v11) {
      if (top_gone) return;
      ty = 0;
    } else if (v01) {
      bottom = 65536;
    } else if (v11) {
      bottom = 0;
    }
    sums.add_quad(p00, p10, p01, p11, top, bottom, ty);
  }
  uint32_t average() { return sums.count == 0 ? void_colour : sums.take(); }
  uint32_t count() const { return sums.count; }

  detail::CollectorSums<F, Alpha> sums;
  uint32_t void_colour;
};

template <class F> class RGBCollector : public PlainCollector<F, false> {};
template <class F> class RGBACollector : public PlainCollector<F, true> {};
template <class F> class RGBCollectorVoid : public VoidCollector<F, false> {
public:
  explicit RGBCollectorVoid(uint32_t void_colour) : VoidCollector<F, false>(void_colour) {}
};
template <class F> class RGBACollectorVoid : public VoidCollector<F, true> {
public:
  explicit RGBACollectorVoid(uint32_t void_colour) : VoidCollector<F, true>(void_colour) {}
};

// The collector of a pixel struct: RGBA classes for the types with alpha.
template <class F, bool Keyed>
using CollectorOf = std::conditional_t<
    Keyed, std::conditional_t<(F::a_bits > 0), RGBACollectorVoid<F>, RGBCollectorVoid<F>>,
    std::conditional_t<(F::a_bits > 0), RGBACollector<F>, RGBCollector<F>>>;

// ---------------------------------------------------------------------------
// Samplers. Positions are 16.16 fixed point; an axis either wraps (the
// neighbour of the last column or row is 0, a coordinate at or beyond the
// size is reduced once) or is clamped (the neighbour is the next column or
// row, and never lies beyond the image: at the last one it is the pixel itself).

struct SourcePixels {
  const uint8_t* pixels;
  int32_t pitch;
  int32_t width;
  int32_t height;
};

namespace detail {

template <bool Wrap>
inline void axis(int32_t position, int32_t size, int32_t& at, int32_t& next) {
  at = position >> 16;
  if constexpr (Wrap) {
    if (at >= size) at -= size;
    next = at + 1 == size ? 0 : at + 1;
  } else {
    next = at + 1 < size ? at + 1 : at;
  }
}

template <class F>
inline uint32_t read(const SourcePixels& s, int32_t x, int32_t y) {
  return load_pixel<F::bytes>(s.pixels + ptrdiff_t(s.pitch) * y + ptrdiff_t(F::bytes) * x);
}

}  // namespace detail

template <class F, bool WrapX, bool WrapY, class C>
inline void sample_point(const SourcePixels& s, int32_t x, int32_t y, C& c) {
  int32_t xi, xn, yi, yn;
  detail::axis<WrapX>(x, s.width, xi, xn);
  detail::axis<WrapY>(y, s.height, yi, yn);
  c.add(detail::read<F>(s, xi, yi));
}

template <class F, bool WrapX, bool WrapY, class C>
inline void sample_pair_x(const SourcePixels& s, int32_t x, int32_t y, C& c) {
  int32_t xi, xn, yi, yn;
  detail::axis<WrapX>(x, s.width, xi, xn);
  detail::axis<WrapY>(y, s.height, yi, yn);
  c.add_linear(detail::read<F>(s, xi, yi), detail::read<F>(s, xn, yi), uint32_t(x) & 0xFFFF);
}

template <class F, bool WrapX, bool WrapY, class C>
inline void sample_pair_y(const SourcePixels& s, int32_t x, int32_t y, C& c) {
  int32_t xi, xn, yi, yn;
  detail::axis<WrapX>(x, s.width, xi, xn);
  detail::axis<WrapY>(y, s.height, yi, yn);
  c.add_linear(detail::read<F>(s, xi, yi), detail::read<F>(s, xi, yn), uint32_t(y) & 0xFFFF);
}

template <class F, bool WrapX, bool WrapY, class C>
inline void sample_bilinear(const SourcePixels& s, int32_t x, int32_t y, C& c) {
  int32_t xi, xn, yi, yn;
  detail::axis<WrapX>(x, s.width, xi, xn);
  detail::axis<WrapY>(y, s.height, yi, yn);
  c.add_bilinear(detail::read<F>(s, xi, yi), detail::read<F>(s, xn, yi), detail::read<F>(s, xi, yn),
                 detail::read<F>(s, xn, yn), uint32_t(x) & 0xFFFF, uint32_t(y) & 0xFFFF);
}

}  // namespace corva::g
