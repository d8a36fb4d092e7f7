// The span loops in vector form, written once over a small set of lane
// operations. Each file that includes this header is compiled for one
// instruction set (AVX2, SSE4.1 or plain SSE2) and gets its own copy of every
// loop: 8 pixels a step with AVX2, 4 with the others.
//
// Everything here has internal linkage, and nothing here calls an inline
// function of another header: a copy compiled for a wider instruction set must
// never be picked by the linker for code that runs on any x86-64.
//
// Every lane repeats the plain code's unsigned 32-bit arithmetic: products
// wrap, shifts are logical, compares are unsigned. Where a product is known to
// stay below 2^16 it is formed in a 16-bit lane (the same value), which is
// cheaper than a 32-bit product.
//
// Divisions by a combined coverage d in 1..256:
//  - Divide: n below 2^24, in single precision. n and d are exact, the
//    quotient is correctly rounded with an error below n / d * 2^-24 < 1 / d,
//    and a quotient that is not whole lies at least 1 / d from the next whole
//    number, so truncating it gives floor(n / d) exactly.
//  - Divider: n below 2^17, through one reciprocal r = 1 / d per pixel shared
//    by three channels. n * r errs by less than n / d * 2^-23 < 2^-6 / d, so
//    its truncation is floor(n / d), except that a whole quotient may come out
//    one short; (q + 1) * d <= n finds that case (every term is a whole number
//    below 2^24, exact in single precision).
#pragma once

#if !defined(__x86_64__)
#error "vector span loops are built on x86-64 only"
#endif

#include <immintrin.h>

#include <cstdint>

#include "framework/raster/SoftRaster.h"

namespace Pax {
namespace SoftRaster {
namespace vec {
namespace {

#if defined(__AVX2__)
constexpr int kLanes = 8;
using V = __m256i;
using F = __m256;
#else
constexpr int kLanes = 4;
using V = __m128i;
using F = __m128;
#endif

#define PAX_LANE inline __attribute__((always_inline))

// --- Lane operations ----------------------------------------------------------

#if defined(__AVX2__)
PAX_LANE V Splat(uint32_t x) { return _mm256_set1_epi32(int32_t(x)); }
PAX_LANE V Zero() { return _mm256_setzero_si256(); }
PAX_LANE V Add(V a, V b) { return _mm256_add_epi32(a, b); }
PAX_LANE V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
PAX_LANE V Mul(V a, V b) { return _mm256_mullo_epi32(a, b); }
PAX_LANE V MulLo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
PAX_LANE V MulHi16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
PAX_LANE V And(V a, V b) { return _mm256_and_si256(a, b); }
PAX_LANE V Or(V a, V b) { return _mm256_or_si256(a, b); }
PAX_LANE V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
PAX_LANE V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); } // ~a & b
template <int S> PAX_LANE V Shr(V a) { return _mm256_srli_epi32(a, S); }
template <int S> PAX_LANE V Shl(V a) { return _mm256_slli_epi32(a, S); }
template <int S> PAX_LANE V Sar(V a) { return _mm256_srai_epi32(a, S); }
PAX_LANE V Equal(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
PAX_LANE V Greater(V a, V b) { return _mm256_cmpgt_epi32(a, b); } // signed
PAX_LANE V Select(V mask, V a, V b) { return _mm256_blendv_epi8(a, b, mask); }
PAX_LANE int Bits(V mask) { return _mm256_movemask_epi8(mask); }
constexpr int kAllBits = -1;
PAX_LANE V Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
PAX_LANE void Store(uint32_t* p, V x) { _mm256_storeu_si256(reinterpret_cast<V*>(p), x); }
PAX_LANE V Load16(const uint16_t* p)
{
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
// Lanes hold values below 2^16.
PAX_LANE void Store16(uint16_t* p, V x)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_packus_epi32(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1)));
}
PAX_LANE uint32_t First(V x) { return uint32_t(_mm256_cvtsi256_si32(x)); }
PAX_LANE uint32_t Last(V x) { return uint32_t(_mm256_extract_epi32(x, 7)); }
PAX_LANE F ToFloat(V x) { return _mm256_cvtepi32_ps(x); }
PAX_LANE V Truncate(F x) { return _mm256_cvttps_epi32(x); }
PAX_LANE F FDiv(F a, F b) { return _mm256_div_ps(a, b); }
PAX_LANE F FMul(F a, F b) { return _mm256_mul_ps(a, b); }
PAX_LANE F FAdd(F a, F b) { return _mm256_add_ps(a, b); }
PAX_LANE F FSplat(float x) { return _mm256_set1_ps(x); }
PAX_LANE V FNotAbove(F a, F b) { return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_LE_OQ)); }
#else
PAX_LANE V Splat(uint32_t x) { return _mm_set1_epi32(int32_t(x)); }
PAX_LANE V Zero() { return _mm_setzero_si128(); }
PAX_LANE V Add(V a, V b) { return _mm_add_epi32(a, b); }
PAX_LANE V Sub(V a, V b) { return _mm_sub_epi32(a, b); }
#if defined(__SSE4_1__)
PAX_LANE V Mul(V a, V b) { return _mm_mullo_epi32(a, b); }
#else
// Low 32 bits of each product: the even lanes and the odd lanes through the
// 64-bit multiply, put back in order.
PAX_LANE V Mul(V a, V b)
{
    const V even = _mm_mul_epu32(a, b);
    const V odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}
