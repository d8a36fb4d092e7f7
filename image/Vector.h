// Vector forms of the hot row loops. Each works on the leftmost columns of a
// block, a whole number of vector steps wide, and returns how many columns it
// did (0 when it has no form for the formats or the level); the caller runs
// the plain loop of Loops.h on the columns that remain. Results equal the
// plain loops bit for bit.
#pragma once

#include <cstdint>
#include <type_traits>

#include "c/g/VectorLevel.h"
#include "image/Loops.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define CORVA_G_VECTOR_X86 1
#endif

namespace corva::g::detail {

// Channel widths from 8 bits to D: nearest of c x (2^D - 1) / 255, as
// (c x m + k) >> shift with constants that match the tables on every value;
// c x m + k stays below 65536, so it runs in 16-bit lanes.
template <int D> struct Narrow;
template <> struct Narrow<1> { static constexpr uint32_t m = 1, k = 0, shift = 7; };
template <> struct Narrow<4> { static constexpr uint32_t m = 15, k = 135, shift = 8; };
template <> struct Narrow<5> { static constexpr uint32_t m = 249, k = 1014, shift = 11; };
template <> struct Narrow<6> { static constexpr uint32_t m = 253, k = 505, shift = 10; };

template <int D>
constexpr uint32_t narrow_from_8(uint32_t c) {
  static_assert(255 * Narrow<D>::m + Narrow<D>::k < 65536);
  return (c * Narrow<D>::m + Narrow<D>::k) >> Narrow<D>::shift;
}

// Channel widths from S bits to 8: nearest of c x 255 / (2^S - 1), as
// (c x m + k) >> shift with constants that match the tables on every value.
template <int S> struct Widen;
template <> struct Widen<1> { static constexpr uint32_t m = 255, k = 0, shift = 0; };
template <> struct Widen<4> { static constexpr uint32_t m = 17, k = 0, shift = 0; };
template <> struct Widen<5> { static constexpr uint32_t m = 527, k = 23, shift = 6; };
template <> struct Widen<6> { static constexpr uint32_t m = 259, k = 33, shift = 6; };
template <> struct Widen<8> { static constexpr uint32_t m = 1, k = 0, shift = 0; };

template <int S>
constexpr uint32_t widen_to_8(uint32_t c) {
  return (c * Widen<S>::m + Widen<S>::k) >> Widen<S>::shift;
}

// Both forms checked against the tables on every value when this compiles.
template <int S>
constexpr bool widen_matches_table() {
  for (uint32_t v = 0; v < (1u << S); ++v)
    if (widen_to_8<S>(v) != ChannelTable<S, 8>::values[v]) return false;
  return true;
}
template <int D>
constexpr bool narrow_matches_table() {
  for (uint32_t v = 0; v < 256; ++v)
    if (narrow_from_8<D>(v) != ChannelTable<8, D>::values[v]) return false;
  return true;
}
static_assert(widen_matches_table<1>() && widen_matches_table<4>() && widen_matches_table<5>() &&
              widen_matches_table<6>());
static_assert(narrow_matches_table<1>() && narrow_matches_table<4>() && narrow_matches_table<5>() &&
              narrow_matches_table<6>());

template <class F>
constexpr bool is_8888 = std::is_same_v<F, Rgbx8888> || std::is_same_v<F, Rgba8888>;
template <class F>
constexpr bool is_16 = F::bytes == 2;

// True when no byte of the target rows is also a byte of the source rows:
// the vector loops read a step of source before they write, so they run only
// on blocks that cannot see their own stores.
inline bool disjoint(const Block& b, int target_bytes, int source_bytes) {
  auto span = [&](const uint8_t* p, int32_t pitch, int bytes, uintptr_t& lo, uintptr_t& hi) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(p);
    const uintptr_t last = reinterpret_cast<uintptr_t>(p + ptrdiff_t(pitch) * (b.height - 1));
    lo = first < last ? first : last;
    hi = (first < last ? last : first) + uintptr_t(b.width) * uintptr_t(bytes);
  };
  uintptr_t tl, th, sl, sh;
  span(b.target, b.target_pitch, target_bytes, tl, th);
  span(b.source, b.source_pitch, source_bytes, sl, sh);
  return th <= sl || sh <= tl;
}

