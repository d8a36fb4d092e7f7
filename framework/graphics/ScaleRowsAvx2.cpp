// The scaled blits' row loops with AVX2 (built with -mavx2, see CMakeLists.txt;
// ScaleRows.cpp calls them only where the CPU runs AVX2). A pixel's four
// channels make one vector of doubles, multiplied and added in the plain
// loops' order with no fused step, so the sums round alike; the blends work
// on eight pixels in 16-bit lanes with the plain loops' integer rules.

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "framework/graphics/ScaleRows.h"

namespace Pax {
namespace ScaleRows {

namespace {

// The channels of a pixel (blue, green, red, alpha) as doubles.
inline __m256d Channels(uint32_t p) { return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(p)))); }

void ChannelsRow(const uint32_t* row, int count, double* channels)
{
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m256i c = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + i)));
        _mm256_store_pd(channels + 4 * i, _mm256_cvtepi32_pd(_mm256_castsi256_si128(c)));
        _mm256_store_pd(channels + 4 * i + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(c, 1)));
    }
    for (; i < count; ++i)
        _mm256_store_pd(channels + 4 * i, Channels(row[i]));
}

void Horizontal(const double* channels, const int* start, const int* index, const double* weight, int count,
                double* mid)
{
    for (int j = 0; j < count; ++j) {
        __m256d m = _mm256_setzero_pd();
        for (int t = start[j]; t < start[j + 1]; ++t)
            m = _mm256_add_pd(m, _mm256_mul_pd(_mm256_loadu_pd(channels + 4 * index[t]), _mm256_set1_pd(weight[t])));
        _mm256_storeu_pd(mid + 4 * j, m);
    }
}

void Horizontal2(const double* channels, const int* offsets, const double* weights, int count, double* mid)
{
    // A column's two offsets come in one load (non-negative: they widen for
    // free), its two weights in another, spread over the lanes by shuffles.
    for (int j = 0; j < count; ++j) {
        uint64_t both;
        std::memcpy(&both, offsets + 2 * j, sizeof both);
        const __m256d w = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(weights + 2 * j));
        const __m256d a = _mm256_mul_pd(_mm256_load_pd(channels + uint32_t(both)), _mm256_permute_pd(w, 0x0));
        const __m256d b = _mm256_mul_pd(_mm256_load_pd(channels + (both >> 32)), _mm256_permute_pd(w, 0xF));
        _mm256_store_pd(mid + 4 * j, _mm256_add_pd(a, b));
    }
}

// The channels of a sum rounded, as four 32-bit lanes: floor(ch + 0.5), which
// for a sum of products that are none negative is its truncation. The packs
// that follow clamp to 255 as the plain loop does.
inline __m128i Rounded(__m256d ch) { return _mm256_cvttpd_epi32(_mm256_add_pd(ch, _mm256_set1_pd(0.5))); }

template <int Taps>
inline __m256d Sum(const double* const* rows, const double* weights, int taps, int j)
{
    // Taps < 0: any number, counted by taps.
    const int n = Taps < 0 ? taps : Taps;
    __m256d ch = _mm256_mul_pd(_mm256_loadu_pd(rows[0] + 4 * j), _mm256_broadcast_sd(weights));
    for (int t = 1; t < n; ++t)
        ch = _mm256_add_pd(ch, _mm256_mul_pd(_mm256_loadu_pd(rows[t] + 4 * j), _mm256_broadcast_sd(weights + t)));
    return ch;
}

// Each pixel's alpha in every 16-bit lane of its channels (pixels as 4 x 16 bits).
inline __m256i SpreadAlpha(__m256i p16)
{
    const __m256i spread = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6,
                                            7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    return _mm256_shuffle_epi8(p16, spread);
}

// The smooth blit's colour rule on pixels in 16-bit lanes, each channel c
// held as c << 8 and the source alpha a in its pixel's four lanes:
// d * (256 - a) / 256 + s * a / 256, each part floored (the high half of
// c << 8 times a weight of at most 256 is that floored part).
inline __m256i BlendColour16(__m256i dHigh, __m256i sHigh, __m256i a)
{
    return _mm256_add_epi16(_mm256_mulhi_epu16(dHigh, _mm256_sub_epi16(_mm256_set1_epi16(256), a)),
                            _mm256_mulhi_epu16(sHigh, a));
}