#endif
PAX_LANE V MulLo16(V a, V b) { return _mm_mullo_epi16(a, b); }
PAX_LANE V MulHi16(V a, V b) { return _mm_mulhi_epu16(a, b); }
PAX_LANE V And(V a, V b) { return _mm_and_si128(a, b); }
PAX_LANE V Or(V a, V b) { return _mm_or_si128(a, b); }
PAX_LANE V Xor(V a, V b) { return _mm_xor_si128(a, b); }
PAX_LANE V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
template <int S> PAX_LANE V Shr(V a) { return _mm_srli_epi32(a, S); }
template <int S> PAX_LANE V Shl(V a) { return _mm_slli_epi32(a, S); }
template <int S> PAX_LANE V Sar(V a) { return _mm_srai_epi32(a, S); }
PAX_LANE V Equal(V a, V b) { return _mm_cmpeq_epi32(a, b); }
PAX_LANE V Greater(V a, V b) { return _mm_cmpgt_epi32(a, b); }
#if defined(__SSE4_1__)
PAX_LANE V Select(V mask, V a, V b) { return _mm_blendv_epi8(a, b, mask); }
#else
PAX_LANE V Select(V mask, V a, V b) { return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a)); }
#endif
PAX_LANE int Bits(V mask) { return _mm_movemask_epi8(mask); }
constexpr int kAllBits = 0xFFFF;
PAX_LANE V Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
PAX_LANE void Store(uint32_t* p, V x) { _mm_storeu_si128(reinterpret_cast<V*>(p), x); }
PAX_LANE V Load16(const uint16_t* p)
{
    return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
PAX_LANE void Store16(uint16_t* p, V x)
{
#if defined(__SSE4_1__)
    const V packed = _mm_packus_epi32(x, x);
#else
    // Values below 2^16 read as signed 16-bit numbers pack to their low halves.
    const V low = _mm_srai_epi32(_mm_slli_epi32(x, 16), 16);
    const V packed = _mm_packs_epi32(low, low);
#endif
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
}
PAX_LANE uint32_t First(V x) { return uint32_t(_mm_cvtsi128_si32(x)); }
PAX_LANE uint32_t Last(V x) { return uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 3, 3)))); }
PAX_LANE F ToFloat(V x) { return _mm_cvtepi32_ps(x); }
PAX_LANE V Truncate(F x) { return _mm_cvttps_epi32(x); }
PAX_LANE F FDiv(F a, F b) { return _mm_div_ps(a, b); }
PAX_LANE F FMul(F a, F b) { return _mm_mul_ps(a, b); }
PAX_LANE F FAdd(F a, F b) { return _mm_add_ps(a, b); }
PAX_LANE F FSplat(float x) { return _mm_set1_ps(x); }
PAX_LANE V FNotAbove(F a, F b) { return _mm_castps_si128(_mm_cmple_ps(a, b)); }
#endif

PAX_LANE V AndMask(V a, uint32_t m) { return And(a, Splat(m)); }

// Unsigned a > b, all ones where true.
PAX_LANE V Above(V a, V b)
{
    const V bias = Splat(0x80000000u);
    return Greater(Xor(a, bias), Xor(b, bias));
}

// The interpolant at lanes 0..kLanes-1 of a step: value + i * grad, wrapping.
PAX_LANE V Lanes(uint32_t value, int32_t grad)
{
    alignas(32) uint32_t lanes[kLanes];
    for (int i = 0; i < kLanes; ++i)
        lanes[i] = value + uint32_t(grad) * uint32_t(i);
    return Load(lanes);
}

// floor(n / d) per lane, n below 2^24, d in 1..256.
PAX_LANE V Divide(V n, V d)
{
    return Truncate(FDiv(ToFloat(n), ToFloat(d)));
}

// floor(n / d) for several n below 2^17 and one d in 1..256.
struct Divider {
    F d, r;
    PAX_LANE explicit Divider(V divisor) : d(ToFloat(divisor)), r(FDiv(FSplat(1.0f), d)) {}
    PAX_LANE V operator()(V n) const
    {
        const F nf = ToFloat(n);
        const V q = Truncate(FMul(nf, r));
        const F next = FMul(FAdd(ToFloat(q), FSplat(1.0f)), d);
        return Sub(q, FNotAbove(next, nf)); // all ones (-1) where q was one short
    }
};

// --- Texel reads --------------------------------------------------------------

PAX_LANE uint32_t TexelOrZero(const TextureInfo& texture, uint32_t index)
{
    return index < uint32_t(texture.count) ? texture.bits[index] : 0u;
}

// texture.bits[index] where index < count (unsigned), else 0.
PAX_LANE V Gather(const TextureInfo& texture, V index)
{
#if defined(__AVX2__)
    const V inside = Above(Splat(uint32_t(texture.count)), index);
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(texture.bits), index,
                                       inside, 4);
#else
    alignas(16) uint32_t at[kLanes];
    Store(at, index);
    for (int i = 0; i < kLanes; ++i)
        at[i] = TexelOrZero(texture, at[i]);
    return Load(at);