// The columns from `done` on, for the plain loop.
inline Block rest_of(const Block& b, int32_t done, int target_bytes, int source_bytes) {
  return Block{b.target + ptrdiff_t(done) * target_bytes, b.target_pitch,
               b.source + ptrdiff_t(done) * source_bytes, b.source_pitch, b.width - done, b.height};
}

#if CORVA_G_VECTOR_X86

// ---------------------------------------------------------------------------
// SSE2 (every x86-64 CPU).

// Lane constants of the conversion of 32-bit pixels (8 bits a channel) to a
// 16-bit type. A pixel is two 16-bit lanes: red and blue masked out of it
// ([blue, red]) narrow together, as do green and alpha shifted down by 8
// ([green, alpha]): (c x m + k) x 2^(16 - shift) >> 16 is (c x m + k) >>
// shift with the shift chosen per lane. A multiply-add then puts each
// narrowed channel at its place in the low 16 bits of the pixel.
template <class T, class S>
struct To16 {
  static constexpr bool alpha = T::a_bits != 0 && S::a_bits != 0;
  static constexpr uint32_t rb_m = Narrow<T::b_bits>::m, rb_k = Narrow<T::b_bits>::k;
  static constexpr uint32_t rb_p = 1u << (16 - Narrow<T::b_bits>::shift);
  static constexpr uint32_t g_m = Narrow<T::g_bits>::m, g_k = Narrow<T::g_bits>::k;
  static constexpr uint32_t g_p = 1u << (16 - Narrow<T::g_bits>::shift);
  static constexpr uint32_t a_m = alpha ? Narrow<T::a_bits ? T::a_bits : 1>::m : 0;
  static constexpr uint32_t a_k = alpha ? Narrow<T::a_bits ? T::a_bits : 1>::k : 0;
  static constexpr uint32_t a_p = 1u << (16 - Narrow<T::a_bits ? T::a_bits : 1>::shift);
  static constexpr int32_t place_b = 1 << T::b_shift, place_r = 1 << T::r_shift;
  static constexpr int32_t place_g = 1 << T::g_shift, place_a = alpha ? 1 << T::a_shift : 0;
  static_assert(T::r_bits == T::b_bits && S::r_shift == 16 && S::b_shift == 0 && S::g_shift == 8);
};

// Two 16-bit values as the two lanes of a 32-bit lane.
constexpr int32_t lanes(uint32_t low, uint32_t high) { return int32_t(low | high << 16); }

