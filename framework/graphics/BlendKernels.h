// The blend row loops in vector form. Each file that includes this header is
// compiled for one instruction set (AVX2 or plain SSE2) and defines PAX_BLEND_SET,
// the namespace of its copy: 8 pixels a step with AVX2, 4 with SSE2; the
// scalar forms of BlendScalar.h finish each row.
//
// Everything here has internal linkage apart from the entry points, and
// nothing here calls an inline function of another header with external
// linkage: a copy compiled for a wider set must never be linked into code
// that runs on any x86-64.
//
// The lanes repeat the scalar arithmetic exactly:
//  - channels are worked in 16-bit lanes; every product and sum that the
//    rules form stays below 2^16 (the over rule's D * (256 - w) + S * w is at
//    most 255 * 256), so 16-bit products and logical shifts give its value;
//    D * (256 - w) + S * w is formed as (D << 8) + (S - D) * w, whose value
//    is the same modulo 2^16 and lies in 0..65280;
//  - x / 255 is mulhi(x, 0x8081) >> 7, the same as (x * 0x8081) >> 23;
//  - a * 255 / n is a single-precision division: both are exact, the quotient
//    is below 256 and correctly rounded (error below 2^-16), and a quotient
//    that is not whole lies at least 1 / n >= 1 / 255 from the next whole
//    number, so truncating it gives the integer quotient.
#pragma once

#if !defined(__x86_64__)
#error "vector blend loops are built on x86-64 only"
#endif

#include <immintrin.h>

#include <cstdint>

#include "framework/graphics/BlendRows.h"
#include "framework/graphics/BlendScalar.h"