#endif
}

// The lowest index of a step whose indices all lie in a window of `window`
// texels from it, the window inside the texture with `extra` texels more read
// after each of its texels; offsets receives index - base. False when the step
// does not fit: its texels are then read one by one under their own tests.
// Indices of a step run in one direction, so the lowest is at either end; an
// index out of order shows as an offset outside the window.
PAX_LANE bool Window(V index, const TextureInfo& texture, uint32_t window, uint32_t extra, V& offsets,
                     uint32_t& base)
{
    const uint32_t first = First(index), last = Last(index);
    base = first < last ? first : last;
    // Every read lies below base + kLanes + extra.
    if (uint64_t(base) + uint64_t(kLanes) + extra > uint64_t(uint32_t(texture.count)))
        return false;
    offsets = Sub(index, Splat(base));
    return Bits(Above(offsets, Splat(window - 1))) == 0;
}

#if defined(__AVX2__)
PAX_LANE V Pick(V texels, V offsets) { return _mm256_permutevar8x32_epi32(texels, offsets); }
#endif

PAX_LANE V PointFetch(V u, V v, const TextureInfo& texture)
{
    const V index = Add(Mul(Shr<16>(v), Splat(uint32_t(texture.width))), Shr<16>(u));
#if defined(__AVX2__)
    // A step over at most eight neighbouring texels takes them in one load.
    V offsets;
    uint32_t base;
    if (Window(index, texture, kLanes, 0, offsets, base))
        return Pick(Load(texture.bits + base), offsets);
#endif
    return Gather(texture, index);
}

// The four texels of the filtered fetch. The plain fetch's single bound test
// for all four gives what four separate tests give, so each texel here is read
// under its own test, or from a window known to lie inside the texture.
PAX_LANE void FilterTexels(V index, const TextureInfo& texture, V* t)
{
    const uint32_t width = uint32_t(texture.width);
#if defined(__AVX2__)
    // Eight neighbouring texels and the one after them, on two rows.
    V offsets;
    uint32_t base;
    if (Window(index, texture, kLanes, width + 1, offsets, base)) {
        const uint32_t* p = texture.bits + base;
        t[0] = Pick(Load(p), offsets);
        t[1] = Pick(Load(p + 1), offsets);
        t[2] = Pick(Load(p + width), offsets);
        t[3] = Pick(Load(p + width + 1), offsets);
        return;
    }
#endif
    const V one = Splat(1u), w = Splat(width);
    t[0] = Gather(texture, index);
    t[1] = Gather(texture, Add(index, one));
    t[2] = Gather(texture, Add(index, w));
    t[3] = Gather(texture, Add(Add(index, w), one));
}

// The filtered value from the four texels at su, sv (u and v half a texel up
// and left). The weights and coverages are products of 16-bit numbers kept to
// their high halves, and every channel sum stays below 2^16 (the coverages add
// up to at most 255), so they run in 16-bit lanes: red and blue side by side,
// green beside a product that is dropped.
PAX_LANE V FilterValue(V su, V sv, const V* t)
{
    const V one = Splat(1u);
    const V fx = Or(AndMask(su, 0xFFFEu), one), fy = Or(AndMask(sv, 0xFFFEu), one);
    const V ix = Sub(Splat(0x10000u), fx), iy = Sub(Splat(0x10000u), fy);
    const V w[4] = {MulHi16(ix, iy), MulHi16(fx, iy), MulHi16(ix, fy), MulHi16(fx, fy)};
    V pa = Zero(), rb = Zero(), ag = Zero();
    for (int k = 0; k < 4; ++k) {
        const V c = MulHi16(w[k], Shr<24>(t[k]));
        const V c2 = Or(c, Shl<16>(c));
        pa = Add(pa, c);
        rb = Add(rb, MulLo16(AndMask(t[k], 0x00FF00FFu), c2));
        ag = Add(ag, MulLo16(AndMask(Shr<8>(t[k]), 0x00FF00FFu), c2));
    }
    return Or(Or(Shl<24>(pa), AndMask(Shr<8>(rb), 0x00FF00FFu)), AndMask(ag, 0x0000FF00u));
}

PAX_LANE V FilteredFetch(V u, V v, const TextureInfo& texture)
{
    const V su = Sub(u, Splat(0x8000u)), sv = Sub(v, Splat(0x8000u));
    const V index = Add(Mul(Sar<16>(sv), Splat(uint32_t(texture.width))), Sar<16>(su));
    V t[4];
    FilterTexels(index, texture, t);
    return FilterValue(su, sv, t);
}

// A span along one texel row whose column rises by at most one texel a pixel,
// every texel it reads inside the texture: each step then reads a window from
// its first column on, with no test. The indices are those of the plain
// fetch: firstIndex is the wrapped index of the first pixel, and the columns
// neither wrap nor fall, so a later pixel's index is firstIndex plus its
// column's distance from firstColumn.
struct Run {
    bool inside = false;
    uint32_t firstIndex = 0;
    uint32_t firstColumn = 0;
};