namespace sse2 {

inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// S-bit channel values in 16-bit lanes widened to 8 bits.
template <int S>
inline __m128i widen(__m128i c) {
  if constexpr (S == 8) return c;
  const __m128i y = _mm_mullo_epi16(c, _mm_set1_epi16(short(Widen<S>::m)));
  if constexpr (Widen<S>::shift == 0)
    return y;
  else
    return _mm_srli_epi16(_mm_add_epi16(y, _mm_set1_epi16(short(Widen<S>::k))), Widen<S>::shift);
}

template <class T, class S>
inline __m128i to_16_lanes(__m128i v) {
  using C = To16<T, S>;
  const __m128i rb = _mm_and_si128(v, _mm_set1_epi32(0x00FF00FF));
  const __m128i ga = _mm_srli_epi16(v, 8);
  const __m128i rbn = _mm_mulhi_epu16(
      _mm_add_epi16(_mm_mullo_epi16(rb, _mm_set1_epi16(short(C::rb_m))), _mm_set1_epi16(short(C::rb_k))),
      _mm_set1_epi16(short(C::rb_p)));
  const __m128i gan = _mm_mulhi_epu16(
      _mm_add_epi16(_mm_mullo_epi16(ga, _mm_set1_epi32(lanes(C::g_m, C::a_m))), _mm_set1_epi32(lanes(C::g_k, C::a_k))),
      _mm_set1_epi32(lanes(C::g_p, C::a_p)));
  const __m128i sum = _mm_add_epi32(_mm_madd_epi16(rbn, _mm_set1_epi32(lanes(C::place_b, C::place_r))),
                                    _mm_madd_epi16(gan, _mm_set1_epi32(lanes(C::place_g, C::place_a))));
  // Low 16 bits sign-extended, so that the saturating pack keeps them.
  return _mm_srai_epi32(_mm_slli_epi32(sum, 16), 16);
}

// 32-bit pixels (8 bits a channel) to a 16-bit type: 8 pixels a step.
template <class T, class S, bool Keyed>
int32_t copy_to_16(const Block& b, uint32_t key) {
  const int32_t n = b.width & ~7;
  if (n == 0) return 0;
  const __m128i k = _mm_set1_epi32(int(key & S::key_mask)), km = _mm_set1_epi32(int(S::key_mask));
  const __m128i x_bits = _mm_set1_epi16(short(T::x_mask));
  const __m128i a_bits = _mm_set1_epi16(short(T::a_bits != 0 && S::a_bits == 0 ? T::a_mask : 0));
  for_each_row(b, [&](uint8_t* t, const uint8_t* s) {
    for (int32_t x = 0; x < n; x += 8) {
      const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
      const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x + 16));
      __m128i out = _mm_packs_epi32(to_16_lanes<T, S>(s0), to_16_lanes<T, S>(s1));
      if constexpr (T::a_bits != 0 && S::a_bits == 0) out = _mm_or_si128(out, a_bits);
      uint8_t* tp = t + 2 * x;
      if constexpr (Keyed || T::x_mask != 0) {
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tp));
        if constexpr (T::x_mask != 0) out = _mm_or_si128(out, _mm_and_si128(q, x_bits));
        if constexpr (Keyed) {
          const __m128i m0 = _mm_cmpeq_epi32(_mm_and_si128(s0, km), k);
          const __m128i m1 = _mm_cmpeq_epi32(_mm_and_si128(s1, km), k);
          out = select(_mm_packs_epi32(m0, m1), q, out);
        }
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(tp), out);
    }
  });
  return n;
}

// A 16-bit type to 32-bit pixels: 8 pixels a step.
template <class T, class S, bool Keyed>
int32_t copy_from_16(const Block& b, uint32_t key) {
  const int32_t n = b.width & ~7;
  if (n == 0) return 0;
  const __m128i k = _mm_set1_epi16(short(key & S::key_mask)), km = _mm_set1_epi16(short(S::key_mask));
  const __m128i x_bits = _mm_set1_epi32(int(T::x_mask));
  for_each_row(b, [&](uint8_t* t, const uint8_t* s) {
    for (int32_t x = 0; x < n; x += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * x));
      auto channel = [&](int shift, uint32_t max) {
        return _mm_and_si128(_mm_srli_epi16(v, shift), _mm_set1_epi16(short(max)));
      };
      const __m128i r = widen<S::r_bits>(channel(S::r_shift, S::r_max));
      const __m128i g = widen<S::g_bits>(channel(S::g_shift, S::g_max));
      const __m128i bl = widen<S::b_bits>(channel(S::b_shift, S::b_max));
      __m128i a = _mm_setzero_si128();
      if constexpr (T::a_bits != 0) {
        if constexpr (S::a_bits != 0)
          a = widen<S::a_bits>(channel(S::a_shift, S::a_max));
        else
          a = _mm_set1_epi16(0xFF);
      }
      const __m128i gb = _mm_or_si128(bl, _mm_slli_epi16(g, 8));
      const __m128i ar = _mm_or_si128(r, _mm_slli_epi16(a, 8));
      __m128i lo = _mm_unpacklo_epi16(gb, ar), hi = _mm_unpackhi_epi16(gb, ar);
      uint8_t* tp = t + 4 * x;
      if constexpr (Keyed || T::x_mask != 0) {
        const __m128i q0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tp));
        const __m128i q1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tp + 16));
        if constexpr (T::x_mask != 0) {
          lo = _mm_or_si128(lo, _mm_and_si128(q0, x_bits));
          hi = _mm_or_si128(hi, _mm_and_si128(q1, x_bits));
        }
        if constexpr (Keyed) {
          const __m128i m = _mm_cmpeq_epi16(_mm_and_si128(v, km), k);
          lo = select(_mm_unpacklo_epi16(m, m), q0, lo);
          hi = select(_mm_unpackhi_epi16(m, m), q1, hi);
        }
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(tp), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(tp + 16), hi);
    }
  });
  return n;
}

