// AVX2 forms of the span loops. Only the functions marked PAX_AVX2 use the
// wider instructions, and they run only when the level in force allows it, so
// the rest of the build still runs on any x86-64.
//
// Every lane repeats the plain code's unsigned 32-bit arithmetic: products
// wrap (_mm256_mullo_epi32), shifts are logical, compares are unsigned. The
// one division, by a combined coverage d in 1..256 of a dividend n below 2^24,
// is done in single precision: n and d are exact there, the quotient is
// correctly rounded with an error below n / d * 2^-24 < 1 / d, and a quotient
// that is not whole lies at least 1 / d from the next whole number, so
// truncating it gives floor(n / d) exactly.

#include "framework/raster/VectorSpans.h"

#include <atomic>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Pax {
namespace SoftRaster {
namespace vec {

namespace {
std::atomic<int> gLevel{-1};
}

VectorLevel SpanLevel()
{
    const int level = gLevel.load(std::memory_order_relaxed);
    return level < 0 ? corva::g::vector_level() : VectorLevel(level);
}

void SetSpanLevel(int level)
{
    // Never above what this CPU runs.
    const int cpu = int(corva::g::cpu_vector_level());
    gLevel.store(level > cpu ? cpu : level, std::memory_order_relaxed);
}

#if defined(__x86_64__)

#define PAX_AVX2 __attribute__((target("avx2")))
#define PAX_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

using V = __m256i;

PAX_AVX2_INLINE V Splat(uint32_t x) { return _mm256_set1_epi32(int32_t(x)); }
PAX_AVX2_INLINE V Add(V a, V b) { return _mm256_add_epi32(a, b); }
PAX_AVX2_INLINE V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
PAX_AVX2_INLINE V Mul(V a, V b) { return _mm256_mullo_epi32(a, b); }
PAX_AVX2_INLINE V And(V a, V b) { return _mm256_and_si256(a, b); }
PAX_AVX2_INLINE V Or(V a, V b) { return _mm256_or_si256(a, b); }
PAX_AVX2_INLINE V AndMask(V a, uint32_t m) { return _mm256_and_si256(a, Splat(m)); }
template <int S> PAX_AVX2_INLINE V Shr(V a) { return _mm256_srli_epi32(a, S); }
template <int S> PAX_AVX2_INLINE V Shl(V a) { return _mm256_slli_epi32(a, S); }

// Unsigned a > b, all ones where true.
PAX_AVX2_INLINE V Above(V a, V b)
{
    const V bias = Splat(0x80000000u);
    return _mm256_cmpgt_epi32(_mm256_xor_si256(a, bias), _mm256_xor_si256(b, bias));
}
PAX_AVX2_INLINE V Equal(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
// Where mask, b; else a.
PAX_AVX2_INLINE V Select(V mask, V a, V b) { return _mm256_blendv_epi8(a, b, mask); }

PAX_AVX2_INLINE V Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
PAX_AVX2_INLINE void Store(uint32_t* p, V x) { _mm256_storeu_si256(reinterpret_cast<V*>(p), x); }

// The interpolant at lanes 0..7 of a step: value + i * grad, wrapping.
PAX_AVX2_INLINE V Lanes(uint32_t value, int32_t grad)
{
    return Add(Splat(value), Mul(Splat(uint32_t(grad)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}

// floor(n / d) per lane, n below 2^24, d in 1..256 (see the note at the top).
PAX_AVX2_INLINE V Divide(V n, V d)
{
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), _mm256_cvtepi32_ps(d)));
}

// texture.bits[index] where index < count (unsigned), else 0.
PAX_AVX2_INLINE V Gather(const TextureInfo& texture, V index, V count)
{
    const V inside = Above(count, index);
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(texture.bits),
                                       index, inside, 4);
}

PAX_AVX2_INLINE V PointFetch8(V u, V v, const TextureInfo& texture)
{
    const V index = Add(Mul(Shr<16>(v), Splat(uint32_t(texture.width))), Shr<16>(u));
    return Gather(texture, index, Splat(uint32_t(texture.count)));
}

// The filtered fetch of TexelFetch.h in lanes. Its single bound test for four
// texels inside the texture gives what the four separate tests give, so each
// texel is read under its own test here.
PAX_AVX2_INLINE V FilteredFetch8(V u, V v, const TextureInfo& texture)
{
    const V su = Sub(u, Splat(0x8000u)), sv = Sub(v, Splat(0x8000u));
    const V column = _mm256_srai_epi32(su, 16), row = _mm256_srai_epi32(sv, 16);
    const V width = Splat(uint32_t(texture.width));
    const V count = Splat(uint32_t(texture.count));
    const V i = Add(Mul(row, width), column);
    const V one = Splat(1u);
    const V t00 = Gather(texture, i, count);
    const V t10 = Gather(texture, Add(i, one), count);
    const V t01 = Gather(texture, Add(i, width), count);
    const V t11 = Gather(texture, Add(Add(i, width), one), count);

    const V fx = Or(AndMask(su, 0xFFFEu), one), fy = Or(AndMask(sv, 0xFFFEu), one);
    const V ix = Sub(Splat(0x10000u), fx), iy = Sub(Splat(0x10000u), fy);
    const V w00 = Shr<16>(Mul(ix, iy)), w10 = Shr<16>(Mul(fx, iy));
    const V w01 = Shr<16>(Mul(ix, fy)), w11 = Shr<16>(Mul(fx, fy));
    const V c00 = Shr<16>(Mul(w00, Shr<24>(t00)));
    const V c10 = Shr<16>(Mul(w10, Shr<24>(t10)));
    const V c01 = Shr<16>(Mul(w01, Shr<24>(t01)));
    const V c11 = Shr<16>(Mul(w11, Shr<24>(t11)));
    const V pa = Add(Add(c00, c10), Add(c01, c11));
    const V rb = Add(Add(Mul(AndMask(t00, 0x00FF00FFu), c00), Mul(AndMask(t10, 0x00FF00FFu), c10)),
                     Add(Mul(AndMask(t01, 0x00FF00FFu), c01), Mul(AndMask(t11, 0x00FF00FFu), c11)));
    const V g = Add(Add(Mul(AndMask(Shr<8>(t00), 0xFFu), c00), Mul(AndMask(Shr<8>(t10), 0xFFu), c10)),
                    Add(Mul(AndMask(Shr<8>(t01), 0xFFu), c01), Mul(AndMask(Shr<8>(t11), 0xFFu), c11)));
    const V pr = Shr<24>(rb), pg = Shr<8>(g), pb = Shr<8>(AndMask(rb, 0xFFFFu));
    return Or(Or(Shl<24>(pa), Shl<16>(pr)), Or(Shl<8>(pg), pb));
}

template <bool Filter> PAX_AVX2_INLINE V Fetch8(V u, V v, const TextureInfo& texture)
{
    if constexpr (Filter)
        return FilteredFetch8(u, v, texture);
    else
        return PointFetch8(u, v, texture);
}

// CompositeTerms of PixelOps.h: terms q (already weighted) with alpha sa over d.
PAX_AVX2_INLINE V CompositeTerms8(V qr, V qg, V qb, V sa, V d)
{
    const V da = Shr<24>(d);
    const V inv = Sub(Splat(256u), sa);
    const V oa = Sub(Splat(256u), Shr<8>(Mul(Sub(Splat(256u), da), inv)));
    const V nr = Add(Mul(Shr<8>(Mul(AndMask(Shr<16>(d), 0xFFu), da)), inv), Shl<8>(qr));
    const V ng = Add(Mul(Shr<8>(Mul(AndMask(Shr<8>(d), 0xFFu), da)), inv), Shl<8>(qg));
    const V nb = Add(Mul(Shr<8>(Mul(AndMask(d, 0xFFu), da)), inv), Shl<8>(qb));
    // An opaque destination (oa 256) takes a shift by 8 in the plain code,
    // which is the same as the division by 256.
    const V none = Equal(oa, _mm256_setzero_si256());
    const V divisor = Select(none, oa, Splat(1u));
    const V out = Or(Or(Shl<24>(Sub(oa, Splat(1u))), Shl<16>(AndMask(Divide(nr, divisor), 0xFFu))),
                     Or(Shl<8>(AndMask(Divide(ng, divisor), 0xFFu)), AndMask(Divide(nb, divisor), 0xFFu)));
    return _mm256_andnot_si256(none, out);
}

// RgbPixels::Weighted: every channel of c times w, shifted right by 8, in its byte.
PAX_AVX2_INLINE V Weighted8(V c, V w)
{
    return Or(AndMask(Shr<8>(Mul(AndMask(c, 0x00FF00FFu), w)), 0x00FF00FFu),
              AndMask(Shr<8>(Mul(AndMask(c, 0x0000FF00u), w)), 0x0000FF00u));
}

// --- Untextured ---------------------------------------------------------------

PAX_AVX2_INLINE V ArgbOpaque8(V r, V g, V b)
{
    return Or(Or(Splat(0xFF000000u), AndMask(r, 0x00FF0000u)),
              Or(Shr<8>(AndMask(g, 0x00FF0000u)), AndMask(Shr<16>(b), 0xFFu)));
}

// ArgbComposite of PixelOps.h. A is 8..240 on the lanes that keep the result.
PAX_AVX2_INLINE V ArgbComposite8(V A, V r, V g, V b, V d)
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
    const V none = Equal(out, _mm256_setzero_si256());
    const V divisor = Select(none, out, Splat(1u));
    const V result = Or(Or(Shl<24>(Sub(out, Splat(1u))), Shl<16>(AndMask(Divide(Shr<16>(nr), divisor), 0xFFu))),
                        Or(Shl<8>(AndMask(Divide(Shr<8>(ng), divisor), 0xFFu)),
                           AndMask(Divide(nb, divisor), 0xFFu)));
    return _mm256_andnot_si256(none, result);
}

PAX_AVX2_INLINE V RgbBlend8(V A, V r, V g, V b, V d)
{
    const V k = Sub(Splat(255u), A);
    const V dst = Or(Or(Shl<16>(Shr<8>(Mul(AndMask(Shr<16>(d), 0xFFu), k))),
                        Shl<8>(Shr<8>(Mul(AndMask(Shr<8>(d), 0xFFu), k)))),
                     Shr<8>(Mul(AndMask(d, 0xFFu), k)));
    const V src = Or(AndMask(Shr<8>(Mul(Or(AndMask(r, 0x00FF0000u), Shr<16>(b)), A)), 0x00FF00FFu),
                     AndMask(Shr<16>(Mul(AndMask(g, 0x00FF0000u), A)), 0x0000FF00u));
    return Or(Add(dst, src), Splat(0xFF000000u));
}

template <bool Rgb>
PAX_AVX2 int VertexColorSpan8(uint32_t* pixels, uint32_t* values, const int32_t* grads, int count)
{
    const int steps = count / kStep;
    V a = Lanes(values[0], grads[0]), r = Lanes(values[1], grads[1]);
    V g = Lanes(values[2], grads[2]), b = Lanes(values[3], grads[3]);
    const V da = Splat(uint32_t(grads[0]) * kStep), dr = Splat(uint32_t(grads[1]) * kStep);
    const V dg = Splat(uint32_t(grads[2]) * kStep), db = Splat(uint32_t(grads[3]) * kStep);
    const V opaqueAbove = Splat(0x00F00000u), blendAbove = Splat(0x00080000u);
    for (int s = 0; s < steps; ++s, pixels += kStep) {
        const V opaque = Above(a, opaqueAbove);
        const V blend = Above(a, blendAbove);
        if (_mm256_movemask_epi8(blend) != 0) {
            V out;
            if (_mm256_movemask_epi8(opaque) == -1) {
                out = ArgbOpaque8(r, g, b);
            } else {
                const V d = Load(pixels);
                const V mixed = Rgb ? RgbBlend8(Shr<16>(a), r, g, b, d) : ArgbComposite8(Shr<16>(a), r, g, b, d);
                out = Select(opaque, Select(blend, d, mixed), ArgbOpaque8(r, g, b));
            }
            Store(pixels, out);
        }
        a = Add(a, da);
        r = Add(r, dr);
        g = Add(g, dg);
        b = Add(b, db);
    }
    const uint32_t done = uint32_t(steps * kStep);
    for (int k = 0; k < 4; ++k)
        values[k] += uint32_t(grads[k]) * done;
    return int(done);
}

// --- Textured -----------------------------------------------------------------

template <bool Filter>
PAX_AVX2 int FetchSpan8(uint32_t* out, uint32_t& u, uint32_t& v, int32_t du, int32_t dv, int count,
                        const TextureInfo& texture)
{
    const int steps = count / kStep;
    V lu = Lanes(u, du), lv = Lanes(v, dv);
    const V su = Splat(uint32_t(du) * kStep), sv = Splat(uint32_t(dv) * kStep);
    for (int s = 0; s < steps; ++s, out += kStep) {
        Store(out, Fetch8<Filter>(lu, lv, texture));
        lu = Add(lu, su);
        lv = Add(lv, sv);
    }
    const uint32_t done = uint32_t(steps * kStep);
    u += uint32_t(du) * done;
    v += uint32_t(dv) * done;
    return int(done);
}

// The writes of the untinted modes without vertex colours, from the sample t.
enum class Write { ArgbPoint, ArgbFiltered, ArgbPointBlend, ArgbFilteredBlend, RgbPointBlend, RgbFilteredBlend };

template <Write W> PAX_AVX2_INLINE V TexturedWrite8(V t, uint32_t* pixels)
{
    if constexpr (W == Write::ArgbPoint)
        return Or(t, Splat(0xFF000000u));
    else if constexpr (W == Write::ArgbFiltered)
        return Or(AndMask(t, 0x00FFFFFFu), Splat(0xFF000000u));
    else {
        const V sa = Shr<24>(t);
        const V keep = _mm256_cmpgt_epi32(Splat(9u), sa); // sa <= 8
        const V opaque = _mm256_cmpgt_epi32(sa, Splat(239u));
        const V colour = AndMask(t, 0x00FFFFFFu);
        const V packed = Or(colour, Splat(0xFF000000u));
        const V d = Load(pixels);
        V mixed;
        if constexpr (W == Write::ArgbPointBlend || W == Write::ArgbFilteredBlend) {
            V qr = AndMask(Shr<16>(t), 0xFFu), qg = AndMask(Shr<8>(t), 0xFFu), qb = AndMask(t, 0xFFu);
            if constexpr (W == Write::ArgbPointBlend) {
                qr = Shr<8>(Mul(qr, sa));
                qg = Shr<8>(Mul(qg, sa));
                qb = Shr<8>(Mul(qb, sa));
            }
            mixed = CompositeTerms8(qr, qg, qb, sa, d);
        } else if constexpr (W == Write::RgbPointBlend) {
            mixed = Or(Splat(0xFF000000u), Add(Weighted8(colour, sa), Weighted8(d, Sub(Splat(255u), sa))));
        } else {
            mixed = Or(Splat(0xFF000000u), Add(colour, Weighted8(d, Sub(Splat(255u), sa))));
        }
        return Select(keep, Select(opaque, mixed, packed), d);
    }
}

template <Write W>
PAX_AVX2 int TexturedSpan8(uint32_t* pixels, uint32_t* uv, const int32_t* grads, int count,
                           const TextureInfo& texture)
{
    constexpr bool kFilter = W == Write::ArgbFiltered || W == Write::ArgbFilteredBlend || W == Write::RgbFilteredBlend;
    const int steps = count / kStep;
    V u = Lanes(uv[0], grads[0]), v = Lanes(uv[1], grads[1]);
    const V su = Splat(uint32_t(grads[0]) * kStep), sv = Splat(uint32_t(grads[1]) * kStep);
    for (int s = 0; s < steps; ++s, pixels += kStep) {
        Store(pixels, TexturedWrite8<W>(Fetch8<kFilter>(u, v, texture), pixels));
        u = Add(u, su);
        v = Add(v, sv);
    }
    const uint32_t done = uint32_t(steps * kStep);
    uv[0] += uint32_t(grads[0]) * done;
    uv[1] += uint32_t(grads[1]) * done;
    return int(done);
}

bool Avx2(VectorLevel level)
{
    return level >= VectorLevel::avx2;
}

} // namespace