template <bool Filter>
PAX_LANE Run FindRun(uint32_t u, uint32_t v, int32_t du, int32_t dv, int count, const TextureInfo& texture)
{
    Run run;
#if defined(__AVX2__)
    // A step's columns then lie within ceil(7 * du / 2^16) <= 7 of its first.
    if (dv != 0 || du < 0 || du > 0x10000 || count < 1)
        return run;
    const uint64_t width = uint32_t(texture.width);
    const uint64_t rise = uint64_t(uint32_t(du)) * uint64_t(count - 1);
    uint64_t firstColumn, lastColumn, row;
    if constexpr (Filter) {
        // Columns and rows are the signed integer parts of u and v less half a texel.
        const int64_t first = int32_t(u - 0x8000u);
        if (first + int64_t(rise) > INT32_MAX)
            return run;
        firstColumn = uint64_t(first >> 16);
        lastColumn = uint64_t((first + int64_t(rise)) >> 16);
        row = uint64_t(int64_t(int32_t(v - 0x8000u) >> 16));
    } else {
        if (uint64_t(u) + rise > 0xFFFFFFFFu)
            return run;
        firstColumn = u >> 16;
        lastColumn = (uint64_t(u) + rise) >> 16;
        row = v >> 16;
    }
    run.firstIndex = uint32_t(row * width + firstColumn);
    run.firstColumn = uint32_t(firstColumn);
    // The last step reads up to kLanes texels (and one more, and the same on
    // the next row, when filtering) from at most the last pixel's index.
    const uint64_t reach = uint64_t(run.firstIndex) + (lastColumn - firstColumn) + kLanes + (Filter ? width + 1 : 0);
    run.inside = reach <= uint64_t(uint32_t(texture.count));
#else
    (void)u, (void)v, (void)du, (void)dv, (void)count, (void)texture;
#endif
    return run;
}

template <bool Filter> PAX_LANE V Fetch(V u, V v, const TextureInfo& texture, const Run& run)
{
#if defined(__AVX2__)
    if (run.inside) {
        const V su = Filter ? Sub(u, Splat(0x8000u)) : u;
        const V column = Filter ? Sar<16>(su) : Shr<16>(su);
        const uint32_t first = First(column);
        const V offsets = Sub(column, Splat(first));
        const uint32_t* p = texture.bits + (run.firstIndex + (first - run.firstColumn));
        if constexpr (Filter) {
            const uint32_t width = uint32_t(texture.width);
            const V t[4] = {Pick(Load(p), offsets), Pick(Load(p + 1), offsets), Pick(Load(p + width), offsets),
                            Pick(Load(p + width + 1), offsets)};
            return FilterValue(su, Sub(v, Splat(0x8000u)), t);
        } else {
            return Pick(Load(p), offsets);
        }
    }
#else
    (void)run;
#endif
    if constexpr (Filter)
        return FilteredFetch(u, v, texture);
    else
        return PointFetch(u, v, texture);
}

// --- Pixel writes -------------------------------------------------------------

// Every channel of c times w (below 256), shifted right by 8, in its byte.
PAX_LANE V Weighted(V c, V w)
{
    const V w2 = Or(w, Shl<16>(w));
    return Or(AndMask(Shr<8>(MulLo16(AndMask(c, 0x00FF00FFu), w2)), 0x00FF00FFu),
              AndMask(MulLo16(AndMask(Shr<8>(c), 0x00FF00FFu), w2), 0x0000FF00u));
}

// A composite of source terms q (already weighted, below 256) with alpha sa
// (0..255) over an ARGB pixel d. Lanes whose combined coverage is 0 give 0.
PAX_LANE V CompositeTerms(V qr, V qg, V qb, V sa, V d)
{
    const V da = Shr<24>(d);
    const V inv = Sub(Splat(256u), sa);
    const V oa = Sub(Splat(256u), Shr<8>(Mul(Sub(Splat(256u), da), inv)));
    // Each product below is under 2^16.
    const V nr = Add(MulLo16(Shr<8>(MulLo16(AndMask(Shr<16>(d), 0xFFu), da)), inv), Shl<8>(qr));
    const V ng = Add(MulLo16(Shr<8>(MulLo16(AndMask(Shr<8>(d), 0xFFu), da)), inv), Shl<8>(qg));
    const V nb = Add(MulLo16(Shr<8>(MulLo16(AndMask(d, 0xFFu), da)), inv), Shl<8>(qb));
    // An opaque destination (oa 256) takes a shift by 8 in the plain code,
    // which is the same as the division by 256; a step over opaque pixels
    // only (the usual back buffer) needs no division.
    if (Bits(Equal(oa, Splat(256u))) == kAllBits)
        return Or(Or(Splat(0xFF000000u), Shl<16>(AndMask(Shr<8>(nr), 0xFFu))),
                  Or(Shl<8>(AndMask(Shr<8>(ng), 0xFFu)), AndMask(Shr<8>(nb), 0xFFu)));
    const V none = Equal(oa, Zero());
    const Divider divide(Select(none, oa, Splat(1u)));
    const V out = Or(Or(Shl<24>(Sub(oa, Splat(1u))), Shl<16>(AndMask(divide(nr), 0xFFu))),
                     Or(Shl<8>(AndMask(divide(ng), 0xFFu)), AndMask(divide(nb), 0xFFu)));
    return AndNot(none, out);
}