// Colour bytes of q moved towards p by 16-bit weights wa (and 256 - wa):
// (q x (256 - a) >> 8) + (p x a >> 8) in 16-bit lanes; the products stay
// below 65536. Byte 3 of each result pixel is left for the caller.
inline __m128i blend_half(__m128i q, __m128i p, __m128i wa) {
  const __m128i wq = _mm_sub_epi16(_mm_set1_epi16(256), wa);
  return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(q, wq), 8), _mm_srli_epi16(_mm_mullo_epi16(p, wa), 8));
}

// The draw of Rgba8888 over a 32-bit target: 4 pixels a step.
template <bool Keyed>
int32_t draw_8888(const Block& b, uint32_t key) {
  const int32_t n = b.width & ~3;
  if (n == 0) return 0;
  const __m128i top = _mm_set1_epi32(int(0xFF000000u)), k = _mm_set1_epi32(int(key));
  const __m128i z = _mm_setzero_si128();
  for_each_row(b, [&](uint8_t* t, const uint8_t* s) {
    for (int32_t x = 0; x < n; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
      const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 4 * x));
      const __m128i vl = _mm_unpacklo_epi8(v, z), vh = _mm_unpackhi_epi8(v, z);
      const __m128i al = _mm_shufflehi_epi16(_mm_shufflelo_epi16(vl, 0xFF), 0xFF);
      const __m128i ah = _mm_shufflehi_epi16(_mm_shufflelo_epi16(vh, 0xFF), 0xFF);
      const __m128i rl = blend_half(_mm_unpacklo_epi8(q, z), vl, al);
      const __m128i rh = blend_half(_mm_unpackhi_epi8(q, z), vh, ah);
      __m128i r = select(top, q, _mm_packus_epi16(rl, rh));
      // Alpha 255 takes the source pixel whole.
      r = select(_mm_cmpeq_epi32(_mm_and_si128(v, top), top), v, r);
      if constexpr (Keyed) r = select(_mm_cmpeq_epi32(v, k), q, r);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 4 * x), r);
    }
  });
  return n;
}

// Constant-alpha blend between 32-bit types: p = (v & keep) | add, the
// colour bytes weighted by a (0-256), byte 3 from q; whole p when Whole.
template <bool Keyed, bool Whole>
int32_t blend_8888(const Block& b, uint32_t a, uint32_t keep, uint32_t add, uint32_t key, uint32_t key_mask) {
  const int32_t n = b.width & ~3;
  if (n == 0) return 0;
  const __m128i top = _mm_set1_epi32(int(0xFF000000u));
  const __m128i pk = _mm_set1_epi32(int(keep)), pa = _mm_set1_epi32(int(add));
  const __m128i k = _mm_set1_epi32(int(key & key_mask)), km = _mm_set1_epi32(int(key_mask));
  const __m128i w = _mm_set1_epi16(short(a)), z = _mm_setzero_si128();
  for_each_row(b, [&](uint8_t* t, const uint8_t* s) {
    for (int32_t x = 0; x < n; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
      const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 4 * x));
      const __m128i p = _mm_or_si128(_mm_and_si128(v, pk), pa);
      __m128i r;
      if constexpr (Whole) {
        r = p;
      } else {
        const __m128i rl = blend_half(_mm_unpacklo_epi8(q, z), _mm_unpacklo_epi8(p, z), w);
        const __m128i rh = blend_half(_mm_unpackhi_epi8(q, z), _mm_unpackhi_epi8(p, z), w);
        r = select(top, q, _mm_packus_epi16(rl, rh));
      }
      if constexpr (Keyed) r = select(_mm_cmpeq_epi32(_mm_and_si128(v, km), k), q, r);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 4 * x), r);
    }
  });
  return n;
}

}  // namespace sse2