namespace Pax {
namespace BlendRows {
namespace PAX_BLEND_SET {
namespace {

#define PAX_LANE inline __attribute__((always_inline))

#if defined(__AVX2__)
constexpr int kLanes = 8;
using V = __m256i;
using F = __m256;
PAX_LANE V Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
PAX_LANE void Store(uint32_t* p, V x) { _mm256_storeu_si256(reinterpret_cast<V*>(p), x); }
PAX_LANE V Splat(uint32_t x) { return _mm256_set1_epi32(int32_t(x)); }
PAX_LANE V Zero() { return _mm256_setzero_si256(); }
PAX_LANE V And(V a, V b) { return _mm256_and_si256(a, b); }
PAX_LANE V Or(V a, V b) { return _mm256_or_si256(a, b); }
PAX_LANE V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
PAX_LANE V Sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
PAX_LANE V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
PAX_LANE V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
PAX_LANE V MulLo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
PAX_LANE V MulHi16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
template <int S> PAX_LANE V Shr32(V a) { return _mm256_srli_epi32(a, S); }
template <int S> PAX_LANE V Shl32(V a) { return _mm256_slli_epi32(a, S); }
template <int S> PAX_LANE V Shr16(V a) { return _mm256_srli_epi16(a, S); }
template <int S> PAX_LANE V Shl16(V a) { return _mm256_slli_epi16(a, S); }
PAX_LANE V Equal32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
PAX_LANE int Bits(V mask) { return _mm256_movemask_epi8(mask); }
constexpr int kAllBits = -1;
PAX_LANE V Select(V mask, V a, V b) { return _mm256_blendv_epi8(a, b, mask); } // mask ? b : a
PAX_LANE V Widen8Lo(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
PAX_LANE V Widen8Hi(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
PAX_LANE V Pair32Lo(V a) { return _mm256_unpacklo_epi32(a, a); }
PAX_LANE V Pair32Hi(V a) { return _mm256_unpackhi_epi32(a, a); }
PAX_LANE V Pack16(V lo, V hi) { return _mm256_packus_epi16(lo, hi); }
PAX_LANE V AddSat8(V a, V b) { return _mm256_adds_epu8(a, b); }
PAX_LANE V Shuffle8(V a, V m) { return _mm256_shuffle_epi8(a, m); }
PAX_LANE V Bytes(const int8_t (&b)[16])
{
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    return _mm256_broadcastsi128_si256(half);
}
PAX_LANE V Alpha16(V x) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x, 0xFF), 0xFF); }
PAX_LANE F ToFloat(V x) { return _mm256_cvtepi32_ps(x); }
PAX_LANE V Truncate(F x) { return _mm256_cvttps_epi32(x); }
PAX_LANE F FDiv(F a, F b) { return _mm256_div_ps(a, b); }
PAX_LANE F FMax(F a, F b) { return _mm256_max_ps(a, b); }
PAX_LANE F FSplat(float x) { return _mm256_set1_ps(x); }
#else
constexpr int kLanes = 4;
using V = __m128i;
using F = __m128;
PAX_LANE V Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
PAX_LANE void Store(uint32_t* p, V x) { _mm_storeu_si128(reinterpret_cast<V*>(p), x); }
PAX_LANE V Splat(uint32_t x) { return _mm_set1_epi32(int32_t(x)); }
PAX_LANE V Zero() { return _mm_setzero_si128(); }
PAX_LANE V And(V a, V b) { return _mm_and_si128(a, b); }
PAX_LANE V Or(V a, V b) { return _mm_or_si128(a, b); }
PAX_LANE V Add32(V a, V b) { return _mm_add_epi32(a, b); }
PAX_LANE V Sub32(V a, V b) { return _mm_sub_epi32(a, b); }
PAX_LANE V Add16(V a, V b) { return _mm_add_epi16(a, b); }
PAX_LANE V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
PAX_LANE V MulLo16(V a, V b) { return _mm_mullo_epi16(a, b); }
PAX_LANE V MulHi16(V a, V b) { return _mm_mulhi_epu16(a, b); }
template <int S> PAX_LANE V Shr32(V a) { return _mm_srli_epi32(a, S); }
template <int S> PAX_LANE V Shl32(V a) { return _mm_slli_epi32(a, S); }
template <int S> PAX_LANE V Shr16(V a) { return _mm_srli_epi16(a, S); }
template <int S> PAX_LANE V Shl16(V a) { return _mm_slli_epi16(a, S); }
PAX_LANE V Equal32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
PAX_LANE int Bits(V mask) { return _mm_movemask_epi8(mask); }
constexpr int kAllBits = 0xFFFF;
PAX_LANE V Select(V mask, V a, V b) { return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a)); }
PAX_LANE V Widen8Lo(V a, V b) { return _mm_unpacklo_epi8(a, b); }
PAX_LANE V Widen8Hi(V a, V b) { return _mm_unpackhi_epi8(a, b); }
PAX_LANE V Pair32Lo(V a) { return _mm_unpacklo_epi32(a, a); }
PAX_LANE V Pair32Hi(V a) { return _mm_unpackhi_epi32(a, a); }
PAX_LANE V Pack16(V lo, V hi) { return _mm_packus_epi16(lo, hi); }
PAX_LANE V AddSat8(V a, V b) { return _mm_adds_epu8(a, b); }
PAX_LANE V Alpha16(V x) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF); }
PAX_LANE F ToFloat(V x) { return _mm_cvtepi32_ps(x); }
PAX_LANE V Truncate(F x) { return _mm_cvttps_epi32(x); }
PAX_LANE F FDiv(F a, F b) { return _mm_div_ps(a, b); }
PAX_LANE F FMax(F a, F b) { return _mm_max_ps(a, b); }
PAX_LANE F FSplat(float x) { return _mm_set1_ps(x); }
#endif

// Both halves of a step's pixels, one 16-bit lane a channel (b, g, r, a).
struct Wide {
    V lo, hi;
};
PAX_LANE Wide Widen(V x) { return {Widen8Lo(x, Zero()), Widen8Hi(x, Zero())}; }

// The same halves with each channel shifted up by 8 bits (c << 8).
PAX_LANE Wide WidenHigh(V x) { return {Widen8Lo(Zero(), x), Widen8Hi(Zero(), x)}; }

// The over rule for one step: d and s are the pixels, a the source alphas
// (one 32-bit lane a pixel). Lanes whose a is 0 come out as d.
PAX_LANE V OverStep(V d, V s, V a)
{
    const V k255 = Splat(255);
    const V da = Shr32<24>(d);
    V n, w;
    if (Bits(Or(Equal32(a, k255), Equal32(da, k255))) == kAllBits) {
        // An opaque source or destination keeps n = 255 and w = a.
        n = k255;
        w = a;
    } else {
        // Each value below 2^16 sits in the low half of its 32-bit lane, the
        // high half zero, so 16-bit products give the 32-bit ones.
        const V q = Shr16<7>(MulHi16(MulLo16(Sub32(k255, da), a), Splat(0x8081)));
        n = Add32(da, q);
        const F num = ToFloat(MulLo16(a, k255));
        w = Truncate(FDiv(num, FMax(ToFloat(n), FSplat(1.0f))));
    }
    const V w16 = Or(w, Shl32<16>(w));
    const Wide dw = Widen(d), sw = Widen(s);
    const V lo = Shr16<8>(Add16(Shl16<8>(dw.lo), MulLo16(Sub16(sw.lo, dw.lo), Pair32Lo(w16))));
    const V hi = Shr16<8>(Add16(Shl16<8>(dw.hi), MulLo16(Sub16(sw.hi, dw.hi), Pair32Hi(w16))));
    return Or(And(Pack16(lo, hi), Splat(0x00FFFFFFu)), Shl32<24>(n));
}