// --- Untextured ---------------------------------------------------------------

PAX_LANE V ArgbOpaque(V r, V g, V b)
{
    return Or(Or(Splat(0xFF000000u), AndMask(r, 0x00FF0000u)),
              Or(Shr<8>(AndMask(g, 0x00FF0000u)), AndMask(Shr<16>(b), 0xFFu)));
}

// The ARGB composite of the untextured fill. A is 8..240 on the lanes that
// keep the result.
PAX_LANE V ArgbComposite(V A, V r, V g, V b, V d)
{
    const V da = Shr<24>(d);
    const V inv = Sub(Splat(256u), A);
    const V out = Sub(Splat(256u), Shr<8>(Mul(Sub(Splat(256u), da), inv)));
    const V nr = Add(Shl<16>(Mul(Shr<8>(Mul(AndMask(Shr<16>(d), 0xFFu), da)), inv)),
                     AndMask(Mul(A, r), 0xFF000000u));
    const V ng = Add(Shl<8>(Mul(Shr<8>(Mul(AndMask(Shr<8>(d), 0xFFu), da)), inv)),
                     AndMask(Mul(Shr<8>(g), A), 0x00FF0000u));
    const V nb = Add(Mul(Shr<8>(Mul(AndMask(d, 0xFFu), da)), inv), AndMask(Mul(Shr<16>(b), A), 0x0000FF00u));
    // out 256 (opaque destination) is a shift in the plain code: the same as
    // dividing by 256. Every dividend below is under 2^24.
    const V none = Equal(out, Zero());
    const V divisor = Select(none, out, Splat(1u));
    const V result = Or(Or(Shl<24>(Sub(out, Splat(1u))), Shl<16>(AndMask(Divide(Shr<16>(nr), divisor), 0xFFu))),
                        Or(Shl<8>(AndMask(Divide(Shr<8>(ng), divisor), 0xFFu)),
                           AndMask(Divide(nb, divisor), 0xFFu)));
    return AndNot(none, result);
}

PAX_LANE V RgbBlend(V A, V r, V g, V b, V d)
{
    const V k = Sub(Splat(255u), A);
    const V dst = Or(Or(Shl<16>(Shr<8>(Mul(AndMask(Shr<16>(d), 0xFFu), k))),
                        Shl<8>(Shr<8>(Mul(AndMask(Shr<8>(d), 0xFFu), k)))),
                     Shr<8>(Mul(AndMask(d, 0xFFu), k)));
    const V src = Or(AndMask(Shr<8>(Mul(Or(AndMask(r, 0x00FF0000u), Shr<16>(b)), A)), 0x00FF00FFu),
                     AndMask(Shr<16>(Mul(AndMask(g, 0x00FF0000u), A)), 0x0000FF00u));
    return Or(Add(dst, src), Splat(0xFF000000u));
}

// The 16-bit formats: red, green and blue fields at R, G and B bits up with
// G5 + 5 or 6 bits of green.
template <bool Is565> struct Fields16;
template <> struct Fields16<true> {
    // A texel 0x??RRGGBB packed.
    static PAX_LANE V Pack(V c)
    {
        return Or(Or(AndMask(Shr<8>(c), 0xF800u), AndMask(Shr<5>(c), 0x07E0u)), AndMask(Shr<3>(c), 0x001Fu));
    }
    static PAX_LANE V Opaque(V r, V g, V b)
    {
        return Or(Or(AndMask(Shr<8>(r), 0xF800u), AndMask(Shr<13>(g), 0x07E0u)), AndMask(Shr<19>(b), 0x001Fu));
    }
    static PAX_LANE V Blend(V A, V r, V g, V b, V d)
    {
        const V k = Shr<3>(Sub(Splat(255u), A));
        const V dst = Or(Or(Shl<11>(Shr<5>(Mul(AndMask(Shr<11>(d), 0x1Fu), k))),
                            Shl<5>(Shr<5>(Mul(AndMask(Shr<5>(d), 0x3Fu), k)))),
                         Shr<5>(Mul(AndMask(d, 0x1Fu), k)));
        const V p = AndMask(Shr<8>(Mul(Or(AndMask(r, 0x00FF0000u), Shr<16>(b)), A)), 0x00FF00FFu);
        const V src = Or(Or(AndMask(Shr<3>(p), 0x001Fu), AndMask(Shr<8>(p), 0xF800u)),
                         AndMask(Shr<21>(Mul(AndMask(g, 0x00FF0000u), A)), 0x07E0u));
        return AndMask(Add(dst, src), 0xFFFFu);
    }
};
template <> struct Fields16<false> {
    static PAX_LANE V Pack(V c)
    {
        return Or(Or(AndMask(Shr<9>(c), 0x7C00u), AndMask(Shr<6>(c), 0x03E0u)), AndMask(Shr<3>(c), 0x001Fu));
    }
    static PAX_LANE V Opaque(V r, V g, V b)
    {
        return Or(Or(AndMask(Shr<9>(r), 0x7C00u), AndMask(Shr<14>(g), 0x03E0u)), AndMask(Shr<19>(b), 0x001Fu));
    }
    static PAX_LANE V Blend(V A, V r, V g, V b, V d)
    {
        const V k = Shr<3>(Sub(Splat(255u), A));
        const V dst = Or(AndMask(Shr<5>(Mul(AndMask(d, 0x7C1Fu), k)), 0x7C1Fu),
                         AndMask(Shr<5>(Mul(AndMask(d, 0x03E0u), k)), 0x03E0u));
        const V p = AndMask(Shr<8>(Mul(Or(AndMask(r, 0x00FF0000u), Shr<16>(b)), A)), 0x00FF00FFu);
        const V src = Or(Or(AndMask(Shr<3>(p), 0x001Fu), AndMask(Shr<9>(p), 0x7C00u)),
                         AndMask(Shr<22>(Mul(AndMask(g, 0x00FF0000u), A)), 0x03E0u));
        return AndMask(Add(dst, src), 0xFFFFu);
    }
};