// ---------------------------------------------------------------------------
// AVX2, where the CPU has it: the same arithmetic on twice the pixels. The
// functions carry their own target, so the rest of the build stays SSE2; their
// loops are written out (a lambda would not take the target with it).

namespace avx2 {

#define CORVA_G_AVX2 __attribute__((target("avx2")))

CORVA_G_AVX2 inline __m256i select(__m256i mask, __m256i yes, __m256i no) {
  return _mm256_blendv_epi8(no, yes, mask);
}

CORVA_G_AVX2 inline __m256i blend_half(__m256i q, __m256i p, __m256i wa) {
  const __m256i wq = _mm256_sub_epi16(_mm256_set1_epi16(256), wa);
  return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(q, wq), 8),
                          _mm256_srli_epi16(_mm256_mullo_epi16(p, wa), 8));
}

// The draw of Rgba8888 over a 32-bit target: 8 pixels a step.
template <bool Keyed>
CORVA_G_AVX2 int32_t draw_8888(const Block& b, uint32_t key) {
  const int32_t n = b.width & ~7;
  if (n == 0) return 0;
  const __m256i top = _mm256_set1_epi32(int(0xFF000000u)), k = _mm256_set1_epi32(int(key));
  const __m256i z = _mm256_setzero_si256();
  // Byte 3 of each pixel (its alpha) to all four 16-bit lanes of the pixel.
  const __m256i spread = _mm256_setr_epi8(6, -1, 6, -1, 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1,
                                          6, -1, 6, -1, 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1);
  for (int32_t y = 0; y < b.height; ++y) {
    uint8_t* t = b.target + ptrdiff_t(b.target_pitch) * y;
    const uint8_t* s = b.source + ptrdiff_t(b.source_pitch) * y;
    for (int32_t x = 0; x < n; x += 8) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
      const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + 4 * x));
      const __m256i vl = _mm256_unpacklo_epi8(v, z), vh = _mm256_unpackhi_epi8(v, z);
      const __m256i al = _mm256_shuffle_epi8(vl, spread), ah = _mm256_shuffle_epi8(vh, spread);
      const __m256i rl = blend_half(_mm256_unpacklo_epi8(q, z), vl, al);
      const __m256i rh = blend_half(_mm256_unpackhi_epi8(q, z), vh, ah);
      __m256i r = select(top, q, _mm256_packus_epi16(rl, rh));
      r = select(_mm256_cmpeq_epi32(_mm256_and_si256(v, top), top), v, r);
      if constexpr (Keyed) r = select(_mm256_cmpeq_epi32(v, k), q, r);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + 4 * x), r);
    }
  }
  return n;
}