// The tinted source pixels: each channel (c * t) >> 8, the alpha a * ta / 255.
struct Tinter {
    V factors, alphaLanes;
    PAX_LANE explicit Tinter(uint32_t tint)
    {
        alignas(32) uint32_t f[kLanes], m[kLanes];
        for (int k = 0; k < kLanes; k += 2) {
            f[k] = (tint & 0xFF) | ((tint >> 8) & 0xFF) << 16;
            f[k + 1] = ((tint >> 16) & 0xFF) | (tint >> 24) << 16;
            m[k] = 0;
            m[k + 1] = 0xFFFF0000u;
        }
        factors = Load(f);
        alphaLanes = Load(m);
    }
    PAX_LANE V operator()(V s) const
    {
        const Wide sw = Widen(s);
        const V xlo = MulLo16(sw.lo, factors), xhi = MulLo16(sw.hi, factors);
        const V div = Splat(0x80818081u);
        const V lo = Select(alphaLanes, Shr16<8>(xlo), Shr16<7>(MulHi16(xlo, div)));
        const V hi = Select(alphaLanes, Shr16<8>(xhi), Shr16<7>(MulHi16(xhi, div)));
        return Pack16(lo, hi);
    }
};

template <bool Tinted>
void OverLoop(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int width, int height,
              uint32_t tint)
{
    const Tinter tinter(tint);
    for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
        int i = 0;
        for (; i + kLanes <= width; i += kLanes) {
            const V s = Tinted ? tinter(Load(src + i)) : Load(src + i);
            const V a = Shr32<24>(s);
            if (Bits(Equal32(a, Zero())) == kAllBits)
                continue;
            Store(dst + i, OverStep(Load(dst + i), s, a));
        }
        for (; i < width; ++i)
            dst[i] = OverPixel(dst[i], Tinted ? TintPixel(src[i], (tint >> 16) & 0xFF, (tint >> 8) & 0xFF,
                                                          tint & 0xFF, tint >> 24)
                                              : src[i]);
    }
}

void FillOverLoop(uint32_t* dst, size_t dstPitch, int width, int height, uint32_t color)
{
    if ((color >> 24) == 0)
        return;
    const V s = Splat(color), a = Splat(color >> 24);
    for (int y = 0; y < height; ++y, dst += dstPitch) {
        int i = 0;
        for (; i + kLanes <= width; i += kLanes)
            Store(dst + i, OverStep(Load(dst + i), s, a));
        for (; i < width; ++i)
            dst[i] = OverPixel(dst[i], color);
    }
}

void OverOpaqueLoop(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int width, int height)
{
    const V k255 = Splat(255), k256 = Splat(0x01000100u), opaque = Splat(0xFF000000u);
    for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
        int i = 0;
        for (; i + kLanes <= width; i += kLanes) {
            const V s = Load(src + i);
            const V a = Shr32<24>(s);
            const V none = Equal32(a, Zero());
            const int noneBits = Bits(none);
            if (noneBits == kAllBits)
                continue;
            const V full = Equal32(a, k255);
            const int fullBits = Bits(full);
            if (fullBits == kAllBits) {
                Store(dst + i, s);
                continue;
            }
            const V d = Load(dst + i);
            const Wide dw = Widen(d), sw = Widen(s);
            const V alo = Alpha16(sw.lo), ahi = Alpha16(sw.hi);
            const V lo = Add16(Shr16<8>(MulLo16(dw.lo, Sub16(k256, alo))), Shr16<8>(MulLo16(sw.lo, alo)));
            const V hi = Add16(Shr16<8>(MulLo16(dw.hi, Sub16(k256, ahi))), Shr16<8>(MulLo16(sw.hi, ahi)));
            V out = Or(Pack16(lo, hi), opaque);
            if (noneBits)
                out = Select(none, out, d);
            if (fullBits)
                out = Select(full, out, s);
            Store(dst + i, out);
        }
        for (; i < width; ++i)
            dst[i] = OverOpaquePixel(dst[i], src[i]);
    }
}