// Alpha above 240.0 writes opaque, above 8.0 blends, otherwise leaves the pixel.
template <int Group, class Pixel> int VertexColorSpanLanes(Pixel* pixels, uint32_t* values, const int32_t* grads,
                                                           int count)
{
    const int steps = count / kLanes;
    V a = Lanes(values[0], grads[0]), r = Lanes(values[1], grads[1]);
    V g = Lanes(values[2], grads[2]), b = Lanes(values[3], grads[3]);
    const V da = Splat(uint32_t(grads[0]) * kLanes), dr = Splat(uint32_t(grads[1]) * kLanes);
    const V dg = Splat(uint32_t(grads[2]) * kLanes), db = Splat(uint32_t(grads[3]) * kLanes);
    const V opaqueAbove = Splat(0x00F00000u), blendAbove = Splat(0x00080000u);
    for (int s = 0; s < steps; ++s, pixels += kLanes) {
        const V opaque = Above(a, opaqueAbove);
        const V blend = Above(a, blendAbove);
        if (Bits(blend) != 0) {
            if constexpr (Group == kGroupArgb || Group == kGroupRgb) {
                V out = ArgbOpaque(r, g, b);
                if (Bits(opaque) != kAllBits) {
                    const V d = Load(pixels);
                    const V mixed = Group == kGroupRgb ? RgbBlend(Shr<16>(a), r, g, b, d)
                                                       : ArgbComposite(Shr<16>(a), r, g, b, d);
                    out = Select(opaque, Select(blend, d, mixed), out);
                }
                Store(pixels, out);
            } else {
                using Fields = Fields16<Group == kGroup565>;
                V out = Fields::Opaque(r, g, b);
                if (Bits(opaque) != kAllBits) {
                    const V d = Load16(pixels);
                    out = Select(opaque, Select(blend, d, Fields::Blend(Shr<16>(a), r, g, b, d)), out);
                }
                Store16(pixels, out);
            }
        }
        a = Add(a, da);
        r = Add(r, dr);
        g = Add(g, dg);
        b = Add(b, db);
    }
    const uint32_t done = uint32_t(steps * kLanes);
    for (int k = 0; k < 4; ++k)
        values[k] += uint32_t(grads[k]) * done;
    return int(done);
}

// --- Textured -----------------------------------------------------------------

template <bool Filter>
int FetchSpanLanes(uint32_t* out, uint32_t& u, uint32_t& v, int32_t du, int32_t dv, int count,
                   const TextureInfo& texture)
{
    const int steps = count / kLanes;
    V lu = Lanes(u, du), lv = Lanes(v, dv);
    const V su = Splat(uint32_t(du) * kLanes), sv = Splat(uint32_t(dv) * kLanes);
    const Run run = FindRun<Filter>(u, v, du, dv, count, texture);
    for (int s = 0; s < steps; ++s, out += kLanes) {
        Store(out, Fetch<Filter>(lu, lv, texture, run));
        lu = Add(lu, su);
        lv = Add(lv, sv);
    }
    const uint32_t done = uint32_t(steps * kLanes);
    u += uint32_t(du) * done;
    v += uint32_t(dv) * done;
    return int(done);
}

// The writes of the untinted modes without vertex colours, from the sample t.
enum class Write { ArgbPoint, ArgbFiltered, ArgbPointBlend, ArgbFilteredBlend, RgbPointBlend, RgbFilteredBlend };

template <Write W> constexpr bool kFiltered =
    W == Write::ArgbFiltered || W == Write::ArgbFilteredBlend || W == Write::RgbFilteredBlend;