template <bool Keyed, bool Whole>
CORVA_G_AVX2 int32_t blend_8888(const Block& b, uint32_t a, uint32_t keep, uint32_t add, uint32_t key,
                                uint32_t key_mask) {
  const int32_t n = b.width & ~7;
  if (n == 0) return 0;
  const __m256i top = _mm256_set1_epi32(int(0xFF000000u));
  const __m256i pk = _mm256_set1_epi32(int(keep)), pa = _mm256_set1_epi32(int(add));
  const __m256i k = _mm256_set1_epi32(int(key & key_mask)), km = _mm256_set1_epi32(int(key_mask));
  const __m256i w = _mm256_set1_epi16(short(a)), z = _mm256_setzero_si256();
  for (int32_t y = 0; y < b.height; ++y) {
    uint8_t* t = b.target + ptrdiff_t(b.target_pitch) * y;
    const uint8_t* s = b.source + ptrdiff_t(b.source_pitch) * y;
    for (int32_t x = 0; x < n; x += 8) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
      const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + 4 * x));
      const __m256i p = _mm256_or_si256(_mm256_and_si256(v, pk), pa);
      __m256i r;
      if constexpr (Whole) {
        r = p;
      } else {
        const __m256i rl = blend_half(_mm256_unpacklo_epi8(q, z), _mm256_unpacklo_epi8(p, z), w);
        const __m256i rh = blend_half(_mm256_unpackhi_epi8(q, z), _mm256_unpackhi_epi8(p, z), w);
        r = select(top, q, _mm256_packus_epi16(rl, rh));
      }
      if constexpr (Keyed) r = select(_mm256_cmpeq_epi32(_mm256_and_si256(v, km), k), q, r);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + 4 * x), r);
    }
  }
  return n;
}

template <class T, class S>
CORVA_G_AVX2 inline __m256i to_16_sums(__m256i v) {
  using C = To16<T, S>;
  const __m256i rb = _mm256_and_si256(v, _mm256_set1_epi32(0x00FF00FF));
  const __m256i ga = _mm256_srli_epi16(v, 8);
  const __m256i rbn = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(rb, _mm256_set1_epi16(short(C::rb_m))),
                                                          _mm256_set1_epi16(short(C::rb_k))),
                                         _mm256_set1_epi16(short(C::rb_p)));
  const __m256i gan =
      _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(ga, _mm256_set1_epi32(lanes(C::g_m, C::a_m))),
                                          _mm256_set1_epi32(lanes(C::g_k, C::a_k))),
                         _mm256_set1_epi32(lanes(C::g_p, C::a_p)));
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(rbn, _mm256_set1_epi32(lanes(C::place_b, C::place_r))),
                                       _mm256_madd_epi16(gan, _mm256_set1_epi32(lanes(C::place_g, C::place_a))));
  return sum;
}

// Two registers of to_16_sums packed to 16-bit pixels (within 128-bit
// halves). Sums stay below 65536 and are not negative unless a channel sits
// at bit 15 (the multiply-add is signed there): then the low 16 bits are
// sign-extended first, so that the signed pack keeps them.
template <class T, class S>
CORVA_G_AVX2 inline __m256i pack_16(__m256i sum0, __m256i sum1) {
  if constexpr (To16<T, S>::alpha && T::a_shift == 15)
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(sum0, 16), 16),
                              _mm256_srai_epi32(_mm256_slli_epi32(sum1, 16), 16));
  else
    return _mm256_packus_epi32(sum0, sum1);
}

// 16 pixels a step; the pack works within 128-bit halves, and a permute of
// 64-bit quarters puts the pixels back in order.
template <class T, class S, bool Keyed>
CORVA_G_AVX2 int32_t copy_to_16(const Block& b, uint32_t key) {
  const int32_t n = b.width & ~15;
  if (n == 0) return 0;
  const __m256i k = _mm256_set1_epi32(int(key & S::key_mask)), km = _mm256_set1_epi32(int(S::key_mask));
  const __m256i x_bits = _mm256_set1_epi16(short(T::x_mask));
  const __m256i a_bits = _mm256_set1_epi16(short(T::a_bits != 0 && S::a_bits == 0 ? T::a_mask : 0));
  for (int32_t y = 0; y < b.height; ++y) {
    uint8_t* t = b.target + ptrdiff_t(b.target_pitch) * y;
    const uint8_t* s = b.source + ptrdiff_t(b.source_pitch) * y;
    for (int32_t x = 0; x < n; x += 16) {
      const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
      const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x + 32));
      const __m256i packed = pack_16<T, S>(to_16_sums<T, S>(s0), to_16_sums<T, S>(s1));
      __m256i out = _mm256_permute4x64_epi64(packed, 0xD8);
      if constexpr (T::a_bits != 0 && S::a_bits == 0) out = _mm256_or_si256(out, a_bits);
      uint8_t* tp = t + 2 * x;
      if constexpr (Keyed || T::x_mask != 0) {
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tp));
        if constexpr (T::x_mask != 0) out = _mm256_or_si256(out, _mm256_and_si256(q, x_bits));
        if constexpr (Keyed) {
          const __m256i m0 = _mm256_cmpeq_epi32(_mm256_and_si256(s0, km), k);
          const __m256i m1 = _mm256_cmpeq_epi32(_mm256_and_si256(s1, km), k);
          out = select(_mm256_permute4x64_epi64(_mm256_packs_epi32(m0, m1), 0xD8), q, out);
        }
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(tp), out);
    }
  }
  return n;
}