// The source channels scaled by the source alpha, (c * a) >> 8, as
// mulhi(c << 8, a); the alpha lanes come out as anything (SSE2) or 0.
struct AlphaScale {
#if defined(__SSSE3__)
    V pickLo, pickHi;
    PAX_LANE AlphaScale()
    {
        // The source alpha in the colour lanes and 0 in the alpha lane, per half.
        static const int8_t kLo[16] = {3, -1, 3, -1, 3, -1, -1, -1, 7, -1, 7, -1, 7, -1, -1, -1};
        static const int8_t kHi[16] = {11, -1, 11, -1, 11, -1, -1, -1, 15, -1, 15, -1, 15, -1, -1, -1};
        pickLo = Bytes(kLo);
        pickHi = Bytes(kHi);
    }
    PAX_LANE Wide operator()(V s) const
    {
        const Wide up = WidenHigh(s);
        return {MulHi16(up.lo, Shuffle8(s, pickLo)), MulHi16(up.hi, Shuffle8(s, pickHi))};
    }
#else
    PAX_LANE Wide operator()(V s) const
    {
        const Wide up = WidenHigh(s), sw = Widen(s);
        return {MulHi16(up.lo, Alpha16(sw.lo)), MulHi16(up.hi, Alpha16(sw.hi))};
    }
#endif
};

void AddLoop(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int width, int height,
             const AddTint& t)
{
    const V rgb = Splat(0x00FFFFFFu);
    // Tint factors of (b, g, r, a) for the 16-bit lanes of two pixels; the
    // alpha lane's 0 keeps the destination alpha.
    alignas(32) uint32_t f[kLanes];
    for (int k = 0; k < kLanes; k += 2) {
        f[k] = t.blue | t.green << 16;
        f[k + 1] = t.red;
    }
    const V tint = Load(f);
    const AlphaScale scale;
    for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
        int i = 0;
        if (!t.useAlpha && !t.tinted) {
            for (; i + kLanes <= width; i += kLanes)
                Store(dst + i, AddSat8(Load(dst + i), And(Load(src + i), rgb)));
        } else if (!t.tinted) {
            for (; i + kLanes <= width; i += kLanes) {
                const Wide c = scale(Load(src + i));
#if defined(__SSSE3__)
                const V add = Pack16(c.lo, c.hi);
#else
                const V add = And(Pack16(c.lo, c.hi), rgb);
#endif
                Store(dst + i, AddSat8(Load(dst + i), add));
            }
        } else {
            for (; i + kLanes <= width; i += kLanes) {
                const V s = Load(src + i);
                const Wide c = t.useAlpha ? scale(s) : Widen(s);
                const V lo = Shr16<8>(MulLo16(c.lo, tint)), hi = Shr16<8>(MulLo16(c.hi, tint));
                Store(dst + i, AddSat8(Load(dst + i), Pack16(lo, hi)));
            }
        }
        for (; i < width; ++i)
            dst[i] = AddPixel(dst[i], src[i], t.useAlpha, t.tinted, t.red, t.green, t.blue);
    }
}

}  // namespace

// The entry points of this set (declared in BlendRows.cpp).
void Over(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int width, int height)
{
    OverLoop<false>(dst, dstPitch, src, srcPitch, width, height, 0);
}
void OverTinted(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int width, int height,
                uint32_t tint)
{
    OverLoop<true>(dst, dstPitch, src, srcPitch, width, height, tint);
}
void FillOver(uint32_t* dst, size_t dstPitch, int width, int height, uint32_t color)
{
    FillOverLoop(dst, dstPitch, width, height, color);
}
void OverOpaque(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int width, int height)
{
    OverOpaqueLoop(dst, dstPitch, src, srcPitch, width, height);
}
void Add(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int width, int height,
         const AddTint& tint)
{
    AddLoop(dst, dstPitch, src, srcPitch, width, height, tint);
}

}  // namespace PAX_BLEND_SET
}  // namespace BlendRows
}  // namespace Pax