// The blended writes: a sample alpha of 8 or less leaves the pixel, from 240
// the colour is written opaque, between them it is blended. Where a whole step
// is opaque or left, the blend is not formed at all.
template <Write W> PAX_LANE void TexturedWrite(V t, uint32_t* pixels)
{
    if constexpr (W == Write::ArgbPoint) {
        Store(pixels, Or(t, Splat(0xFF000000u)));
    } else if constexpr (W == Write::ArgbFiltered) {
        Store(pixels, Or(AndMask(t, 0x00FFFFFFu), Splat(0xFF000000u)));
    } else {
        const V sa = Shr<24>(t);
        const V blend = Greater(sa, Splat(8u));
        const V opaque = Greater(sa, Splat(239u));
        const int blendBits = Bits(blend);
        if (blendBits == 0)
            return;
        const V colour = AndMask(t, 0x00FFFFFFu);
        const V packed = Or(colour, Splat(0xFF000000u));
        if (Bits(opaque) == kAllBits) {
            Store(pixels, packed);
            return;
        }
        const V d = Load(pixels);
        V mixed;
        if constexpr (W == Write::ArgbPointBlend || W == Write::ArgbFilteredBlend) {
            V qr = AndMask(Shr<16>(t), 0xFFu), qg = AndMask(Shr<8>(t), 0xFFu), qb = AndMask(t, 0xFFu);
            if constexpr (W == Write::ArgbPointBlend) {
                qr = Shr<8>(MulLo16(qr, sa));
                qg = Shr<8>(MulLo16(qg, sa));
                qb = Shr<8>(MulLo16(qb, sa));
            }
            mixed = CompositeTerms(qr, qg, qb, sa, d);
        } else if constexpr (W == Write::RgbPointBlend) {
            mixed = Or(Splat(0xFF000000u), Add(Weighted(colour, sa), Weighted(d, Sub(Splat(255u), sa))));
        } else {
            mixed = Or(Splat(0xFF000000u), Add(colour, Weighted(d, Sub(Splat(255u), sa))));
        }
        Store(pixels, Select(blend, d, Select(opaque, mixed, packed)));
    }
}

template <Write W> int TexturedSpanLanes(uint32_t* pixels, uint32_t* uv, const int32_t* grads, int count,
                                         const TextureInfo& texture)
{
    const int steps = count / kLanes;
    V u = Lanes(uv[0], grads[0]), v = Lanes(uv[1], grads[1]);
    const V su = Splat(uint32_t(grads[0]) * kLanes), sv = Splat(uint32_t(grads[1]) * kLanes);
    const Run run = FindRun<kFiltered<W>>(uv[0], uv[1], grads[0], grads[1], count, texture);
    for (int s = 0; s < steps; ++s, pixels += kLanes) {
        TexturedWrite<W>(Fetch<kFiltered<W>>(u, v, texture, run), pixels);
        u = Add(u, su);
        v = Add(v, sv);
    }
    const uint32_t done = uint32_t(steps * kLanes);
    uv[0] += uint32_t(grads[0]) * done;
    uv[1] += uint32_t(grads[1]) * done;
    return int(done);
}

// The tinted, filtered, blended write into ARGB (mode 27): each channel of
// the filtered sample scaled by its tint factor and then by the tint's
// alpha, the sample's coverage by the tint's alpha; a coverage of 8 or less
// leaves the pixel, a tinted alpha from 240 writes the colour opaque, between
// them it is composited. Every product is below 2^16.
PAX_LANE void TintedFilteredBlendWrite(V t, uint32_t* pixels, V fa, V fr, V fg, V fb)
{
    const V sampleAlpha = Shr<24>(t);
    const V blend = Greater(sampleAlpha, Splat(8u));
    if (Bits(blend) == 0)
        return;
    const V sr = Shr<8>(MulLo16(Shr<8>(MulLo16(AndMask(Shr<16>(t), 0xFFu), fr)), fa));
    const V sg = Shr<8>(MulLo16(Shr<8>(MulLo16(AndMask(Shr<8>(t), 0xFFu), fg)), fa));
    const V sb = Shr<8>(MulLo16(Shr<8>(MulLo16(AndMask(t, 0xFFu), fb)), fa));
    const V sa = Shr<8>(MulLo16(sampleAlpha, fa));
    const V opaque = Greater(sa, Splat(239u));
    const V packed = Or(Or(Splat(0xFF000000u), Shl<16>(sr)), Or(Shl<8>(sg), sb));
    if (Bits(opaque) == kAllBits) {
        Store(pixels, packed);
        return;
    }
    const V d = Load(pixels);
    const V mixed = CompositeTerms(sr, sg, sb, sa, d);
    Store(pixels, Select(blend, d, Select(opaque, mixed, packed)));
}

int TintedSpanLanes(uint32_t* pixels, uint32_t* uv, const int32_t* grads, int count, const TextureInfo& texture,
                    const uint32_t* factors)
{
    const int steps = count / kLanes;
    V u = Lanes(uv[0], grads[0]), v = Lanes(uv[1], grads[1]);
    const V su = Splat(uint32_t(grads[0]) * kLanes), sv = Splat(uint32_t(grads[1]) * kLanes);
    const V fa = Splat(factors[0]), fr = Splat(factors[1]), fg = Splat(factors[2]), fb = Splat(factors[3]);
    const Run run = FindRun<true>(uv[0], uv[1], grads[0], grads[1], count, texture);
    for (int s = 0; s < steps; ++s, pixels += kLanes) {
        TintedFilteredBlendWrite(Fetch<true>(u, v, texture, run), pixels, fa, fr, fg, fb);
        u = Add(u, su);
        v = Add(v, sv);
    }
    const uint32_t done = uint32_t(steps * kLanes);
    uv[0] += uint32_t(grads[0]) * done;
    uv[1] += uint32_t(grads[1]) * done;
    return int(done);
}

