// Pixel types, channel tables, palettes and per-pixel conversion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace corva::g {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "pixel values are little-endian words in memory");

// Pixel type codes.
namespace pel_type {
constexpr int32_t none = 0;
constexpr int32_t rgb888 = 1;
constexpr int32_t rgbx8888 = 2;
constexpr int32_t rgba8888 = 3;
constexpr int32_t rgb565 = 4;
constexpr int32_t rgbx5551 = 5;
constexpr int32_t rgba5551 = 6;
constexpr int32_t rgbx4444 = 7;
constexpr int32_t rgba4444 = 8;
constexpr int32_t indexed = 9;
constexpr int32_t type10 = 10;
constexpr int32_t type11 = 11;
constexpr int32_t type12 = 12;
}  // namespace pel_type

// Bytes per pixel, indexed by the type code.
inline constexpr int32_t pel_size[13] = {4, 3, 4, 4, 2, 2, 2, 2, 2, 1, 2, 4, 2};

// Bytes per pixel of any code; codes outside the table count 4 like type 0.
constexpr int32_t pel_size_of(int32_t type) {
  return type >= 0 && type <= 12 ? pel_size[type] : 4;
}

constexpr bool is_colour_type(int32_t type) { return type >= 1 && type <= 8; }

// ---------------------------------------------------------------------------
// Channel tables: out = nearest integer of v * (2^d - 1) / (2^s - 1).

namespace detail {
template <int S, int D>
constexpr std::array<uint8_t, (1u << S)> make_channel_table() {
  std::array<uint8_t, (1u << S)> t{};
  constexpr uint32_t smax = (1u << S) - 1;
  constexpr uint32_t dmax = (1u << D) - 1;
  for (uint32_t v = 0; v <= smax; ++v) t[v] = static_cast<uint8_t>((2 * v * dmax + smax) / (2 * smax));
  return t;
}
}  // namespace detail

template <int S, int D>
struct ChannelTable {
  static_assert(S != D, "equal widths copy the value");
  static constexpr std::array<uint8_t, (1u << S)> values = detail::make_channel_table<S, D>();
};

// The sixteen tables that exist; nullptr for any other pair.
const uint8_t* channel_table(int s, int d);

// One channel from width S to width D.
template <int S, int D>
inline uint32_t convert_channel(uint32_t v) {
  if constexpr (S == D)
    return v;
  else
    return ChannelTable<S, D>::values[v];
}

// ---------------------------------------------------------------------------
// Pixel structs: the format tags of the per-format templates. Each holds the
// pixel's bytes and describes its layout as a little-endian value.

template <int32_t Type, int Bytes, int RB, int RS, int GB, int GS, int BB, int BS, int AB, int AS,
          uint32_t XMask>
struct PixelLayout {
  static constexpr int32_t type = Type;
  static constexpr int bytes = Bytes;
  static constexpr int r_bits = RB, r_shift = RS;
  static constexpr int g_bits = GB, g_shift = GS;
  static constexpr int b_bits = BB, b_shift = BS;
  static constexpr int a_bits = AB, a_shift = AS;
  // Bits without meaning (x bits).
  static constexpr uint32_t x_mask = XMask;
  // Every bit of the value.
  static constexpr uint32_t value_mask = Bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * Bytes)) - 1;
  // Bits that carry a channel: what key tests compare.
  static constexpr uint32_t key_mask = value_mask & ~XMask;
  static constexpr uint32_t r_max = (1u << RB) - 1;
  static constexpr uint32_t g_max = (1u << GB) - 1;
  static constexpr uint32_t b_max = (1u << BB) - 1;
  static constexpr uint32_t a_max = AB ? (1u << AB) - 1 : 0;
  static constexpr uint32_t r_mask = r_max << RS;
  static constexpr uint32_t g_mask = g_max << GS;
  static constexpr uint32_t b_mask = b_max << BS;
  static constexpr uint32_t a_mask = a_max << AS;

  uint8_t raw[Bytes];
};

struct Rgb888 : PixelLayout<1, 3, 8, 16, 8, 8, 8, 0, 0, 0, 0> {};
struct Rgbx8888 : PixelLayout<2, 4, 8, 16, 8, 8, 8, 0, 0, 0, 0xFF000000u> {};
struct Rgba8888 : PixelLayout<3, 4, 8, 16, 8, 8, 8, 0, 8, 24, 0> {};
struct Rgb565 : PixelLayout<4, 2, 5, 11, 6, 5, 5, 0, 0, 0, 0> {};
struct Rgbx5551 : PixelLayout<5, 2, 5, 10, 5, 5, 5, 0, 0, 0, 0x8000u> {};
struct Rgba5551 : PixelLayout<6, 2, 5, 10, 5, 5, 5, 0, 1, 15, 0> {};
struct Rgbx4444 : PixelLayout<7, 2, 4, 8, 4, 4, 4, 0, 0, 0, 0xF000u> {};
struct Rgba4444 : PixelLayout<8, 2, 4, 8, 4, 4, 4, 0, 4, 12, 0> {};

static_assert(sizeof(Rgb888) == 3 && sizeof(Rgbx8888) == 4 && sizeof(Rgb565) == 2);

// Unaligned little-endian loads and stores of a pixel value.
template <int Bytes>
inline uint32_t load_pixel(const uint8_t* p) {
  if constexpr (Bytes == 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  } else if constexpr (Bytes == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  } else if constexpr (Bytes == 3) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  } else {
    return p[0];
  }
}