#undef CORVA_G_AVX2

}  // namespace avx2

#endif  // CORVA_G_VECTOR_X86

// ---------------------------------------------------------------------------
// Entries by format: the widest form the level allows.

template <class T, class S, bool Keyed>
int32_t copy_columns(const Block& b, uint32_t key, VectorLevel level) {
#if CORVA_G_VECTOR_X86
  if (level < VectorLevel::sse2 || !disjoint(b, T::bytes, S::bytes)) return 0;
  if constexpr (is_16<T> && is_8888<S>) {
    if (level >= VectorLevel::avx2) return avx2::copy_to_16<T, S, Keyed>(b, key);
    return sse2::copy_to_16<T, S, Keyed>(b, key);
  }
  else if constexpr (is_8888<T> && is_16<S>)
    return sse2::copy_from_16<T, S, Keyed>(b, key);
#endif
  (void)b, (void)key, (void)level;
  return 0;
}

template <class T, class S, bool Keyed>
int32_t draw_columns(const Block& b, uint32_t key, VectorLevel level) {
#if CORVA_G_VECTOR_X86
  if constexpr (is_8888<T> && std::is_same_v<S, Rgba8888>) {
    if (level < VectorLevel::sse2 || !disjoint(b, 4, 4)) return 0;
    if (level >= VectorLevel::avx2) return avx2::draw_8888<Keyed>(b, key);
    return sse2::draw_8888<Keyed>(b, key);
  }
#endif
  (void)b, (void)key, (void)level;
  return 0;
}

// Constant-alpha blend, rule general or plain, between 32-bit types.
template <class T, class S, bool Keyed, Rule R>
int32_t blend_columns(const Block& b, uint32_t a, uint32_t key, VectorLevel level) {
#if CORVA_G_VECTOR_X86
  if constexpr (is_8888<T> && is_8888<S> && R != Rule::difference) {
    if (level < VectorLevel::sse2 || !disjoint(b, 4, 4)) return 0;
    // The pixel convert_copy gives: whole, or the colour bytes and full alpha.
    constexpr bool whole = copies_whole<T, S>;
    const uint32_t keep = whole ? 0xFFFFFFFFu : 0x00FFFFFFu;
    const uint32_t add = whole ? 0u : T::a_mask;
    const bool whole_p = R == Rule::general && a == 255;
    if (level >= VectorLevel::avx2)
      return whole_p ? avx2::blend_8888<Keyed, true>(b, a, keep, add, key, S::key_mask)
                     : avx2::blend_8888<Keyed, false>(b, a, keep, add, key, S::key_mask);
    return whole_p ? sse2::blend_8888<Keyed, true>(b, a, keep, add, key, S::key_mask)
                   : sse2::blend_8888<Keyed, false>(b, a, keep, add, key, S::key_mask);
  }
#endif
  (void)b, (void)a, (void)key, (void)level;
  return 0;
}

}  // namespace corva::g::detail