// The unblended untinted modes into the 16-bit formats: the sample packed,
// its alpha (or coverage) dropped.
template <bool Filter, bool Is565>
int TexturedSpan16Lanes(uint16_t* pixels, uint32_t* uv, const int32_t* grads, int count, const TextureInfo& texture)
{
    const int steps = count / kLanes;
    V u = Lanes(uv[0], grads[0]), v = Lanes(uv[1], grads[1]);
    const V su = Splat(uint32_t(grads[0]) * kLanes), sv = Splat(uint32_t(grads[1]) * kLanes);
    const Run run = FindRun<Filter>(uv[0], uv[1], grads[0], grads[1], count, texture);
    for (int s = 0; s < steps; ++s, pixels += kLanes) {
        Store16(pixels, Fields16<Is565>::Pack(Fetch<Filter>(u, v, texture, run)));
        u = Add(u, su);
        v = Add(v, sv);
    }
    const uint32_t done = uint32_t(steps * kLanes);
    uv[0] += uint32_t(grads[0]) * done;
    uv[1] += uint32_t(grads[1]) * done;
    return int(done);
}

#undef PAX_LANE

} // namespace

// The entry points of one instruction set, in the namespace the including file
// names (PAX_SPAN_SET). They take any count and do whole steps only.
namespace PAX_SPAN_SET {

int VertexColorSpan(int group, uint32_t* pixels, uint32_t* values, const int32_t* grads, int count)
{
    if (count < kLanes)
        return 0;
    if (group == kGroupArgb)
        return VertexColorSpanLanes<kGroupArgb>(pixels, values, grads, count);
    if (group == kGroupRgb)
        return VertexColorSpanLanes<kGroupRgb>(pixels, values, grads, count);
    return 0;
}

int VertexColorSpan16(int group, uint16_t* pixels, uint32_t* values, const int32_t* grads, int count)
{
    if (count < kLanes)
        return 0;
    if (group == kGroup565)
        return VertexColorSpanLanes<kGroup565>(pixels, values, grads, count);
    if (group == kGroup555)
        return VertexColorSpanLanes<kGroup555>(pixels, values, grads, count);
    return 0;
}

int FetchSpan(bool filter, uint32_t* out, uint32_t& u, uint32_t& v, int32_t du, int32_t dv, int count,
              const TextureInfo& texture)
{
    if (count < kLanes)
        return 0;
    return filter ? FetchSpanLanes<true>(out, u, v, du, dv, count, texture)
                  : FetchSpanLanes<false>(out, u, v, du, dv, count, texture);
}

int TexturedSpan(int group, int mode, uint32_t* pixels, uint32_t* uv, const int32_t* grads, int count,
                 const TextureInfo& texture)
{
    if (count < kLanes)
        return 0;
    if (group == kGroupArgb) {
        switch (mode) {
        case kModeTexture: return TexturedSpanLanes<Write::ArgbPoint>(pixels, uv, grads, count, texture);
        case kModeTexture | kModeFilter:
            return TexturedSpanLanes<Write::ArgbFiltered>(pixels, uv, grads, count, texture);
        case kModeTexture | kModeBlend:
            return TexturedSpanLanes<Write::ArgbPointBlend>(pixels, uv, grads, count, texture);
        case kModeTexture | kModeBlend | kModeFilter:
            return TexturedSpanLanes<Write::ArgbFilteredBlend>(pixels, uv, grads, count, texture);
        default: return 0;
        }
    }
    if (group == kGroupRgb) {
        switch (mode) {
        case kModeTexture | kModeBlend:
            return TexturedSpanLanes<Write::RgbPointBlend>(pixels, uv, grads, count, texture);
        case kModeTexture | kModeBlend | kModeFilter:
            return TexturedSpanLanes<Write::RgbFilteredBlend>(pixels, uv, grads, count, texture);
        default: return 0;
        }
    }
    return 0;
}

int TintedSpan(int group, int mode, uint32_t* pixels, uint32_t* uv, const int32_t* grads, int count,
               const TextureInfo& texture, const uint32_t* factors)
{
    if (count < kLanes || group != kGroupArgb || mode != (kModeTexture | kModeBlend | kModeTint | kModeFilter))
        return 0;
    for (int k = 0; k < 4; ++k)
        if (factors[k] > 255)
            return 0;
    return TintedSpanLanes(pixels, uv, grads, count, texture, factors);
}

int TexturedSpan16(int group, int mode, uint16_t* pixels, uint32_t* uv, const int32_t* grads, int count,
                   const TextureInfo& texture)
{
    if (count < kLanes || (group != kGroup565 && group != kGroup555))
        return 0;
    const bool is565 = group == kGroup565;
    switch (mode) {
    case kModeTexture:
        return is565 ? TexturedSpan16Lanes<false, true>(pixels, uv, grads, count, texture)
                     : TexturedSpan16Lanes<false, false>(pixels, uv, grads, count, texture);
    case kModeTexture | kModeFilter:
        return is565 ? TexturedSpan16Lanes<true, true>(pixels, uv, grads, count, texture)
                     : TexturedSpan16Lanes<true, false>(pixels, uv, grads, count, texture);
    default: return 0;
    }
}

} // namespace PAX_SPAN_SET

} // namespace vec
} // namespace SoftRaster
} // namespace Pax