// Eight resampled pixels s blended over dest[0 .. 7].
inline void BlendEight(uint32_t* dest, __m256i s)
{
    const __m256i alphas = _mm256_set1_epi32(int32_t(0xFF000000u));
    if (_mm256_testz_si256(s, alphas))
        return;
    // Eight pixels of alpha 255 do not depend on the destination: the rule
    // gives alpha 255 and each colour (s * 255) >> 8, which is s less 1 but
    // never below 0.
    if (_mm256_testc_si256(s, alphas)) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest), _mm256_subs_epu8(s, _mm256_set1_epi32(0x00010101)));
        return;
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest));
    // Each pixel's alpha in its four 16-bit lanes, for the pixels the low and
    // the high unpacks take (0, 1 and 2, 3 of each half).
    const __m256i spreadLow = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1,
                                               3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i spreadHigh = _mm256_add_epi8(spreadLow, _mm256_set1_epi16(8));
    const __m256i lo = BlendColour16(_mm256_unpacklo_epi8(zero, d), _mm256_unpacklo_epi8(zero, s),
                                     _mm256_shuffle_epi8(s, spreadLow));
    const __m256i hi = BlendColour16(_mm256_unpackhi_epi8(zero, d), _mm256_unpackhi_epi8(zero, s),
                                     _mm256_shuffle_epi8(s, spreadHigh));
    // Alpha da + (255 - da) * a / 255, once a pixel in 32-bit lanes; the
    // product fits 16 bits, and t / 255 for t < 65536 is (t * 0x8081) >> 23.
    const __m256i da = _mm256_srli_epi32(d, 24);
    const __m256i t = _mm256_mullo_epi16(_mm256_sub_epi32(_mm256_set1_epi32(255), da), _mm256_srli_epi32(s, 24));
    const __m256i q = _mm256_srli_epi32(_mm256_mulhi_epu16(t, _mm256_set1_epi32(0x8081)), 7);
    const __m256i alpha = _mm256_slli_epi32(_mm256_add_epi32(da, q), 24);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest),
                        _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), alpha, alphas));
}

void Blend(uint32_t* dest, const uint32_t* src, int count)
{
    int j = 0;
    for (; j + 8 <= count; j += 8)
        BlendEight(dest + j, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + j)));
    if (j < count)
        PortableKernels().blend(dest + j, src + j, count - j);
}

// Four resampled pixels from column j on.
template <int Taps>
inline __m128i Four(const double* const* rows, const double* weights, int taps, int j)
{
    const __m128i p01 = _mm_packs_epi32(Rounded(Sum<Taps>(rows, weights, taps, j)),
                                        Rounded(Sum<Taps>(rows, weights, taps, j + 1)));
    const __m128i p23 = _mm_packs_epi32(Rounded(Sum<Taps>(rows, weights, taps, j + 2)),
                                        Rounded(Sum<Taps>(rows, weights, taps, j + 3)));
    return _mm_packus_epi16(p01, p23);
}

template <int Taps, bool Blended>
void VerticalTaps(const double* const* rows, const double* weights, int taps, int count, uint32_t* out)
{
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m256i s = _mm256_set_m128i(Four<Taps>(rows, weights, taps, j + 4), Four<Taps>(rows, weights, taps, j));
        if (Blended)
            BlendEight(out + j, s);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), s);
    }
    if (j == count)
        return;
    uint32_t rest[8];
    for (int i = 0; j + i < count; ++i) {
        const __m128i p = _mm_packs_epi32(Rounded(Sum<Taps>(rows, weights, taps, j + i)), _mm_setzero_si128());
        rest[i] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(p, p)));
    }
    if (Blended)
        PortableKernels().blend(out + j, rest, count - j);
    else
        std::memcpy(out + j, rest, size_t(count - j) * sizeof(uint32_t));
}

template <bool Blended>
void VerticalBy(const double* const* rows, const double* weights, int taps, int count, uint32_t* out)
{
    // The plain loop starts each sum at 0 and adds the products: the first
    // product alone is the same value, as no product is negative.
    switch (taps) {
    case 0:
        // Every pixel 0: blended, it leaves the destination as it is.
        if (!Blended)
            std::memset(out, 0, size_t(count) * sizeof(uint32_t));
        return;
    case 1: VerticalTaps<1, Blended>(rows, weights, taps, count, out); return;
    case 2: VerticalTaps<2, Blended>(rows, weights, taps, count, out); return;
    default: VerticalTaps<-1, Blended>(rows, weights, taps, count, out); return;
    }
}

void Vertical(const double* const* rows, const double* weights, int taps, int count, uint32_t* out, bool blend)
{
    if (blend)
        VerticalBy<true>(rows, weights, taps, count, out);
    else
        VerticalBy<false>(rows, weights, taps, count, out);
}

// The fast stretch's rule over an opaque destination: colour (d * (256 - a) + s * a) / 256
// floored, alpha 255.
inline __m256i OverOpaque16(__m256i d, __m256i s)
{
    const __m256i a = SpreadAlpha(s);
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(256), a)),
                                         _mm256_mullo_epi16(s, a));
    return _mm256_srli_epi16(sum, 8);
}

void Over(uint32_t* dest, const uint32_t* src, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest + j));
        // Eight destination pixels of alpha 255 take one rule; others the plain one.
        if (!_mm256_testc_si256(d, opaque)) {
            PortableKernels().over(dest + j, src + j, 8);
            continue;
        }
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + j));
        const __m256i lo = OverOpaque16(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero));
        const __m256i hi = OverOpaque16(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + j),
                            _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque));
    }
    if (j < count)
        PortableKernels().over(dest + j, src + j, count - j);
}

const Kernels kAvx2 = {ChannelsRow, Horizontal, Horizontal2, Vertical, Blend, Over};

} // namespace

const Kernels& Avx2Kernels() { return kAvx2; }

} // namespace ScaleRows
} // namespace Pax

#endif
