#pragma once

// The edge-and-span walk shared by every fill routine. A fill supplies a pixel
// policy; the walk is instantiated once per routine, so no pixel tests a mode.
//
// Policy members:
//   using Pixel = uint32_t or uint16_t;
//   static constexpr int kFirst, kCount;  // interpolated fields [kFirst, kFirst + kCount)
//   void Plot(Pixel* pixel, const uint32_t* values);  // values in field order
// and, optionally, a whole span at once (its own loop, vector forms included):
//   void Span(Pixel* pixel, uint32_t* values, const int32_t* grads, int count);
//
// All 16.16 arithmetic wraps modulo 2^32; products are formed in 64 bits.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "framework/raster/SoftRaster.h"

namespace Pax {
namespace SoftRaster {
namespace walk {

enum Field : int { kX, kY, kA, kR, kG, kB, kU, kV };

constexpr int32_t FixedVertex::*kFields[8] = {&FixedVertex::x, &FixedVertex::y, &FixedVertex::a,
                                              &FixedVertex::r, &FixedVertex::g, &FixedVertex::b,
                                              &FixedVertex::u, &FixedVertex::v};

inline int32_t Add(int32_t p, int32_t q)
{
    return int32_t(uint32_t(p) + uint32_t(q));
}

inline int32_t Sub(int32_t p, int32_t q)
{
    return int32_t(uint32_t(p) - uint32_t(q));
}

// First integer at or after a 16.16 value.
inline int32_t CeilInt(int32_t value)
{
    return Add(value, 0xFFFF) >> 16;
}

// The same as a 16.16 value.
inline int32_t CeilFixed(int32_t value)
{
    return int32_t(uint32_t(Add(value, 0xFFFF)) & 0xFFFF0000u);
}

// 2^48 / d, truncated toward zero; d is never 0 here.
inline int64_t Reciprocal(int64_t d)
{
    return (int64_t(1) << 48) / d;
}

// p * q kept to its low 64 bits, shifted right arithmetically by 32.
inline int32_t HighProduct(int64_t p, int64_t q)
{
    return int32_t(int64_t(uint64_t(p) * uint64_t(q)) >> 32);
}

// p * q in 64 bits, shifted right arithmetically by 16, low 32 bits kept.
inline int32_t FixedProduct(int64_t p, int64_t q)
{
    return int32_t(int64_t(uint64_t(p) * uint64_t(q)) >> 16);
}

// Whether the walk's x along the edge from upper to lower (rows [fromRow,
// toRow)) is exact up to rounding: both differences fit 32 bits and
// |dx| < 32768 * dy, so the gradient's 64-bit product cannot wrap. An edge
// without rows has no gradient to go wrong.
inline bool ExactEdge(const FixedVertex& upper, const FixedVertex& lower, int32_t fromRow, int32_t toRow)
{
    if (fromRow >= toRow)
        return true;
    const int64_t dx = int64_t(lower.x) - int64_t(upper.x);
    const int64_t dy = int64_t(lower.y) - int64_t(upper.y);
    const int64_t width = dx < 0 ? -dx : dx;
    return dy <= INT32_MAX && width <= INT32_MAX && width < 32768 * dy;
}

template <class Policy, class = void> struct HasSpan : std::false_type {};
template <class Policy> struct HasSpan<Policy, std::void_t<decltype(&Policy::Span)>> : std::true_type {};

template <class Policy>
inline void WalkTriangle(const FixedVertex* triangle, void* bits, int pitch, Policy& policy)
{
    using Pixel = typename Policy::Pixel;
    constexpr int kFirst = Policy::kFirst;
    constexpr int kCount = Policy::kCount;

    // Sort by y; equal y are never exchanged.
    const FixedVertex* first = &triangle[0];
    const FixedVertex* second = &triangle[1];
    const FixedVertex* third;
    if (first->y > second->y) {
        const FixedVertex* t = first;
        first = second;
        second = t;
    }
    if (second->y > triangle[2].y) {
        third = second;
        second = &triangle[2];
    } else {
        third = &triangle[2];
    }
    if (first->y > second->y) {
        const FixedVertex* t = first;
        first = second;
        second = t;
    }
    const FixedVertex& top = *first;
    const FixedVertex& mid = *second;
    const FixedVertex& bot = *third;

    const int32_t topRow = CeilInt(top.y);
    const int32_t midRow = CeilInt(mid.y);
    const int32_t botRow = CeilInt(bot.y);
    if (topRow == botRow)
        return;

    // Long edge, top to bottom.
    const int64_t longK = Reciprocal(Sub(bot.y, top.y));
    const int32_t longDx = HighProduct(Sub(bot.x, top.x), longK);
    const int32_t xMid = Add(top.x, FixedProduct(longDx, Sub(mid.y, top.y)));
    if (xMid == mid.x)
        return;
    if constexpr (kCount < 0)
        return; // no pixels: the walk stops after its set-up checks
    if (pitch < 0)
        return; // rows would run backwards from the pixel given: nothing is drawn

    const bool longLeft = xMid < mid.x;
    const int32_t py = Sub(int32_t(uint32_t(topRow) << 16), top.y);
    int32_t longX = Add(top.x, FixedProduct(longDx, py));

    constexpr int N = kCount > 0 ? kCount : 1;
    int32_t edgeGrad[N] = {};
    int32_t longValue[N] = {};
    int32_t spanGrad[N] = {};
    if constexpr (kCount > 0) {
        const int64_t spanK = Reciprocal(Sub(mid.x, xMid));
        const int64_t midDy = int64_t(mid.y) - int64_t(top.y);
        for (int k = 0; k < kCount; ++k) {
            const int32_t tc = top.*kFields[kFirst + k];
            const int32_t mc = mid.*kFields[kFirst + k];
            const int32_t bc = bot.*kFields[kFirst + k];
            edgeGrad[k] = HighProduct(Sub(bc, tc), longK);
            longValue[k] = Add(tc, FixedProduct(edgeGrad[k], py));
            const int64_t along = int64_t(uint64_t(int64_t(edgeGrad[k])) * uint64_t(midDy)) >> 16;
            const int64_t d = int64_t(uint64_t(int64_t(mc)) - uint64_t(int64_t(tc)) - uint64_t(along));
            spanGrad[k] = HighProduct(d, spanK);
        }
    }

    // Spans are kept to the triangle's column range. Where a gradient wrapped
    // the range is the triangle's own columns exactly. Where every gradient is
    // exact the range is widened by just under half a pixel on each side: the
    // rounding of a shared edge may step a hair past a vertex column, and the
    // neighbour across that edge leaves that column to this triangle. Vertices
    // lie within half a pixel of the clip, so neither range reaches past it.
    const bool exact = ExactEdge(top, bot, topRow, botRow) && ExactEdge(top, mid, topRow, midRow) &&
                       ExactEdge(mid, bot, midRow, botRow);
    const int32_t margin = exact ? 0x7FFF : 0;
    int32_t minX = top.x, maxX = top.x;
    if (mid.x < minX) minX = mid.x;
    if (bot.x < minX) minX = bot.x;
    if (mid.x > maxX) maxX = mid.x;
    if (bot.x > maxX) maxX = bot.x;
    const int32_t columnMin = CeilFixed(Sub(minX, margin));
    const int32_t columnMax = CeilFixed(Add(maxX, margin));

    const ptrdiff_t rowStep = ptrdiff_t(pitch) / ptrdiff_t(sizeof(Pixel));
    Pixel* row = static_cast<Pixel*>(bits) + ptrdiff_t(topRow) * rowStep;

    auto drawRows = [&](int32_t fromRow, int32_t toRow, int32_t shortX, int32_t shortDx) {
        for (int32_t j = fromRow; j < toRow; ++j) {
            const int32_t leftX = longLeft ? longX : shortX;
            const int32_t rightX = longLeft ? shortX : longX;
            int32_t start = CeilFixed(leftX);
            int32_t end = CeilFixed(rightX);
            if (start < columnMin)
                start = columnMin;
            if (end > columnMax)
                end = columnMax;
            int32_t count = Sub(end, start) >> 16;
            if (count > 0) {
                uint32_t values[N];
                const int32_t distance = Sub(start, longX);
                for (int k = 0; k < kCount; ++k)
                    values[k] = uint32_t(longValue[k]) + uint32_t(FixedProduct(spanGrad[k], distance));
                Pixel* pixel = row + (start >> 16);
                if constexpr (HasSpan<Policy>::value) {
                    policy.Span(pixel, values, spanGrad, count);
                } else {
                    for (; count > 0; --count, ++pixel) {
                        policy.Plot(pixel, values);
                        for (int k = 0; k < kCount; ++k)
                            values[k] += uint32_t(spanGrad[k]);
                    }
                }
            }
            longX = Add(longX, longDx);
            shortX = Add(shortX, shortDx);
            for (int k = 0; k < kCount; ++k)
                longValue[k] = Add(longValue[k], edgeGrad[k]);
            row += rowStep;
        }
    };

    // Each half's reciprocal is formed only when the half has rows, so flat tops
    // and flat bottoms never divide by zero.
    if (topRow < midRow) {
        const int32_t shortDx = HighProduct(Sub(mid.x, top.x), Reciprocal(Sub(mid.y, top.y)));
        drawRows(topRow, midRow, Add(top.x, FixedProduct(shortDx, py)), shortDx);
    }
    if (midRow < botRow) {
        const int32_t shortDx = HighProduct(Sub(bot.x, mid.x), Reciprocal(Sub(bot.y, mid.y)));
        const int32_t midPy = Sub(int32_t(uint32_t(midRow) << 16), mid.y);
        drawRows(midRow, botRow, Add(mid.x, FixedProduct(shortDx, midPy)), shortDx);
    }
}

} // namespace walk
} // namespace SoftRaster
} // namespace Pax