template <int Bytes>
inline void store_pixel(uint8_t* p, uint32_t v) {
  if constexpr (Bytes == 4) {
    std::memcpy(p, &v, 4);
  } else if constexpr (Bytes == 2) {
    uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
  } else if constexpr (Bytes == 3) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
  } else {
    p[0] = static_cast<uint8_t>(v);
  }
}

template <class F> inline uint32_t red_of(uint32_t v) { return (v >> F::r_shift) & F::r_max; }
template <class F> inline uint32_t green_of(uint32_t v) { return (v >> F::g_shift) & F::g_max; }
template <class F> inline uint32_t blue_of(uint32_t v) { return (v >> F::b_shift) & F::b_max; }
template <class F> inline uint32_t alpha_of(uint32_t v) {
  if constexpr (F::a_bits == 0)
    return 0;
  else
    return (v >> F::a_shift) & F::a_max;
}

// Colour channels of S converted to the widths of T and packed into T's
// layout. Alpha: converted when both have it, all ones when only T has it.
// x bits of the result are zero.
template <class T, class S>
inline uint32_t convert_channels(uint32_t s) {
  uint32_t v = convert_channel<S::r_bits, T::r_bits>(red_of<S>(s)) << T::r_shift |
               convert_channel<S::g_bits, T::g_bits>(green_of<S>(s)) << T::g_shift |
               convert_channel<S::b_bits, T::b_bits>(blue_of<S>(s)) << T::b_shift;
  if constexpr (T::a_bits != 0) {
    if constexpr (S::a_bits != 0)
      v |= convert_channel<S::a_bits, T::a_bits>(alpha_of<S>(s)) << T::a_shift;
    else
      v |= T::a_mask;
  }
  return v;
}

// True when the converting copy stores the whole source pixel unchanged.
template <class T, class S>
constexpr bool copies_whole =
    std::is_same_v<T, S> || (std::is_same_v<T, Rgbx8888> && std::is_same_v<S, Rgba8888>);

// A source pixel as the converting copy stores it over the target pixel q:
// whole pixels where the types allow, otherwise the converted channels with
// the target's x bits kept.
template <class T, class S>
inline uint32_t convert_copy(uint32_t s, uint32_t q) {
  if constexpr (copies_whole<T, S>)
    return s;
  else
    return convert_channels<T, S>(s) | (q & T::x_mask);
}

// One pixel value between colour types 1-8; 0 when either type is another code.
uint32_t convert_value(uint32_t value, int32_t source_type, int32_t target_type);

// One pixel given by its bytes (pel_size of the source type of them).
uint32_t convert_pixel(const void* source, int32_t source_type, int32_t target_type);

// Calls f.template operator()<F>() with the pixel struct of a colour type;
// returns false for codes outside 1-8.
template <class Fn>
inline bool with_pixel_type(int32_t type, Fn&& f) {
  switch (type) {
    case 1: f(Rgb888{}); return true;
    case 2: f(Rgbx8888{}); return true;
    case 3: f(Rgba8888{}); return true;
    case 4: f(Rgb565{}); return true;
    case 5: f(Rgbx5551{}); return true;
    case 6: f(Rgba5551{}); return true;
    case 7: f(Rgbx4444{}); return true;
    case 8: f(Rgba4444{}); return true;
    default: return false;
  }
}

// ---------------------------------------------------------------------------

class Palette {
public:
  Palette() = default;
  Palette(int32_t entry_type, uint32_t count, const void* entries);
  Palette(const Palette& other) { *this = other; }
  Palette& operator=(const Palette& other);
  ~Palette() = default;

  int32_t entry_type() const { return entry_type_; }
  uint32_t count() const { return count_; }
  const uint8_t* entries() const { return entries_.data(); }

  // The entry at the index converted to the target type; 0 for an entry type
  // outside 1-8 and for an index at or beyond the count.
  uint32_t convert_entry(uint32_t index, int32_t target_type) const;

  // The entries converted to the target type, one pixel of that type per
  // index. The table always holds at least 256 pixels: indices at or beyond
  // the count read zero pixels, so any index byte stays inside it. Cached
  // until the next call with another type or a copy into the palette.
  const uint8_t* converted(int32_t target_type);
  const uint8_t* entries_as(int32_t target_type) { return converted(target_type); }
  int32_t converted_type() const { return converted_type_; }

  // Index of the entry nearest to a 0xAARRGGBB colour (alpha ignored).
  uint32_t nearest(uint32_t colour) const;

  // The entry as bytes red, green, blue, alpha.
  void entry_rgba(uint8_t* out, uint32_t index) const;

private:
  int32_t entry_type_ = 0;
  uint32_t count_ = 0;
  std::vector<uint8_t> entries_;
  std::vector<uint8_t> converted_;
  int32_t converted_type_ = 0;
};

class PelFmt {
public:
  PelFmt() = default;
  explicit PelFmt(int32_t type) : type(type) {}
  // Borrows the palette.
  PelFmt(int32_t type, Palette* palette) : type(type), palette(palette) {}
  PelFmt(const PelFmt& other) { *this = other; }
  PelFmt& operator=(const PelFmt& other);
  virtual ~PelFmt();

  // One pixel of this format (an index with a palette) as a pixel of the target type.
  uint32_t decode(uint32_t value, int32_t target_type) const;
  // The pixel of this format closest to a 0xAARRGGBB colour.
  uint32_t encode(uint32_t colour) const;

  int32_t type = 0;
  Palette* palette = nullptr;
  uint32_t owns_palette = 0;
};

}  // namespace corva::g