int VertexColorSpan(int group, uint32_t* pixels, uint32_t* values, const int32_t* grads, int count,
                    VectorLevel level)
{
    if (!Avx2(level) || count < kStep)
        return 0;
    if (group == kGroupArgb)
        return VertexColorSpan8<false>(pixels, values, grads, count);
    if (group == kGroupRgb)
        return VertexColorSpan8<true>(pixels, values, grads, count);
    return 0;
}

int FetchSpan(bool filter, uint32_t* out, uint32_t& u, uint32_t& v, int32_t du, int32_t dv, int count,
              const TextureInfo& texture, VectorLevel level)
{
    if (!Avx2(level) || count < kStep)
        return 0;
    return filter ? FetchSpan8<true>(out, u, v, du, dv, count, texture)
                  : FetchSpan8<false>(out, u, v, du, dv, count, texture);
}

int TexturedSpan(int group, int mode, uint32_t* pixels, uint32_t* uv, const int32_t* grads, int count,
                 const TextureInfo& texture, VectorLevel level)
{
    if (!Avx2(level) || count < kStep)
        return 0;
    if (group == kGroupArgb) {
        switch (mode) {
        case kModeTexture: return TexturedSpan8<Write::ArgbPoint>(pixels, uv, grads, count, texture);
        case kModeTexture | kModeFilter: return TexturedSpan8<Write::ArgbFiltered>(pixels, uv, grads, count, texture);
        case kModeTexture | kModeBlend:
            return TexturedSpan8<Write::ArgbPointBlend>(pixels, uv, grads, count, texture);
        case kModeTexture | kModeBlend | kModeFilter:
            return TexturedSpan8<Write::ArgbFilteredBlend>(pixels, uv, grads, count, texture);
        default: return 0;
        }
    }
    if (group == kGroupRgb) {
        switch (mode) {
        case kModeTexture | kModeBlend:
            return TexturedSpan8<Write::RgbPointBlend>(pixels, uv, grads, count, texture);
        case kModeTexture | kModeBlend | kModeFilter:
            return TexturedSpan8<Write::RgbFilteredBlend>(pixels, uv, grads, count, texture);
        default: return 0;
        }
    }
    return 0;
}

#else // no vector forms on this machine

int VertexColorSpan(int, uint32_t*, uint32_t*, const int32_t*, int, VectorLevel) { return 0; }
int FetchSpan(bool, uint32_t*, uint32_t&, uint32_t&, int32_t, int32_t, int, const TextureInfo&, VectorLevel)
{
    return 0;
}
int TexturedSpan(int, int, uint32_t*, uint32_t*, const int32_t*, int, const TextureInfo&, VectorLevel) { return 0; }

#endif

} // namespace vec
} // namespace SoftRaster
} // namespace Pax
